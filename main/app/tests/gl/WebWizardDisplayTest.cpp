// The web gallery wizard on a real display, as a user meets it: the album's Web Gallery Wizard
// command opens it named after the album's folder, the user walks it page by page with the
// mouse and the keyboard (a background colour typed by name, the index's navigation bar edited
// in its editor), F9 makes the gallery, and Close ends it. The gallery's index is then drawn
// by headless Chromium: its thumbnails stand out of the background colour the wizard set, and
// its bar holds the buttons chosen, in the bar's order. Screenshots of the pages and of the
// gallery go to the build folder (screenshots/web-wizard).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/core/ui/MessageBox.h"
#include "main/publishing/WebColor.h"
#include "main/publishing/ui/WebWizNavigationDlg.h"
#include "main/publishing/ui/WebWizPages.h"
#include "main/publishing/ui/WebWizard.h"
#include "resources/CommandIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/PagePhotographer.h"
#include "testsupport/UserInput.h"

namespace {

namespace stdfs = std::filesystem;

const std::string kWizardShots = testsupport::BinaryDir() + "/screenshots/web-wizard";

void ShotOf(QWidget* window, const std::string& name)
{
    QApplication::processEvents();
    QDir().mkpath(QString::fromStdString(kWizardShots));
    window->screen()
        ->grabWindow(window->winId())
        .save(QString::fromStdString(kWizardShots + "/" + name + ".png"));
}

// A click where the user aims: a check box on its box, any other control in its middle.
void MouseClick(QWidget* control)
{
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isEnabled());
    const QPoint at = qobject_cast<QCheckBox*>(control) ? QPoint(6, control->height() / 2)
                                                        : control->rect().center();
    QTest::mouseClick(control, Qt::LeftButton, {}, at);
}

