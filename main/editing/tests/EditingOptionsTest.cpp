// The editing tools' settings as an empty settings root receives them: the keys and defaults the
// tools' windows have always stored.
#include <gtest/gtest.h>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "main/editing/EditingOptions.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SavedDefaults.h"

namespace {

TEST(EditingOptionsTest, EveryKeyIsSavedWithTheDefaultItHasAlwaysHad)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer bound;
    int32_t strength = 0;
    Bind(bound, RedEyeOptions::kStrength, &strength);
    testsupport::ExpectSavedDefaults(app, bound, {{"Enhance Image", "RedEye Detect Strength", 50}});
    EXPECT_TRUE(InRange(RedEyeOptions::kStrength, -50));
    EXPECT_FALSE(InRange(RedEyeOptions::kStrength, 51));
}

}  // namespace
