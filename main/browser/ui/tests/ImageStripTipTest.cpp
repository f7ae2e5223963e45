#include "main/browser/ui/ImageStripTip.h"

#include "main/browser/ui/ImageStrip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "main/browser/tests/FakeImageBrowser.h"
#include "main/core/ui/InPlaceEdit.h"
#include "testsupport/EnglishTexts.h"

namespace {

// A grid of two cells side by side (the parent item left, a picture right) that reports its
// mouse moves to the tip the way the thumbnail grid does.
class TwoCellGrid : public QWidget
{
public:
    explicit TwoCellGrid(CFakeImageBrowser& browser) : m_browser(browser)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        resize(400, 200);
        tip = std::make_unique<CImageStripTip>(this);
        tip->SetBrowser(&browser);
        tip->SetHitTest([this](const QPoint& point) { return HitTest(point); });
        tip->SetShowTooltips(true, kDelay);
    }

    CThumbnailList::Item HitTest(const QPoint& point) const
    {
        const auto items = m_browser.list.Snapshot();
        if (QRect(0, 0, 100, 120).contains(point)) return items.at(0);
        if (QRect(200, 0, 100, 120).contains(point)) return items.at(1);
        return nullptr;
    }

    static constexpr int kDelay = 40;
    // Long enough for several hover delays: a tip that was to come has come by then.
    static constexpr int kNoTipWait = 300;
    std::unique_ptr<CImageStripTip> tip;

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton)) tip->OnMouseMove(event->position().toPoint());
    }

private:
    CFakeImageBrowser& m_browser;
};

struct TipFixture : ::testing::Test
{
    void SetUp() override
    {
        picture = dir.filePath("IMG_0001.JPG").toStdString();
        std::ofstream(picture) << std::string(1536, 'x');
        browser.list.Append(CThumbnailList::MakeItem(kParentItemPath, true));
        const CThumbnailList::Item item = browser.list.Add(picture, false);
        {
            const auto lock = browser.list.Hold();
            item->m_info.width = 3000;
            item->m_info.height = 2000;
            item->m_info.format = "JPEG";
            item->m_info.iso = "400";
        }
        grid = std::make_unique<TwoCellGrid>(browser);
        grid->show();
        grid->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    }

    // Rests the pointer over a point of the grid; true when a tip came up within a second.
    bool RestAt(const QPoint& point, int waitMs = 1000)
    {
        // From somewhere else: a move to where the pointer is already reaches no widget.
        QTest::mouseMove(grid.get(), QPoint(150, 150));
        QTest::mouseMove(grid.get(), point);
        return QTest::qWaitFor([this] { return grid->tip->IsTipVisible(); }, waitMs);
    }

    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    std::string picture;
    CFakeImageBrowser browser;
    std::unique_ptr<TwoCellGrid> grid;
};

}  // namespace

TEST_F(TipFixture, AppearsAfterTheDelayBelowTheRestingPointer)
{
    QTest::mouseMove(grid.get(), QPoint(150, 150));
    QTest::mouseMove(grid.get(), QPoint(250, 60));
    EXPECT_FALSE(grid->tip->IsTipVisible());  // not before the hover delay
    EXPECT_TRUE(grid->tip->IsHoverPending());
    ASSERT_TRUE(QTest::qWaitFor([this] { return grid->tip->IsTipVisible(); }, 1000));

    const QStringList lines = grid->tip->Text().split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "IMG_0001.JPG");
    EXPECT_EQ(lines[1], "3000 x 2000 pixels");
    EXPECT_EQ(lines[2], "JPEG Format");
    EXPECT_EQ(lines.at(lines.size() - 2), "2 KB");
    EXPECT_EQ(lines.last(), "ISO: 400");

    // Top-level, never active, placed below the pointer and centred on it.
    EXPECT_TRUE(grid->tip->isWindow());
    EXPECT_TRUE(grid->isActiveWindow());
    const QPoint cursor = grid->mapToGlobal(QPoint(250, 60));
    const QRect placed = grid->tip->geometry();
    EXPECT_NEAR(placed.top(), cursor.y() + 16 - 1, 1);
    EXPECT_NEAR(placed.center().x(), cursor.x(), 3);
    EXPECT_GT(placed.height(), grid->tip->fontMetrics().height() * 5);
}

TEST_F(TipFixture, HidesOnLeavingKeysClicksAndMovesAway)
{
    const std::function<void()> hides[] = {
        [this] {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(grid.get(), &leave);
        },
        [this] { QTest::keyClick(grid.get(), Qt::Key_Right); },
        [this] { QTest::mousePress(grid.get(), Qt::LeftButton, {}, QPoint(250, 60)); },
        [this] { QTest::mouseMove(grid.get(), QPoint(254, 60)); },
        [this] { grid->setEnabled(false); },
    };
    int index = 0;
    for (const auto& hide : hides) {
        grid->setEnabled(true);
        QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, QPoint(250, 60));
        grid->tip->HideTip();
        ASSERT_TRUE(RestAt(QPoint(250 + index % 2, 60))) << index;
        hide();
        EXPECT_FALSE(grid->tip->IsTipVisible()) << index;
        ++index;
    }
    // A move of up to two pixels keeps it.
    grid->setEnabled(true);
    grid->tip->HideTip();
    ASSERT_TRUE(RestAt(QPoint(251, 60)));
    QTest::mouseMove(grid.get(), QPoint(253, 58));
    EXPECT_TRUE(grid->tip->IsTipVisible());
}

