// The passwords of the publishing accounts (FTP now; mail and Zenphoto use the same keeper):
// kept in the desktop's keyring when a Secret Service answers, and otherwise only in memory
// for as long as the program runs, so that the user is asked for one at most once per run.
// Nothing is ever written to the settings.
//
// Lookups and stores may wait on the keyring (at most platform::kSecretAnswerLimitMs, less when
// cancelled): call them from a worker. The keeper itself is safe to use from any thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/Secrets.h"

class CSecretPasswords
{
public:
    // The keyring the keeper talks to; the platform's Secret Service unless a test puts another.
    struct Keyring
    {
        std::function<platform::SecretResult(const std::string& service, const std::string& account,
                                             std::string& secret,
                                             const platform::SecretCancel& cancelled)>
            lookup;
        std::function<platform::SecretResult(const std::string& service, const std::string& account,
                                             const std::string& label, const std::string& secret,
                                             const platform::SecretCancel& cancelled)>
            store;
        std::function<platform::SecretResult(const std::string& service, const std::string& account,
                                             const platform::SecretCancel& cancelled)>
            remove;
    };
    static Keyring SecretServiceKeyring();

    // The program's one keeper.
    static CSecretPasswords& Shared();
    explicit CSecretPasswords(Keyring keyring = SecretServiceKeyring());

    // Replaces the keyring and forgets what this run was told (tests).
    void SetKeyring(Keyring keyring);

    struct Found
    {
        // The password, when one is known for the account.
        std::optional<std::string> password;
        // No Secret Service is there, or it did not answer in time: a missing password must be
        // asked for.
        bool noKeyring = false;
        // The keyring is there but did not answer in time (noKeyring is set as well).
        bool keyringSilent = false;
        // cancelled said true before the keyring answered.
        bool cancelled = false;
    };
    // What this run was told for the account, else what the keyring holds. The wait for the
    // keyring ends when cancelled (read ten times a second) says true.
    Found Find(const std::string& service, const std::string& account,
               const platform::SecretCancel& cancelled = {});
    // Keeps the password for this run only; never waits.
    void Remember(const std::string& service, const std::string& account,
                  const std::string& password);
    // Keeps the password for this run and stores it in the keyring when there is one; true when
    // the keyring holds it now.
    bool Keep(const std::string& service, const std::string& account, const std::string& label,
              const std::string& password, const platform::SecretCancel& cancelled = {});
    // Forgets the password here and in the keyring.
    void Forget(const std::string& service, const std::string& account);

private:
    using Key = std::pair<std::string, std::string>;
    std::mutex m_mutex;
    Keyring m_keyring;
    std::map<Key, std::string> m_session;
};
