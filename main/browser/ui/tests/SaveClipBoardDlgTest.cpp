// The clipboard-saving dialog: shown only with a picture, refreshed by the browser's command,
// saving through the picture dialog and telling the user when the picture could not be written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <vector>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/browser/ui/SaveClipBoardDlg.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/EnglishTexts.h"

namespace {

// Counts the times the watched window was shown.
class ShowCounter : public QObject
{
public:
    int shows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) ++shows;
        return QObject::eventFilter(watched, event);
    }
};

class SaveClipBoardDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    // A picture whose four quadrants differ, so a turned or mirrored copy shows.
    static QImage Quadrants(int width, int height, QRgb topLeft)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool right = x >= width / 2, bottom = y >= height / 2;
                image.setPixel(x, y,
                               !right && !bottom  ? topLeft
                               : right && !bottom ? qRgb(0, 200, 0)
                               : !right           ? qRgb(0, 0, 220)
                                                  : qRgb(250, 250, 10));
            }
        return image;
    }

    static void ExpectSamePixels(const QImage& shown, const QImage& original)
    {
        ASSERT_EQ(shown.size(), original.size());
        const QImage a = shown.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                ASSERT_EQ(a.pixel(x, y), original.pixel(x, y)) << x << "," << y;
    }

    // A picture of noise: its PNG file is far larger than its pixel count suggests.
    static QImage Noise(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        uint32_t state = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                image.setPixel(x, y, qRgb(state >> 24, (state >> 16) & 0xFF, (state >> 8) & 0xFF));
            }
        return image;
    }

    // Presses Save As... and answers the picture dialog that follows: PNG into path, or cancel
    // when path is empty.
    static void SaveAsPng(CSaveClipBoardDlg& dlg, const std::string& path)
    {
        QTimer::singleShot(0, &dlg, [path] {
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            if (path.empty()) {
                picker->reject();
                return;
            }
            const QStringList types = picker->nameFilters();
            const auto png = std::find_if(types.begin(), types.end(),
                                          [](auto& t) { return t.contains("*.png"); });
            ASSERT_NE(png, types.end());
            picker->selectNameFilter(*png);
            picker->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(picker)->accept();
        });
        FindControl<QPushButton>(&dlg, IDOK)->click();
    }

    // Runs DoModal while the action works on the open dialog.
    static int Run(CSaveClipBoardDlg& dlg, std::function<void(CSaveClipBoardDlg&)> action)
    {
        QTimer::singleShot(0, &dlg, [&dlg, action] {
            ASSERT_EQ(QApplication::activeModalWidget(), &dlg);
            action(dlg);
        });
        return dlg.DoModal();
    }

    testsupport::EnglishTexts m_english;
    // Every message box the dialog shows, answered with OK.
    std::vector<MessageBoxRequest> m_boxes;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        return MessageBoxResponse{IDOK, false};
    }};
};

}  // namespace

TEST_F(SaveClipBoardDlgTest, WithoutAPictureTheDialogNeverShows)
{
    const std::function<void()> fills[] = {
        [] { QGuiApplication::clipboard()->clear(); },
        [] { QGuiApplication::clipboard()->setText("not a picture"); },
    };
    for (size_t i = 0; i < std::size(fills); ++i) {
        SCOPED_TRACE(i);
        fills[i]();
        CSaveClipBoardDlg dlg;
        ShowCounter counter;
        dlg.installEventFilter(&counter);
        // Should the dialog show after all, this ends its loop so the test fails, not hangs.
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.reject(); });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        QApplication::processEvents();
        EXPECT_EQ(counter.shows, 0);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.Picture(), nullptr);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
}

TEST_F(SaveClipBoardDlgTest, ShowsTheClipboardPictureAndFreesItOnCancel)
{
    const QImage original = Quadrants(41, 27, qRgb(255, 0, 0));
    QGuiApplication::clipboard()->setImage(original);
    CSaveClipBoardDlg dlg;
    EXPECT_EQ(Run(dlg,
                  [&](CSaveClipBoardDlg& d) {
                      ASSERT_NE(d.Picture(), nullptr);
                      EXPECT_EQ(d.Picture()->PixelFormat(), QV_PIXEL_COLOR8);
                      EXPECT_EQ(d.Picture()->BitsPerPixel(), 24);
                      EXPECT_EQ(FindControl(&d, IDC_SAVE_CLIPBOARD_PREVIEW), d.Preview());
                      ExpectSamePixels(d.Preview()->Image(), original);
                      FindControl<QPushButton>(&d, IDCANCEL)->click();
                  }),
              IDCANCEL);
    EXPECT_EQ(dlg.Picture(), nullptr);
    EXPECT_TRUE(dlg.Preview()->Image().isNull());
}

