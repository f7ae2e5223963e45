// The questions around the start in the tray at log-on, and the registrations' messages as the
// user sees them.
#include "main/core/ui/RunAtStartup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/WindowsVersion.h"
#include "main/core/CameraLaunch.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ShellIntegration.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

// The autostart entry, the camera registration, the remembered answers and the rights override all
// live outside this object, so they are reset around each test; otherwise one test's answer or
// registration would change how many boxes the next one sees.
class RunAtStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app.SetAppName("lumbra");
        ASSERT_TRUE(m_app.InitApp(""));
        DetectWindowsVersion();
        ClumMessageBox::ForgetAllAnswers();
        RemoveRunAtStartup();
        m_app.DeleteProfileValue("Camera", "Monitor Device Arrival");
        m_app.DeleteProfileValue("Wallpapering", "Rotate");
    }
    void TearDown() override
    {
        // Quietly: no box may open while the test cleans up.
        SetCameraLaunchMessenger({});
        // Rights are forced on so that the removals below are not refused for lack of them. The
        // empty value afterwards ends the override, which would otherwise reach into later tests.
        OverrideMachineWideRights(true);
        RemoveRunAtStartup();
        UnregisterCameraLaunch();
        OverrideMachineWideRights(std::nullopt);
        ClumMessageBox::ForgetAllAnswers();
    }

    // Answers every box with the button and records what it showed.
    ScopedMessageBoxResponder Answer(int button, bool checked = false)
    {
        // The button and the check state are captured by value because the callback runs after
        // this method has returned. The caller must keep the returned object in a variable: it
        // answers boxes only during its lifetime, which is why the tests put it in small blocks.
        return ScopedMessageBoxResponder([this, button, checked](const MessageBoxRequest& r) {
            m_shown.push_back(r);
            return MessageBoxResponse{button, checked};
        });
    }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    // Grows across the responders of a test until it is cleared, so the counts checked are running
    // totals.
    std::vector<MessageBoxRequest> m_shown;
};

TEST_F(RunAtStartupTest, AskOffersTheTrayStartOnlyWhenItIsNotArranged)
{
    {
        auto responder = Answer(IDNO);
        AskRunAtStartup(nullptr);
    }
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, LoadResString(IDS_ASK_RUN_AT_STARTUP));
    EXPECT_EQ(m_shown[0].icon, static_cast<uint32_t>(MB_ICONWARNING));
    EXPECT_EQ(m_shown[0].style & MB_TYPEMASK, static_cast<uint32_t>(MB_YESNO));
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_FALSE(platform::HasAutostartEntry());

    {
        auto responder = Answer(IDYES);
        AskRunAtStartup(nullptr);
        EXPECT_TRUE(IsRunAtStartup());
        EXPECT_TRUE(platform::HasAutostartEntry());
        // Arranged now: no second question.
        AskRunAtStartup(nullptr);
    }
    // One box for the No and one for the Yes; the third call added none.
    EXPECT_EQ(m_shown.size(), 2u);
}

TEST_F(RunAtStartupTest, StoppingTheTrayStartIsConfirmedWhileAWatchNeedsIt)
{
    // The first row answers No and is still allowed, which shows that no question was put. The
    // last row has both watches on and still expects a single question.
    const struct
    {
        bool monitor;
        bool rotate;
        int answer;
        bool allowed;
        size_t asked;
    } cases[] = {
        {false, false, IDNO, true, 0}, {true, false, IDNO, false, 1}, {true, false, IDYES, true, 1},
        {false, true, IDNO, false, 1}, {true, true, IDYES, true, 1},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the count below belongs to this row alone.
        m_shown.clear();
        m_app.WriteProfileBool("Camera", "Monitor Device Arrival", c.monitor);
        m_app.WriteProfileBool("Wallpapering", "Rotate", c.rotate);
        auto responder = Answer(c.answer);
        EXPECT_EQ(ConfirmStopRunAtStartup(nullptr), c.allowed) << c.monitor << c.rotate;
        ASSERT_EQ(m_shown.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(m_shown[0].text, LoadResString(IDS_CONFIRM_STOP_RUN_AT_STARTUP));
            EXPECT_EQ(m_shown[0].style & MB_TYPEMASK, static_cast<uint32_t>(MB_YESNO));
        }
    }
}

// The registrations speak through the program's message boxes once the application has hooked
// them up; the change notice can be silenced with its check box.
TEST_F(RunAtStartupTest, RegistrationMessagesReachTheMessageBoxes)
{
    // Has to come before the registration, whose notice would otherwise not reach the responder.
    // TearDown takes the hook out again.
    InstallCameraLaunchMessages();
    OverrideMachineWideRights(false);
    {
        // Answers with the check box ticked, which is what silences the notice in the next step.
        auto responder = Answer(IDOK, true);
        RegisterCameraLaunch(4);
    }
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, LoadResString(IDS_CAMERA_LAUNCH_CHANGED));
    EXPECT_EQ(m_shown[0].icon, static_cast<uint32_t>(MB_ICONWARNING));
    EXPECT_TRUE(m_shown[0].checkBox);
    EXPECT_TRUE(IsCameraLaunchRegistered(4));

    // Remembered: taking the registration back says nothing more.
    {
        auto responder = Answer(IDOK);
        UnregisterCameraLaunch();
    }
    EXPECT_EQ(m_shown.size(), 1u);
    EXPECT_FALSE(IsCameraLaunchRegistered(4));

    // A failure is an error box.
    OverrideMachineWideRights(true);
    // Registered with the rights and taken back without them: this order is what makes the removal
    // fail. No responder is active here, so a notice would have nobody to answer it.
    RegisterCameraLaunch(0);
    OverrideMachineWideRights(false);
    {
        auto responder = Answer(IDOK);
        UnregisterCameraLaunch();
    }
    // The tick given earlier silenced the change notice only; the error still opens its box.
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[1].text, LoadResString(IDS_SYSTEM_HELPER_MISSING));
    EXPECT_EQ(m_shown[1].icon, static_cast<uint32_t>(MB_ICONERROR));
    // With the rights back, the registration that could not be removed above is really taken away.
    OverrideMachineWideRights(true);
    UnregisterCameraLaunch();
}

}  // namespace