TEST_F(TipFixture, NoTipWhereItWouldGetInTheWay)
{
    constexpr int kNoTipWait = TwoCellGrid::kNoTipWait;
    // Over the parent item and over empty space.
    EXPECT_FALSE(RestAt(QPoint(50, 60), kNoTipWait));
    EXPECT_FALSE(RestAt(QPoint(150, 60), kNoTipWait));

    // While a name is edited in place.
    QPointer<CInPlaceEdit> edit = CInPlaceEdit::Start(grid.get(), QRect(200, 130, 100, 20),
                                                      Qt::AlignHCenter, "IMG_0001.JPG", {});
    ASSERT_TRUE(edit && edit->hasFocus());
    EXPECT_FALSE(RestAt(QPoint(250, 60), kNoTipWait));
    edit->Cancel();

    // While a modifier key is held.
    QTest::keyPress(grid.get(), Qt::Key_Shift, Qt::ShiftModifier);
    QTest::mouseMove(grid.get(), QPoint(251, 61), -1);
    EXPECT_FALSE(QTest::qWaitFor([this] { return grid->tip->IsTipVisible(); }, kNoTipWait));
    QTest::keyRelease(grid.get(), Qt::Key_Shift);

    // With tooltips switched off.
    grid->tip->SetShowTooltips(false, TwoCellGrid::kDelay);
    EXPECT_FALSE(RestAt(QPoint(252, 60), kNoTipWait));
    grid->tip->SetShowTooltips(true, TwoCellGrid::kDelay);
    EXPECT_TRUE(RestAt(QPoint(250, 61)));

    // A second tip asked for while one shows is ignored.
    const QRect shown = grid->tip->geometry();
    grid->tip->Show("other", 10, 10, false);
    EXPECT_EQ(grid->tip->geometry(), shown);
    EXPECT_NE(grid->tip->Text(), "other");
}

// Kept on the screen: moved left to end 8 pixels before the right edge (that limit is the
// caller's), never left of the grid's left edge, cut where it cannot move further.
TEST(ImageStripTip, PlacementKeepsTheTipOnScreen)
{
    const struct
    {
        int x, y, width, height;
        bool centre;
        QRect expected;
    } cases[] = {
        // Room enough: centred on x.
        {500, 100, 200, 50, true, QRect(400, 100, 200, 50)},
        {500, 100, 200, 50, false, QRect(500, 100, 200, 50)},
        // Near the right edge (limit 1272): ends at the limit.
        {1200, 100, 200, 50, false, QRect(1072, 100, 200, 50)},
        {1250, 100, 200, 50, true, QRect(1072, 100, 200, 50)},
        // Left of the grid (left limit 300): moved right.
        {320, 100, 200, 50, true, QRect(300, 100, 200, 50)},
        // Wider than the room: starts at the grid's left edge, cut at the right limit.
        {700, 100, 1200, 50, true, QRect(300, 100, 972, 50)},
        // Below the bottom limit (1016): cut there.
        {500, 1000, 100, 50, false, QRect(500, 1000, 100, 16)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CImageStripTip::PlaceTip(c.x, c.y, c.width, c.height, c.centre, 300, 1272, 1016),
                  c.expected)
            << c.x << "," << c.y << " " << c.width;
    }
}

// The same through the browser's own thumbnail grid: resting over a picture's cell brings up its
// tip after the grid's hover delay, and a key press over the grid takes it away.
TEST(ImageStripTip, ShownByTheThumbnailGrid)
{
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    const std::string picture = dir.filePath("DSC_0042.JPG").toStdString();
    std::ofstream(picture) << std::string(2048, 'x');
    CFakeImageBrowser browser;
    CImageStrip strip(&browser.list);
    strip.SetBrowser(&browser);
    const CThumbnailList::Item item = browser.list.Add(picture, false);
    {
        const auto lock = browser.list.Hold();
        item->m_ready = true;
        item->m_info.width = 640;
        item->m_info.height = 480;
    }
    strip.resize(500, 400);
    strip.show();
    strip.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&strip));
    strip.Arrange(true);
    ASSERT_FALSE(item->m_cellRect.isEmpty());

    CImageStripTip* tip = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<CImageStripTip*>(window);
            found && found->parent() == nullptr)
            tip = found;
    }
    ASSERT_NE(tip, nullptr);
    QTest::mouseMove(&strip, QPoint(strip.width() - 30, strip.height() - 5));
    QTest::mouseMove(&strip, item->m_cellRect.center());
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->IsTipVisible(); }, 5000));
    EXPECT_TRUE(tip->Text().startsWith("DSC_0042.JPG\n640 x 480 pixels\n"))
        << tip->Text().toStdString();
    EXPECT_TRUE(tip->Text().endsWith("\n2 KB")) << tip->Text().toStdString();
    QTest::keyClick(&strip, Qt::Key_Escape);
    EXPECT_FALSE(tip->IsTipVisible());
}
