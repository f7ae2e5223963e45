/*
 * Checks how the dialog that waits for an offline volume recognises it and ends its wait. The
 * fixture replaces the system's list of mounted volumes with its own, and a flag decides whether
 * the wanted card is in that list. Each test gives the dialog a volume key, then either offers
 * volumes to it directly or runs it modally while zero-delay or short timers play the user and the
 * card reader. The outcome is read from the result of exec() and from GetDrive(), which stays
 * empty until a volume has matched.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <string>
#include <vector>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/InsertOfflineDlg.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Volumes.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

platform::Volume Card(uint32_t serial, const std::string& label, const std::string& mountPoint,
                      bool removable = true)
{
    platform::Volume volume;
    volume.serial = serial;
    volume.label = label;
    volume.mountPoint = mountPoint;
    volume.removable = removable;
    return volume;
}

class InsertOfflineDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flag is read at each call, so a test can insert the card while the dialog is already
        // waiting. The fixed disk is listed in both states, so every lookup also has to pass it
        // over.
        platform::SetMountedVolumesSource([this] {
            return offering.load() ? std::vector<platform::Volume>{card, other}
                                   : std::vector<platform::Volume>{other};
        });
    }
    // The installed source captures this fixture, so it has to be replaced before the fixture is
    // destroyed.
    void TearDown() override { platform::SetMountedVolumesSource({}); }

    testsupport::EnglishTexts english;
    // Serial, label and path, separated by the first two colons: 987, EOS_DIGITAL and
    // /DCIM/100CANON/IMG_0001.JPG.
    const std::string key = "987:EOS_DIGITAL:/DCIM/100CANON/IMG_0001.JPG";
    platform::Volume card = Card(987, "EOS_DIGITAL", "/media/me/EOS_DIGITAL");
    // A fixed disk that happens to carry the same identity never stands for the card.
    platform::Volume other = Card(987, "EOS_DIGITAL", "/mnt/backup", false);
    std::atomic<bool> offering{false};
};

TEST_F(InsertOfflineDlgTest, LabelIsShownAndOnlyTheWholeIdentityOfARemovableVolumeMatches)
{
    CInsertOfflineDlg dialog;
    dialog.SetVolume(key);
    EXPECT_EQ(dialog.GetLabel(), "EOS_DIGITAL");
    EXPECT_EQ(FindControl<QLabel>(&dialog, IDC_INSERT_OFFLINE_LABEL)->text(), "EOS_DIGITAL");
    EXPECT_EQ(dialog.windowTitle().toStdString(),
              ResDialogCaption(IDD_INSERT_OFFLINE).toStdString());

    const struct
    {
        platform::Volume volume;
        bool matches;
    } cases[] = {
        {Card(987, "EOS_DIGITAL", "/media/me/card"), true},
        {Card(987, "eos_digital", "/media/me/card/"), true},  // letters without regard to case
        {Card(987, "EOS_DIGITAL", "/media/me/card", false), false},  // not removable
        {Card(988, "EOS_DIGITAL", "/media/me/card"), false},
        {Card(987, "EOS", "/media/me/card"), false},  // a prefix of the label is another card
        {Card(98, "7:EOS_DIGITAL", "/media/me/card"), false},
        {Card(0, "", "/media/me/card"), false},
    };
    for (const auto& test : cases) {
        // A fresh dialog for each case, so a drive found by an earlier match cannot show up in a
        // case that must leave it empty.
        CInsertOfflineDlg check;
        check.SetVolume(key);
        EXPECT_EQ(check.CheckVolume(test.volume), test.matches)
            << test.volume.serial << ":" << test.volume.label;
        // The drive ends in exactly one slash, whether the mount point came as /media/me/card or
        // /media/me/card/.
        EXPECT_EQ(check.GetDrive(), test.matches ? "/media/me/card/" : "");
    }

    // A label with a colon is written into keys with '_' in its place.
    CInsertOfflineDlg colon;
    colon.SetVolume("5:A_B:/x.jpg");
    EXPECT_EQ(colon.GetLabel(), "A_B");
    EXPECT_TRUE(colon.CheckVolume(Card(5, "A:B", "/media/ab")));
    // A key without a second colon: the label runs to the end; it names no volume.
    colon.SetVolume("5:LABEL");
    EXPECT_EQ(colon.GetLabel(), "LABEL");
    EXPECT_FALSE(colon.FindVolume());
}

TEST_F(InsertOfflineDlgTest, AVolumeMountedAlreadyEndsTheWaitWithoutAWindow)
{
    offering = true;
    CInsertOfflineDlg dialog;
    dialog.SetVolume(key);
    bool shown = false;
    // If exec() returns without running an event loop, this timer is still pending and fires in
    // processEvents() below, while the locals it refers to are alive. If the window does open, the
    // reject keeps exec() from blocking.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeModalWidget() == &dialog;
        if (shown) dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetDrive(), "/media/me/EOS_DIGITAL/");
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(InsertOfflineDlgTest, ClosesByItselfWhenTheVolumeAppears)
{
    CInsertOfflineDlg dialog;
    dialog.SetVolume(key);
    // With a look every 20 ms, the card offered after 50 ms is found soon afterwards.
    dialog.SetPollInterval(20);
    bool shownWhileMissing = false;
    QTimer::singleShot(50, [&] {
        shownWhileMissing = dialog.isVisible() && dialog.GetDrive().empty();
        offering = true;
    });
    // Should it not close, the test ends instead of hanging.
    QTimer::singleShot(10000, &dialog, [&] { dialog.reject(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(shownWhileMissing);
    EXPECT_EQ(dialog.GetDrive(), "/media/me/EOS_DIGITAL/");
}

TEST_F(InsertOfflineDlgTest, OkBeforeTheMediumSaysSoAndCancelGivesUp)
{
    std::vector<MessageBoxRequest> messages;
    // Answers the message box in code; a real one would block inside click() and the timer
    // callback would never reach Cancel.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    CInsertOfflineDlg dialog;
    dialog.SetVolume(key);
    bool stayedAfterOk = false;
    QTimer::singleShot(0, [&] {
        FindControl<QPushButton>(&dialog, IDOK)->click();
        // click() runs its handler before returning, so this sees the state after the message was
        // answered and before Cancel.
        stayedAfterOk = dialog.isVisible();
        FindControl<QPushButton>(&dialog, IDCANCEL)->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(stayedAfterOk);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadResString(IDS_INSERT_OFFLINE_NOT_FOUND));
    EXPECT_EQ(messages[0].icon, static_cast<uint32_t>(MB_ICONHAND));
    EXPECT_EQ(dialog.GetDrive(), "");

    // OK once the medium is in ends the wait as the automatic look does (which is kept from
    // running here).
    dialog.SetPollInterval(60000);
    // The card goes in only once exec() is running; offered earlier, it would end the wait before
    // OK could be pressed.
    QTimer::singleShot(0, [&] {
        offering = true;
        FindControl<QPushButton>(&dialog, IDOK)->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetDrive(), "/media/me/EOS_DIGITAL/");
}

}  // namespace
