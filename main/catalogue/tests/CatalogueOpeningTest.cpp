// Opening the program's catalogue: the conversion of an old thumbnail archive found at its
// path, a stopped conversion, and the reset command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/OptionsWatcher.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/CompoundFileWriter.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

using namespace catalogue_test;

namespace {

// Each test puts the catalogue's path in a known state (no file, an existing catalogue or an old
// archive), calls OpenCatalogue on it and compares the returned CatalogueImport with the rows and
// files left behind. The import hooks count the progress and ask for the stop, so a conversion can
// be steered from inside the call. The later tests look at what is told or asked with and without
// installed messages. The last one leaves the fixture and checks that the caching switch follows
// the stored setting.
class CatalogueOpeningTest : public CatalogueAtTemporaryPath
{
};

// None means that nothing was converted, not that the opening failed: it is the answer both for a
// path without a file and for one that already holds a catalogue. The second opening has to find
// the row written before the close.
TEST_F(CatalogueOpeningTest, NoFileAndCataloguesOpenAsTheyAre)
{
    EXPECT_EQ(OpenCatalogue(nullptr, nullptr, Catalogue()), CatalogueImport::None);
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    // A null thumbnail and null information still make a row, holding just the name and the size
    // 3.
    GetCatalogue().AddFileData("5:X:/a.jpg", 3, nullptr, 0, nullptr);
    CloseCatalogue();
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    EXPECT_EQ(OpenCatalogue(nullptr, nullptr, Catalogue()), CatalogueImport::None);
    EXPECT_EQ(Rows("select name, size from images;"), "5:X:/a.jpg|3\n");
}

TEST_F(CatalogueOpeningTest, OfflineEntriesOfAnOldArchiveAreConverted)
{
    const std::vector<uint8_t> thumbnail = SampleThumbnail(3);
    // Six of the seven entries are offline; the local path is left out before the count. Of those
    // six, four become rows: Nothing.JPG has neither a thumbnail nor a readable record, and
    // Empty.JPG has size 0. Unknown.JPG has the same unreadable record but keeps its row for its
    // thumbnail.
    WriteArchive(
        Catalogue(),
        {
            {"987:EOS_DIGITAL:\\DCIM\\IMG_0001.JPG", thumbnail, Record("JPEG", 640, "hi"), 123456},
            {"987:EOS_DIGITAL:\\DCIM\\Only Thumb.JPG", thumbnail, {}, 77},
            {"987:EOS_DIGITAL:\\DCIM\\Only Data.JPG", {}, Record("TIFF", 800, ""), 78},
            {"987:EOS_DIGITAL:\\DCIM\\Unknown.JPG", thumbnail, {9, 1, 2}, 79},
            {"987:EOS_DIGITAL:\\DCIM\\Nothing.JPG", {}, {9, 1, 2}, 80},
            {"987:EOS_DIGITAL:\\DCIM\\Empty.JPG", thumbnail, Record("JPEG", 1, ""), 0},
            {"/home/me/local.jpg", thumbnail, Record("JPEG", 2, ""), 5},
        });
    int steps = 0, total = -1, ends = 0;
    CCatalogueImportHooks hooks;
    hooks.begin = [&](int n) { total = n; };
    // The comma counts the step and then returns false, which lets the import go on.
    hooks.step = [&](int) { return ++steps, false; };
    hooks.end = [&] { ++ends; };
    // Starts non-empty, so that the check below shows OpenCatalogue clearing it when no archive is
    // kept aside.
    std::string kept = "x";
    EXPECT_EQ(OpenCatalogue(nullptr, &hooks, Catalogue(), &kept), CatalogueImport::Converted);
    EXPECT_TRUE(kept.empty());
    // The total and the steps count the offline entries read, including the two that give no row,
    // so they are 6 while the table ends with 4.
    EXPECT_EQ(total, 6);
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(Exists(OldArchiveKeptAsidePath(Catalogue())));
    EXPECT_FALSE(Exists(m_folder / "lumbra_tmp.db"));

    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    // The names are looked up with forward slashes although the archive stored backslashes: the
    // conversion rewrites them.
    EXPECT_EQ(GetCatalogue().GetThumbnail("987:EOS_DIGITAL:/DCIM/IMG_0001.JPG"), thumbnail);
    EXPECT_EQ(GetCatalogue().GetThumbnail("987:EOS_DIGITAL:/DCIM/Only Thumb.JPG"), thumbnail);
    EXPECT_TRUE(GetCatalogue().GetThumbnail("987:EOS_DIGITAL:/DCIM/Only Data.JPG").empty());
    // A row without readable information has empty format, width and comment columns and
    // valid_info 0, but keeps its size.
    EXPECT_EQ(Rows("select name, size, format, width, comment, valid_info from images order by "
                   "name;"),
              "987:EOS_DIGITAL:/DCIM/IMG_0001.JPG|123456|JPEG|640|hi|1\n"
              "987:EOS_DIGITAL:/DCIM/Only Data.JPG|78|TIFF|800||1\n"
              "987:EOS_DIGITAL:/DCIM/Only Thumb.JPG|77||||0\n"
              "987:EOS_DIGITAL:/DCIM/Unknown.JPG|79||||0\n");
}

// An archive with no offline entry still counts as Converted, not None, although no row comes out
// of it.
TEST_F(CatalogueOpeningTest, AnArchiveOfLocalPathsOnlyIsReplacedByAnEmptyCatalogue)
{
    WriteArchive(Catalogue(), {{"/home/me/a.jpg", {1}, Record("JPEG", 1, ""), 5}});
    CCatalogueImportHooks quiet;
    EXPECT_EQ(OpenCatalogue(nullptr, &quiet, Catalogue()), CatalogueImport::Converted);
    EXPECT_EQ(Rows("select count(*) from images;"), "0\n");
}

TEST_F(CatalogueOpeningTest, AStoppedImportKeepsTheArchiveAside)
{
    const std::string archive = WriteArchive(Catalogue(), OfflineEntries(1200));
    // Something already has the first name: it is never replaced.
    WriteFile(OldArchiveKeptAsidePath(Catalogue()), "someone's file");

    int asked = 0;
    CCatalogueImportHooks hooks;
    // Returning true only asks for a stop; confirmStop decides. The second request comes at 700,
    // beyond the first block of 500, so the stop also has to leave no trace of rows already
    // committed.
    hooks.step = [](int done) { return done == 3 || done == 700; };
    // No at the first question goes on; Yes at the second stops.
    hooks.confirmStop = [&] { return ++asked == 2; };
    std::string kept;
    EXPECT_EQ(OpenCatalogue(nullptr, &hooks, Catalogue(), &kept), CatalogueImport::KeptAside);
    EXPECT_EQ(asked, 2);
    // The number goes up to 2 because the first name is taken.
    EXPECT_EQ(kept, Catalogue() + ".old-archive-2");
    EXPECT_EQ(ReadAll(kept), archive);
    EXPECT_EQ(ReadAll(OldArchiveKeptAsidePath(Catalogue())), "someone's file");
    // Neither the half-filled temporary database nor an unreadable-file copy may remain: a stopped
    // archive is kept under its own kind of name.
    EXPECT_FALSE(Exists(m_folder / "lumbra_tmp.db"));
    EXPECT_FALSE(Exists(Catalogue() + ".unreadable-1"));
    // A new, empty catalogue in its place; the next open leaves the kept archive alone.
    EXPECT_EQ(Rows("select count(*) from images;"), "0\n");
    EXPECT_EQ(OpenCatalogue(nullptr, &hooks, Catalogue()), CatalogueImport::None);
    EXPECT_EQ(ReadAll(kept), archive);

    // Without the stop, all 1200 entries arrive (committed in blocks of 500).
    ASSERT_EQ(std::rename(kept.c_str(), Catalogue().c_str()), 0);
    // The step hook still asks at 3 and 700, so the count starts again from zero and reaches 2,
    // this time with No both times.
    asked = 0;
    hooks.confirmStop = [&] { return ++asked, false; };
    EXPECT_EQ(OpenCatalogue(nullptr, &hooks, Catalogue()), CatalogueImport::Converted);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Rows("select count(*), min(name), max(size) from images;"),
              "1200|77:CARD:/DCIM/IMG_10000.JPG|1299\n");
}

