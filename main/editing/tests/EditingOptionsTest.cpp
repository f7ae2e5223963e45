// The editing tools' settings as an empty settings root receives them: the keys and defaults the
// tools' windows have always stored.
#include <gtest/gtest.h>

#include <string>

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

// The repair and the map editor both store the file options: one set of keys and defaults, as
// the repair has always stored them.
TEST(EditingOptionsTest, DeadPixelFileOptionsKeepTheirKeysAndDefaults)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    using O = DeadPixelsOptions;
    CqvSerializer bound;
    int32_t fileOption = 0, moveTarget = 0, renameTarget = 0;
    std::string moveFolder, prefix, suffix;
    bool expanded = true;
    Bind(bound, O::kFileOption, &fileOption);
    Bind(bound, O::kMoveTarget, &moveTarget);
    Bind(bound, O::kMoveFolder, &moveFolder);
    Bind(bound, O::kRenameTarget, &renameTarget);
    Bind(bound, O::kRenamePrefix, &prefix);
    Bind(bound, O::kRenameSuffix, &suffix);
    Bind(bound, O::kExpandedDialog, &expanded);
    testsupport::ExpectSavedDefaults(app, bound,
                                     {{"Dead Pixels", "File Option", 1},
                                      {"Dead Pixels", "Move Target", 0},
                                      {"Dead Pixels", "Move Folder", std::string("original")},
                                      {"Dead Pixels", "Rename Target", 1},
                                      {"Dead Pixels", "Rename Prefix", std::string()},
                                      {"Dead Pixels", "Rename Suffix", std::string("_retouched")},
                                      {"Dead Pixels", "Expanded Dialog", false}});
}

}  // namespace
