/*
 * Answers password requests from a map held in memory first, and from a replaceable set of keyring
 * functions second. One mutex guards both the map and the functions. Methods that reach the
 * keyring copy the functions under the lock and call them after releasing it, so a slow keyring
 * holds up only its own caller. A password found in the keyring is not added to the map, so the
 * next lookup asks the keyring again.
 */
#include "main/publishing/SecretPasswords.h"

CSecretPasswords::Keyring CSecretPasswords::SecretServiceKeyring()
{
    return {&platform::LookupSecret, &platform::StoreSecret, &platform::RemoveSecret};
}

CSecretPasswords& CSecretPasswords::Shared()
{
    static CSecretPasswords keeper;
    return keeper;
}

CSecretPasswords::CSecretPasswords(Keyring keyring) : m_keyring(std::move(keyring)) {}

void CSecretPasswords::SetKeyring(Keyring keyring)
{
    std::lock_guard lock(m_mutex);
    m_keyring = std::move(keyring);
    // Find looks in the map first, so entries left from the previous keyring would hide what the
    // new one holds.
    m_session.clear();
}

CSecretPasswords::Found CSecretPasswords::Find(const std::string& service,
                                               const std::string& account,
                                               const platform::SecretCancel& cancelled)
{
    Keyring keyring;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_session.find({service, account}); it != m_session.end())
            return {it->second, false};
        keyring = m_keyring;
    }
    // The keyring may keep the caller waiting (an unlock prompt): not under the lock.
    std::string secret;
    Found found;
    switch (keyring.lookup(service, account, secret, cancelled)) {
        case platform::SecretResult::Done:
            found.password = secret;
            break;
        case platform::SecretResult::NoService:
            found.noKeyring = true;
            break;
        case platform::SecretResult::NoAnswer:
            found.noKeyring = true;
            found.keyringSilent = true;
            break;
        case platform::SecretResult::Cancelled:
            found.cancelled = true;
            break;
        // Both leave the password unset and every flag false, so a caller cannot tell one from the
        // other.
        case platform::SecretResult::Missing:
        case platform::SecretResult::Failed:
            break;
    }
    return found;
}

void CSecretPasswords::Remember(const std::string& service, const std::string& account,
                                const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_session[{service, account}] = password;
}

bool CSecretPasswords::Keep(const std::string& service, const std::string& account,
                            const std::string& label, const std::string& password,
                            const platform::SecretCancel& cancelled)
{
    Keyring keyring;
    {
        std::lock_guard lock(m_mutex);
        // Set before the store is tried, so the password serves this run even when Keep returns
        // false.
        m_session[{service, account}] = password;
        keyring = m_keyring;
    }
    return keyring.store(service, account, label, password, cancelled) ==
           platform::SecretResult::Done;
}

void CSecretPasswords::Forget(const std::string& service, const std::string& account)
{
    Keyring keyring;
    {
        std::lock_guard lock(m_mutex);
        m_session.erase({service, account});
        keyring = m_keyring;
    }
    keyring.remove(service, account, {});
}
