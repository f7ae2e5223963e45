// The details list as the user meets it: the cells each item shows, sorting by a header click
// (which orders the item list the grid shares), the saved column state, renaming on a second
// click, the album mark and reading a picture's information without a thumbnail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/browser/tests/FakeImageBrowser.h"
#include "main/browser/ui/ImageListing.h"
#include "main/core/ui/InPlaceEdit.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;
using testsupport::SpinUntil;

namespace {

class ListingBrowser : public CFakeImageBrowser
{
public:
    bool IsInCurrentAlbum(const std::string& path) const override { return album.count(path) > 0; }
    bool StoreThumbnail(const std::string& path, const QImage* picture,
                        const CThumbnailInfo* info) override
    {
        stored.push_back(
            {path, picture != nullptr && !picture->isNull(), info ? *info : CThumbnailInfo()});
        return true;
    }
    void OnSelectionChanged() override { ++selectionChanges; }

    struct Stored
    {
        std::string path;
        bool withPicture;
        CThumbnailInfo info;
    };
    std::set<std::string> album;
    std::vector<Stored> stored;
    int selectionChanges = 0;
};

OleDate Date(int year, int month, int day)
{
    return OleDate::FromParts(year, month, day, 12, 0, 0);
}

class ImageListingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = fs::temp_directory_path().string() + "/lumbra-listing-" + std::to_string(::getpid());
        fs::remove_all(root);
        fs::create_directories(root);
        browser.folder = root + "/";
    }
    void TearDown() override
    {
        listing.reset();
        fs::remove_all(root);
    }

    // An item of the list with the fields a test gives it (the file need not exist).
    CThumbnailList::Item AddItem(const std::string& name, bool folder, int64_t size, int kind)
    {
        const std::string path = name == ".." ? name : root + "/" + name + (folder ? "/" : "");
        CThumbnailList::Item item = browser.list.Add(path, folder);
        const auto lock = browser.list.Hold();
        item->m_fileSize = size;
        item->m_kind = kind;
        return item;
    }

    CImageListing& MakeListing()
    {
        listing = std::make_unique<CImageListing>(&browser.list);
        listing->SetBrowser(&browser);
        listing->resize(900, 300);
        return *listing;
    }

    // The list shown, active and focused, as the user has it in front of them.
    void ShowListing()
    {
        listing->show();
        listing->activateWindow();
        QApplication::setActiveWindow(listing.get());
        ASSERT_TRUE(SpinUntil([&] { return listing->isActiveWindow(); }));
    }

    std::vector<std::string> RowNames() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < listing->RowCount(); ++row)
            names.push_back(
                listing->model()->data(listing->model()->index(row, 0)).toString().toStdString());
        return names;
    }

    std::vector<std::string> ListNames() const
    {
        std::vector<std::string> names;
        for (const auto& item : browser.list.Snapshot())
            names.push_back(listing->GetDisplayName(item->m_path));
        return names;
    }

    void ClickRow(int row)
    {
        const QRect cell = listing->visualRect(listing->model()->index(row, 0));
        QTest::mouseClick(listing->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cell.center() + QPoint(cell.width() / 4, 0));
    }

    void ClickHeader(int column)
    {
        QHeaderView* head = listing->header();
        const int x = head->sectionViewportPosition(column) + head->sectionSize(column) / 2;
        QTest::mouseClick(head->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, head->height() / 2));
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
    ListingBrowser browser;
    std::unique_ptr<CImageListing> listing;
};

}  // namespace

