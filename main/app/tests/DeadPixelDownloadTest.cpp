// A dead-pixel map made from a dark frame repairs the pictures of a download: the action is
// ticked in the download window's list, its Download button pressed, and the copied picture
// checked with djpeg and exiftool.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/ops/QvDeadPixels.h"
#include "main/app/AppCommands.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/tests/DeadPixelPictures.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

using namespace deadpixeltest;
namespace fs = std::filesystem;

TEST(DeadPixelDownload, TheMapOfADarkFrameRepairsTheDownloadedPictures)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    REQUIRE_TOOL("djpeg");
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    // A message box at any point fails the test, but it is answered with OK so that the run can go
    // on.
    ScopedMessageBoxResponder noBoxes([](const MessageBoxRequest& request) {
        ADD_FAILURE() << "unexpected message: " << request.text;
        return MessageBoxResponse{IDOK, false};
    });
    RegisterAppLinks();
    ForgetFileHelperCaches();

    const std::string root = CreateTempFolder();
    const std::string card = root + "/card", out = root + "/out";
    ASSERT_TRUE(CreateFolderTree(card + "/DCIM/100CANON"));
    // The same Exif segment goes into the shot, the clean reference and the dark frame, so all
    // three name the same camera and the map's camera key fits the shot.
    const std::string exif = ExifSegmentOf("Canon.jpg");
    const std::string shot = card + "/DCIM/100CANON/IMG_0001.JPG";
    WriteJpegWithExif(shot, Scene(true), exif);
    const std::string clean = root + "/clean.jpg";
    WriteJpegWithExif(clean, Scene(false), exif);

    // The map the editor would make of a dark frame of this camera, saved and loaded back as
    // at start-up.
    const std::string dark = root + "/dark.jpg";
    WriteJpegWithExif(dark, DarkFrame(), exif);
    {
        // The mode is passed in as automatic and comes back as the one that was chosen, here the
        // dark shot.
        int mode = DEAD_PIXEL_MODE_AUTO;
        const DeadPixelMap map = MapOfFrame(dark, mode);
        EXPECT_EQ(mode, DEAD_PIXEL_MODE_DARK_SHOT);
        EXPECT_EQ(map.cameraKey, "Canon Canon EOS DIGITAL REBEL");
        ASSERT_EQ(map.pixels, HotPixels());
        // SaveMaps takes the maps from this shared list. It is emptied afterwards, so the single
        // map found after LoadMaps can only have come from storage.
        GetDeadPixelMaps() = {map};
        ASSERT_TRUE(GetDeadPixelsMgr().SaveMaps());
        GetDeadPixelMaps().clear();
    }
    GetDeadPixelsMgr().RefreshSettings();
    GetDeadPixelsMgr().LoadMaps();
    ASSERT_EQ(GetDeadPixelMaps().size(), 1u);

    // A plain copy into one folder, with no other action after it.
    fs::remove_all(CTransferHistory::DefaultPath());
    app.WriteProfileBool("General", "Wizard 3.1 Run", true);
    app.WriteProfileInt("Camera", "Type", CameraMassStorage);
    app.WriteProfileString("Transfer", "Source", card);
    app.WriteProfileString("Transfer", "Destination", out);
    app.WriteProfileBool("Mask and Renaming", "Use Mask", false);
    app.WriteProfileBool("Mask and Renaming", "Rename Files", false);
    // With these all off, the list of actions run can hold only what is ticked in the dialog, and
    // the stored "Fix Dead Pixels" turning true can only come from that tick.
    for (const char* key :
         {"Auto Download", "Post Process Images", "Auto-transform", "View Full-Screen",
          "Start Slideshow Immediatly", "Set Read-Only flag", "Run Program 1", "Run Program 2",
          "Fix Dead Pixels", "Close Download Dialog"})
        app.WriteProfileBool("Transfer", key, false);
    app.WriteProfileInt("Transfer", "Directory Structure", 1);
    app.WriteProfileInt("Transfer", "Action", 0);
    // Has to follow the writes above, so that the transferer works with these settings.
    GetFileTransferer().ApplySettings();

    CDownloadDlg dialog(nullptr);
    ModalDialogDriver driver({[&](QWidget* window) {
        if (window != &dialog) return false;
        auto* actions = FindControl<QListWidget>(window, IDC_DOWNLOAD_ACTIONS);
        const QList<QListWidgetItem*> repair = actions->findItems(
            QString::fromStdString(LoadResString(IDS_ACTION_REPAIR_DEAD_PIXELS)), Qt::MatchExactly);
        EXPECT_EQ(repair.size(), 1);
        // Guards the access to the first entry, since a failed EXPECT does not leave the function.
        if (repair.size() != 1) return false;
        EXPECT_EQ(repair[0]->checkState(), Qt::Unchecked);
        repair[0]->setCheckState(Qt::Checked);
        // The button is pressed from the dialog's event loop, after this step has returned.
        QTimer::singleShot(0, &dialog, [&] {
            FindControl<QPushButton>(&dialog, ID_DOWNLOAD_START)->click();
            dialog.OnCommand(ID_CLOSE);
        });
        return true;
    }});
    // Ends the dialog after 30 seconds, so that a stalled download leads to the checks below and
    // does not block the test run.
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, &dialog, [&] { dialog.done(99); });
    failSafe.start(30000);
    dialog.DoModal();
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_EQ(dialog.ActionsRun(), (std::vector<std::string>{"dead pixels"}));
    // This was stored as false above, so the tick in the list has also been saved as a setting.
    EXPECT_TRUE(app.GetProfileBool("Transfer", "Fix Dead Pixels", false));

    // The copy is repaired in place; its original as downloaded is kept in "original".
    const std::string copy = out + "/IMG_0001.JPG", kept = out + "/original/IMG_0001.JPG";
    ASSERT_TRUE(fs::exists(copy));
    ASSERT_TRUE(fs::exists(kept));
    // The kept original must match the card's file byte for byte, while the repaired copy has new
    // picture data and is compared by its tags.
    EXPECT_EQ(ReadAll(kept), ReadAll(shot));
    EXPECT_EQ(ExifToolTags(copy), ExifToolTags(shot));

    const Decoded repaired = Djpeg(copy), before = Djpeg(shot), reference = Djpeg(clean);
    ASSERT_EQ(repaired.width, 320);
    ASSERT_EQ(before.width, 320);
    ASSERT_EQ(reference.width, 320);
    // One flag per pixel, row by row: x 5, y 2 is entry 2 * 320 + 5 = 645 of 76800.
    std::vector<bool> hot(320 * 240, false);
    for (const PixelPosition& p : HotPixels()) {
        hot[p.y * 320 + p.x] = true;
        // A repaired pixel is compared with the clean scene, since the shot itself is wrong at
        // that place. JPEG is lossy, so each channel may differ by up to 12 levels.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(repaired.At(p.x, p.y, k), reference.At(p.x, p.y, k), 12)
                << p.x << "," << p.y;
    }
    // Everywhere else the shot is the measure: the repair must leave those pixels as they were.
    // The inner loop's condition skips the hot ones. ASSERT stops at the first difference, where
    // EXPECT could report up to 230400 of them.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            for (int k = 0; k < 3 && !hot[y * 320 + x]; ++k)
                ASSERT_NEAR(repaired.At(x, y, k), before.At(x, y, k), 12) << x << "," << y;

    // The history is cleared again, so that this download leaves no record for a later test.
    fs::remove_all(CTransferHistory::DefaultPath());
    (void)DeleteFolderTree(root);
}
