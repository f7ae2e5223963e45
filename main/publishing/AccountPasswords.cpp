#include "main/publishing/AccountPasswords.h"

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

std::optional<std::string> FindAccountPassword(CWorker::CJobContext& context,
                                               const SecretAccountName& name,
                                               const std::optional<std::string>& old,
                                               std::function<void()> removeOld,
                                               std::function<std::optional<std::string>()> ask)
{
    CSecretPasswords& keeper = CSecretPasswords::Shared();
    if (old) {
        if (keeper.Keep(name.service, name.account, name.label, *old) && removeOld)
            context.Post(std::move(removeOld));
        return old;
    }
    CSecretPasswords::Found found = keeper.Find(name.service, name.account);
    if (found.password || !found.noKeyring || !ask) return found.password;
    std::optional<std::string> answer;
    if (!context.Call([&] { answer = ask(); }) || !answer) return std::nullopt;
    keeper.Remember(name.service, name.account, *answer);
    return answer;
}

void KeepAccountPassword(const SecretAccountName& name, const std::string& password)
{
    CSecretPasswords::Shared().Remember(name.service, name.account, password);
    StoreWorker().Schedule(nullptr, [name, password](CWorker::CJobContext&) {
        CSecretPasswords::Shared().Keep(name.service, name.account, name.label, password);
    });
}

void WaitForAccountPasswordStores() { StoreWorker().Wait(); }
