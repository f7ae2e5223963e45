/*
 * Lets a job look up an account's password and lets a caller hand in a new one. A lookup tries to
 * move an old password with Keep, otherwise asks Find, and turns to the prompt only when Find
 * reports no keyring. A new password goes through Remember on the calling thread and through Keep
 * on the store worker, so both paths meet in the shared CSecretPasswords.
 */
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

AccountPassword FindAccountPassword(CWorker::CJobContext& context, const SecretAccountName& name,
                                    const std::optional<std::string>& old,
                                    std::function<void()> removeOld, AskAccountPassword ask)
{
    CSecretPasswords& keeper = CSecretPasswords::Shared();
    const platform::SecretCancel cancelled = [&context] { return context.IsCancelled(); };
    AccountPassword result;
    if (old) {
        // The old copy is removed only after Keep reports success; otherwise it stays where it is,
        // and the job gets the password either way.
        if (keeper.Keep(name.service, name.account, name.label, *old, cancelled) && removeOld)
            context.Post(std::move(removeOld));
        result.password = old;
        result.cancelled = context.IsCancelled();
        return result;
    }
    const CSecretPasswords::Found found = keeper.Find(name.service, name.account, cancelled);
    result.password = found.password;
    result.keyringSilent = found.keyringSilent;
    if (found.cancelled || context.IsCancelled()) {
        result.cancelled = true;
        return result;
    }
    // With a keyring present but no password in it, the result goes back empty and not cancelled,
    // without a prompt.
    if (found.password || !found.noKeyring || !ask) return result;
    std::optional<std::string> answer;
    const bool silent = found.keyringSilent;
    if (!context.Call([&] { answer = ask(silent); }) || !answer || context.IsCancelled()) {
        result.cancelled = true;
        return result;
    }
    keeper.Remember(name.service, name.account, *answer);
    result.password = answer;
    return result;
}

void KeepAccountPassword(const SecretAccountName& name, const std::string& password)
{
    // Remembered before the store is scheduled, so the run has the password even while the keyring
    // is slow.
    CSecretPasswords::Shared().Remember(name.service, name.account, password);
    StoreWorker().Schedule(nullptr, [name, password](CWorker::CJobContext&) {
        CSecretPasswords::Shared().Keep(name.service, name.account, name.label, password);
    });
}

void WaitForAccountPasswordStores() { StoreWorker().Wait(); }
