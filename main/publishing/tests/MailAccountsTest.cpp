/*
 * Checks how mail accounts from two kinds of source end up in an AccountSet: registry keys and the
 * text of Thunderbird preferences. The registry test writes its accounts with AddRegistryAccount,
 * reads several roots into one set and compares the whole set as lines made by Listed. The
 * Thunderbird test passes its preferences as a literal and checks the fields of the resulting
 * accounts one by one. The registry test sets up the app with empty settings before it touches a
 * key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/publishing/MailAccounts.h"
#include "main/publishing/MailOptions.h"
#include "platform/Registry.h"
#include "testsupport/FreshSettings.h"

namespace {

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

// Returns void because ASSERT_TRUE needs it. A failed assert leaves only this helper, so the
// calling test still goes on.
void AddRegistryAccount(const std::string& root, const std::string& key, const std::string& name,
                        const std::string& address, const std::string& server)
{
    RegKey account = RegKey::Create(RegRoot::CurrentUser, root + "\\Accounts\\" + key);
    ASSERT_TRUE(account.SetValue("SMTP Server", RegValue::String(server)));
    ASSERT_TRUE(account.SetValue("SMTP Display Name", RegValue::String(name)));
    ASSERT_TRUE(account.SetValue("SMTP Email Address", RegValue::String(address)));
}

// One line per account in the set's own order, so a single comparison covers order, fields, port
// and the default mark.
std::vector<std::string> Listed(const AccountSet& set)
{
    std::vector<std::string> lines;
    for (const SmtpAccount& a : set.Accounts())
        lines.push_back(a.displayName + " <" + a.emailAddress + "> " + a.server + ":" +
                        std::to_string(a.port) + (a.isDefault ? " default" : ""));
    return lines;
}

}  // namespace

// Zed comes first despite the alphabet because it is the default. The two Amys follow by address,
// a@ before b@, although b@ was written first.
TEST(MailAccountsTest, RegistryAccountsAreOrderedDefaultFirstAndListedOnce)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const std::string omi = "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager";
    const std::string iam = "Software\\Microsoft\\Internet Account Manager";
    // Accounts already stored under either root would show up in the list, so both trees go first.
    RegKey::Create(RegRoot::CurrentUser, "Software\\Microsoft").DeleteSubKeyTree("Office");
    RegKey::Create(RegRoot::CurrentUser, "Software\\Microsoft")
        .DeleteSubKeyTree("Internet Account Manager");
    AddRegistryAccount(omi, "00000001", "Zed", "zed@example.org", "omi.example.org");
    AddRegistryAccount(omi, "00000002", "Amy", "b@example.org", "omi.example.org");
    AddRegistryAccount(omi, "00000003", "Amy", "a@example.org", "omi.example.org");
    // A key with a news server but no SMTP server must not become an account.
    ASSERT_TRUE(RegKey::Create(RegRoot::CurrentUser, omi + "\\Accounts\\00000004")
                    .SetValue("NNTP Server", RegValue::String("news.example.org")));
    // The default is named by its key, not by its display name.
    ASSERT_TRUE(RegKey::Open(RegRoot::CurrentUser, omi, platform::RegAccess::ReadWrite)
                    .SetValue("Default Mail Account", RegValue::String("00000001")));
    // The same account under the second root loses to the first one's.
    AddRegistryAccount(iam, "00000001", "Amy", "a@example.org", "iam.example.org");
    // The port is set through a second handle to the key that AddRegistryAccount fills. The
    // accounts without this value are expected at port 25.
    RegKey port = RegKey::Create(RegRoot::CurrentUser, iam + "\\Accounts\\00000002");
    AddRegistryAccount(iam, "00000002", "Bea", "bea@example.org", "iam.example.org");
    ASSERT_TRUE(port.SetValue("SMTP Port", RegValue::Dword(2525)));

    AccountSet set;
    ReadRegistryAccounts(set, omi);
    ReadRegistryAccounts(set, iam);
    // A root that does not exist adds nothing.
    ReadRegistryAccounts(set, "Software\\Nothing here");
    EXPECT_EQ(Listed(set), (std::vector<std::string>{
                               "Zed <zed@example.org> omi.example.org:25 default",
                               "Amy <a@example.org> omi.example.org:25",
                               "Amy <b@example.org> omi.example.org:25",
                               "Bea <bea@example.org> iam.example.org:2525",
                           }));
}

TEST(MailAccountsTest, ThunderbirdServersTakeTheirIdentitiesAndProtection)
{
    AccountSet set;
    // Of the three servers, smtp3 has no hostname and is dropped. The last line breaks off inside
    // its string and must not spoil what was read before it.
    ReadThunderbirdPrefs(set, R"(// Mozilla User Preferences
user_pref("mail.smtp.defaultserver", "smtp2");
user_pref("mail.smtpservers", "smtp1,smtp2,smtp3");
user_pref("mail.smtpserver.smtp1.hostname", "one.example.org");
user_pref("mail.smtpserver.smtp1.try_ssl", 3);
user_pref("mail.smtpserver.smtp1.username", "u1");
user_pref("mail.smtpserver.smtp1.authMethod", 1);
user_pref("mail.smtpserver.smtp2.hostname", "two.example.org");
user_pref("mail.smtpserver.smtp2.port", 587);
user_pref("mail.smtpserver.smtp2.username", "u2");
user_pref("mail.smtpserver.smtp3.description", "no host");
user_pref("mail.identity.id1.fullName", "Work \u00e9");
user_pref("mail.identity.id1.useremail", "work@example.org");
user_pref("mail.identity.id1.smtpServer", "smtp1");
user_pref("mail.identity.id2.fullName", "Home");
user_pref("mail.identity.id2.useremail", "home@example.org");
user_pref("mail.identity.id3.fullName", "Broken
)");
    ASSERT_EQ(set.Accounts().size(), 2u);
    // Listed second in the preferences, but first here as the default server.
    const SmtpAccount& home = set.Accounts()[0];
    EXPECT_TRUE(home.isDefault);
    EXPECT_EQ(home.server, "two.example.org");
    EXPECT_EQ(home.port, 587);
    // No try_ssl is given for smtp2, which means a plain connection.
    EXPECT_EQ(home.security, kMailPlain);
    EXPECT_TRUE(home.promptForPassword);
    // Identity id2 names no server, so it goes to the default one.
    EXPECT_EQ(home.displayName, "Home");
    EXPECT_EQ(home.emailAddress, "home@example.org");
    const SmtpAccount& work = set.Accounts()[1];
    EXPECT_EQ(work.server, "one.example.org");
    // No port is given for smtp1: try_ssl 3 alone leads to 465 and implicit TLS.
    EXPECT_EQ(work.port, 465);
    EXPECT_EQ(work.security, kMailImplicitTls);
    // Both servers have a user name, but authMethod 1 on this one means that no password is asked
    // for.
    EXPECT_FALSE(work.promptForPassword);
    EXPECT_EQ(work.displayName, "Work \xc3\xa9");
    EXPECT_EQ(work.emailAddress, "work@example.org");
    EXPECT_TRUE(work.password.empty());
}
