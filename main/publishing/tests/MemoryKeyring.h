// A keyring kept in memory for the tests of the publishing windows: secrets by account, and a
// switch that makes it answer as if no Secret Service ran. Give its Keyring() to
// CSecretPasswords::Shared() and read what the windows stored from secrets.
#pragma once

#include <map>
#include <string>

#include "main/publishing/SecretPasswords.h"

struct MemoryKeyring
{
    std::map<std::string, std::string> secrets;
    bool noService = false;

    CSecretPasswords::Keyring Keyring()
    {
        CSecretPasswords::Keyring keyring;
        keyring.lookup = [this](const std::string&, const std::string& account, std::string& secret,
                                const platform::SecretCancel&) {
            if (noService) return platform::SecretResult::NoService;
            auto it = secrets.find(account);
            if (it == secrets.end()) return platform::SecretResult::Missing;
            secret = it->second;
            return platform::SecretResult::Done;
        };
        keyring.store = [this](const std::string&, const std::string& account, const std::string&,
                               const std::string& secret, const platform::SecretCancel&) {
            if (noService) return platform::SecretResult::NoService;
            secrets[account] = secret;
            return platform::SecretResult::Done;
        };
        keyring.remove = [this](const std::string&, const std::string& account,
                                const platform::SecretCancel&) {
            secrets.erase(account);
            return platform::SecretResult::Done;
        };
        return keyring;
    }
};
