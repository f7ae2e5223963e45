/*
 * Adapts the general account password functions to FTP: each call turns user and server into a
 * SecretAccountName and passes the work on, so a lookup and a store for the same pair use the same
 * keyring entry.
 */
#include "main/publishing/FtpPasswords.h"

#include "main/publishing/AccountPasswords.h"
#include "main/publishing/FtpOptions.h"

namespace {

SecretAccountName FtpAccountName(const std::string& user, const std::string& server)
{
    // Filled by position as service, account and label; all are strings, so a swap would still
    // compile.
    return {kFtpSecretService, FtpSecretAccount(user, server), FtpSecretLabel(user, server)};
}

}  // namespace

AccountPassword FindFtpPassword(CWorker::CJobContext& context, const std::string& user,
                                const std::string& server, const std::optional<std::string>& old,
                                AskAccountPassword ask)
{
    return FindAccountPassword(context, FtpAccountName(user, server), old, &RemoveOldFtpPassword,
                               std::move(ask));
}

void KeepFtpPassword(const std::string& user, const std::string& server,
                     const std::string& password)
{
    KeepAccountPassword(FtpAccountName(user, server), password);
}

void WaitForFtpPasswordStores() { WaitForAccountPasswordStores(); }
