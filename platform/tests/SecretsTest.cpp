// The keyring layer against a real Secret Service (gnome-keyring on a private bus): a stored
// password is what the keyring's own tool reads back, replacing and removing work, a keyring
// that stops answering holds no caller longer than the bound, and a session without a Secret
// Service is told apart from one that refuses. All of them use the program's one keyring (the
// process keeps its first session bus connection); the one that ends it comes last.
#include "platform/Secrets.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "testsupport/Ceilings.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SecretKeyring.h"
#include "testsupport/TestEnvironment.h"

namespace {

TEST(SecretsTest, StoredSecretIsReadBackByTheKeyringsToolThenReplacedAndRemoved)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    REQUIRE_TOOL(testsupport::SecretKeyring::kTool);
    testsupport::SecretKeyring& keyring = testsupport::SharedSecretKeyring();
    ASSERT_TRUE(keyring.Running()) << keyring.Error().toStdString();
    platform::ForgetSecretService();

    EXPECT_TRUE(platform::SecretServiceAvailable());
    std::string secret;
    EXPECT_EQ(platform::LookupSecret("ftp", "ann@example.org", secret),
              platform::SecretResult::Missing);

    ASSERT_EQ(platform::StoreSecret("ftp", "ann@example.org", "FTP ann", "s3cret \xc3\xa9"),
              platform::SecretResult::Done);
    EXPECT_EQ(keyring.Lookup("ftp", "ann@example.org"), "s3cret \xc3\xa9");
    // Another account of the same service stays apart.
    ASSERT_EQ(platform::StoreSecret("ftp", "bob@example.org", "FTP bob", "other"),
              platform::SecretResult::Done);
    ASSERT_EQ(platform::StoreSecret("ftp", "ann@example.org", "FTP ann", "new"),
              platform::SecretResult::Done);
    ASSERT_EQ(platform::LookupSecret("ftp", "ann@example.org", secret),
              platform::SecretResult::Done);
    EXPECT_EQ(secret, "new");

    EXPECT_EQ(platform::RemoveSecret("ftp", "ann@example.org"), platform::SecretResult::Done);
    EXPECT_EQ(keyring.Lookup("ftp", "ann@example.org"), "");
    EXPECT_EQ(keyring.Lookup("ftp", "bob@example.org"), "other");
    EXPECT_EQ(platform::RemoveSecret("ftp", "ann@example.org"), platform::SecretResult::Done);
    platform::ForgetSecretService();
}

// A keyring that takes every question and answers none (its daemon stopped): a question is told
// as unanswered once the bound has run out, the next one at once while the first still waits,
// a cancel ends a wait at once, and once the keyring runs again it answers as before.
TEST(SecretsTest, AKeyringThatDoesNotAnswerIsToldSoAndHoldsNoCallerLonger)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    REQUIRE_TOOL(testsupport::SecretKeyring::kTool);
    testsupport::SecretKeyring& keyring = testsupport::SharedSecretKeyring();
    ASSERT_TRUE(keyring.Running()) << keyring.Error().toStdString();
    platform::ForgetSecretService();
    ASSERT_EQ(platform::StoreSecret("mail", "ann", "Mail ann", "s3cret"),
              platform::SecretResult::Done);

    // A cancel while the keyring keeps silent: the wait ends at once, the bound not run out.
    keyring.Stop();
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    std::string secret;
    QElapsedTimer sinceCancel;
    const platform::SecretResult cancelled = platform::LookupSecret("mail", "ann", secret, [&] {
        if (cancel && !sinceCancel.isValid()) sinceCancel.start();
        return cancel.load();
    });
    canceller.join();
    EXPECT_EQ(cancelled, platform::SecretResult::Cancelled);
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_LT(sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(secret.empty());

    // Without a cancel the bound runs out; the keyring never answered meanwhile.
    EXPECT_EQ(platform::LookupSecret("mail", "ann", secret), platform::SecretResult::NoAnswer);
    // The next question, while the first still waits, is told at once.
    QElapsedTimer next;
    next.start();
    EXPECT_EQ(platform::StoreSecret("mail", "bob", "Mail bob", "x"),
              platform::SecretResult::NoAnswer);
    EXPECT_LT(next.elapsed(), testsupport::kAtOnceCeilingMs);

    // Running again, it answers the questions it held and the new ones.
    keyring.Resume();
    EXPECT_TRUE(platform::WaitForSecretCalls(30000));
    EXPECT_EQ(platform::LookupSecret("mail", "ann", secret), platform::SecretResult::Done);
    EXPECT_EQ(secret, "s3cret");
    // The store that was told as unanswered was never made.
    EXPECT_EQ(keyring.Lookup("mail", "bob"), "");
    platform::ForgetSecretService();
}

TEST(SecretsTest, WithoutASecretServiceEveryCallSaysSo)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    // The program's session bus, on which nobody serves secrets any more.
    testsupport::SecretKeyring& keyring = testsupport::SharedSecretKeyring();
    ASSERT_TRUE(keyring.Running()) << keyring.Error().toStdString();
    keyring.End();
    platform::ForgetSecretService();

    EXPECT_FALSE(platform::SecretServiceAvailable());
    std::string secret;
    EXPECT_EQ(platform::LookupSecret("ftp", "ann", secret), platform::SecretResult::NoService);
    EXPECT_EQ(platform::StoreSecret("ftp", "ann", "FTP ann", "x"),
              platform::SecretResult::NoService);
    platform::ForgetSecretService();
}

}  // namespace
