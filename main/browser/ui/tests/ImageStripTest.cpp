#include "main/browser/ui/ImageStrip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/tests/FakeImageBrowser.h"
#include "main/catalogue/ThumbnailInfo.h"
#include "main/catalogue/ThumbnailItem.h"
#include "testsupport/Fixtures.h"
#include "testsupport/BuildPaths.h"

namespace {

// The browser as the grid sees it: the item list and its selection, and a record of what the
// grid told it.
class FakeBrowser : public CFakeImageBrowser
{
public:
    FakeBrowser() { folder = "/pictures/"; }
    bool StoreThumbnail(const std::string&, const QImage* picture, const CThumbnailInfo*) override
    {
        if (picture) ++stored;
        return true;
    }
    void OnSelectionChanged() override { ++selectionChanges; }

    int selectionChanges = 0;
    int stored = 0;
};

// The grid with the view base's commands recorded instead of run.
class RecordingStrip : public CImageStrip
{
public:
    using CImageStrip::CImageStrip;
    void OpenItem(const Item& item) override { opened.push_back(item->m_path); }
    bool RenameItem(const Item& item) override
    {
        renamed.push_back(item->m_path);
        return true;
    }
    void ShowContextMenu(const QPoint&) override { ++menus; }
    void BeginDrag() override { ++drags; }

    std::vector<std::string> opened;
    std::vector<std::string> renamed;
    int menus = 0;
    int drags = 0;
};

class ImageStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strip = std::make_unique<RecordingStrip>(&browser.list);
        strip->SetBrowser(&browser);
        QFont font = strip->font();
        font.setPointSize(8);
        strip->setFont(font);
        strip->resize(600, 400);
        strip->show();
        QApplication::setActiveWindow(strip.get());
        strip->setFocus();
    }

    void AddFiles(int count)
    {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/pictures/p%03d.jpg", i);
            browser.list.Add(name, false);
        }
        strip->Arrange(true);
    }

    CThumbnailList::Item At(int index) const { return browser.list.Snapshot()[size_t(index)]; }

    std::vector<int> Selected() const
    {
        std::vector<int> indexes;
        const auto items = browser.list.Snapshot();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->m_selected) indexes.push_back(int(i));
        return indexes;
    }

    // The centre of an item's picture in client co-ordinates.
    QPoint CentreOf(int index) const
    {
        return At(index)->m_cellRect.center() - QPoint(0, strip->GetScrollPosition());
    }
    QPoint CaptionOf(int index) const
    {
        const QRect cell = At(index)->m_cellRect;
        return QPoint(cell.center().x(), cell.bottom() + 6 - strip->GetScrollPosition());
    }

    FakeBrowser browser;
    std::unique_ptr<RecordingStrip> strip;
};

TEST_F(ImageStripTest, ArrangesDefaultCellsAndRows)
{
    AddFiles(6);
    EXPECT_EQ(strip->GetDisplaySize(), 128);
    EXPECT_EQ(strip->GetThumbnailSize(), 256);
    EXPECT_EQ(strip->GetCaptionLineHeight(), 12);
    const int lefts[] = {12, 152, 292, 432, 12, 152};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(At(i)->m_cellRect.left(), lefts[i]) << i;
        EXPECT_EQ(At(i)->m_cellRect.top(), i < 4 ? 12 : 12 + 155) << i;
    }
    EXPECT_EQ(strip->GetLastColumn(), 3);
    EXPECT_EQ(strip->GetLastRow(), 1);
    // Two rows fit in 400 pixels: no scrolling; a third row needs it.
    EXPECT_FALSE(strip->IsScrollingEnabled());
    AddFiles(6);
    EXPECT_TRUE(strip->IsScrollingEnabled());
    EXPECT_EQ(strip->GetScrollBar()->maximum(), 12 + 3 * 155 - 400);
}

TEST_F(ImageStripTest, ZoomStopsAtTheLimits)
{
    AddFiles(3);
    strip->ZoomIn(32);
    strip->ZoomIn(32);
    strip->ZoomIn(32);
    strip->ZoomIn(32);
    EXPECT_EQ(strip->GetDisplaySize(), 256);
    strip->ZoomIn(32);
    EXPECT_EQ(strip->GetDisplaySize(), 256);
    EXPECT_EQ(At(1)->m_cellRect, QRect(12 + 256 + 12, 12, 256, 256));
    for (int i = 0; i < 10; ++i) strip->ZoomOut(32);
    EXPECT_EQ(strip->GetDisplaySize(), 32);
}

