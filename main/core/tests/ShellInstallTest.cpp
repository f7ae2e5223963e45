// The install mode's reading of the setup's choice, and the conversion of older renaming masks
// that a start with administrator rights makes.
#include "main/core/ShellInstall.h"

#include <gtest/gtest.h>

#include "framework/QvApp.h"
#include "platform/Registry.h"
#include "testsupport/FreshSettings.h"

TEST(ShellInstallTest, OldRenamingMasksGetTheCurrentNumberToken)
{
    const struct
    {
        const char* mask;
        const char* converted;  // null: nothing to convert
    } cases[] = {
        {"DSCN%n[4].jpg", "DSCN%{num:4}.jpg"},
        {"IMG_%n", "IMG_%{num}"},
        {"IMG_%n[4", "IMG_%{num}[4"},
        // One token a start: the second goes at the next.
        {"%n-%n[3]", "%{num}-%n[3]"},
        {"%{num}-%n[3]", "%{num}-%{num:3}"},
        {"DSCN%{num:4}.%{ext}", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const auto converted = ConvertOldRenamingMask(c.mask);
        if (c.converted) {
            ASSERT_TRUE(converted);
            EXPECT_EQ(*converted, c.converted);
        } else {
            EXPECT_FALSE(converted);
        }
    }
}

TEST(ShellInstallTest, TheSetupsChoiceIsReadIgnoringCaseAndOnlyOnce)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const struct
    {
        const char* value;
        AssocInstallChoice choice;
    } cases[] = {{"ALL", AssocInstallChoice::All},
                 {"Unused", AssocInstallChoice::Unused},
                 {"custom", AssocInstallChoice::Custom},
                 {"some", AssocInstallChoice::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        platform::RegKey root =
            platform::RegKey::Create(platform::RegRoot::CurrentUser, app.SettingsRoot());
        ASSERT_TRUE(root.SetValue("AssocInstall", platform::RegValue::String(c.value)));
        EXPECT_EQ(TakeAssocInstallChoice(), c.choice);
        EXPECT_FALSE(root.QueryValue("AssocInstall"));
        EXPECT_EQ(TakeAssocInstallChoice(), AssocInstallChoice::None);
    }
}
