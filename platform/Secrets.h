// Passwords kept in the desktop's Secret Service (the keyring that the desktop unlocks at log-on)
// rather than in the settings hive. A secret is known by a service name ("ftp", "mail", ...) and
// an account (who logs in where); its label is what the keyring's own tools show.
//
// Every call talks to the service over D-Bus and may wait for it (or for the user to unlock a
// keyring): call them from a worker, never from the window's thread.
#pragma once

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
};

// Whether a Secret Service answers on the session bus.
bool SecretServiceAvailable();

// Stores (or replaces) the secret of service and account.
SecretResult StoreSecret(const std::string& service, const std::string& account,
                         const std::string& label, const std::string& secret);
// The secret of service and account into secret; Missing when none is stored.
SecretResult LookupSecret(const std::string& service, const std::string& account,
                          std::string& secret);
// Removes it; removing one that is not there is Done.
SecretResult RemoveSecret(const std::string& service, const std::string& account);

// Drops the connection to the service, so that the next call connects afresh (after the
// session bus changed, in tests).
void ForgetSecretService();

}  // namespace platform
