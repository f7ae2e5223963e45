// The batch tools' runs on the worker as a user meets them: while the files are worked on the
// tool dialog steps aside and its progress window shows, the program's windows keep answering,
// and the progress window's Cancel stops the run within a second even in the middle of a
// 24-megapixel picture, whose output is then never put in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/editing/ui/ConvertDlg.h"
#include "main/editing/ui/tests/BatchDialogTesting.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "testsupport/Ceilings.h"

using namespace exiftest;

namespace {

// A JPEG of that size with a pattern that does not compress to nothing.
std::string WritePicture(const std::string& path, int width, int height)
{
    CqvImageColor8 picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Pixels(y)[x] = {uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t((x ^ y) & 0xFF)};
    EXPECT_TRUE(CqvSaverJPEG().Save(&picture, path)) << path;
    return path;
}

// The text line of a progress window.
std::string ProgressText(QWidget* window)
{
    auto* text = FindControl<QLabel>(window, IDC_PROGRESS_TEXT);
    return text ? text->text().toStdString() : std::string();
}

class BatchJobTest : public batchdialogtest::BatchDialogTest
{
};

TEST_F(BatchJobTest, CancelInTheProgressWindowStopsWithinASecondAndLeavesOnlyWholeOutputs)
{
    const std::string folder = TempFolder("batch-job-cancel");
    const std::vector<std::string> sources = {
        WritePicture(folder + "/a.jpg", 64, 48), WritePicture(folder + "/b.jpg", 64, 48),
        WritePicture(folder + "/big.jpg", 6000, 4000), WritePicture(folder + "/c.jpg", 64, 48)};

    CConvertDlg dialog(nullptr, sources);
    Find<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_TIFF);

    QElapsedTimer clock;
    clock.start();
    qint64 cancelledAt = -1, backAt = -1;
    bool okPressed = false, steppedAside = false;
    int ticksWhileRunning = 0;
    QTimer user;
    user.setInterval(1);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* progress = batchdialogtest::ShownProgressWindow();
        if (!okPressed && dialog.isVisible()) {
            okPressed = true;
            // Queued: the click's run starts a loop of its own, which this step must not hold.
            QMetaObject::invokeMethod(Find<QPushButton>(dialog, IDOK), "click",
                                      Qt::QueuedConnection);
            return;
        }
        if (progress) {
            // The timer goes on while the files are worked on: the window's thread answers.
            ++ticksWhileRunning;
            steppedAside = steppedAside || !dialog.isVisible();
            if (cancelledAt < 0 && ProgressText(progress) == "big.jpg") {
                FindControl<QPushButton>(progress, IDCANCEL)->click();
                cancelledAt = clock.elapsed();
            }
            return;
        }
        if (cancelledAt >= 0 && backAt < 0 && dialog.isVisible() && dialog.isEnabled()) {
            backAt = clock.elapsed();
            QMetaObject::invokeMethod(&dialog, "reject", Qt::QueuedConnection);
        }
    });
    user.start();
    // A deadline, so that a run that never ends fails instead of hanging.
    QTimer::singleShot(60000, &dialog, [&] { dialog.done(QDialog::Rejected); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    user.stop();

    ASSERT_GE(cancelledAt, 0) << "the progress never showed the large picture";
    ASSERT_GE(backAt, 0) << "the dialog did not come back after the cancel";
    EXPECT_LT(backAt - cancelledAt, testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(steppedAside);
    EXPECT_GT(ticksWhileRunning, 2);
    EXPECT_TRUE(m_messages.empty());

    // The outputs finished before the cancel are whole; nothing else was written.
    for (const char* name : {"a.tif", "b.tif"}) {
        const std::unique_ptr<CqvImage> output = CqvImageLoader().Load(folder + "/" + name);
        ASSERT_NE(output, nullptr) << name;
        EXPECT_FALSE(output->damaged) << name;
        EXPECT_EQ(output->width, 64) << name;
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"a.jpg", "b.jpg", "big.jpg", "c.jpg", "a.tif", "b.tif"}));
}

}  // namespace
