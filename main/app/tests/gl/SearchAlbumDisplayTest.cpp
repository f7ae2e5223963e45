// The search and the albums on a real display, as a user meets them: the browser's Find command
// opens the search form, Find fills the result window with the pictures of the shown folder,
// the result window's album menu puts them into the current album, and the album window in the
// browser's album bar then lists them with their thumbnails. Screenshots of each step go to
// the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/ui/FindImagesDlg.h"
#include "main/catalogue/ui/FindResultDlg.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"
#include "testsupport/BuildPaths.h"

namespace {

const std::string kAlbumShots = testsupport::BinaryDir() + "/screenshots/search-album";

// The screen's pixels of a window, as the display shows them.
QImage Shot(QWidget* window, const char* name)
{
    QApplication::processEvents();
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    QDir().mkpath(QString::fromStdString(kAlbumShots));
    image.save(QString::fromStdString(kAlbumShots + "/" + name + ".png"));
    return image;
}

// Whether the picture holds a pixel close to colour.
bool HasColour(const QImage& image, QColor colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor pixel = rgb.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 24 &&
                std::abs(pixel.green() - colour.green()) < 24 &&
                std::abs(pixel.blue() - colour.blue()) < 24)
                return true;
        }
    return false;
}

}  // namespace

TEST(SearchAlbumDisplayTest, FoundPicturesGoIntoTheAlbumWindow)
{
    ASSERT_STRNE(qgetenv("QT_QPA_PLATFORM").constData(), "offscreen")
        << "this test needs a real display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    ScopedMessageBoxResponder answer([](const MessageBoxRequest&) { return MessageBoxResponse{}; });
    RegisterAppLinks();
    const std::string folder = CreateTempFolder();
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    const std::string pictures = folder + "/pictures";
    ASSERT_TRUE(CreateFolderTree(pictures));
    const std::vector<std::pair<std::string, QColor>> files = {
        {pictures + "/red.jpg", QColor(220, 30, 30)},
        {pictures + "/green.jpg", QColor(30, 200, 40)},
        {pictures + "/blue.jpg", QColor(30, 40, 220)},
    };
    for (const auto& [path, colour] : files) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 95));
    }
    {
        std::ofstream notes(pictures + "/notes.txt");
        notes << "not a picture";
    }

    std::vector<std::string> found;
    std::vector<std::string> inAlbumWindow;
    QImage albumShot;
    bool albumBarShown = false;
    QTimer::singleShot(0, [&] {
        CImageBrowser* browser = GetImageBrowser();
        ASSERT_TRUE(browser && browser->isVisible());
        QApplication::setActiveWindow(browser);
        ASSERT_TRUE(testsupport::SpinUntil([&] { return browser->Thumbnails().size() >= 3; }));

        // Inside the form's own loop: place "current folder", fast mode with no text, Find.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<CFindImagesDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->m_bFastMode = true;
            form->UpdateForm();
            auto* where = FindControl<QComboBox>(form, IDC_FIND_WHERE);
            where->setCurrentIndex(form->m_nCurrentFolderIndex);
            Shot(form, "1-search-form");
            FindControl<QPushButton>(form, IDOK)->click();
            CFindResultDlg* results = form->ResultWindow();
            ASSERT_NE(results, nullptr);
            ASSERT_TRUE(testsupport::SpinUntil([&] { return !results->IsSearching(); }));
            EXPECT_TRUE(results->isVisible());
            for (int i = 0; i < results->ResultCount(); ++i)
                found.push_back(results->ResultPath(i));
            Shot(results, "2-result-window");

            // The album button's menu, chosen as a user does: "Add to current album".
            QTimer::singleShot(50, [&] {
                auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(popup, nullptr);
                QAction* add = FindMenuCommand(popup, ID_FIND_ADD_TO_CURRENT);
                ASSERT_NE(add, nullptr);
                ASSERT_TRUE(add->isEnabled());
                add->trigger();
            });
            FindControl<QPushButton>(results, IDC_FIND_RESULT_ALBUM)->click();
            results->close();
            form->reject();
        });
        QAction* find = FindMenuCommand(browser->BrowserMenu(), 33067);
        ASSERT_NE(find, nullptr);
        find->trigger();

        CAlbumWnd* album = browser->Albums().AlbumWnd();
        ASSERT_NE(album, nullptr);
        CImageBrowserBar* bar = browser->Bar(IDC_BROWSER_ALBUM_BAR);
        albumBarShown = bar && bar->isVisible() && album->isVisible();
        // The thumbnails arrive from the refresh worker.
        CAlbumCtrl* list = album->List();
        EXPECT_TRUE(testsupport::SpinUntil([&] {
            for (int i = 0; i < list->count(); ++i)
                if (list->Thumbnail(list->ItemPath(i)).width() < 8) return false;
            return list->count() == 3;
        }));
        for (int i = 0; i < list->count(); ++i) inAlbumWindow.push_back(list->ItemPath(i));
        albumShot = Shot(album, "3-album-window");
        Shot(browser, "4-browser");
        browser->close();
    });
    OpenImageBrowser(pictures, "");

    std::vector<std::string> expected;
    for (const auto& file : files) expected.push_back(file.first);
    std::vector<std::string> foundSorted = found;
    std::sort(foundSorted.begin(), foundSorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(foundSorted, expected);
    // In the order of the results, as the screen shows them.
    EXPECT_EQ(inAlbumWindow, found);
    EXPECT_TRUE(albumBarShown);
    for (const auto& [path, colour] : files)
        EXPECT_TRUE(HasColour(albumShot, colour)) << path << " has no thumbnail on the screen";

    CloseImageBrowser();
    // The browser wrote the working album into the album file on closing.
    CAlbumStore written;
    ASSERT_TRUE(written.Load(GetAlbumsFilePath()));
    const AlbumImageList* workspace = nullptr;
    ASSERT_TRUE(written.Lookup(WorkspaceAlbumName, workspace));
    std::vector<std::string> writtenPaths;
    for (const AlbumImage& entry : *workspace) writtenPaths.push_back(entry.path);
    EXPECT_EQ(writtenPaths, found);
    (void)DeleteFolderTree(folder);
}
