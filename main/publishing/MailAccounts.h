// The mail accounts the mail page can import: the accounts of the Windows mail programs' own
// registry keys (found in the settings hive when they were carried over) and the outgoing
// servers of Thunderbird's profiles, with the sender each profile sends under.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SmtpAccount
{
    std::string server;
    std::string displayName;
    std::string emailAddress;
    std::string userName;
    // Never read from a source: an import always empties the password.
    std::string password;
    bool promptForPassword = false;
    bool isDefault = false;
    int32_t port = 25;
    // MailSecurity when the source says how the server is protected, else -1.
    int32_t security = -1;
};

// Accounts ordered default first, then by display name, then by address (bytewise); two equal
// in these three count as one, the first added staying.
class AccountSet
{
public:
    // False when an equal account is already there.
    bool Insert(const SmtpAccount& account);
    const std::vector<SmtpAccount>& Accounts() const { return m_accounts; }
    bool empty() const { return m_accounts.empty(); }

private:
    std::vector<SmtpAccount> m_accounts;
};

// The accounts below root (a key path of the current user's hive) with an "SMTP Server" value.
void ReadRegistryAccounts(AccountSet& set, const std::string& root);
// The outgoing servers of every Thunderbird profile below folder (the folder holding the
// profiles, such as ~/.thunderbird).
void ReadThunderbirdAccounts(AccountSet& set, const std::string& folder);
// The values of a Thunderbird prefs.js text that describe its outgoing servers.
void ReadThunderbirdPrefs(AccountSet& set, const std::string& prefsText);
// Every source the import offers, in order: the two registry roots, then the user's Thunderbird
// folders (the usual one, the snap's and the flatpak's).
AccountSet ReadMailAccounts();
