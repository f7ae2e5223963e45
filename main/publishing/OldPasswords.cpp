/*
 * Goes through the three accounts in turn: it builds the keyring name of each from the current
 * settings and lets MoveOne do the move and the counting. The accounts are independent, so one
 * refused password does not stop the next.
 */
#include "main/publishing/OldPasswords.h"

#include <functional>
#include <optional>
#include <string>

#include "framework/Option.h"
#include "framework/QvSerializer.h"
#include "main/publishing/FtpOptions.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/SecretPasswords.h"
#include "main/publishing/ZenphotoUpload.h"

namespace {

void MoveOne(const std::optional<std::string>& old, const char* service, const std::string& account,
             const std::string& label, const std::function<void()>& removeOld,
             OldPasswordsMoved& result)
{
    // With no old password neither counter changes.
    if (!old) return;
    // The settings entry goes only after the keyring has reported success; removing it first could
    // lose the only copy.
    if (CSecretPasswords::Shared().Keep(service, account, label, *old)) {
        removeOld();
        ++result.moved;
    } else {
        ++result.kept;
    }
}

}  // namespace

OldPasswordsMoved MoveOldPasswordsToKeyring()
{
    OldPasswordsMoved result;

    const std::string ftpUser = ReadOption(FtpOptions::kUser);
    const std::string ftpServer = ReadOption(FtpOptions::kServer);
    MoveOne(ReadOldFtpPassword(), kFtpSecretService, FtpSecretAccount(ftpUser, ftpServer),
            FtpSecretLabel(ftpUser, ftpServer), &RemoveOldFtpPassword, result);

    const std::string mailUser = ReadOption(MailOptions::kUser);
    const std::string mailServer = ReadOption(MailOptions::kServer);
    MoveOne(ReadOldMailPassword(), kMailSecretService, MailSecretAccount(mailUser, mailServer),
            MailSecretLabel(mailUser, mailServer), &RemoveOldMailPassword, result);

    // The gallery's account is its login at the administration page, as the upload names it.
    ZenphotoOptions gallery;
    CqvSerializer settings;
    gallery.Bind(settings);
    // Load fills the bound fields, so it must come before gallery.login and gallery.url are used
    // for the account name below.
    settings.Load();
    const std::string galleryAccount = ZenphotoSecretAccount(
        gallery.login, ZenphotoAdminAddress(ReadOption(FtpOptions::kMatchingUrl), gallery.url));
    MoveOne(ReadOldZenphotoPassword(), kZenphotoSecretService, galleryAccount,
            "Zenphoto " + galleryAccount, &RemoveOldZenphotoPassword, result);
    // moved plus kept is the number of old passwords found, from 0 to 3.
    return result;
}