void TypeInto(QWidget* page, int id, const QString& text)
{
    auto* edit = FindControl<QLineEdit>(page, id);
    ASSERT_NE(edit, nullptr) << id;
    MouseClick(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(WebWizardDisplayTest, TheAlbumCommandWalksTheWizardAndF9MakesAGalleryAsChromiumShowsIt)
{
    ASSERT_STRNE(qgetenv("QT_QPA_PLATFORM").constData(), "offscreen")
        << "this test needs a real display (xvfb-run with QT_QPA_PLATFORM=xcb)";
    ASSERT_FALSE(testsupport::HeadlessBrowserPath().empty())
        << "chromium-headless-shell is not installed (scripts/install-deps)";
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    std::vector<std::string> told;
    ScopedMessageBoxResponder answer([&](const MessageBoxRequest& box) {
        told.push_back(box.text);
        return MessageBoxResponse{IDOK, false};
    });
    RegisterAppLinks();
    const std::string root = CreateTempFolder();
    ASSERT_FALSE(root.empty());
    app.WriteProfileString("Image Browser", "Thumbnail Database", root + "/lumbra.db");
    stdfs::remove(GetAlbumsFilePath());
    const std::string harbour = root + "/harbour";
    stdfs::create_directories(harbour);
    const std::vector<std::pair<std::string, QColor>> pictures = {
        {harbour + "/a-red.jpg", QColor(220, 30, 30)},
        {harbour + "/b-green.jpg", QColor(30, 190, 40)},
        {harbour + "/c-blue.jpg", QColor(30, 40, 220)},
    };
    for (const auto& [path, colour] : pictures) {
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 95));
    }

    CImageBrowser* browser = browsertest::ShownBrowser();
    ASSERT_NE(browser, nullptr);
    browser->BrowseFolder(harbour, false, pictures[0].first);
    browser->ClearAlbum();
    for (const auto& picture : pictures) ASSERT_TRUE(browser->AddFileToCurrentAlbum(picture.first));

    // The opener's name and folder, and the output folder the wizard wrote to.
    std::string title;
    std::string target;
    bool walked = false;
    ModalDialogDriver user({[&](QWidget* window) {
        auto* wizard = qobject_cast<CWebWizard*>(window);
        if (!wizard) return false;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        QApplication::setActiveWindow(wizard);
        auto* next = FindControl<QPushButton>(wizard, IDC_WEBWIZ_NEXT);
        const auto page = [&] { return wizard->GetActivePage(); };

        // General: the album's folder names the gallery; the background is typed by name.
        title = FindControl<QLineEdit>(page(), IDC_WEBWIZ_TITLE)->text().toStdString();
        TypeInto(page(), IDC_WEBWIZ_BACKGROUND, "lavender");
        ShotOf(wizard, "1-general");
        MouseClick(next);
        // Folders.
        EXPECT_EQ(wizard->GetActiveIndex(), 1);
        target = FindControl<QLineEdit>(page(), IDC_WEBWIZ_TARGET)->text().toStdString();
        ShotOf(wizard, "2-folders");
        MouseClick(next);
        // Pictures: smaller ones, typed.
        TypeInto(page(), IDC_WEBWIZ_IMAGE_SIZE, "320");
        ShotOf(wizard, "3-pictures");
        MouseClick(next);
        // Index layout: three columns.
        EXPECT_EQ(wizard->GetActiveIndex(), 3);
        TypeInto(page(), IDC_WEBWIZ_COLUMNS, "3");
        ShotOf(wizard, "4-index");
        MouseClick(next);
        MouseClick(next);
        // Pages: the picture pages' bar edited in its editor.
        EXPECT_EQ(wizard->GetActiveIndex(), 5);
        ModalDialogDriver editor({[&](QWidget* shown) {
            auto* dialog = qobject_cast<CWebWizNavigationDlg*>(shown);
            if (!dialog) return false;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QListWidget* list = dialog->List();
            const auto choose = [&](int row) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(row)).center());
            };
            choose(0);
            QTest::keyClick(list, Qt::Key_Space);  // Home off
            choose(5);
            TypeInto(dialog, IDC_NAVBAR_LABEL, "Onward");
            MouseClick(FindControl<QPushButton>(dialog, IDC_NAVBAR_CLEAR));
            ShotOf(dialog, "5-navigation-bar");
            MouseClick(FindControl<QPushButton>(dialog, IDOK));
            return true;
        }});
        MouseClick(FindControl<QPushButton>(page(), IDC_WEBWIZ_NAVIGATION));
        EXPECT_EQ(editor.Done(), 1u);
        MouseClick(next);
        MouseClick(next);
        EXPECT_EQ(wizard->GetActiveIndex(), 7);
        EXPECT_FALSE(next->isEnabled());
        // No web browser opens in the test: the user unticks it.
        auto* openStart = FindControl<QCheckBox>(page(), IDC_WEBWIZ_OPEN_START);
        MouseClick(openStart);
        EXPECT_FALSE(openStart->isChecked());
        ShotOf(wizard, "6-generate");
        // F9 makes the gallery wherever the focus is.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : wizard, Qt::Key_F9);
        walked = true;
        MouseClick(FindControl<QPushButton>(wizard, IDC_WEBWIZ_CLOSE));
        return true;
    }});
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, ID_BROWSER_ALBUM_WEB_WIZARD));
    EXPECT_EQ(user.Done(), 1u);
    ASSERT_TRUE(walked);
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_EQ(title, "harbour");
    ASSERT_GE(target.size(), std::string("/harbour/").size());
    EXPECT_EQ(target.substr(target.size() - 9), "/harbour/");

    // The bar of a picture page with pictures on both sides holds the buttons chosen, in the
    // bar's order.
    const std::string index = ReadAll(target + "pages/b-green.html");
    ASSERT_FALSE(index.empty()) << target;
    EXPECT_EQ(index.find("home.gif"), std::string::npos) << index;
    const size_t first = index.find("first.gif");
    const size_t prev = index.find("prev.gif");
    const size_t onward = index.find("Onward");
    const size_t last = index.find("last.gif");
    ASSERT_NE(first, std::string::npos) << index;
    ASSERT_NE(onward, std::string::npos) << index;
    ASSERT_NE(last, std::string::npos) << index;
    EXPECT_LT(first, prev);
    EXPECT_LT(prev, onward);
    EXPECT_LT(onward, last);
    // The layout was kept beside the gallery under its title.
    EXPECT_TRUE(stdfs::exists(target + "harbour.wgl"));

    const testsupport::PageShot shot =
        testsupport::PhotographPage(target + "index.html", kWizardShots + "/7-gallery.png");
    ASSERT_TRUE(shot.error.empty()) << shot.error;
    uint32_t lavender = 0;
    ASSERT_TRUE(WebColorToRGB("Lavender", lavender));
    const QColor background(int(lavender & 0xFF), int((lavender >> 8) & 0xFF),
                            int((lavender >> 16) & 0xFF));
    const QRect page = shot.image.rect();
    EXPECT_LT(testsupport::PixelsUnlike(shot.image, QRect(0, 0, 8, 8), background, 8), 4)
        << "the page is not drawn in the background colour the wizard set";
    for (const auto& [path, colour] : pictures) {
        const int alike =
            page.width() * page.height() - testsupport::PixelsUnlike(shot.image, page, colour, 40);
        EXPECT_GT(alike, 2000) << path << " has no thumbnail on the page";
    }

    CloseImageBrowser();
    (void)DeleteFolderTree(root);
}