TEST_F(SaveClipBoardDlgTest, TheCommandRefreshesAnOpenDialogAndClosesItWhenEmptied)
{
    QGuiApplication::clipboard()->setImage(Quadrants(20, 10, qRgb(255, 0, 0)));
    const QImage second = Quadrants(16, 30, qRgb(90, 30, 160));
    CSaveClipBoardDlg dlg;
    EXPECT_EQ(Run(dlg,
                  [&](CSaveClipBoardDlg& d) {
                      QGuiApplication::clipboard()->setImage(second);
                      d.OnClipboardCommand();
                      EXPECT_TRUE(d.isVisible());
                      ASSERT_NE(d.Picture(), nullptr);
                      ExpectSamePixels(d.Preview()->Image(), second);
                      QGuiApplication::clipboard()->setText("text now");
                      d.OnClipboardCommand();
                  }),
              IDCANCEL);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Picture(), nullptr);

    // Closed, the command opens the dialog again with what the clipboard holds then.
    QGuiApplication::clipboard()->setImage(second);
    bool shown = false;
    QTimer::singleShot(0, &dlg, [&] {
        shown = dlg.isVisible() && dlg.Picture();
        dlg.reject();
    });
    dlg.OnClipboardCommand();
    EXPECT_TRUE(shown);
}

TEST_F(SaveClipBoardDlgTest, OkSavesThroughThePictureDialogAndEndsOnlyOnceSaved)
{
    const QImage original = Quadrants(24, 18, qRgb(255, 0, 0));
    QGuiApplication::clipboard()->setImage(original);
    const std::string path = testsupport::PrivateHome() + "/clipboard picture.png";
    // A file left by an earlier run would bring the picture dialog's overwrite question.
    QFile::remove(QString::fromStdString(path));

    CSaveClipBoardDlg dlg;
    EXPECT_EQ(Run(dlg, [&](CSaveClipBoardDlg& d) { SaveAsPng(d, path); }), IDOK);
    EXPECT_EQ(dlg.Picture(), nullptr);
    EXPECT_EQ(dlg.SavePath(), path);
    QImage written(QString::fromStdString(path));
    ASSERT_FALSE(written.isNull());
    ExpectSamePixels(written, original);

    // Cancelling the file dialog leaves the dialog open with its picture, to be saved again
    // or closed.
    EXPECT_EQ(Run(dlg,
                  [](CSaveClipBoardDlg& d) {
                      SaveAsPng(d, "");
                      EXPECT_TRUE(d.isVisible());
                      EXPECT_NE(d.Picture(), nullptr);
                      d.reject();
                  }),
              IDCANCEL);
    EXPECT_EQ(dlg.Picture(), nullptr);

    // Neither a saved picture nor a cancel has anything to tell.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;
}

// The disk takes no more (a file-size limit stands for a full disk): the user is told which file
// was not written, nothing is left in its folder, and the dialog stays with its picture.
TEST_F(SaveClipBoardDlgTest, APictureThatCannotBeWrittenIsToldWithItsPath)
{
    QGuiApplication::clipboard()->setImage(Noise(400, 300));
    const std::string folder = testsupport::PrivateHome() + "/full disk";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string path = folder + "/clipboard.png";

    CSaveClipBoardDlg dlg;
    {
        const testsupport::FileSizeLimit full(16 * 1024);
        bool stayed = false;
        EXPECT_EQ(Run(dlg,
                      [&](CSaveClipBoardDlg& d) {
                          SaveAsPng(d, path);
                          stayed = d.isVisible() && d.Picture();
                          d.reject();
                      }),
                  IDCANCEL);
        EXPECT_TRUE(stayed);
    }
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, FormatResString(IDS_PICTURE_NOT_SAVED, path));
    EXPECT_NE(m_boxes[0].text.find(path), std::string::npos);
    EXPECT_EQ(m_boxes[0].owner, &dlg);
    EXPECT_EQ(m_boxes[0].icon, uint32_t(MB_ICONEXCLAMATION));
    EXPECT_EQ(dlg.SavePath(), path);
    EXPECT_EQ(dlg.Picture(), nullptr);
    EXPECT_TRUE(
        QDir(QString::fromStdString(folder))
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}
