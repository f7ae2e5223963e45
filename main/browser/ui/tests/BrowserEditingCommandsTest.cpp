// The album's batch commands offer the album the files a tool wrote. File names differ by case
// on Linux: an output that differs from its source only in the case of its extension is a new
// file, not the source rewritten, so the album is offered it like any other new file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Runs the album's convert command on a real browser, with the convert tool replaced by a stub and
// the message box answered by the test. SetUp gives each test empty settings and a folder of its
// own before it builds the browser, and TearDown undoes this in reverse. The test puts one picture
// in an album, lets the stub write a copy whose name differs only in case, and then checks the
// question asked, the album's entries and the source on disk.
class BrowserEditingCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = testsupport::PrivateHome() + "/browser-editing/";
        fs::remove_all(root);
        fs::create_directories(root);
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
        SetCachingThumbnails(false, false);
        fs::remove(GetAlbumsFilePath());
        // The link is shared by the whole application, so it is kept here before a test replaces
        // it.
        savedConvert = GetAppLinks().runBatchConvert;
        browser = std::make_unique<CImageBrowser>();
        ASSERT_EQ(browser->OnSetup(), 0);
    }
    void TearDown() override
    {
        browser.reset();
        // A test's stub captures that test's locals by reference, and they are gone by now; left
        // in place, it would refer to dead variables.
        GetAppLinks().runBatchConvert = savedConvert;
        fs::remove_all(root);
    }

    std::vector<std::string> AlbumPaths() const
    {
        std::vector<std::string> paths;
        // With no current album the list comes back empty.
        if (const AlbumImageList* album = browser->Albums().CurrentAlbum())
            for (const AlbumImage& entry : *album) paths.push_back(entry.path);
        return paths;
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    std::string root;
    std::unique_ptr<CImageBrowser> browser;
    decltype(AppLinks::runBatchConvert) savedConvert;
};

TEST_F(BrowserEditingCommandsTest, AnOutputThatDiffersOnlyInCaseIsOfferedToTheAlbum)
{
    const std::string source = root + "picture.jpg";
    const std::string output = root + "picture.JPG";
    {
        // Opening for writing and closing at once leaves an empty file, which is enough because
        // the stub only copies it.
        std::FILE* file = std::fopen(source.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    ASSERT_TRUE(browser->Albums().Store().Add({AlbumImage{source, true}}, "Trip"));
    browser->SelectAlbum("Trip", false);
    ASSERT_EQ(AlbumPaths(), std::vector<std::string>{source});

    // The convert tool writes "picture.JPG" beside "picture.jpg", which stays.
    GetAppLinks().runBatchConvert = [&](QWidget*, const std::vector<std::string>& files,
                                        std::map<std::string, std::string>& outputs) {
        EXPECT_EQ(files, std::vector<std::string>{source});
        // Without an overwrite option copy_file fails if the target exists, so this also needs a
        // file system that tells the two names apart.
        fs::copy_file(source, output);
        outputs = {{source, output}};
        return true;
    };
    std::vector<std::string> questions;
    ScopedMessageBoxResponder yes([&](const MessageBoxRequest& request) {
        questions.push_back(request.text);
        return MessageBoxResponse{IDYES, false};
    });
    ASSERT_TRUE(browser->IsCommandEnabled(ID_BROWSER_ALBUM_CONVERT));
    ASSERT_TRUE(browser->RunEditingCommand(ID_BROWSER_ALBUM_CONVERT));

    // Asserted, not expected, because the next line reads the first element.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], LoadResString(IDS_BROWSER_ALBUM_TAKE_OUTPUTS));
    // After Yes the output stands in the source's place: the album lists picture.JPG alone, though
    // both files are on disk.
    EXPECT_EQ(AlbumPaths(), std::vector<std::string>{output});
    EXPECT_TRUE(fs::exists(source));
}

}  // namespace
