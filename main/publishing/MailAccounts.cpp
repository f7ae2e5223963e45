/*
 * Gathers the outgoing mail accounts already set up for the user, from the registry and from
 * Thunderbird profiles, into one AccountSet. Both readers build SmtpAccount records and hand them
 * to Insert, which keeps the set sorted and drops repeats. The first account with a given key
 * stays, so the order in which ReadMailAccounts visits the sources decides whose server and port
 * survive. Sources that are absent or can't be read add nothing and raise no error.
 */
#include "main/publishing/MailAccounts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "main/publishing/MailOptions.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

// A binary search finds the place, so the vector must stay sorted by this key, and accounts should
// enter it only here. False means an account with the same key is already present. Server and port
// are not in the key: a second account with equal name, address and default flag is dropped even
// if its server differs.
bool AccountSet::Insert(const SmtpAccount& account)
{
    // Default first (true sorts before false), then name, then address.
    const auto key = [](const SmtpAccount& a) {
        // The names are held by reference to avoid copying strings on each comparison; the key
        // must not outlive its account.
        return std::make_tuple(!a.isDefault, std::cref(a.displayName), std::cref(a.emailAddress));
    };
    const auto at = std::lower_bound(
        m_accounts.begin(), m_accounts.end(), account,
        [&key](const SmtpAccount& a, const SmtpAccount& b) { return key(a) < key(b); });
    // lower_bound gives the first entry not less than the account, so only that one can be equal
    // to it.
    if (at != m_accounts.end() && key(*at) == key(account)) return false;
    m_accounts.insert(at, account);
    return true;
}

// Reads the subkeys of "Accounts" under root, one account for each. A missing root or "Accounts"
// key leaves the set unchanged.
void ReadRegistryAccounts(AccountSet& set, const std::string& root)
{
    using namespace platform;
    const RegKey rootKey = RegKey::Open(RegRoot::CurrentUser, root);
    if (!rootKey.Exists()) return;
    const std::optional<RegValue> defaultValue = rootKey.QueryValue("Default Mail Account");
    // Stays unset when the value is missing, so that no account is then marked as the default.
    const std::optional<std::string> defaultName =
        defaultValue ? std::optional(defaultValue->ToString()) : std::nullopt;
    const RegKey accounts = rootKey.OpenSubKey("Accounts");
    if (!accounts.Exists()) return;
    for (const std::string& name : accounts.SubKeyNames()) {
        const RegKey key = accounts.OpenSubKey(name);
        const std::optional<RegValue> server = key.QueryValue("SMTP Server");
        // Accounts for news or directory services have no outgoing server.
        if (!server) continue;
        const auto text = [&key](const char* value) {
            const std::optional<RegValue> read = key.QueryValue(value);
            return read ? read->ToString() : std::string();
        };
        // Empty both when the value is missing and when it doesn't convert to a number; the
        // callers supply their fallback with value_or.
        const auto number = [&key](const char* value) {
            const std::optional<RegValue> read = key.QueryValue(value);
            return read ? read->ToDword() : std::nullopt;
        };
        SmtpAccount account;
        account.server = server->ToString();
        account.displayName = text("SMTP Display Name");
        account.emailAddress = text("SMTP Email Address");
        account.userName = text("SMTP User Name");
        account.promptForPassword = number("SMTP Prompt for Password").value_or(0) != 0;
        // The default is recorded by the name of the account's subkey, not by its display name.
        account.isDefault = defaultName && *defaultName == name;
        account.port = static_cast<int32_t>(number("SMTP Port").value_or(25));
        set.Insert(account);
    }
}

