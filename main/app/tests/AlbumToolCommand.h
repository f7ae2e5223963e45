// Runs an album tool command of the browser as the user does (Album > Tools in the browser's
// menu bar, with one picture in the current album) and reports what the tool's dialog was
// opened on.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace albumtool {

// The files the dialog shows, or nothing when the window is not the tool's dialog; the caller
// closes the dialog.
using ReadDialog = std::function<std::optional<std::vector<std::string>>(QWidget* window)>;

// Clicks the command with a copy of Canon.jpg as the album's only picture; offered receives
// what the dialog read, and album the picture's path.
inline void RunOnAlbum(int command, const ReadDialog& read, std::vector<std::string>& offered,
                       std::string& album)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    const std::string folder = CreateTempFolder();
    ASSERT_FALSE(folder.empty());
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    std::filesystem::remove(GetAlbumsFilePath());
    RegisterAppLinks();
    const std::string picture = folder + "/Canon.jpg";
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    std::filesystem::copy_file(testsupport::FixturePath("Canon.jpg"), picture);
    album = picture;

    CImageBrowser* browser = browsertest::ShownBrowser();
    ASSERT_NE(browser, nullptr);
    browser->BrowseFolder(folder, false, picture);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == picture; }));
    browser->ClearAlbum();
    ASSERT_TRUE(browser->AddFileToCurrentAlbum(picture));

    ModalDialogDriver driver({[&](QWidget* window) {
        const std::optional<std::vector<std::string>> files = read(window);
        if (!files) return false;
        offered = *files;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        return true;
    }});
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, command));
    EXPECT_EQ(driver.Done(), 1u);

    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}

}  // namespace albumtool