// Every column's text as the list shows it, for folders, the parent entry, pictures and movies.
TEST_F(ImageListingTest, CellTextsByItemKind)
{
    AddItem("..", true, 0, CThumbnail::kFolder);
    AddItem("sub", true, 0, CThumbnail::kFolder);
    const auto small = AddItem("small.jpg", false, 300, CThumbnail::kImage);
    AddItem("empty.jpg", false, 0, CThumbnail::kImage);
    AddItem("half.jpg", false, 1536, CThumbnail::kImage);
    AddItem("huge.jpg", false, int64_t(3) << 30, CThumbnail::kImage);
    const auto movie = AddItem("clip.avi", false, 2048, CThumbnail::kVideo);
    {
        const auto lock = browser.list.Hold();
        for (const auto& item : browser.list.ItemsLocked()) {
            CThumbnailInfo& info = item->m_info;
            info.creation = Date(2020, 1, 2);
            info.modification = Date(2021, 3, 4);
            info.capture = Date(2019, 5, 6);
            info.format = item->IsFolder() ? "" : "FMT";
            info.width = 640;
            info.height = 480;
            info.comment = "note";
            info.thumbnail = true;
            info.focal = "50 mm";
            info.expotime = "10/1250";
            info.iso = "200";
            info.flash = "Fired";
        }
        small->m_info.height = 0;
    }
    CImageListing& list = MakeListing();
    list.Arrange(true);
    ASSERT_EQ(list.RowCount(), 7);

    const auto row = [&](const std::string& name) {
        for (int i = 0; i < list.RowCount(); ++i)
            if (list.CellText(i, 0).toStdString() == name) return i;
        ADD_FAILURE() << name << " not shown";
        return -1;
    };
    struct Case
    {
        std::string name;
        int column;
        std::string text;
    };
    const std::string dated = list.CellText(row("sub"), 2).toStdString();
    EXPECT_FALSE(dated.empty());
    const Case cases[] = {
        {"sub", 1, ""},            // a folder shows no size
        {"small.jpg", 1, "1 KB"},  // a size that rounds to nothing still shows 1 KB
        {"empty.jpg", 1, "0 KB"},
        {"half.jpg", 1, "2 KB"},  // rounded to the nearest kilobyte
        {"huge.jpg", 1, "3145728 KB"},
        {"..", 0, ".."},
        {"..", 2, ""},  // the parent entry has no dates
        {"..", 3, ""},
        {"..", 6, ""},
        {"small.jpg", 5, ""},  // dimensions only when both are known
        {"half.jpg", 5, "640 x 480"},
        {"half.jpg", 4, "FMT"},
        {"half.jpg", 7, "note"},
        {"half.jpg", 8, "Yes"},
        {"half.jpg", 9, "50 mm"},
        {"half.jpg", 10, "1/125"},  // the exposure time cleaned
        {"half.jpg", 15, "200"},
        {"half.jpg", 16, "Fired"},
        {"half.jpg", 17, ""},
        {"clip.avi", 4, "FMT"},  // a movie: format and dimensions, no shooting data
        {"clip.avi", 5, "640 x 480"},
        {"clip.avi", 7, ""},
        {"clip.avi", 8, ""},
        {"clip.avi", 10, ""},
        {"clip.avi", 16, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.CellText(row(c.name), c.column).toStdString(), c.text)
            << c.name << " column " << c.column;
    EXPECT_EQ(list.CellText(row("sub"), 2).toStdString(), dated);
    EXPECT_NE(list.CellText(row("sub"), 3).toStdString(), dated);
    EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal).toString().toStdString(), "File Size");
    (void)movie;
}

// A header click sorts by that column, the next one reverses; the shared item list takes the
// same order, folders first both ways.
TEST_F(ImageListingTest, HeaderClickSortsTheSharedListAndSecondClickReverses)
{
    AddItem("b.jpg", false, 5000, CThumbnail::kImage);
    AddItem("sub", true, 0, CThumbnail::kFolder);
    AddItem("a.jpg", false, 9000, CThumbnail::kImage);
    AddItem("c.jpg", false, 100, CThumbnail::kImage);
    CImageListing& list = MakeListing();
    list.Arrange(true);
    ShowListing();

    ClickHeader(1);
    EXPECT_EQ(list.GetSortCode(), 2);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"sub", "c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(ListNames(), RowNames());
    EXPECT_EQ(list.header()->sortIndicatorSection(), 1);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::AscendingOrder);

    ClickHeader(1);
    EXPECT_EQ(list.GetSortCode(), -2);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"sub", "a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(ListNames(), RowNames());
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);

    ClickHeader(0);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"sub", "a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(list.GetSortCode(), 1);
}

