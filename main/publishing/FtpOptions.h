// The user's FTP account (section "Ftp"): the FTP page edits it, the folder upload reads it
// afresh at every attempt. The password is not among these values: it lives in the desktop's
// keyring (SecretPasswords.h), keyed by the account's user and server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/Option.h"

inline constexpr const char* kFtpSection = "Ftp";

struct FtpOptions
{
    static constexpr StringOption kServer{kFtpSection, "Server", ""};
    static constexpr IntOption kPort{kFtpSection, "Port", 21, 1, 65535};
    static constexpr StringOption kUser{kFtpSection, "User", ""};
    // How the connection is made: 0 the desktop's proxy settings, 1 the named proxy, 2 direct.
    static constexpr IntOption kMode{kFtpSection, "Mode", 0, 0, 2};
    static constexpr StringOption kProxy{kFtpSection, "Proxy", ""};
    static constexpr BoolOption kPassive{kFtpSection, "Passive", false};
    static constexpr StringOption kServerRoot{kFtpSection, "Server Root", "/"};
    static constexpr StringOption kMatchingUrl{kFtpSection, "Matching URL", ""};
    // Whether a server that offers no encryption may be used with plain FTP, the password
    // travelling readable. Off, such a server is refused.
    static constexpr BoolOption kAllowPlainFtp{kFtpSection, "Allow Plain FTP", false};
    // Where earlier versions kept the password, scrambled; moved into the keyring once found.
    static constexpr const char* kOldPasswordKey = "Password";

    std::string server = kServer.defaultValue;
    int32_t port = kPort.defaultValue;
    std::string user = kUser.defaultValue;
    int32_t mode = kMode.defaultValue;
    std::string proxy = kProxy.defaultValue;
    bool passive = kPassive.defaultValue;
    std::string serverRoot = kServerRoot.defaultValue;
    std::string matchingUrl = kMatchingUrl.defaultValue;
    bool allowPlainFtp = kAllowPlainFtp.defaultValue;

    void Bind(CqvSerializer& s);
};

// The keyring's names for the account's password: the service is the same for every FTP
// account, the account names the user at the server.
inline constexpr const char* kFtpSecretService = "ftp";
std::string FtpSecretAccount(const std::string& user, const std::string& server);
std::string FtpSecretLabel(const std::string& user, const std::string& server);

// The scrambled password an earlier version left in the settings, if any.
std::optional<std::string> ReadOldFtpPassword();
// Removes it from the settings (once it is in the keyring).
void RemoveOldFtpPassword();
