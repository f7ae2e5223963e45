// A sweep over the menus a user can open: every enabled command of the image browser's menu
// bar, of its album window and of the viewer's menu runs on a small folder (pictures, a movie,
// an album) with the program's links in place. A command must never answer that it is not
// available, and must not leave a window behind once it returned; the windows and dialogs it
// opens are closed as the user's Cancel or close box does. (The tray icon's menu and the
// download window's menu bar are swept item by item, each checked for its effect, by
// MenuCommandsTest.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/app/AppCommands.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/ui/ImageViewer.h"
#include "resources/CommandIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SampleClips.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

// Commands the sweep leaves out, each for its reason.
const std::map<int, const char*> kLeftOut = {
    {ID_CLOSE, "closes the window being swept (its own tests cover it)"},
    {ID_BROWSER_CHECK_UPDATE, "asks the network (the update check's tests answer it locally)"},
    {ID_BROWSER_EXPORT_SETTINGS,
     "starts the program again in its export mode: here that would be this test program"},
    {ID_BROWSER_IMPORT_SETTINGS,
     "starts the program again in its import mode: here that would be this test program"},
};

// Closes every window that is not one of the kept ones whenever one shows, modal or not, as
// the user's Cancel or close box does, and notes what it closed.
class SweepCloser
{
public:
    explicit SweepCloser(std::function<bool(QWidget*)> kept) : m_kept(std::move(kept))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }
    std::vector<std::string> TakeClosed()
    {
        std::vector<std::string> closed;
        closed.swap(m_closed);
        return closed;
    }
    // The windows other than the kept ones that are showing now.
    std::vector<QWidget*> Stray() const
    {
        std::vector<QWidget*> stray;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !m_kept(window) && !qobject_cast<QMenu*>(window))
                stray.push_back(window);
        return stray;
    }

private:
    void Poll()
    {
        // Closing runs nested loops of its own: never re-enter.
        if (m_busy) return;
        m_busy = true;
        QWidget* modal = QApplication::activeModalWidget();
        std::vector<QPointer<QWidget>> windows;
        if (modal && !m_kept(modal)) windows.emplace_back(modal);
        for (QWidget* window : Stray()) windows.emplace_back(window);
        for (const QPointer<QWidget>& window : windows) {
            if (!window || !window->isVisible()) continue;
            m_closed.push_back(window->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                dialog->reject();
            else
                window->close();
        }
        m_busy = false;
    }

    std::function<bool(QWidget*)> m_kept;
    std::vector<std::string> m_closed;
    QTimer m_timer;
    bool m_busy = false;
};

class CommandSweepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        RegisterAppLinks();
        // Web pages and mail go to programs that only note what they were given.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        const std::string bin = testsupport::PrivateHome() + "/sweep-bin";
        fs::create_directories(bin);
        for (const char* program : {"xdg-open", "xdg-email"}) {
            const std::string script = bin + "/" + program;
            std::ofstream(script) << "#!/bin/sh\nexit 0\n";
            ::chmod(script.c_str(), 0755);
        }
        setenv("PATH", (bin + ":" + m_path).c_str(), 1);
        root = testsupport::PrivateHome() + "/sweep/";
        fs::remove_all(root);
        fs::create_directories(root + "pictures");
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
    }
    void TearDown() override
    {
        CloseImageBrowser();
        setenv("PATH", m_path.c_str(), 1);
        fs::remove_all(root);
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string m_path;
    std::string root;
};

// Every command item of the menu and its submenus, in menu order, each once.
void CollectCommands(const QMenu* menu, std::vector<std::pair<int, QAction*>>& items)
{
    for (QAction* item : menu->actions()) {
        if (item->menu()) {
            CollectCommands(item->menu(), items);
            continue;
        }
        const int command = MenuItemCommand(item);
        if (command <= 0 || item->isSeparator()) continue;
        bool seen = false;
        for (const auto& each : items) seen |= each.first == command;
        if (!seen) items.emplace_back(command, item);
    }
}

// The menu that holds item, so that its items update as when it opens.
QMenu* HolderOf(QAction* item)
{
    for (QObject* widget : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(widget)) return menu;
    return nullptr;
}

// Runs one command as its menu item does and lets what it started settle, windows it opened
// being closed meanwhile: no message may say it is not available, and no window stays open.
void RunCommand(QAction& item, std::vector<std::string>& messages, SweepCloser& closer)
{
    messages.clear();
    item.trigger();
    SpinUntil([] { return false; }, 100);
    for (const std::string& text : messages)
        EXPECT_EQ(text.find("not available"), std::string::npos) << text;
    SpinUntil([&] { return closer.Stray().empty(); }, 3000);
    for (QWidget* window : closer.Stray())
        ADD_FAILURE() << "left open: " << window->metaObject()->className();
}

}  // namespace

