/*
 * Ties the general account password functions to mail: both functions name the account the same
 * way, so what KeepMailPassword stores is what FindMailPassword looks up.
 */
#include "main/publishing/MailPasswords.h"

#include "main/publishing/AccountPasswords.h"
#include "main/publishing/MailOptions.h"

namespace {

SecretAccountName MailAccountName(const std::string& user, const std::string& server)
{
    return {kMailSecretService, MailSecretAccount(user, server), MailSecretLabel(user, server)};
}

}  // namespace

AccountPassword FindMailPassword(CWorker::CJobContext& context, const std::string& user,
                                 const std::string& server, const std::optional<std::string>& old,
                                 AskAccountPassword ask)
{
    // The removal function goes along with old, so the shared code can clear the settings entry
    // without knowing about mail.
    return FindAccountPassword(context, MailAccountName(user, server), old, &RemoveOldMailPassword,
                               std::move(ask));
}

void KeepMailPassword(const std::string& user, const std::string& server,
                      const std::string& password)
{
    KeepAccountPassword(MailAccountName(user, server), password);
}