// The column state written at closing is read back byte for byte by the next list; a value of
// another form is ignored and the defaults (creation date ascending) stay.
TEST_F(ImageListingTest, SavedColumnStateRoundTripsAndMalformedValuesAreIgnored)
{
    std::string saved;
    {
        CImageListing& list = MakeListing();
        const std::string defaults = list.SaveColumnState();
        ASSERT_EQ(defaults.size(), 161u);
        EXPECT_EQ(list.GetSortCode(), 3);

        // The user hides a column through the header's menu, widens one, moves one and sorts.
        std::unique_ptr<QMenu> menu(list.CreateColumnMenu());
        QAction* format = menu->actions().at(4);
        EXPECT_TRUE(format->isChecked());
        EXPECT_FALSE(menu->actions().at(0)->isEnabled());
        format->trigger();
        EXPECT_FALSE(list.IsColumnShown(4));
        list.header()->resizeSection(2, 77);
        list.header()->moveSection(list.header()->visualIndex(6), 0);
        ShowListing();
        ClickHeader(3);
        ClickHeader(3);
        saved = list.SaveColumnState();
        menu.reset();
        listing.reset();
    }
    std::string stored;
    ASSERT_TRUE(app.GetProfileBinary("Image Browser", "Columns", stored));
    EXPECT_EQ(stored, saved);
    ASSERT_EQ(stored.size(), 161u);
    const auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(stored[at])) | uint32_t(uint8_t(stored[at + 1])) << 8 |
               uint32_t(uint8_t(stored[at + 2])) << 16 | uint32_t(uint8_t(stored[at + 3])) << 24;
    };
    EXPECT_EQ(u32(0), 17u);
    EXPECT_EQ(int32_t(u32(4)), -4);
    EXPECT_EQ(stored[8 + 9 * 4], 0);     // the format column hidden
    EXPECT_EQ(u32(8 + 9 * 4 + 1), 50u);  // keeping its width
    EXPECT_EQ(u32(8 + 9 * 2 + 1), 77u);
    EXPECT_EQ(u32(8 + 9 * 6 + 5), 0u);  // the capture date moved first
    EXPECT_EQ(u32(8 + 9 * 0 + 5), 1u);

    {
        CImageListing& list = MakeListing();
        EXPECT_EQ(list.SaveColumnState(), saved);
        EXPECT_EQ(list.GetSortCode(), -4);
        EXPECT_FALSE(list.IsColumnShown(4));
        listing.reset();
    }

    // Values of another form leave every default.
    std::string defaults;
    {
        app.DeleteProfileValue("Image Browser", "Columns");
        defaults = MakeListing().SaveColumnState();
        listing.reset();
    }
    std::string otherCount = saved;
    otherCount[0] = 16;
    std::string badSortCode = saved;
    badSortCode[4] = 18;
    badSortCode[5] = badSortCode[6] = badSortCode[7] = 0;
    for (const std::string& value :
         {saved.substr(0, 160), saved + std::string(9, '\0'), otherCount, badSortCode}) {
        ASSERT_TRUE(app.WriteProfileBinary("Image Browser", "Columns", value));
        CImageListing& list = MakeListing();
        EXPECT_EQ(list.SaveColumnState(), defaults) << value.size();
        EXPECT_EQ(list.GetSortCode(), 3);
        listing.reset();
        app.DeleteProfileValue("Image Browser", "Columns");
    }
    // A position outside the columns stops the restore before the order is set.
    std::string badPosition = saved;
    badPosition[8 + 9 * 3 + 5] = 17;
    ASSERT_TRUE(app.WriteProfileBinary("Image Browser", "Columns", badPosition));
    CImageListing& list = MakeListing();
    for (int column = 0; column < CImageListing::kColumnCount; ++column)
        EXPECT_EQ(list.header()->visualIndex(column), column);
}