TEST_F(ImageStripTest, WheelScrollsHalfAPage)
{
    AddFiles(40);
    ASSERT_TRUE(strip->IsScrollingEnabled());
    QWheelEvent down(QPointF(100, 100), strip->mapToGlobal(QPointF(100, 100)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip.get(), &down);
    EXPECT_EQ(strip->GetScrollPosition(), 200);
    QApplication::sendEvent(strip.get(), &down);
    EXPECT_EQ(strip->GetScrollPosition(), 400);
}

TEST_F(ImageStripTest, ClicksSelectToggleAndExtendRanges)
{
    AddFiles(8);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(1));
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(strip->GetAnchor(), At(1)->m_path);
    EXPECT_GT(browser.selectionChanges, 0);

    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::ControlModifier, CentreOf(6));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 6}));
    EXPECT_EQ(strip->GetAnchor(), At(6)->m_path);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::ControlModifier, CentreOf(1));
    EXPECT_EQ(Selected(), (std::vector<int>{6}));
    EXPECT_EQ(strip->GetAnchor(), At(6)->m_path);

    // Shift+click before the anchor: the range in list order, others kept.
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::ControlModifier, CentreOf(0));
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::ControlModifier, CentreOf(5));
    ASSERT_EQ(strip->GetAnchor(), At(5)->m_path);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::ShiftModifier, CentreOf(3));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 3, 4, 5, 6}));

    // Pressing a selected item among several and letting go keeps only that one.
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(4));
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
    // Shift+click on the anchor itself adds only the anchor.
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::ShiftModifier, CentreOf(4));
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
}

TEST_F(ImageStripTest, CaptionClickOfTheOnlySelectedItemRenames)
{
    AddFiles(3);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(2));
    ASSERT_TRUE(strip->hasFocus());
    EXPECT_TRUE(strip->renamed.empty());
    // On the picture: nothing to rename.
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(2));
    EXPECT_TRUE(strip->renamed.empty());
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CaptionOf(2));
    EXPECT_EQ(strip->renamed, (std::vector<std::string>{At(2)->m_path}));
    EXPECT_EQ(Selected(), (std::vector<int>{2}));

    QRect edit;
    int style = 0;
    strip->GetEditRect(At(2), edit, style);
    EXPECT_EQ(edit, QRect(292, 12 + 128 + 1, 128, At(2)->m_captionHeight + 5));
    EXPECT_EQ(style, 69);
}

TEST_F(ImageStripTest, RubberBandSelectsAndCtrlBandToggles)
{
    AddFiles(8);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(7));
    // A click on empty space clears the selection.
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(Selected().empty());

    // A band from the gap left of item 0 to the middle of item 1 covers items 0 and 1.
    QTest::mousePress(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QMouseEvent move(QEvent::MouseMove, QPointF(CentreOf(1)),
                     strip->mapToGlobal(QPointF(CentreOf(1))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(strip.get(), &move);
    EXPECT_FALSE(strip->GetRubberBand().isEmpty());
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(1));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(strip->GetRubberBand().isEmpty());

    // With Ctrl the band toggles what it covers and keeps the rest.
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::ControlModifier, CentreOf(6));
    QTest::mousePress(strip.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 4));
    QMouseEvent move2(QEvent::MouseMove, QPointF(CentreOf(2)),
                      strip->mapToGlobal(QPointF(CentreOf(2))), Qt::NoButton, Qt::LeftButton,
                      Qt::ControlModifier);
    QApplication::sendEvent(strip.get(), &move2);
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::ControlModifier, CentreOf(2));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2, 6}));
}

TEST_F(ImageStripTest, RightClickDoubleClickAndKeysReachTheViewCommands)
{
    AddFiles(5);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(0));
    // A right click on empty space clears the selection and still opens the menu.
    QTest::mouseClick(strip.get(), Qt::RightButton, Qt::NoModifier, QPoint(590 - 30, 390));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(strip->menus, 1);
    QTest::mouseClick(strip.get(), Qt::RightButton, Qt::NoModifier, CentreOf(3));
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    EXPECT_EQ(strip->menus, 2);

    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(2));
    QTest::mouseDClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(2));
    EXPECT_EQ(strip->opened, (std::vector<std::string>{At(2)->m_path}));
    QTest::keyClick(strip.get(), Qt::Key_Return);
    EXPECT_EQ(strip->opened.size(), 2u);
    QTest::keyClick(strip.get(), Qt::Key_F2);
    EXPECT_EQ(strip->renamed, (std::vector<std::string>{At(2)->m_path}));
    QTest::keyClick(strip.get(), Qt::Key_Menu);
    EXPECT_EQ(strip->menus, 3);

    // Dragging a selected item starts the view's drag.
    QTest::mousePress(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(2));
    const QPoint away = CentreOf(2) + QPoint(30, 0);
    QMouseEvent drag(QEvent::MouseMove, QPointF(away), strip->mapToGlobal(QPointF(away)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip.get(), &drag);
    EXPECT_EQ(strip->drags, 1);
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, away);
}

