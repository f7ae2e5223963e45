// The FTP account as an empty settings root receives it: the keys and defaults the page and the
// uploads have always stored, and no password among them.
#include "main/publishing/FtpOptions.h"

#include <gtest/gtest.h>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SavedDefaults.h"

namespace {

TEST(FtpOptionsTest, EveryKeyIsSavedWithItsDefaultAndThePasswordNever)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer bound;
    FtpOptions options;
    options.Bind(bound);
    const char* f = "Ftp";
    testsupport::ExpectSavedDefaults(app, bound,
                                     {
                                         {f, "Server", std::string()},
                                         {f, "User", std::string()},
                                         {f, "Port", 21},
                                         {f, "Mode", 0},
                                         {f, "Proxy", std::string()},
                                         {f, "Passive", false},
                                         {f, "Server Root", std::string("/")},
                                         {f, "Matching URL", std::string()},
                                         {f, "Allow Plain FTP", false},
                                     });
    std::string bytes;
    EXPECT_FALSE(app.GetProfileBinary(f, "Password", bytes));

    // An earlier version's scrambled password is read once and can be removed.
    app.WriteProfilePassword(f, "Password", "old pw");
    EXPECT_EQ(ReadOldFtpPassword(), "old pw");
    RemoveOldFtpPassword();
    EXPECT_EQ(ReadOldFtpPassword(), std::nullopt);
}

}  // namespace