// A second click on the only selected row renames it in place; the click that selected it, and
// a click that changes the selection, do not.
TEST_F(ImageListingTest, SecondClickOnTheOnlySelectedRowStartsTheRename)
{
    for (const char* name : {"one.jpg", "two.jpg"}) {
        std::FILE* file = std::fopen((root + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        AddItem(name, false, 10, CThumbnail::kImage);
    }
    CImageListing& list = MakeListing();
    list.Arrange(true);
    ShowListing();
    const auto editing = [&] {
        return qobject_cast<CInPlaceEdit*>(QApplication::focusWidget()) != nullptr;
    };
    const int wait = QApplication::doubleClickInterval() + 300;

    ClickRow(0);
    EXPECT_EQ(browser.GetSelectedFiles(), std::vector<std::string>{root + "/one.jpg"});
    EXPECT_GE(browser.selectionChanges, 1);
    EXPECT_FALSE(SpinUntil(editing, wait));

    ClickRow(1);
    EXPECT_EQ(browser.GetSelectedFiles(), std::vector<std::string>{root + "/two.jpg"});
    EXPECT_FALSE(SpinUntil(editing, wait));

    ClickRow(1);
    ASSERT_TRUE(SpinUntil(editing, wait + 2000));
    auto* edit = qobject_cast<CInPlaceEdit*>(QApplication::focusWidget());
    EXPECT_EQ(edit->text().toStdString(), "two.jpg");
    EXPECT_TRUE(list.rect().contains(edit->geometry()));
    edit->Cancel();
}

// A file of the current album shows its icon with the album mark; the marked cell is built once
// per icon and shared.
TEST_F(ImageListingTest, AlbumFilesShowTheMarkedIconCell)
{
    AddItem("in.jpg", false, 10, CThumbnail::kImage);
    AddItem("out.jpg", false, 10, CThumbnail::kImage);
    browser.album.insert(root + "/in.jpg");
    CImageListing& list = MakeListing();
    list.Arrange(true);
    const int in = list.CellText(0, 0) == "in.jpg" ? 0 : 1;
    const int plain = list.RowImageIndex(1 - in);
    EXPECT_EQ(list.RowImageIndex(in), plain + 1);
    const QImage unmarked = list.ImageCell(plain).toImage();
    const QImage marked = list.ImageCell(plain + 1).toImage();
    EXPECT_EQ(unmarked.size(), QSize(35, 16));
    EXPECT_EQ(unmarked.copy(0, 0, 16, 16), marked.copy(0, 0, 16, 16));
    EXPECT_NE(unmarked.copy(18, 0, 16, 16), marked.copy(18, 0, 16, 16));

    browser.album.clear();
    EXPECT_EQ(list.RowImageIndex(in), plain);
}

// The details list's pass reads a picture's information from the file and hands it to the
// catalogue without a thumbnail.
TEST_F(ImageListingTest, LoadThumbnailReadsOnlyTheInformation)
{
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    REQUIRE_TOOL("exiftool");
    const std::string path = root + "/Canon.jpg";
    fs::copy_file(fixture, path);
    const auto item = browser.list.Add(path, false);
    CImageListing& list = MakeListing();
    list.Arrange(true);

    list.LoadThumbnail(path, nullptr, false);

    ASSERT_EQ(browser.stored.size(), 1u);
    EXPECT_EQ(browser.stored[0].path, path);
    EXPECT_FALSE(browser.stored[0].withPicture);
    const std::string size = testsupport::ExifToolTag(path, "ImageWidth") + " x " +
                             testsupport::ExifToolTag(path, "ImageHeight");
    EXPECT_EQ(std::to_string(browser.stored[0].info.width) + " x " +
                  std::to_string(browser.stored[0].info.height),
              size);
    EXPECT_EQ(list.CellText(0, 5).toStdString(), size);
    const auto lock = browser.list.Hold();
    EXPECT_TRUE(item->m_ready);
    EXPECT_TRUE(item->m_picture.isNull());
}
