// The catalogue's maintenance commands reach their dialogs through the program's command
// table, from a menu item connected the way the program's menus are, and from the image
// browser's Tools menu through the application's links.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <string>

#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/MainWnd.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ui/CatalogDlg.h"
#include "main/catalogue/ui/DatabaseOptimDlg.h"
#include "main/core/CommandIds.h"
#include "main/core/ui/CommandHelpers.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/WindowCloser.h"

namespace {

// Names the catalogue's dialogs as they come up; the options dialog's path goes to shownPath.
WindowCloser::Namer NameCatalogueWindows(std::string& shownPath)
{
    return [&shownPath](QWidget* window) -> std::string {
        if (qobject_cast<CCatalogDlg*>(window)) return "catalogue dialog";
        if (qobject_cast<CDatabaseOptimDlg*>(window)) {
            shownPath = FindControl<QLabel>(window, IDC_DATABASE_PATH)->text().toStdString();
            return "catalogue options";
        }
        return window->metaObject()->className();
    };
}

}  // namespace

TEST(CatalogueCommandsTest, MenuItemsOpenTheCatalogueDialogs)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    const std::string folder = CreateTempFolder();
    const std::string database = folder + "/lumbra.db";
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);

    std::string shownPath;
    WindowCloser closer(NameCatalogueWindows(shownPath));

    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    QMenu menu;
    QAction* catalogue = menu.addAction("Catalogue");
    catalogue->setData(ID_CATALOG_FOLDER);
    QAction* options = menu.addAction("Options");
    options->setData(ID_CATALOG_OPTIONS);
    ConnectMenuCommands(&menu, &wnd, [&](int command) { EXPECT_TRUE(wnd.OnCommand(command)); });

    catalogue->trigger();
    options->trigger();
    EXPECT_EQ(closer.Seen(), (std::vector<std::string>{"catalogue dialog", "catalogue options"}));
    EXPECT_EQ(shownPath, database);

    // Closed, as before the browser's set-up: the command opens the configured catalogue.
    CloseCatalogue();
    const std::string configured = folder + "/configured.db";
    app.WriteProfileString("Image Browser", "Thumbnail Database", configured);
    options->trigger();
    EXPECT_EQ(shownPath, configured);
    EXPECT_TRUE(FileExists(configured));

    CloseCatalogue();
    (void)DeleteFolderTree(folder);
}

TEST(CatalogueCommandsTest, BrowsersToolsMenuOpensTheCatalogueDialogs)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    const std::string folder = CreateTempFolder();
    const std::string database = folder + "/lumbra.db";
    app.WriteProfileString("Image Browser", "Thumbnail Database", database);
    RegisterAppLinks();

    std::string shownPath;
    WindowCloser closer(NameCatalogueWindows(shownPath));

    // The browser's set-up opens the catalogue it owns.
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    EXPECT_TRUE(FileExists(database));
    // Shown as OpenImageBrowser shows it (the browser is made disabled and hidden).
    browser->setEnabled(true);
    browser->show();
    browser->activateWindow();
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->isVisible(); }));
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_CATALOG_FOLDER);
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_CATALOG_OPTIONS);
    EXPECT_EQ(closer.Seen(), (std::vector<std::string>{"catalogue dialog", "catalogue options"}));
    EXPECT_EQ(shownPath, database);

    // Ending the browser closes its catalogue.
    CloseImageBrowser();
    EXPECT_EQ(GetImageBrowser(), nullptr);
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    (void)DeleteFolderTree(folder);
}
