// Raw development settings: defaults from the white-balance preference, Reset and equality.
#include <gtest/gtest.h>

#include "imaging/formats/QvRawDevelopSettings.h"

namespace {

// Restores the process-wide preference after each test.
class RawDevelopSettingsTest : public ::testing::Test
{
protected:
    // Runs even when an assertion has ended the test early. Without it a test that leaves
    // RAW_WB_AUTO behind would break the check of the starting preference in another.
    void TearDown() override { SetRawWhiteBalancePreference(RAW_WB_CAMERA); }
};

// These two are never called here; they only supply two different addresses with the callback's
// signature.
bool Accept(uintptr_t) { return true; }
bool Refuse(uintptr_t) { return false; }

}  // namespace

TEST_F(RawDevelopSettingsTest, DefaultsFollowTheWhiteBalancePreference)
{
    EXPECT_EQ(GetRawWhiteBalancePreference(), RAW_WB_CAMERA);
    const struct
    {
        int preference;
        // The last row, 7, is no known preference and behaves like RAW_WB_NONE: both flags stay 0.
        int autoWb;
        int cameraWb;
    } cases[] = {{RAW_WB_CAMERA, 0, 1}, {RAW_WB_AUTO, 1, 0}, {RAW_WB_NONE, 0, 0}, {7, 0, 0}};
    for (const auto& c : cases) {
        SetRawWhiteBalancePreference(c.preference);
        // Built after the preference is set, because the constructor reads it at that moment.
        RawDevelopSettings settings;
        SCOPED_TRACE(c.preference);
        EXPECT_EQ(settings.autoWhiteBalance, c.autoWb);
        EXPECT_EQ(settings.cameraWhiteBalance, c.cameraWb);
        EXPECT_EQ(settings.outputDepth, 0);
        EXPECT_FLOAT_EQ(settings.brightness, 1.0f);
        EXPECT_EQ(settings.highlight, 0);
        EXPECT_EQ(settings.fourColorRgb, 0);
        EXPECT_EQ(settings.documentMode, 0);
        EXPECT_EQ(settings.progressCallback, nullptr);
        EXPECT_EQ(settings.userValue, 0u);
    }
}

TEST_F(RawDevelopSettingsTest, ResetKeepsCallbackAndTakesThePreferenceOfTheMoment)
{
    RawDevelopSettings settings;
    settings.outputDepth = 1;
    settings.brightness = 2.5f;
    settings.highlight = 3;
    settings.fourColorRgb = 1;
    settings.documentMode = 1;
    settings.progressCallback = Refuse;
    settings.userValue = 42;
    // Changed after the settings were built, so Reset has to read the preference anew instead of
    // going back to the flags it started with.
    SetRawWhiteBalancePreference(RAW_WB_AUTO);
    settings.Reset();
    // Holds although only one side has a callback and user value, as equality leaves those two
    // out.
    EXPECT_EQ(settings, RawDevelopSettings());
    EXPECT_EQ(settings.autoWhiteBalance, 1);
    EXPECT_EQ(settings.cameraWhiteBalance, 0);
    EXPECT_EQ(settings.progressCallback, Refuse);
    EXPECT_EQ(settings.userValue, 42u);
}

TEST_F(RawDevelopSettingsTest, EqualityComparesOptionsOnly)
{
    RawDevelopSettings a, b;
    a.progressCallback = Accept;
    a.userValue = 1;
    b.progressCallback = Refuse;
    b.userValue = 2;
    EXPECT_TRUE(a == b);

    // Changes one of two fresh objects, so a field forgotten in the comparison makes its line
    // fail.
    const auto differ = [](void (*change)(RawDevelopSettings&)) {
        RawDevelopSettings x, y;
        change(y);
        return x != y;
    };
    EXPECT_TRUE(differ([](RawDevelopSettings& s) { s.outputDepth = 1; }));
    EXPECT_TRUE(differ([](RawDevelopSettings& s) { s.brightness = 1.5f; }));
    EXPECT_TRUE(differ([](RawDevelopSettings& s) { s.highlight = 2; }));
    EXPECT_TRUE(differ([](RawDevelopSettings& s) { s.fourColorRgb = 1; }));
    EXPECT_TRUE(differ([](RawDevelopSettings& s) { s.documentMode = 1; }));
    // Flipping the bit makes a difference whatever default the preference gave.
    EXPECT_TRUE(differ([](RawDevelopSettings& s) { s.autoWhiteBalance ^= 1; }));
    EXPECT_TRUE(differ([](RawDevelopSettings& s) { s.cameraWhiteBalance ^= 1; }));

    // A copy carries the callback too.
    const RawDevelopSettings copy = a;
    EXPECT_EQ(copy.progressCallback, Accept);
    EXPECT_EQ(copy.userValue, 1u);
}