namespace {

// A JavaScript string literal at pos (which holds its quote); the text goes to out as UTF-8.
bool ReadJsString(const std::string& text, size_t& pos, std::string& out)
{
    const char quote = text[pos++];
    const auto putCode = [&out](uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == quote) return true;
        if (c == '\n') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size()) return false;
        const char escaped = text[pos++];
        if (escaped == 'n') {
            out += '\n';
        } else if (escaped == 't') {
            out += '\t';
        } else if (escaped == 'u' && pos + 4 <= text.size()) {
            uint32_t code = 0;
            for (int i = 0; i < 4; ++i) {
                const char h = text[pos++];
                const int digit = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                if (digit < 0) return false;
                code = code * 16 + static_cast<uint32_t>(digit);
            }
            putCode(code);
        } else {
            // Any other escaped character stands for itself, which covers \" and \\.
            out += escaped;
        }
    }
    return false;
}

void SkipBlanks(const std::string& text, size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

// Every user_pref("name", value) of a prefs.js; strings unquoted, numbers and booleans as written.
std::map<std::string, std::string> ParsePrefs(const std::string& text)
{
    // The open bracket is part of the search text, so pos lands directly on the first argument.
    static const std::string kCall = "user_pref(";
    std::map<std::string, std::string> prefs;
    for (size_t pos = text.find(kCall); pos != std::string::npos; pos = text.find(kCall, pos)) {
        pos += kCall.size();
        SkipBlanks(text, pos);
        std::string name;
        // An entry that can't be read is skipped, and the search resumes from where reading
        // stopped. pos has already moved past the call's opening, so the loop always advances.
        if (pos >= text.size() || text[pos] != '"' || !ReadJsString(text, pos, name)) continue;
        SkipBlanks(text, pos);
        if (pos >= text.size() || text[pos++] != ',') continue;
        SkipBlanks(text, pos);
        if (pos >= text.size()) break;
        std::string value;
        if (text[pos] == '"' || text[pos] == '\'') {
            if (!ReadJsString(text, pos, value)) continue;
        } else {
            // An unquoted value runs up to the bracket or the line end: from "587);" the value is
            // "587".
            const size_t end = text.find_first_of(")\n", pos);
            if (end == std::string::npos) break;
            value = text.substr(pos, end - pos);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            pos = end;
        }
        // A name that occurs again replaces the earlier value.
        prefs[name] = value;
    }
    return prefs;
}

// Blanks around items are cut and empty items dropped: "smtp1, ,smtp2" gives two items.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) {
        // For an item of blanks only, the search gives npos and everything is erased; in the next
        // line npos + 1 wraps to 0, which is harmless on the empty string.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

// stol throws on empty text, so a preference that isn't set yields the fallback. Text behind
// leading digits is ignored.
int32_t ToInt(const std::string& text, int32_t fallback)
{
    try {
        return static_cast<int32_t>(std::stol(text));
    } catch (...) {
        return fallback;
    }
}

}  // namespace

