// Start-up and the desktop registrations: a user without administrator rights is never told to
// start the program as administrator, and the file associations the user made follow the
// program without a word.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "main/app/LumbraApp.h"
#include "main/app/tests/QuietStart.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileAssociations.h"
#include "platform/Elevation.h"
#include "platform/Paths.h"
#include "platform/ShellIntegration.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing entry surfaces as a failed
// search in the test.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(StartRegistrationsTest, AUserWithoutRightsStartsWithoutAWordAndTheirAssociationsFollow)
{
    REQUIRE_TOOL("xdg-mime");
    testsupport::EnglishTexts english;
    // Fixes the answer to "not elevated", so the outcome does not depend on the account that runs
    // the tests.
    platform::OverrideProcessElevation(false);
    CLumbraApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const std::string folder = CreateTempFolder();
    WriteQuietStartSettings(app, folder);

    // The user opened pictures with the program when it lay elsewhere.
    ASSERT_FALSE(MachineWideWritesAllowed());
    ASSERT_TRUE(SetFileAssociation(".jpg"));
    const std::string entryPath = platform::PictureHandlerEntryPath();
    std::string entry = ReadText(entryPath);
    const std::string exec = "Exec=" + platform::ProgramPath();
    // Must stop the test here: replace() throws std::out_of_range when find() gives npos.
    ASSERT_NE(entry.find(exec), std::string::npos) << entry;
    // Only the program path is swapped; whatever follows it on the Exec line stays as registered.
    entry.replace(entry.find(exec), exec.size(), "Exec=/opt/old/lumbra");
    // The temporary stream closes at the end of this statement, so the stale entry is on disk
    // before the start below.
    std::ofstream(entryPath, std::ios::binary | std::ios::trunc) << entry;

    const ResidentStart start = StartAndEndResident(app);
    platform::OverrideProcessElevation(std::nullopt);

    EXPECT_TRUE(start.started);
    // front() is evaluated only when the check fails, and then the list has an element.
    EXPECT_TRUE(start.told.empty()) << start.told.front();
    const std::string refreshed = ReadText(entryPath);
    EXPECT_NE(refreshed.find(exec), std::string::npos) << refreshed;
    // Needed beside the check above, which would also pass if the new line were added and the old
    // one kept.
    EXPECT_EQ(refreshed.find("/opt/old/lumbra"), std::string::npos) << refreshed;
    EXPECT_EQ(
        QString::fromStdString(testsupport::RunTool("xdg-mime", {"query", "default", "image/jpeg"}))
            .trimmed()
            .toStdString(),
        platform::kPictureHandlerEntry);
    (void)DeleteFolderTree(folder);
}
