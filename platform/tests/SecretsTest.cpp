// The keyring layer against a real Secret Service (gnome-keyring on a private bus): a stored
// password is what the keyring's own tool reads back, replacing and removing work, and a
// session without a Secret Service is told apart from one that refuses.
#include "platform/Secrets.h"

#include <gtest/gtest.h>

#include "testsupport/Fixtures.h"
#include "testsupport/SecretKeyring.h"
#include "testsupport/TestEnvironment.h"

namespace {

TEST(SecretsTest, StoredSecretIsReadBackByTheKeyringsToolThenReplacedAndRemoved)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    REQUIRE_TOOL(testsupport::SecretKeyring::kTool);
    testsupport::SecretKeyring keyring;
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

TEST(SecretsTest, WithoutASecretServiceEveryCallSaysSo)
{
    REQUIRE_TOOL(testsupport::PrivateBus::kDaemon);
    // A bus on which nobody serves secrets.
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << bus.Error().toStdString();
    testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8().constData());
    platform::ForgetSecretService();

    EXPECT_FALSE(platform::SecretServiceAvailable());
    std::string secret;
    EXPECT_EQ(platform::LookupSecret("ftp", "ann", secret), platform::SecretResult::NoService);
    EXPECT_EQ(platform::StoreSecret("ftp", "ann", "FTP ann", "x"),
              platform::SecretResult::NoService);
    platform::ForgetSecretService();
}

}  // namespace
