#include "main/publishing/FtpPasswords.h"

#include "main/publishing/FtpOptions.h"
#include "main/publishing/SecretPasswords.h"

namespace {

// Stores run after the page that asked for them has gone, so the worker lives with the
// program: it is never destroyed, and the process's end takes its idle thread along.
CWorker& StoreWorker()
{
    static CWorker* worker = new CWorker(1);
    return *worker;
}

}  // namespace

std::optional<std::string> FindFtpPassword(CWorker::CJobContext& context, const std::string& user,
                                           const std::string& server,
                                           const std::optional<std::string>& old,
                                           std::function<std::optional<std::string>()> ask)
{
    CSecretPasswords& keeper = CSecretPasswords::Shared();
    const std::string account = FtpSecretAccount(user, server);
    if (old) {
        if (keeper.Keep(kFtpSecretService, account, FtpSecretLabel(user, server), *old))
            context.Post([] { RemoveOldFtpPassword(); });
        return old;
    }
    CSecretPasswords::Found found = keeper.Find(kFtpSecretService, account);
    if (found.password || !found.noKeyring || !ask) return found.password;
    std::optional<std::string> answer;
    if (!context.Call([&] { answer = ask(); }) || !answer) return std::nullopt;
    keeper.Remember(kFtpSecretService, account, *answer);
    return answer;
}

void KeepFtpPassword(const std::string& user, const std::string& server,
                     const std::string& password)
{
    const std::string account = FtpSecretAccount(user, server);
    CSecretPasswords::Shared().Remember(kFtpSecretService, account, password);
    StoreWorker().Schedule(nullptr, [user, server, account, password](CWorker::CJobContext&) {
        CSecretPasswords::Shared().Keep(kFtpSecretService, account, FtpSecretLabel(user, server),
                                        password);
    });
}

void WaitForFtpPasswordStores() { StoreWorker().Wait(); }
