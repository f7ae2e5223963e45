// Passwords kept in the desktop's Secret Service (the keyring that the desktop unlocks at log-on)
// rather than in the settings hive. A secret is known by a service name ("ftp", "mail", ...) and
// an account (who logs in where); its label is what the keyring's own tools show.
//
// Every call talks to the service over D-Bus on a helper thread, and its caller waits at most
// kSecretAnswerLimitMs for the answer (less when cancelled says so): a keyring that accepts the
// question and never answers (a stopped daemon, a hung bus) costs that long once and is then
// told as NoAnswer. Call them from a worker, never from the window's thread.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class SecretResult
{
    Done,
    // Lookup: nothing is stored under that service and account.
    Missing,
    // No Secret Service answers on the session bus.
    NoService,
    // The service answered but refused (a locked keyring whose unlocking was cancelled, ...).
    Failed,
    // The service took the question and gave no answer in time. A call made while an earlier
    // one still waits for its answer gets this at once: the keyring has not answered yet.
    NoAnswer,
    // The caller's cancelled said true before the answer came; the answer, should it come, is
    // dropped (a store may still take place).
    Cancelled,
};

// How long a call waits for the keyring's answer.
inline constexpr int kSecretAnswerLimitMs = 10000;

// Read by a waiting call at least ten times a second; true stops the wait.
using SecretCancel = std::function<bool()>;

// Whether a Secret Service answers on the session bus.
bool SecretServiceAvailable();

// Stores (or replaces) the secret of service and account.
SecretResult StoreSecret(const std::string& service, const std::string& account,
                         const std::string& label, const std::string& secret,
                         const SecretCancel& cancelled = {});
// The secret of service and account into secret; Missing when none is stored.
SecretResult LookupSecret(const std::string& service, const std::string& account,
                          std::string& secret, const SecretCancel& cancelled = {});
// Removes it; removing one that is not there is Done.
SecretResult RemoveSecret(const std::string& service, const std::string& account,
                          const SecretCancel& cancelled = {});

// Drops the connection to the service, so that the next call connects afresh (after the
// session bus changed, in tests); calls still waiting on the old one no longer hold new ones.
void ForgetSecretService();
// Waits at most timeoutMs until no call is inside the keyring library any more (the answers of
// calls whose askers gave up included); true when that happened (tests).
bool WaitForSecretCalls(int timeoutMs);

}  // namespace platform