TEST_F(CommandSweepTest, NoCommandOfTheBrowserOrItsAlbumWindowSaysItIsNotAvailable)
{
    REQUIRE_TOOL("ffmpeg");
    const std::string a = root + "pictures/a.jpg";
    const std::string b = root + "pictures/b.jpg";
    for (const std::string& path : {a, b}) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(path == a ? Qt::darkCyan : Qt::darkRed);
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPEG"));
    }
    ASSERT_TRUE(testsupport::MakeTestPatternClip(root + "pictures/clip.avi", 64, 48, 1));

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        // Every question is answered No or Cancel: nothing is deleted or overwritten.
        return MessageBoxResponse{IDCANCEL, false};
    });

    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_NE(browser, nullptr);
    browser->show();
    ASSERT_TRUE(SpinUntil([&] { return browser->isVisible(); }));
    const QPointer<CImageBrowser> alive(browser);
    // The browser, its bars and what lives inside it stay; anything else is a window a command
    // opened.
    SweepCloser closer([&](QWidget* window) {
        return alive && (window == alive.data() || alive->isAncestorOf(window));
    });

    const auto reset = [&] {
        browser->BrowseFolder(root + "pictures", false, "");
        EXPECT_TRUE(SpinUntil([&] { return !browser->CurrentView()->m_bThumbnailsRunning; }));
        {
            auto lock = browser->Thumbnails().Hold();
            for (auto& item : browser->Thumbnails().ItemsLocked())
                item->m_selected = item->m_path == a;
        }
        browser->OnSelectionChanged();
        if (!browser->Albums().CurrentAlbum() || browser->Albums().CurrentAlbum()->empty()) {
            (void)browser->Albums().AddToAlbum(nullptr, a);
            (void)browser->Albums().AddToAlbum(nullptr, root + "pictures/clip.avi");
        }
        CAlbumCtrl* list = browser->Albums().AlbumWnd()->List();
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(i == 0);
    };

    // The menu bar's commands, then the album window's buttons.
    std::vector<std::pair<int, QAction*>> items;
    CollectCommands(browser->BrowserMenu(), items);
    const size_t menuItems = items.size();
    for (QAction* button : browser->Albums().AlbumWnd()->ToolBar()->actions())
        if (!button->isSeparator() && MenuItemCommand(button) > 0)
            items.emplace_back(MenuItemCommand(button), button);

    int ran = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const int command = items[i].first;
        if (kLeftOut.count(command)) continue;
        SCOPED_TRACE(std::to_string(command) + " " + items[i].second->text().toStdString() +
                     (i < menuItems ? " (menu)" : " (album window)"));
        ASSERT_TRUE(alive);
        reset();
        QAction* item = items[i].second;
        if (QMenu* holder = HolderOf(item)) emit holder->aboutToShow();
        if (!item->isEnabled()) continue;
        RunCommand(*item, messages, closer);
        ++ran;
        (void)closer.TakeClosed();
        ASSERT_TRUE(alive) << "the browser went away";
        if (!browser->isVisible()) browser->show();
    }
    // The sweep reached most of the commands.
    EXPECT_GT(ran, int(items.size() / 2));
}

namespace {

// Commands of the viewer the sweep leaves out, each for its reason.
const std::map<int, const char*> kViewerLeftOut = {
    {ID_CLOSE, "closes the viewer being swept (its own tests cover it)"},
    {ID_BROWSE, "leaves the viewer for the browser, which ends the sweep's viewer"},
};

}  // namespace

// The viewer's context menu, every enabled command on a picture of a small folder.
TEST_F(CommandSweepTest, NoCommandOfTheViewerSaysItIsNotAvailable)
{
    const std::string a = root + "pictures/a.jpg";
    const std::string b = root + "pictures/b.jpg";
    for (const std::string& path : {a, b}) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(path == a ? Qt::darkCyan : Qt::darkRed);
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPEG"));
    }
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDCANCEL, false};
    });

    int ran = 0, offered = 0;
    bool swept = false;
    QTimer::singleShot(0, [&] {
        CImageViewer* viewer = GetImageViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(SpinUntil([&] { return viewer->isVisible(); }));
        const QPointer<CImageViewer> alive(viewer);
        SweepCloser closer([&](QWidget* window) {
            return alive && (window == alive.data() || alive->isAncestorOf(window));
        });
        const std::unique_ptr<QMenu> menu = viewer->BuildContextMenu();
        ASSERT_NE(menu, nullptr);
        std::vector<std::pair<int, QAction*>> items;
        CollectCommands(menu.get(), items);
        offered = int(items.size());
        for (const auto& [command, item] : items) {
            if (kViewerLeftOut.count(command)) continue;
            SCOPED_TRACE(std::to_string(command) + " " + item->text().toStdString());
            ASSERT_TRUE(alive && viewer->isVisible()) << "the viewer went away";
            viewer->UpdateMenuItems(menu.get());
            if (!item->isEnabled()) continue;
            RunCommand(*item, messages, closer);
            ++ran;
            // Crop mode, zoom and the like stay as they are; the next command runs on them.
        }
        swept = true;
        CloseImageViewer();
    });
    CreateImageViewer(false);
    (void)ShowImageViewer(nullptr, {a, b}, false, false, a);
    EXPECT_TRUE(swept);
    EXPECT_GT(ran, offered / 2);
}