// Preferences form a flat list of dotted names. Servers are found through the list of their keys,
// identities by scanning the names, and the two are then matched through each identity's
// smtpServer entry.
void ReadThunderbirdPrefs(AccountSet& set, const std::string& prefsText)
{
    const std::map<std::string, std::string> prefs = ParsePrefs(prefsText);
    // A preference that is missing reads as empty text, the same as one that is set to nothing.
    const auto pref = [&prefs](const std::string& name) {
        const auto it = prefs.find(name);
        return it == prefs.end() ? std::string() : it->second;
    };
    const std::string defaultServer = pref("mail.smtp.defaultserver");
    std::vector<std::string> servers = SplitList(pref("mail.smtpservers"));
    // Without a server list the default server alone is still tried.
    if (servers.empty() && !defaultServer.empty()) servers.push_back(defaultServer);

    // The sender of a server: the identity that names it, else (for the default server) the
    // first identity that names none, as Thunderbird sends those through the default.
    std::vector<std::string> identities;
    for (const auto& [name, value] : prefs) {
        static const std::string kPrefix = "mail.identity.";
        if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
        // The id lies between the prefix and the next dot: "mail.identity.id1.useremail" gives
        // "id1". Several preferences share an id, hence the search before adding. The map is
        // sorted, so ids come in text order, "id10" before "id2".
        const size_t dot = name.find('.', kPrefix.size());
        if (dot == std::string::npos) continue;
        const std::string id = name.substr(kPrefix.size(), dot - kPrefix.size());
        if (std::find(identities.begin(), identities.end(), id) == identities.end())
            identities.push_back(id);
    }
    const auto identityOf = [&](const std::string& server) -> std::string {
        for (const std::string& id : identities)
            if (pref("mail.identity." + id + ".smtpServer") == server) return id;
        // Only the default server may fall back to an identity that names no server; others go
        // without a sender.
        if (server != defaultServer) return std::string();
        for (const std::string& id : identities)
            if (pref("mail.identity." + id + ".smtpServer").empty() &&
                !pref("mail.identity." + id + ".useremail").empty())
                return id;
        return std::string();
    };

    for (const std::string& server : servers) {
        const std::string prefix = "mail.smtpserver." + server + ".";
        SmtpAccount account;
        account.server = pref(prefix + "hostname");
        // A key without a host name can't be used for sending, so it is passed over.
        if (account.server.empty()) continue;
        // 0 none, 1 and 2 STARTTLS (when offered, required), 3 TLS from the start.
        const int32_t trySsl = ToInt(pref(prefix + "try_ssl"), 0);
        account.security = trySsl == 3 ? kMailImplicitTls : trySsl > 0 ? kMailStartTls : kMailPlain;
        const int32_t port = ToInt(pref(prefix + "port"), 0);
        // A port that is missing or out of range is replaced by 465 for TLS from the start and by
        // 25 otherwise. With try_ssl 2 and port 587 the account gets STARTTLS on 587.
        account.port = port > 0 && port <= 65535 ? port : trySsl == 3 ? 465 : 25;
        account.userName = pref(prefix + "username");
        // Method 1 is "no authentication".
        account.promptForPassword =
            !account.userName.empty() && ToInt(pref(prefix + "authMethod"), 3) != 1;
        account.isDefault = server == defaultServer;
        const std::string identity = identityOf(server);
        if (!identity.empty()) {
            account.displayName = pref("mail.identity." + identity + ".fullName");
            account.emailAddress = pref("mail.identity." + identity + ".useremail");
        }
        // Without an identity or a full name the server's description serves as the name; the
        // address may stay empty.
        if (account.displayName.empty()) account.displayName = pref(prefix + "description");
        set.Insert(account);
    }
}

// Looks for a prefs.js in each direct subfolder of folder. The error code forms are used
// throughout, so a folder that doesn't exist gives no profiles instead of an exception.
void ReadThunderbirdAccounts(AccountSet& set, const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> profiles;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error)) profiles.push_back(it->path());
    // Directory order is unspecified; sorting makes it predictable which profile wins when two
    // hold the same account.
    std::sort(profiles.begin(), profiles.end());
    // A prefs.js is a few hundred kilobytes; anything far larger is not one.
    constexpr std::uintmax_t kMaxPrefsSize = 16u << 20;
    for (const fs::path& profile : profiles) {
        const fs::path prefs = profile / "prefs.js";
        const std::uintmax_t size = fs::file_size(prefs, error);
        // A subfolder without a prefs.js ends up here too, since asking for its size fails.
        if (error || size > kMaxPrefsSize) continue;
        std::ifstream in(prefs, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Skips the file after a read error, so half a file isn't parsed as if it were whole.
        if (in.bad()) continue;
        ReadThunderbirdPrefs(set, text.str());
    }
}

AccountSet ReadMailAccounts()
{
    AccountSet set;
    // Read before the other sources, so its entry stays when the same account turns up again.
    ReadRegistryAccounts(set, "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager");
    ReadRegistryAccounts(set, "Software\\Microsoft\\Internet Account Manager");
    const std::string home = platform::HomeFolder();
    // The plain home folder comes first, then the places used by the Snap and Flatpak packages,
    // where the profiles lie inside the package's own data.
    for (const char* folder : {"/.thunderbird", "/snap/thunderbird/common/.thunderbird",
                               "/.var/app/org.mozilla.Thunderbird/.thunderbird"})
        ReadThunderbirdAccounts(set, home + folder);
    return set;
}
