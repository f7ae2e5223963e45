// The install mode's reading of the setup's choice, and the conversion of older renaming masks
// that a start with administrator rights makes.
#include "main/core/ShellInstall.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "framework/QvApp.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileAssociations.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ShellIntegration.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"

// A counter written as %n, with an optional width in brackets, becomes %{num} or %{num:width}:
// "DSCN%n[4].jpg" turns into "DSCN%{num:4}.jpg". Without the closing bracket only %n is replaced
// and "[4" stays as plain text. The result of the row with two counters is the input of the row
// after it, which shows that a second pass finishes the work.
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
            // ASSERT rather than EXPECT, because the next line dereferences the optional, which is
            // undefined when it is empty.
            ASSERT_TRUE(converted);
            EXPECT_EQ(*converted, c.converted);
        } else {
            EXPECT_FALSE(converted);
        }
    }
}

// Reading the choice also deletes the stored value, so a second read finds nothing and yields
// None. An unknown word such as "some" yields None at the first read too, yet is removed all the
// same.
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

// "unused" leaves a type another existing program opens to it and takes the others; "custom"
// takes none (the user picks them on the preferences page).
TEST(ShellInstallTest, UnusedTakesOnlyTheTypesNoOtherProgramOpens)
{
    REQUIRE_TOOL("xdg-mime");
    testsupport::EnglishTexts english;
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    // Fixes the answer about machine-wide rights, so the outcome does not depend on the account
    // running the test; the nullopt call at the end lifts this.
    OverrideMachineWideRights(false);
    // Only the user's own applications: what the machine has installed opens no type here.
    const char* systemData = std::getenv("XDG_DATA_DIRS");
    // Copied because setenv may invalidate the pointer getenv returned. The pointer itself is
    // later only tested for null, which tells an unset variable from an empty one.
    const std::string savedSystemData = systemData ? systemData : "";
    ::setenv("XDG_DATA_DIRS", (platform::DataHome() + "/no-system-applications").c_str(), 1);
    const std::string applications = platform::DataHome() + "/applications";
    QDir().mkpath(QString::fromStdString(applications));
    // The temporary stream closes at the end of the statement, so the entry is complete on disk
    // before anything looks it up. Its Exec names a real program.
    std::ofstream(applications + "/other-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
           "MimeType=image/jpeg;\n";
    ASSERT_TRUE(platform::WriteMimeAppsDefault(platform::UserMimeAppsPath(), "image/jpeg",
                                               std::string("other-viewer.desktop;")));

    platform::RegKey root =
        platform::RegKey::Create(platform::RegRoot::CurrentUser, app.SettingsRoot());
    ASSERT_TRUE(root.SetValue("AssocInstall", platform::RegValue::String("custom")));
    EXPECT_EQ(InstallShellRegistrations(), AssocInstallChoice::Custom);
    EXPECT_FALSE(IsFileAssociated(".png"));

    ASSERT_TRUE(root.SetValue("AssocInstall", platform::RegValue::String("unused")));
    EXPECT_EQ(InstallShellRegistrations(), AssocInstallChoice::Unused);
    // image/jpeg already belongs to other-viewer.desktop, so .jpg is left alone, while .png and
    // .x3f have no other program and are taken.
    EXPECT_FALSE(IsFileAssociated(".jpg"));
    EXPECT_TRUE(IsFileAssociated(".png"));
    EXPECT_TRUE(IsFileAssociated(".x3f"));

    UninstallShellRegistrations();
    for (const std::string& extension : GetAssociationExtensions())
        EXPECT_FALSE(IsFileAssociated(extension)) << extension;
    // The user's earlier default must come through both the install and the uninstall unchanged.
    EXPECT_EQ(platform::ReadMimeAppsDefault(platform::UserMimeAppsPath(), "image/jpeg"),
              "other-viewer.desktop;");
    OverrideMachineWideRights(std::nullopt);
    std::remove((applications + "/other-viewer.desktop").c_str());
    // A variable that was not set before is removed again rather than left as an empty string.
    if (systemData)
        ::setenv("XDG_DATA_DIRS", savedSystemData.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_DIRS");
}
