// The mail settings (section "Mail"): the composer's own values (recipients it remembers, how the
// pictures are prepared) and the way mail leaves the program (the desktop's mail program, or an
// SMTP server with its login and the sender). The composer and the mail page bind the same keys
// with the same defaults through this type. The password is not among these values: it lives in
// the desktop's keyring (MailPasswords.h), keyed by the account's user and server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/Option.h"
#include "main/core/GeneralOptions.h"

inline constexpr const char* kMailSection = "Mail";

// How the connection to the SMTP server is protected. Only kMailPlain lets the login and the
// mail travel readable, and only because the user chose it.
enum MailSecurity : int32_t
{
    kMailPlain = 0,
    // A plain connection that must switch to TLS (STARTTLS) before anything else is said.
    kMailStartTls = 1,
    // TLS from the first byte (smtps, usually port 465).
    kMailImplicitTls = 2,
};

// What the composer does to the pictures before they are attached.
enum MailAction : int32_t
{
    kMailSendOriginals = 0,
    kMailConvertToJpeg = 1,
    kMailResizeToJpeg = 2,
};

struct MailOptions
{
    // The composer's values.
    static constexpr StringOption kTo{kMailSection, "To", ""};
    static constexpr StringOption kCc{kMailSection, "Cc", ""};
    static constexpr BoolOption kPlainText{kMailSection, "Plain Text", false};
    static constexpr IntOption kAction{kMailSection, "Action", kMailResizeToJpeg, 0, 2};
    // The box a resized picture fits into: 0 = 1600, 1 = 1024, 2 = 640 pixels, 3 = kImageSize.
    static constexpr IntOption kResizeType{kMailSection, "Resize Type", 1, 0, 3};
    static constexpr IntOption kImageSize{kMailSection, "Image Size", 640, 1, 9999};
    static constexpr IntOption kJpegQuality{kMailSection, "JPEG Quality", 70, 0, 100};
    // The composer window's size and place.
    static constexpr BinaryOption kPlacement{kMailSection, "Placement"};

    // How mail leaves the program: on, handed to the desktop's mail program; off, over SMTP.
    static constexpr BoolOption kMapiMailer = SharedMailOptions::kDesktopMailer;
    static constexpr StringOption kServer = SharedMailOptions::kServer;
    static constexpr IntOption kPort{kMailSection, "Port", 25, 1, 65535};
    static constexpr IntOption kSecurity{kMailSection, "Security", kMailStartTls, 0, 2};
    static constexpr BoolOption kPasswordNeeded{kMailSection, "Password Needed", false};
    static constexpr StringOption kUser{kMailSection, "User", ""};
    // The sender's display name and address (From and Reply-To).
    static constexpr StringOption kName{kMailSection, "Name", ""};
    static constexpr StringOption kEmail{kMailSection, "Email", ""};
    // Where earlier versions kept the password, scrambled; moved into the keyring once found.
    static constexpr const char* kOldPasswordKey = "Password";

    std::string to = kTo.defaultValue;
    std::string cc = kCc.defaultValue;
    bool plainText = kPlainText.defaultValue;
    int32_t action = kAction.defaultValue;
    int32_t resizeType = kResizeType.defaultValue;
    int32_t imageSize = kImageSize.defaultValue;
    int32_t jpegQuality = kJpegQuality.defaultValue;

    bool mapiMailer = kMapiMailer.defaultValue;
    std::string server = kServer.defaultValue;
    int32_t port = kPort.defaultValue;
    int32_t security = kSecurity.defaultValue;
    bool passwordNeeded = kPasswordNeeded.defaultValue;
    std::string user = kUser.defaultValue;
    std::string name = kName.defaultValue;
    std::string email = kEmail.defaultValue;

    // The composer's group (recipients and picture options): the composer saves it on OK.
    void BindComposer(CqvSerializer& s);
    // The mailer group (way out, server, login, sender): the mail page saves it.
    void BindMailer(CqvSerializer& s);
    // Both groups.
    void Bind(CqvSerializer& s);

    // The side of the box a resized picture fits into, from kResizeType and kImageSize.
    int32_t BoxSize() const;
};

// The protection a port usually asks for: implicit TLS on 465, STARTTLS elsewhere. The mail page
// proposes it when the user types a port.
int32_t UsualSecurityForPort(int32_t port);

// The keyring's names for the account's password: the service is the same for every mail
// account, the account names the user at the server.
inline constexpr const char* kMailSecretService = "smtp";
std::string MailSecretAccount(const std::string& user, const std::string& server);
std::string MailSecretLabel(const std::string& user, const std::string& server);

// The scrambled password an earlier version left in the settings, if any.
std::optional<std::string> ReadOldMailPassword();
// Removes it from the settings (once it is in the keyring).
void RemoveOldMailPassword();
