// The selection of a folder just opened, when the thumbnail pass learns the pictures' shooting
// dates and the grid re-arranges them: the browser's own choice of the first picture moves to
// the new first picture, a picture the user chose meanwhile stays chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FixturePaths.h"

namespace {

class BrowserSelectionOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        // By their files a, b, c (made and dated in that order); by their shooting dates
        // c (2000), b (2003), a (2016).
        const char* const sources[][2] = {
            {"a.jpg", "Apple.jpg"}, {"b.jpg", "Canon.jpg"}, {"c.jpg", "Casio.jpg"}};
        int year = 2020;
        for (const auto& [name, fixture] : sources) {
            const QString path = QString::fromStdString(folder + name);
            ASSERT_TRUE(
                QFile::copy(QString::fromStdString(testsupport::FixturePath(fixture)), path));
            // The fixtures are read-only; the copies are dated below.
            QFile file(path);
            ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::WriteOwner));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime(QDate(year++, 1, 1), QTime(12, 0)),
                                         QFileDevice::FileModificationTime));
        }
        browser = std::make_unique<CImageBrowser>();
        ASSERT_EQ(browser->OnSetup(), 0);
        browser->setGeometry(0, 0, 1000, 700);
        browser->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { browser.reset(); }

    std::string Path(const char* name) const { return folder + name; }

    // Runs the event loop until the thumbnail pass has ended.
    void FinishPass()
    {
        QElapsedTimer timer;
        timer.start();
        while (browser->CurrentView()->m_bThumbnailsRunning && timer.elapsed() < 20000)
            QTest::qWait(10);
        ASSERT_FALSE(browser->CurrentView()->m_bThumbnailsRunning);
        QCoreApplication::processEvents();
    }

    // The order of the grid's pictures by name.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> names;
        for (const auto& item : browser->Thumbnails().Snapshot())
            if (item->m_kind == CThumbnail::kImage)
                names.push_back(item->m_path.substr(folder.size()));
        return names;
    }

    // Where the user clicks the item in the grid.
    QPoint CentreOf(const std::string& path) const
    {
        const CThumbnailList::Item item = browser->Thumbnails().Find(path);
        const auto lock = browser->Thumbnails().Hold();
        return item->m_pictureRect.center() - QPoint(0, browser->Strip()->GetScrollBar()->value());
    }

    // Waits for the preview to show path.
    bool PreviewShows(const std::string& path)
    {
        QElapsedTimer timer;
        timer.start();
        while (browser->Preview()->CurrentPath() != path && timer.elapsed() < 10000)
            QTest::qWait(10);
        return browser->Preview()->CurrentPath() == path;
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    ScopedMessageBoxResponder responder{[](const MessageBoxRequest&) {
        return MessageBoxResponse{IDOK, false};
    }};
    QTemporaryDir dir;
    std::string folder;
    std::unique_ptr<CImageBrowser> browser;
};

TEST_F(BrowserSelectionOrderTest, TheFirstPictureOfTheFinalOrderIsSelected)
{
    browser->BrowseFolder(folder, false, std::string());
    // Listed by the files' dates, the first of them chosen.
    EXPECT_EQ(Order(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(browser->GetSelectedFiles(), std::vector<std::string>{Path("a.jpg")});

    FinishPass();
    ASSERT_EQ(Order(), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(browser->GetSelectedFiles(), std::vector<std::string>{Path("c.jpg")});
    EXPECT_EQ(browser->Strip()->GetAnchor(), Path("c.jpg"));
    EXPECT_TRUE(PreviewShows(Path("c.jpg")));
}

// A click in the grid before the pass ends is the user's choice, even on the picture the
// browser had chosen itself.
TEST_F(BrowserSelectionOrderTest, APictureTheUserChoseStaysSelected)
{
    for (const char* chosen : {"b.jpg", "a.jpg"}) {
        SCOPED_TRACE(chosen);
        browser->BrowseFolder(folder, false, std::string());
        ASSERT_EQ(Order(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
        QTest::mouseClick(browser->Strip(), Qt::LeftButton, Qt::NoModifier, CentreOf(Path(chosen)));
        EXPECT_EQ(browser->GetSelectedFiles(), std::vector<std::string>{Path(chosen)});

        FinishPass();
        ASSERT_EQ(Order(), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
        EXPECT_EQ(browser->GetSelectedFiles(), std::vector<std::string>{Path(chosen)});
        EXPECT_TRUE(
            browser->CurrentView()->IsItemVisible(browser->Thumbnails().Find(Path(chosen))));
        EXPECT_TRUE(PreviewShows(Path(chosen)));
    }
}

}  // namespace