TEST_F(ImageStripTest, ArrowKeysMoveAndExtendTheSelection)
{
    AddFiles(10);  // rows of four: 0-3, 4-7, 8-9
    QTest::keyClick(strip.get(), Qt::Key_Down);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    QTest::keyClick(strip.get(), Qt::Key_Left);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    QTest::keyClick(strip.get(), Qt::Key_Right);
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
    QTest::keyClick(strip.get(), Qt::Key_Right);
    QTest::keyClick(strip.get(), Qt::Key_Right);
    QTest::keyClick(strip.get(), Qt::Key_Down);  // column 2 of the short last row: last item
    EXPECT_EQ(Selected(), (std::vector<int>{9}));
    EXPECT_EQ(strip->GetAnchor(), At(9)->m_path);
    QTest::keyClick(strip.get(), Qt::Key_Down);
    EXPECT_EQ(Selected(), (std::vector<int>{9}));
    QTest::keyClick(strip.get(), Qt::Key_Up);
    EXPECT_EQ(Selected(), (std::vector<int>{5}));

    // Shift extends a rectangle from the anchor and keeps the anchor.
    QTest::keyClick(strip.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(strip.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 5, 6}));
    QTest::keyClick(strip.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 5}));
    EXPECT_EQ(strip->GetAnchor(), At(5)->m_path);
}

TEST_F(ImageStripTest, PageKeysScrollWithoutChangingTheSelection)
{
    AddFiles(40);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(1));
    QTest::keyClick(strip.get(), Qt::Key_PageDown);
    EXPECT_EQ(strip->GetScrollPosition(), 400);
    QTest::keyClick(strip.get(), Qt::Key_End);
    EXPECT_EQ(strip->GetScrollPosition(), strip->GetScrollBar()->maximum());
    QTest::keyClick(strip.get(), Qt::Key_PageUp);
    EXPECT_EQ(strip->GetScrollPosition(), strip->GetScrollBar()->maximum() - 400);
    QTest::keyClick(strip.get(), Qt::Key_Home);
    EXPECT_EQ(strip->GetScrollPosition(), 0);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
}

// Solid-colour JPEGs made by ImageMagick, listed as items and built by the grid's own
// LoadThumbnail on another thread, the way the thumbnail pass does it.
class ImageStripPictures : public ImageStripTest
{
protected:
    static const std::vector<QColor>& Colours()
    {
        static const std::vector<QColor> colours = {
            QColor(220, 20, 20),  QColor(20, 180, 40),  QColor(30, 60, 210), QColor(230, 200, 20),
            QColor(200, 30, 200), QColor(20, 190, 200), QColor(120, 70, 20), QColor(60, 60, 60)};
        return colours;
    }

    // A JPEG of one colour, made by ImageMagick; size is "<width>x<height>".
    static void MakeColourJpeg(const QColor& colour, const QString& size, const QString& path)
    {
        ASSERT_EQ(QProcess::execute("convert",
                                    {"-size", size, "xc:" + colour.name(), "-quality", "95", path}),
                  0)
            << path.toStdString();
    }

    // The seen colour is the expected one, but for what JPEG and scaling change.
    static bool Near(const QColor& seen, const QColor& expected)
    {
        return std::abs(seen.red() - expected.red()) <= 10 &&
               std::abs(seen.green() - expected.green()) <= 10 &&
               std::abs(seen.blue() - expected.blue()) <= 10;
    }