// With no messages installed the engine shows nothing and asks nothing: the reset is
// answered No, an old archive converts without a way to stop it, and a warning goes to stderr.
TEST_F(CatalogueOpeningTest, WithoutMessagesNothingIsAskedAndTheImportRuns)
{
    const testsupport::EnglishTexts texts;
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, Catalogue()), CatalogueImport::None);
    GetCatalogue().AddFileData("5:X:/a.jpg", 3, nullptr, 0, nullptr);
    GetCatalogue().Flush();
    // False means that the reset did not happen, so the file and its one row must still be there.
    EXPECT_FALSE(ResetCatalogue(nullptr));
    EXPECT_TRUE(Exists(Catalogue()));
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 1);
    CloseCatalogue();

    ASSERT_EQ(std::remove(Catalogue().c_str()), 0);
    WriteArchive(Catalogue(), OfflineEntries(3));
    EXPECT_EQ(OpenCatalogue(nullptr, nullptr, Catalogue()), CatalogueImport::Converted);
    EXPECT_EQ(Rows("select count(*) from images;"), "3\n");

    ::testing::internal::CaptureStderr();
    // The result is made by hand, so no real lock is needed to test the telling. Just the path is
    // looked for, not the wording.
    TellCatalogueOpenResult(nullptr, OpenResult(CCatalogueOpenResult::Locked, Catalogue()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(Catalogue()), std::string::npos);
}

// The installed messages are told what went wrong and asked the reset's questions.
TEST_F(CatalogueOpeningTest, InstalledMessagesAreToldAndAsked)
{
    const testsupport::EnglishTexts texts;
    RecordedMessages yes(true);
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, Catalogue()), CatalogueImport::None);
    TellCatalogueOpenResult(nullptr, OpenResult(CCatalogueOpenResult::Newer, Catalogue()));
    ASSERT_EQ(yes.told.size(), 1u);
    EXPECT_NE(yes.told[0].find(Catalogue()), std::string::npos);
    // The reset goes ahead only after two questions, both answered Yes here, and leaves caching
    // switched off.
    EXPECT_TRUE(ResetCatalogue(nullptr));
    EXPECT_EQ(yes.questions, 2);
    EXPECT_FALSE(IsCachingThumbnails());
}

}  // namespace

TEST(CachingSettingTest, TheSwitchFollowsThePreferencesWithoutABrowser)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    FollowCachingSetting();
    // Starts switched on, so that the first broadcast has something to change; the second then
    // shows that the switch follows in both directions.
    SetCachingThumbnails(true, true);
    ASSERT_TRUE(IsCachingThumbnails());
    // The browser page wrote the setting; the preferences closed with OK.
    app.WriteProfileBool("Image Browser", "Cache Thumbnails", false);
    COptionsWatcher::BroadcastChanged();
    EXPECT_FALSE(IsCachingThumbnails());
    app.WriteProfileBool("Image Browser", "Cache Thumbnails", true);
    COptionsWatcher::BroadcastChanged();
    EXPECT_TRUE(IsCachingThumbnails());
}
