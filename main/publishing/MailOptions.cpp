/*
 * Binds the mail settings to a serializer in two groups, derives values from them, and reads or
 * deletes the old password through the current CqvApp. A caller binds one group or both, depending
 * on which keys it means to load or save.
 */
#include "main/publishing/MailOptions.h"
#include "main/core/DefaultSettings.h"

#include "framework/QvApp.h"

void MailOptions::BindComposer(CqvSerializer& s)
{
    ::Bind(s, kTo, &to);
    ::Bind(s, kCc, &cc);
    ::Bind(s, kPlainText, &plainText);
    ::Bind(s, kAction, &action);
    ::Bind(s, kResizeType, &resizeType);
    ::Bind(s, kImageSize, &imageSize);
    ::Bind(s, kJpegQuality, &jpegQuality);
}

void MailOptions::BindMailer(CqvSerializer& s)
{
    ::Bind(s, kMapiMailer, &mapiMailer);
    ::Bind(s, kServer, &server);
    ::Bind(s, kPort, &port);
    ::Bind(s, kSecurity, &security);
    ::Bind(s, kPasswordNeeded, &passwordNeeded);
    ::Bind(s, kUser, &user);
    ::Bind(s, kName, &name);
    ::Bind(s, kEmail, &email);
}

void MailOptions::Bind(CqvSerializer& s)
{
    BindComposer(s);
    BindMailer(s);
}

int32_t MailOptions::BoxSize() const { return LongSideOfSizeChoice(resizeType, imageSize); }

int32_t UsualSecurityForPort(int32_t port)
{
    // Port 465 gives kMailImplicitTls; 25 or 587 gives kMailStartTls. kMailPlain is never proposed
    // here.
    return port == 465 ? kMailImplicitTls : kMailStartTls;
}

std::string MailSecretAccount(const std::string& user, const std::string& server)
{
    // User "ann" at server "host" gives "ann@host". Changing either one names another account, so
    // a password kept under the former name is not found under the new one.
    return user + "@" + server;
}

std::string MailSecretLabel(const std::string& user, const std::string& server)
{
    return "lumbra mail password of " + MailSecretAccount(user, server);
}

std::optional<std::string> ReadOldMailPassword()
{
    const CqvApp* app = CqvApp::Current();
    std::string bytes;
    // The binary read only tests that the value exists, since the password read below falls back
    // to "" and could not tell a missing value from an empty one.
    if (!app || !app->GetProfileBinary(kMailSection, MailOptions::kOldPasswordKey, bytes))
        return std::nullopt;
    return app->GetProfilePassword(kMailSection, MailOptions::kOldPasswordKey, "");
}

void RemoveOldMailPassword()
{
    if (CqvApp* app = CqvApp::Current())
        app->DeleteProfileValue(kMailSection, MailOptions::kOldPasswordKey);
}
