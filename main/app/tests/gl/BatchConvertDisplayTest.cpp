// A batch convert of 200 pictures on a real display, as a user meets it: chosen from the
// browser's Tools menu on the selected pictures, it runs while the browser keeps answering its
// menu keys, and Cancel in its progress window ends it within a second, leaving only whole
// outputs behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "main/app/AppCommands.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/editing/ui/BatchOutputSection.h"
#include "main/editing/ui/ConvertDlg.h"
#include "main/editing/ui/tests/BatchDialogTesting.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBatchConvert = 32937;
constexpr int kPictures = 200;

CConvertDlg* ConvertDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<CConvertDlg*>(window)) return dialog;
    return nullptr;
}

}  // namespace

// The application with empty settings and English texts; every message box is answered with
// OK and kept.
class BatchConvertDisplayTest : public batchdialogtest::BatchDialogTest
{
};

TEST_F(BatchConvertDisplayTest, CancelEndsTheRunWithinASecondWhileTheBrowserAnswersItsKeys)
{
    ASSERT_STRNE(qgetenv("QT_QPA_PLATFORM").constData(), "offscreen")
        << "this test needs a real display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    RegisterAppLinks();
    const std::string folder = CreateTempFolder();
    m_app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    const std::string pictures = folder + "/pictures";
    ASSERT_TRUE(CreateFolderTree(pictures));

    // A real camera picture, made large enough that 200 of them take a few seconds to convert.
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    QImage camera(QString::fromStdString(fixture));
    ASSERT_FALSE(camera.isNull());
    const std::string first = pictures + "/p000.jpg";
    ASSERT_TRUE(camera.scaled(1600, 1200).save(QString::fromStdString(first), "JPG", 90));
    for (int i = 1; i < kPictures; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%03d.jpg", i);
        fs::copy_file(first, pictures + name);
    }

    CImageBrowser* browser = browsertest::ShownBrowser();
    ASSERT_NE(browser, nullptr);
    browsertest::BrowseAndWait(*browser, pictures);
    size_t listed = 0;
    for (const CThumbnailList::Item& item : browser->Thumbnails().Snapshot())
        listed += item && !item->IsFolder();
    ASSERT_EQ(listed, size_t(kPictures));
    QApplication::setActiveWindow(browser);
    QTest::keyClick(browser->CurrentView()->Window(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(browser->GetSelectedFiles().size(), size_t(kPictures));

    // The user's steps, as the windows show up.
    QElapsedTimer clock;
    clock.start();
    bool okPressed = false, keyAnswered = false;
    qint64 cancelledAt = -1, endedAt = -1;
    int keyStep = 0;
    qint64 keyAt = -1;
    bool viewHadFocus = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        CConvertDlg* dialog = ConvertDialog();
        QWidget* progress = batchdialogtest::ShownProgressWindow();
        if (!okPressed) {
            if (!dialog || !dialog->isVisible()) return;
            okPressed = true;
            FindControl<QComboBox>(dialog, IDC_BATCH_FORMAT)->setCurrentIndex(BATCH_FORMAT_TIFF);
            QMetaObject::invokeMethod(FindControl<QPushButton>(dialog, IDOK), "click",
                                      Qt::QueuedConnection);
            return;
        }
        if (progress && cancelledAt < 0) {
            // While the run goes on the user turns to the browser and presses F6, which moves
            // the focus between its folder tree and its view.
            QWidget* view = browser->CurrentView()->Window();
            // The window system may hand the activation back to the progress window a moment
            // later, as a click would not: the user's click is repeated until the browser is
            // active with its view focused (on a busy machine that can take seconds).
            if (keyAt < 0) keyAt = clock.elapsed();
            const bool ready = QApplication::activeWindow() == browser && view->hasFocus();
            if (keyStep == 0 && !ready && clock.elapsed() - keyAt < 30000) {
                QApplication::setActiveWindow(browser);
                view->setFocus();
            } else if (keyStep == 0) {
                viewHadFocus = ready;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
                // The browser's own focus, whichever window the system made active since.
                keyAnswered = viewHadFocus && browser->focusWidget() != view;
                keyStep = 1;
            } else {
                FindControl<QPushButton>(progress, IDCANCEL)->click();
                cancelledAt = clock.elapsed();
            }
            return;
        }
        if (cancelledAt >= 0 && endedAt < 0 && !progress && dialog && dialog->isVisible()) {
            endedAt = clock.elapsed();
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
    });
    user.start();
    // A deadline, so that a run that never ends fails instead of hanging.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        if (CConvertDlg* dialog = ConvertDialog()) dialog->done(QDialog::Rejected);
    });
    deadline.start(120000);
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, kBatchConvert));
    user.stop();
    deadline.stop();

    EXPECT_TRUE(okPressed);
    EXPECT_TRUE(keyAnswered) << "the browser did not answer F6 while the run went on";
    ASSERT_GE(cancelledAt, 0) << "the progress window never showed";
    ASSERT_GE(endedAt, 0) << "the run did not end after Cancel";
    EXPECT_LT(endedAt - cancelledAt, testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(m_messages.empty());

    // Some outputs, not all, and every one of them whole; nothing else beside the pictures.
    int outputs = 0;
    for (const auto& entry : fs::directory_iterator(pictures)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() == ".jpg") continue;
        ASSERT_EQ(entry.path().extension(), ".tif") << path;
        const std::unique_ptr<CqvImage> output = CqvImageLoader().Load(path);
        ASSERT_NE(output, nullptr) << path;
        EXPECT_FALSE(output->damaged) << path;
        EXPECT_EQ(output->width, 1600) << path;
        ++outputs;
    }
    EXPECT_LT(outputs, kPictures);

    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}
