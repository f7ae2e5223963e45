// The dead-pixel repair of many pictures as the browser's command runs it: the progress window
// disables the window it runs for, its Cancel ends the run soon, and every picture is either
// repaired with its original kept or left exactly as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/tests/DeadPixelPictures.h"
#include "main/editing/ui/DeadPixelsRepair.h"
#include "main/editing/ui/tests/BatchDialogTesting.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

namespace fs = std::filesystem;

namespace {

// Writes forty identical JPEGs to a temporary folder, installs one dead-pixel map for their size
// and runs the repair over them. A timer started beforehand clicks Cancel from inside the run's
// own event loop. The files on disk then show how far the run got: a copy under "original" marks a
// picture as repaired, and its absence means the bytes must be unchanged.
constexpr int kWidth = 1200, kHeight = 900, kPictures = 40;

class DeadPixelsRepairTest : public batchdialogtest::BatchDialogTest
{
};

}  // namespace

TEST_F(DeadPixelsRepairTest, CancelInTheProgressWindowEndsTheRunAndLeavesNoPictureHalfDone)
{
    GetDeadPixelsMgr().ReloadOptions();
    GetDeadPixelMaps() = {{kWidth, kHeight, "*", "*", {{5, 5}, {600, 450}, {1100, 800}}}};

    const std::string folder = CreateTempFolder();
    CqvImageColor8 picture(kWidth, kHeight);
    // The gradient stays within a byte: x / 5 reaches 239 and y / 4 reaches 224.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture.Pixels(y)[x] = {uint8_t(x / 5), uint8_t(y / 4), 90};
    // White on a background of (120, 112, 90), at the second point of the map, so the repair has a
    // visible defect to change.
    picture.Pixels(450)[600] = {255, 255, 255};
    std::vector<std::string> files;
    for (int i = 0; i < kPictures; ++i) {
        files.push_back(folder + "/p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(CqvSaverJPEG().Save(&picture, files.back()));
    }
    // One file's bytes stand for all, since each is the same picture written by the same saver.
    const std::string before = deadpixeltest::ReadAll(files.front());

    QWidget owner;
    owner.show();
    bool pressed = false, ownerDisabled = false;
    QTimer user;
    // Interval 0 fires on each pass of the event loop, so Cancel comes soon after the window
    // shows.
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* progress = batchdialogtest::ShownProgressWindow();
        if (!progress || pressed) return;
        // Read before the click, as ending the run enables the owner again.
        ownerDisabled = !owner.isEnabled();
        FindControl<QPushButton>(progress, IDCANCEL)->click();
        pressed = true;
    });
    user.start();
    RepairDeadPixels(files, &owner);
    user.stop();

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(batchdialogtest::ShownProgressWindow(), nullptr);
    EXPECT_TRUE(m_messages.empty());
    int repaired = 0;
    for (const std::string& file : files) {
        const std::string kept = folder + "/original/" + GetFileName(file);
        if (fs::exists(kept)) {
            ++repaired;
            EXPECT_EQ(deadpixeltest::ReadAll(kept), before) << file;
            EXPECT_NE(deadpixeltest::ReadAll(file), before) << file;
        } else {
            EXPECT_EQ(deadpixeltest::ReadAll(file), before) << file;
        }
    }
    // Zero repaired also passes; only a run that finished all forty fails.
    EXPECT_LT(repaired, kPictures);
    GetDeadPixelMaps().clear();
    (void)DeleteFolderTree(folder);
}
