// What a start with administrator rights brings up to date, and that an ordinary start leaves
// it alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "main/app/LumbraApp.h"
#include "main/app/tests/QuietStart.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileAssociations.h"
#include "main/core/FileHelpers.h"
#include "main/core/SystemHelperClient.h"
#include "platform/Elevation.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

// With no name given it reads the key's default value. A missing value gives a text of its own, so
// a failure shows it apart from an empty one.
std::string AdminTaskValue(RegRoot root, const std::string& path, const std::string& name = "")
{
    const auto value = RegKey::Open(root, path).QueryValue(name);
    return value ? value->ToString() : "<missing>";
}

}  // namespace

TEST(AdministratorTasksTest, AnElevatedStartBringsTheInstallationUpToDateInOrder)
{
    testsupport::EnglishTexts english;
    const std::string folder = CreateTempFolder();
    const std::string oldCommand = "\"/opt/old/lumbra\" \"%L\"";
    // The ordinary start goes first, so that nothing an elevated start registered can be there
    // when the test checks that it registered nothing. Each pass writes the same old settings and
    // registrations again before it starts the program.
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated);
        // The client is one for the whole process, so a connection from an earlier pass or test
        // would otherwise carry over into this one.
        SystemHelperClient::Instance().Disconnect();
        // Set before the application object exists, so that its whole start sees the chosen
        // rights; taken back right after the run, before the results are read.
        platform::OverrideProcessElevation(elevated);
        CLumbraApp app;
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        WriteQuietStartSettings(app, folder);
        // A mask in the older notation: the elevated start has to turn %n[4] into %{num:4} and
        // leave DSCN and .jpg alone.
        app.WriteProfileStdString("Mask and Renaming", "Renaming Mask", "DSCN%n[4].jpg");
        app.WriteProfileBool("Camera", "Register Handler", true);
        // The folder verb and a picture type registered by the program where it lay before.
        for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
                 {"Folder\\shell\\lumbra\\command", "\"/opt/old/lumbra\" /browse \"%L\""},
                 {"lumbra.png\\shell\\open\\command", oldCommand},
                 {".png", "lumbra.png"}})
            ASSERT_TRUE(
                RegKey::Create(RegRoot::ClassesRoot, key).SetValue("", RegValue::String(text)));

        const ResidentStart start = StartAndEndResident(app);
        platform::OverrideProcessElevation(std::nullopt);
        EXPECT_TRUE(start.started);
        const std::vector<std::string>& told = start.told;

        // The results are read once, before the branch, so both kinds of start are judged on the
        // same values.
        const std::string mask = app.GetProfileStdString("Mask and Renaming", "Renaming Mask", "");
        const std::string folderVerb =
            AdminTaskValue(RegRoot::ClassesRoot, "Folder\\shell\\lumbra\\command");
        const std::string pngCommand =
            AdminTaskValue(RegRoot::ClassesRoot, "lumbra.png\\shell\\open\\command");
        const bool autoPlay =
            RegKey::Open(RegRoot::LocalMachine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                         "AutoplayHandlers\\Handlers\\lumbra.Transfer")
                .IsValid();
        // The ordinary start must leave all as it was written above and say nothing. It skips the
        // clean-up at the end of the loop, and the next pass overwrites the three keys.
        if (!elevated) {
            EXPECT_EQ(mask, "DSCN%n[4].jpg");
            EXPECT_EQ(app.GetProfileStdString("Image Browser", "Directory", ""), "");
            EXPECT_FALSE(autoPlay);
            EXPECT_NE(folderVerb.find("/opt/old/lumbra"), std::string::npos);
            EXPECT_EQ(pngCommand, oldCommand);
            // The streamed part is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(told.empty()) << told.front();
            continue;
        }
        EXPECT_EQ(mask, "DSCN%{num:4}.jpg");
        // Comparing the whole list also shows that the conversion is told once and that no other
        // message comes.
        EXPECT_EQ(told, std::vector<std::string>{LoadResString(IDS_RENAMING_MASK_CONVERTED)});
        EXPECT_EQ(app.GetProfileStdString("Image Browser", "Directory", ""), GetMyPicturesFolder());
        EXPECT_TRUE(autoPlay);
        // The registrations that name the program follow it to where it lies now.
        EXPECT_EQ(folderVerb.find("/opt/old/lumbra"), std::string::npos) << folderVerb;
        // The folder command is searched for the program's path, leaving its arguments open, while
        // the picture command below is compared whole.
        EXPECT_NE(folderVerb.find(GetInstalledProgramPath()), std::string::npos) << folderVerb;
        EXPECT_EQ(pngCommand, "\"" + GetModulePath() + "\" \"%L\"");

        // Machine-wide rights are claimed just for undoing what the elevated start registered, and
        // given back to the real state afterwards, so later tests find neither the entries nor the
        // override.
        OverrideMachineWideRights(true);
        UnregisterCameraLaunch();
        EXPECT_TRUE(UnregisterFolderVerb());
        EXPECT_TRUE(RestoreFileAssociation(".png"));
        RemoveProgIdKeys();
        OverrideMachineWideRights(std::nullopt);
    }
    SystemHelperClient::Instance().Disconnect();
    (void)DeleteFolderTree(folder);
}
