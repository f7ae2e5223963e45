// The browser's first opening of a catalogue that another process holds locked: the window sets
// itself up at once, and the catalogue opens in the background once the lock is gone.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "resources/TextIds.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ui/CatalogueMessageBoxes.h"
#include "main/core/ui/MessageBox.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

// Every test of this program meets the catalogue's messages as the program shows them, so a
// message the catalogue shows (or fails to) is seen through the message boxes.
class InstallCatalogueMessages : public ::testing::Environment
{
public:
    void SetUp() override { InstallCatalogueMessageBoxes(); }
};
[[maybe_unused]] ::testing::Environment* const kCatalogueMessages =
    ::testing::AddGlobalTestEnvironment(new InstallCatalogueMessages);

// The sqlite3 shell as another process, run once with the statements given.
void RunShell(const std::string& file, const QString& statements)
{
    QProcess shell;
    shell.start("sqlite3", {QString::fromStdString(file), statements});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

}  // namespace

// The window does not wait for a catalogue another process holds; once it opens, the pictures
// the window showed meanwhile are catalogued too.
TEST(BrowserCatalogueOpening, LockedCatalogueDoesNotHoldTheWindow)
{
    REQUIRE_TOOL("sqlite3");
    REQUIRE_TOOL("stdbuf");
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const testsupport::EnglishTexts english;
    const std::string root = testsupport::PrivateHome() + "/catalogue-opening/";
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string catalogue = root + "lumbra.db";
    const std::string folder = root + "pictures/";
    fs::create_directories(folder);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 200));
        ASSERT_TRUE(picture.save(QString::fromStdString(folder + name), "JPG", 95));
    }
    app.WriteProfileStdString("Image Browser", "Thumbnail Database", catalogue);
    SetCachingThumbnails(true, false);
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, catalogue), CatalogueImport::None);
    GetCatalogue().AddFileData("5:X:/a.jpg", 3, nullptr, 0, nullptr);
    CloseCatalogue();
    // With the rollback journal, the other process's exclusive lock keeps readers out too.
    ASSERT_NO_FATAL_FAILURE(RunShell(catalogue, "pragma journal_mode = delete;"));

    QProcess other;
    other.start("stdbuf", {"-oL", "sqlite3", QString::fromStdString(catalogue)});
    ASSERT_TRUE(other.waitForStarted(30000));
    other.write("begin exclusive;\nselect 'holding';\n");
    QByteArray said;
    while (!said.contains("holding") && other.waitForReadyRead(30000))
        said += other.readAllStandardOutput();
    ASSERT_TRUE(said.contains("holding")) << other.readAllStandardError().toStdString();

    ScopedMessageBoxResponder noMessages([](const MessageBoxRequest& request) {
        ADD_FAILURE() << "message: " << request.text;
        return MessageBoxResponse{IDOK, false};
    });
    auto browser = std::make_unique<CImageBrowser>();
    ASSERT_EQ(browser->OnSetup(), 0);
    browser->show();
    // Set up while the other process still holds the catalogue: the window did not wait, and
    // shows a folder without it.
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    browser->BrowseFolder(folder, false, "");
    auto passEnded = [&] { return !browser->CurrentView()->m_bThumbnailsRunning; };
    auto pictures = [&] {
        size_t count = 0;
        for (const auto& item : browser->Thumbnails().Snapshot()) count += !item->IsFolder();
        return count;
    };
    ASSERT_TRUE(testsupport::SpinUntil(passEnded, 30000));
    EXPECT_EQ(pictures(), 3u);
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);

    other.write("commit;\n.quit\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_TRUE(testsupport::SpinUntil([] { return GetThumbnailDatabase() != nullptr; }, 30000));
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    EXPECT_EQ(GetCatalogue().GetPath(), catalogue);
    // The folder's pass ran again with the catalogue: its three pictures are in it.
    EXPECT_TRUE(testsupport::SpinUntil(
        [&] { return passEnded() && GetCatalogue().GetNumEntries() == 4; }, 30000));
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
    EXPECT_EQ(pictures(), 3u);
    browser.reset();
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    fs::remove_all(root);
}

// Tools > Delete Catalogue asks first; Yes deletes the file and starts an empty catalogue, and
// a Yes to the second question also switches caching off for good (the browser's own settings,
// saved when it closes, keep it off).
TEST(BrowserCatalogueOpening, DeleteCatalogueFromTheMenuAsksFirst)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const testsupport::EnglishTexts english;
    const std::string root = testsupport::PrivateHome() + "/catalogue-delete/";
    const std::string catalogue = root + "lumbra.db";
    const struct
    {
        const char* what;
        int deleteAnswer;
        int stopCachingAnswer;
        bool fileAfter;
        bool cachingAfter;
        size_t questions;
    } cases[] = {
        {"no", IDNO, IDNO, true, true, 1},
        {"yes, caching stays on", IDYES, IDNO, true, true, 2},
        {"yes, caching off", IDYES, IDYES, false, false, 2},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        fs::remove_all(root);
        fs::create_directories(root);
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", catalogue);
        app.WriteProfileInt("Image Browser", "Cache Thumbnails", 1);
        ClumMessageBox::ForgetAllAnswers();
        SetCachingThumbnails(true, false);
        ASSERT_EQ(OpenCatalogue(nullptr, nullptr, catalogue), CatalogueImport::None);
        GetCatalogue().AddFileData("5:X:/a.jpg", 3, nullptr, 0, nullptr);
        CloseCatalogue();

        std::vector<std::string> asked;
        ScopedMessageBoxResponder answers([&](const MessageBoxRequest& request) {
            asked.push_back(request.text);
            return MessageBoxResponse{
                asked.size() == 1 ? each.deleteAnswer : each.stopCachingAnswer, false};
        });
        CImageBrowser* browser = browsertest::ShownBrowser();
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(browsertest::ClickMenuItem(*browser, ID_BROWSER_DELETE_CATALOG));
        ASSERT_EQ(asked.size(), each.questions);
        EXPECT_EQ(asked[0], LoadResString(IDS_CATALOGUE_RESET_ASK));
        if (each.questions > 1) {
            EXPECT_EQ(asked[1], LoadResString(IDS_CATALOGUE_STOP_CACHING_ASK));
        }
        EXPECT_EQ(fs::exists(catalogue), each.fileAfter);
        // The old row is gone with a Yes; with No it is still there.
        if (each.fileAfter) {
            ASSERT_NE(GetThumbnailDatabase(), nullptr);
            EXPECT_EQ(GetCatalogue().GetNumEntries(), each.deleteAnswer == IDNO ? 1 : 0);
        } else {
            EXPECT_EQ(GetThumbnailDatabase(), nullptr);
        }
        CloseImageBrowser();
        EXPECT_EQ(app.GetProfileInt("Image Browser", "Cache Thumbnails", 1) != 0,
                  each.cachingAfter);
    }
    SetCachingThumbnails(true, false);
    ClumMessageBox::ForgetAllAnswers();
    fs::remove_all(root);
}
