// The mail settings as an empty settings root receives them, and the mail password: never in the
// settings, moved into the keyring from where an earlier version left it, and asked for at most
// once per run where no keyring answers.
#include "main/publishing/MailOptions.h"

#include <gtest/gtest.h>

#include <QObject>
#include <map>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "main/publishing/MailPasswords.h"
#include "main/publishing/SecretPasswords.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SavedDefaults.h"

namespace {

// Binds fresh options to a serializer in an application without settings, compares what is saved
// with the table, and then looks for the password in the same section.
TEST(MailOptionsTest, EveryKeyIsSavedWithItsDefaultAndThePasswordNever)
{
    CqvApp app;
    // Nothing after this makes sense without a running settings store, so a failure here ends the
    // test.
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer bound;
    MailOptions options;
    options.Bind(bound);
    const char* m = "Mail";
    testsupport::ExpectSavedDefaults(app, bound,
                                     {
                                         {m, "To", std::string()},
                                         {m, "Cc", std::string()},
                                         {m, "Plain Text", false},
                                         {m, "Action", 2},
                                         {m, "Resize Type", 1},
                                         {m, "Image Size", 640},
                                         {m, "JPEG Quality", 70},
                                         {m, "MAPI Mailer", false},
                                         {m, "Server", std::string()},
                                         {m, "Port", 25},
                                         {m, "Security", 1},
                                         {m, "Password Needed", false},
                                         {m, "User", std::string()},
                                         {m, "Name", std::string()},
                                         {m, "Email", std::string()},
                                     });
    std::string bytes;
    // Asked after the defaults were saved: false means that no value exists under this key, not
    // even an empty one.
    EXPECT_FALSE(app.GetProfileBinary(m, "Password", bytes));

    // Ports run from 1 to 65535; a connection is plain only by choice.
    EXPECT_FALSE(InRange(MailOptions::kPort, 0));
    // The upper limit itself is allowed and the next number is not, which pins the range on both
    // sides of its edge.
    EXPECT_TRUE(InRange(MailOptions::kPort, 65535));
    EXPECT_FALSE(InRange(MailOptions::kPort, 65536));
    // 465 is the registered port where TLS starts with the first byte, 587 the submission port
    // where the connection is upgraded by STARTTLS.
    EXPECT_EQ(UsualSecurityForPort(465), kMailImplicitTls);
    EXPECT_EQ(UsualSecurityForPort(587), kMailStartTls);
}

// A keyring kept in a map, or none at all.
CSecretPasswords::Keyring MapKeyring(std::map<std::string, std::string>* store)
{
    using platform::SecretResult;
    // The three functions keep the pointer and not a copy of the map, so the map must outlive the
    // keyring. A null pointer makes each of them answer NoService.
    CSecretPasswords::Keyring keyring;
    keyring.lookup = [store](const std::string& service, const std::string& account,
                             std::string& secret, const platform::SecretCancel&) {
        // NoService and Missing are kept apart: the first means that no keyring answers at all,
        // the second that it works but has no such entry.
        if (!store) return SecretResult::NoService;
        const auto found = store->find(service + "/" + account);
        if (found == store->end()) return SecretResult::Missing;
        secret = found->second;
        return SecretResult::Done;
    };
    // Entries are kept under "service/account"; the unnamed third text is ignored.
    keyring.store = [store](const std::string& service, const std::string& account,
                            const std::string&, const std::string& secret,
                            const platform::SecretCancel&) {
        if (!store) return SecretResult::NoService;
        (*store)[service + "/" + account] = secret;
        return SecretResult::Done;
    };
    keyring.remove = [store](const std::string& service, const std::string& account,
                             const platform::SecretCancel&) {
        // Erasing an entry that does not exist still counts as Done.
        if (store) store->erase(service + "/" + account);
        return store ? SecretResult::Done : SecretResult::NoService;
    };
    return keyring;
}

// FindMailPassword run as a job, as the send runs it.
std::optional<std::string> FindOnWorker(const std::optional<std::string>& old, int* asked)
{
    // The job writes to these locals by reference from the worker, so they have to stay alive
    // until Wait has returned.
    QObject receiver;
    CWorker worker;
    std::optional<std::string> found;
    worker.Schedule(&receiver, [&](CWorker::CJobContext& context) {
        found = FindMailPassword(context, "ann", "mail.example.org", old, [asked](bool) {
                    // Stands in for the password prompt: it counts the call and answers "typed",
                    // so a test can tell from the counter whether the user would have been
                    // bothered.
                    ++*asked;
                    return std::optional<std::string>("typed");
                }).password;
    });
    // The result and the counter may be read once the job has ended, which is what this wait is
    // for.
    EXPECT_TRUE(worker.Wait(10000));
    return found;
}

TEST(MailOptionsTest, ThePasswordIsAskedOnceWhereNoKeyringAnswers)
{
    // The null map is a keyring that doesn't answer, so the first search has to ask. The second
    // gives "typed" again while the counter stays at 1.
    CSecretPasswords::Shared().SetKeyring(MapKeyring(nullptr));
    int asked = 0;
    EXPECT_EQ(FindOnWorker(std::nullopt, &asked), "typed");
    EXPECT_EQ(FindOnWorker(std::nullopt, &asked), "typed");
    EXPECT_EQ(asked, 1);
    // The shared object belongs to the whole process, so the real keyring is put back for the
    // tests that follow.
    CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());
}

TEST(MailOptionsTest, AnEarlierVersionsPasswordMovesIntoTheKeyring)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    // Declared before it is handed over and still alive when the keyring is replaced at the end,
    // since the shared object holds a pointer to it.
    std::map<std::string, std::string> store;
    CSecretPasswords::Shared().SetKeyring(MapKeyring(&store));
    // Puts a password where the settings used to keep it, the starting point for the move.
    app.WriteProfilePassword("Mail", "Password", "old pw");

    int asked = 0;
    // The old password is read here, before the job starts, and passed in; the search returns it
    // and also stores it.
    EXPECT_EQ(FindOnWorker(ReadOldMailPassword(), &asked), "old pw");
    EXPECT_EQ(store[std::string(kMailSecretService) + "/ann@mail.example.org"], "old pw");
    // The move also clears the old place; otherwise the password would stay in the settings beside
    // the keyring.
    EXPECT_EQ(ReadOldMailPassword(), std::nullopt);
    // From now on the keyring answers; nobody is asked.
    EXPECT_EQ(FindOnWorker(std::nullopt, &asked), "old pw");
    EXPECT_EQ(asked, 0);
    CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());
}

}  // namespace