    // count files 400 x 300 cycling through the colours, built by the grid.
    void MakePictures(int count)
    {
        ASSERT_TRUE(dir.isValid());
        std::vector<std::string> sources;
        for (size_t c = 0; c < Colours().size(); ++c) {
            const QString path = dir.filePath("colour%1.jpg").arg(c);
            ASSERT_NO_FATAL_FAILURE(MakeColourJpeg(Colours()[c], "400x300", path));
            sources.push_back(path.toStdString());
        }
        for (int i = 0; i < count; ++i) {
            const std::string path =
                dir.filePath("p%1.jpg").arg(i, 4, 10, QChar('0')).toStdString();
            std::filesystem::copy_file(sources[size_t(i) % sources.size()], path);
            browser.list.Add(path, false);
        }
        strip->Arrange(true);
        std::thread worker([&] {
            for (const auto& item : browser.list.Snapshot())
                strip->LoadThumbnail(item->m_path, nullptr, false);
        });
        worker.join();
        strip->Arrange(true);
    }

    // The colour at the centre of each visible cell of the grabbed widget matches its file.
    // Pictures kept compressed may come a paint later (each paint decodes within a time
    // budget, which a busy machine fills with fewer pictures), so the grid gets turns of the
    // event loop until all are there, up to half a minute.
    void ExpectVisibleColours()
    {
        std::vector<std::string> wrong;
        int checked = 0;
        QElapsedTimer waited;
        waited.start();
        for (int attempt = 0; attempt == 0 || waited.elapsed() < 30000; ++attempt) {
            if (attempt > 0) QTest::qWait(5);
            const QImage shot = strip->grab().toImage();
            wrong.clear();
            checked = 0;
            const auto items = browser.list.Snapshot();
            for (size_t i = 0; i < items.size(); ++i) {
                const QPoint centre =
                    items[i]->m_cellRect.center() - QPoint(0, strip->GetScrollPosition());
                if (items[i]->IsFolder() || !QRect(0, 0, 560, 400).contains(centre)) continue;
                // Files are named p<number>.jpg and coloured by their number.
                const std::string name = std::filesystem::path(items[i]->m_path).stem().string();
                const QColor expected =
                    Colours()[size_t(std::stoi(name.substr(1))) % Colours().size()];
                const QColor seen = shot.pixelColor(centre);
                ++checked;
                if (!Near(seen, expected))
                    wrong.push_back(items[i]->m_path + ": " + seen.name().toStdString() +
                                    " instead of " + expected.name().toStdString());
            }
            if (wrong.empty()) break;
        }
        EXPECT_GE(checked, 4);
        for (const std::string& line : wrong) ADD_FAILURE() << line;
    }

    QTemporaryDir dir;
};

TEST_F(ImageStripPictures, ShowsEachPictureInItsCell)
{
    REQUIRE_TOOL("convert");
    MakePictures(8);
    for (const auto& item : browser.list.Snapshot()) {
        EXPECT_TRUE(item->m_ready);
        EXPECT_FALSE(item->m_problem);
        // 400 x 300 fitted into the cell: 128 wide, about 96 high (as the thumbnail's own
        // rounding gives), centred.
        EXPECT_EQ(item->m_pictureRect.width(), 128) << item->m_path;
        EXPECT_NEAR(item->m_pictureRect.height(), 96, 1) << item->m_path;
        EXPECT_EQ(item->m_pictureRect.center().y(), item->m_cellRect.center().y());
    }
    EXPECT_EQ(browser.stored, 8);
    ExpectVisibleColours();
}

TEST_F(ImageStripPictures, TheViewsThumbnailPassFillsTheGrid)
{
    REQUIRE_TOOL("convert");
    ASSERT_TRUE(dir.isValid());
    for (size_t c = 0; c < Colours().size(); ++c)
        ASSERT_NO_FATAL_FAILURE(
            MakeColourJpeg(Colours()[c], "300x400", dir.filePath("p%1.jpg").arg(c)));
    browser.folder = dir.path().toStdString() + "/";
    // Listing, arranging and the pass on the view's worker, as the browser shows a folder.
    strip->Fill();
    const auto allReady = [this] {
        const auto items = browser.list.Snapshot();
        size_t files = 0;
        for (const auto& item : items) {
            if (item->IsFolder()) continue;
            ++files;
            if (!item->m_ready || item->m_pictureRect.width() != 96) return false;
        }
        return files == Colours().size() && !strip->m_bThumbnailsRunning;
    };
    QElapsedTimer waited;
    waited.start();
    while (!allReady() && waited.elapsed() < 20000) QTest::qWait(10);
    ASSERT_TRUE(allReady()) << browser.list.size() << " items, pass running "
                            << strip->m_bThumbnailsRunning;
    ExpectVisibleColours();
}

