/*
 * Ties the FTP account's fields to their stored settings, builds the names its password has in the
 * keyring, and reads or deletes the password kept in the settings.
 */
#include "main/publishing/FtpOptions.h"

#include "framework/QvApp.h"

void FtpOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kServer, &server);
    ::Bind(s, kUser, &user);
    ::Bind(s, kPort, &port);
    ::Bind(s, kMode, &mode);
    ::Bind(s, kProxy, &proxy);
    ::Bind(s, kPassive, &passive);
    ::Bind(s, kServerRoot, &serverRoot);
    ::Bind(s, kMatchingUrl, &matchingUrl);
    ::Bind(s, kAllowPlainFtp, &allowPlainFtp);
}

std::string FtpSecretAccount(const std::string& user, const std::string& server)
{
    // Stored passwords are looked up by this exact text, so another format would no longer find
    // them.
    return user + "@" + server;
}

std::string FtpSecretLabel(const std::string& user, const std::string& server)
{
    return "lumbra FTP password of " + FtpSecretAccount(user, server);
}

std::optional<std::string> ReadOldFtpPassword()
{
    const CqvApp* app = CqvApp::Current();
    std::string bytes;
    // The raw read only tells whether the value exists; its bytes are not used further.
    if (!app || !app->GetProfileBinary(kFtpSection, FtpOptions::kOldPasswordKey, bytes))
        return std::nullopt;
    return app->GetProfilePassword(kFtpSection, FtpOptions::kOldPasswordKey, "");
}

void RemoveOldFtpPassword()
{
    if (CqvApp* app = CqvApp::Current())
        app->DeleteProfileValue(kFtpSection, FtpOptions::kOldPasswordKey);
}
