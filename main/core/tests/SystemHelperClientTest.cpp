// The program's connection to the system helper: loaded into a process with the rights, run
// through an elevation program by one that may ask for them, and the message when neither
// works.
#include "main/core/SystemHelperClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main/core/CameraLaunch.h"
#include "main/core/FileAssociations.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "testsupport/ElevationStandIn.h"
#include "testsupport/EnglishTexts.h"

using platform::RegKey;
using platform::RegRoot;

namespace {

constexpr char kFolderVerb[] = "Folder\\shell\\lumbra";

class SystemHelperClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A helper another test loaded with its rights must not serve these.
        SystemHelperClient::Instance().Disconnect();
        OverrideMachineWideRights(false);
        AllowElevationPrompt(true);
        SetCameraLaunchMessenger(
            [this](uint32_t textId, LaunchMessageIcon, int) { m_told.push_back(textId); });
    }
    void TearDown() override
    {
        SystemHelperClient::Instance().Disconnect();
        AllowElevationPrompt(false);
        OverrideMachineWideRights(std::nullopt);
        SetCameraLaunchMessenger({});
        (void)UnregisterFolderVerb();
    }

    testsupport::EnglishTexts m_english;
    std::vector<uint32_t> m_told;
};

}  // namespace

// Without the rights the helper runs through the elevation program, once for all the work, and
// writes the program's keys; any other key it refuses, and the caller hears of it.
TEST_F(SystemHelperClientTest, WithoutRightsTheElevatedHelperWritesTheProgramsKeysOnly)
{
    testsupport::ElevationStandIn standIn;
    ASSERT_TRUE(RegisterFolderVerb());
    ASSERT_TRUE(SetFileAssociation(".gif"));
    EXPECT_EQ(RegKey::Open(RegRoot::ClassesRoot, ".gif").QueryValue("")->ToString(), "lumbra.gif");
    EXPECT_TRUE(
        RegKey::Open(RegRoot::ClassesRoot, std::string(kFolderVerb) + "\\command").IsValid());
    const std::string log = standIn.Log();
    EXPECT_NE(log.find(sysapi::kHelperProgram), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

    ElevatedRegistry registry;
    ASSERT_TRUE(registry);
    EXPECT_FALSE(registry.Initialize("HKLM\\SOFTWARE\\Someone Else", 2));
    EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, "SOFTWARE\\Someone Else").IsValid());
    ASSERT_TRUE(registry.Initialize("HKCR\\.gif", 1));
    EXPECT_FALSE(registry.SetStringValue("Content Type", "image/gif"));
    EXPECT_FALSE(registry.DeleteKey("HKCR\\.gif"));

    EXPECT_TRUE(RestoreFileAssociation(".gif"));
    EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, ".gif").QueryValue(""));
    ASSERT_TRUE(UnregisterFolderVerb());
    EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, kFolderVerb).IsValid());
    EXPECT_TRUE(m_told.empty());
}

// When the rights cannot be had (pkexec finds no one to ask, or the user refuses), the user is
// told once, the machine's keys stay as they were, and nobody is asked again in that run: an
// install registers some twenty types, twenty password prompts otherwise. The next run asks
// again.
TEST_F(SystemHelperClientTest, WhenTheRightsCannotBeHadTheUserIsToldAndAskedOncePerRun)
{
    {
        // The real pkexec: the tests' session has no polkit agent.
        ASSERT_EQ(ElevationProgram(), "pkexec");
        EXPECT_FALSE(RegisterFolderVerb());
        EXPECT_EQ(m_told, std::vector<uint32_t>{IDS_SYSTEM_HELPER_MISSING});
        EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, kFolderVerb).IsValid());
    }
    SystemHelperClient::Instance().Disconnect();
    m_told.clear();
    testsupport::ElevationStandIn refusing("pkexec-refusing", 126);
    EXPECT_EQ(SystemHelperClient::Instance().GetRegistryHelper(), nullptr);
    EXPECT_EQ(SystemHelperClient::Instance().GetStiHelper(), nullptr);
    RegisterAutoPlay(AUTOPLAY_BROWSE);
    EXPECT_FALSE(RegisterFolderVerb());
    EXPECT_EQ(m_told, std::vector<uint32_t>{IDS_SYSTEM_HELPER_MISSING});
    std::string log = refusing.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

    SystemHelperClient::Instance().Disconnect();
    EXPECT_EQ(SystemHelperClient::Instance().GetRegistryHelper(), nullptr);
    log = refusing.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// Without the rights and without leave to ask, only the user's own registrations are made and
// nobody is asked.
TEST_F(SystemHelperClientTest, WithoutLeaveToAskNobodyIsAsked)
{
    testsupport::ElevationStandIn standIn;
    AllowElevationPrompt(false);
    EXPECT_TRUE(RegisterFolderVerb());
    EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, kFolderVerb).IsValid());
    EXPECT_TRUE(IsFolderVerbRegistered());
    EXPECT_EQ(standIn.Log(), "");
    EXPECT_TRUE(m_told.empty());
}