TEST_F(ImageStripPictures, DragImageShowsOnlyTheSelectedPictures)
{
    REQUIRE_TOOL("convert");
    MakePictures(8);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(0));
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::ControlModifier, CentreOf(1));
    QPoint hotSpot;
    const QImage image = strip->MakeDragImage(CentreOf(0), hotSpot);
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 500);
    EXPECT_LE(image.height(), 500);
    const QPoint origin = CentreOf(0) - hotSpot;
    EXPECT_TRUE(Near(image.pixelColor(hotSpot), Colours()[0]));
    EXPECT_TRUE(Near(image.pixelColor(CentreOf(1) - origin), Colours()[1]));
    // An item that is not selected is left out.
    ASSERT_TRUE(image.rect().contains(CentreOf(2) - origin));
    EXPECT_FALSE(Near(image.pixelColor(CentreOf(2) - origin), Colours()[2]));
}

TEST_F(ImageStripPictures, KeepsFarThumbnailsCompressedAndShowsThemAgain)
{
    REQUIRE_TOOL("convert");
    const int count = int(strip->GetDecodedThumbnailCapacity()) + 60;
    MakePictures(count);
    EXPECT_EQ(strip->GetKeptThumbnailCount(), size_t(count));
    EXPECT_LE(strip->GetDecodedThumbnailCount(), strip->GetDecodedThumbnailCapacity());
    // The items let go hold no pixels of their own either.
    int held = 0;
    for (const auto& item : browser.list.Snapshot()) held += item->m_picture.isNull() ? 0 : 1;
    EXPECT_LE(size_t(held), strip->GetDecodedThumbnailCapacity());
    EXPECT_TRUE(At(0)->m_picture.isNull());

    // The first pictures were let go; the top of the grid shows them all the same.
    ExpectVisibleColours();
    // And so does the far end.
    QTest::keyClick(strip.get(), Qt::Key_End);
    ExpectVisibleColours();
    EXPECT_LE(strip->GetDecodedThumbnailCount(), strip->GetDecodedThumbnailCapacity());
}

TEST_F(ImageStripPictures, AFileThatIsNoPictureIsMarkedAsAProblem)
{
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("broken.jpg").toStdString();
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("\xff\xd8\xff\xe0 not really a picture", file);
        std::fclose(file);
    }
    browser.list.Add(path, false);
    strip->Arrange(true);
    // The desktop's icon for the type may stand in; without one the item is a problem.
    const bool hasIcon = !At(0)->GetIcon(false, false).isNull();
    strip->LoadThumbnail(path, nullptr, false);
    EXPECT_TRUE(At(0)->m_ready);
    EXPECT_EQ(At(0)->m_problem, !hasIcon);
    EXPECT_TRUE(At(0)->m_picture.isNull());
    (void)strip->grab();  // paints without a thumbnail
}

// Folders and the parent item always show a picture: the test program carries none of the
// program's own resources, as a program whose own pictures cannot be decoded, and the desktop's
// folder icon stands in.
TEST_F(ImageStripTest, FoldersAndTheParentShowAPictureWithoutTheProgramsOwn)
{
    browser.list.Add(kParentItemPath, true);
    browser.list.Add("/pictures/sub/", true);
    strip->Arrange(true);
    const QImage painted = strip->grab().toImage();
    const QColor background = painted.pixelColor(2, 2);
    for (const auto& item : browser.list.Snapshot()) {
        const QRect picture = item->m_pictureRect.translated(0, -strip->GetScrollPosition());
        ASSERT_FALSE(picture.isEmpty()) << item->m_path;
        int drawn = 0;
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x <= picture.right(); ++x)
                drawn += painted.pixelColor(x, y) != background;
        // Most of a folder icon is drawn, not a line or two.
        EXPECT_GT(drawn, picture.width() * picture.height() / 4) << item->m_path;
    }
}

// The folder and parent pictures the grid takes from the program's own resources decode
// through the image library with their transparency.
TEST(ImageStripResources, FolderPicturesDecodeWithTransparency)
{
    for (const char* name : {"405.tif", "406.tif"}) {
        const std::string path = testsupport::SourceDir() + "/resources/lumbra/types/TIFF/" + name;
        CqvImageLoader loader;
        std::unique_ptr<CqvImage> image = loader.Load(path, false, 0);
        ASSERT_TRUE(image) << name;
        const QImage picture = ToQImage(*image).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(picture.size(), QSize(96, 80)) << name;
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << name;
        EXPECT_EQ(qAlpha(picture.pixel(48, 50)), 255) << name;
    }
}

}  // namespace
