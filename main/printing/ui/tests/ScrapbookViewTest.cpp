// The scrapbook view driven with the mouse as the user drives it: placing, moving, zooming (with
// the tools and the wheel, far past the limits) and turning photos, with the composed page
// checked region by region.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/MessageBox.h"
#include "main/printing/ui/ScrapbookView.h"
#include "main/printing/ui/tests/ScrapbookMouse.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"

namespace {

using Colour = CqvColorT<unsigned char>;
constexpr Colour kViewGrey{200, 200, 200};
constexpr Colour kViewMagenta{255, 0, 255};
constexpr Colour kViewRed{0, 0, 255};
constexpr Colour kViewBlue{255, 0, 0};

struct FixedProvider : CScrapbookImageProvider
{
    const CqvImage* picture = nullptr;
    const CqvImage* GetSelectedPicture() override { return picture; }
};

void Drag(QWidget* widget, const QPoint& from, const QPoint& to,
          Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    SendLeftMouse(widget, QEvent::MouseButtonPress, from, keys);
    for (int step = 1; step <= 4; ++step)
        SendLeftMouse(widget, QEvent::MouseMove, from + (to - from) * step / 4, keys);
    SendLeftMouse(widget, QEvent::MouseButtonRelease, to, keys);
}

void Wheel(QWidget* widget, const QPoint& at, int notches)
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

// Counts the page pixels of the region that have the colour.
int CountOf(const CqvImage* page, int x0, int y0, int x1, int y1, Colour colour)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += static_cast<const CqvImageColor8*>(page)->At(x, y) == colour;
    return n;
}

class ScrapbookViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_folder = CreateTempFolder();
        ASSERT_FALSE(m_folder.empty());
        m_photo.Fill(kViewRed);
        // The photo's right half blue, so that moves and turns show.
        m_photo.FillRect(200, 0, 200, 300, kViewBlue);
        m_view.SetProvider(&m_provider);
        m_view.resize(406, 306);
        m_view.show();
    }
    void TearDown() override { (void)DeleteFolderTree(m_folder); }

    // A 400 x 300 template (shown at its own size in the 406 x 306 view), grey with a slot of
    // 200 x 200 at (100, 50): magenta, or weight 255 with alpha.
    std::string WriteTemplate(bool alpha)
    {
        std::unique_ptr<CqvImage> image;
        if (alpha) {
            auto withAlpha = std::make_unique<CqvImageAlpha8>(400, 300);
            withAlpha->Fill({200, 200, 200, 0});
            withAlpha->FillRect(100, 50, 200, 200, {0, 0, 0, 255});
            image = std::move(withAlpha);
        } else {
            auto colour = std::make_unique<CqvImageColor8>(400, 300);
            colour->Fill(kViewGrey);
            colour->FillRect(100, 50, 200, 200, kViewMagenta);
            image = std::move(colour);
        }
        const std::string path = m_folder + (alpha ? "/alpha.png" : "/colour.png");
        EXPECT_TRUE(CreateImageSaver(QV_FILE_PNG)->Save(image.get(), path));
        return path;
    }

    QPoint At(int x, int y) const { return m_view.ToWindow({x, y}); }
    // The page once the last change is composed.
    const CqvImage* ComposedPage()
    {
        EXPECT_TRUE(testsupport::SpinUntil([&] { return !m_view.IsComposing(); }));
        return m_view.GetPage();
    }
    const ScrapbookSlot& Slot() const { return m_view.Slots().at(0); }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::string m_folder;
    CqvImageColor8 m_photo{400, 300};
    FixedProvider m_provider;
    CScrapbookView m_view;
    std::vector<std::string> m_messages;
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
};

}  // namespace

TEST_F(ScrapbookViewTest, AClickPlacesTheSelectedPhotoAndWithoutOneSaysSo)
{
    ASSERT_TRUE(m_view.LoadTemplate(WriteTemplate(false)));
    ASSERT_EQ(m_view.Slots().size(), 1u);
    EXPECT_EQ(m_view.ToTemplate(At(150, 100)), QPoint(150, 100));

    QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, At(150, 100));
    EXPECT_EQ(m_messages, std::vector<std::string>{LoadResString(IDS_SCRAPBOOK_NO_PHOTO_SELECTED)});
    EXPECT_EQ(Slot().picture, nullptr);

    m_provider.picture = &m_photo;
    QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, At(20, 20));
    EXPECT_EQ(Slot().picture, nullptr) << "outside every slot";
    QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, At(150, 100));
    ASSERT_EQ(Slot().picture, &m_photo);
    EXPECT_EQ(Slot().offsetX, -33);
    EXPECT_EQ(Slot().offsetY, 0);
    // 400 x 300 cut to 200 x 200: red on the left of the slot, blue on the right, grey around.
    const CqvImage* page = ComposedPage();
    EXPECT_EQ(CountOf(page, 102, 52, 195, 248, kViewRed), 93 * 196);
    EXPECT_EQ(CountOf(page, 205, 52, 298, 248, kViewBlue), 93 * 196);
    EXPECT_EQ(CountOf(page, 0, 0, 400, 50, kViewGrey), 400 * 50);
    EXPECT_EQ(CountOf(page, 0, 250, 400, 300, kViewGrey), 400 * 50);
    EXPECT_EQ(CountOf(page, 100, 50, 300, 250, kViewMagenta), 0);
    EXPECT_EQ(m_messages.size(), 1u);
    // The pane shows the page.
    EXPECT_EQ(m_view.Image().pixelColor(150, 100), QColor(255, 0, 0));
}

TEST_F(ScrapbookViewTest, AltDragMovesThePhotoWhateverTheToolAndTheToolComesBack)
{
    ASSERT_TRUE(m_view.LoadTemplate(WriteTemplate(false)));
    m_provider.picture = &m_photo;
    QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, At(150, 100));
    m_view.SetTool(CScrapbookView::kToolZoomIn);
    const int before = Slot().offsetX;
    Drag(&m_view, At(150, 100), At(190, 100), Qt::AltModifier);
    EXPECT_EQ(Slot().offsetX, before + 40);
    EXPECT_EQ(Slot().offsetY, 0);
    EXPECT_NEAR(Slot().scale, 200.0f / 300.0f, 1e-4) << "no zoom step while Alt moved";
    EXPECT_EQ(m_view.GetTool(), CScrapbookView::kToolZoomIn);
    // The page follows on release: the red half moved 40 pixels right, the boundary with it.
    const CqvImage* page = ComposedPage();
    EXPECT_EQ(CountOf(page, 100, 50, 106, 250, kViewMagenta), 6 * 200) << "uncovered now";
    EXPECT_EQ(CountOf(page, 107, 52, 240, 248, kViewRed), 133 * 196);
    EXPECT_EQ(CountOf(page, 240, 52, 298, 248, kViewBlue), 58 * 196);

    // The move tool itself, without a key.
    m_view.SetTool(CScrapbookView::kToolMove);
    Drag(&m_view, At(150, 100), At(150, 80));
    EXPECT_EQ(Slot().offsetY, -20);
}

TEST_F(ScrapbookViewTest, ZoomNeverReachesZeroNorGrowsWithoutBound)
{
    ASSERT_TRUE(m_view.LoadTemplate(WriteTemplate(false)));
    m_provider.picture = &m_photo;
    QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, At(150, 100));
    const float lower = ClampSlotScale(Slot(), 0.0f);
    ASSERT_GT(lower, 0.0f);

    // Far past the small end with the wheel (1.1 to the power -120): the photo keeps a size and the
    // page stays whole.
    for (int i = 0; i < 40; ++i) Wheel(&m_view, At(200, 150), -3);
    EXPECT_EQ(Slot().scale, lower);
    const CqvImage* page = ComposedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_GT(
        CountOf(page, 100, 50, 300, 250, kViewRed) + CountOf(page, 100, 50, 300, 250, kViewBlue),
        0);
    EXPECT_GT(CountOf(page, 100, 50, 300, 250, kViewMagenta), 200 * 200 / 2)
        << "the slot shows through around the tiny photo";

    // Shift-drag upwards, far enough to take the scale below zero, stops at the smallest.
    Drag(&m_view, At(200, 240), At(200, 50), Qt::ShiftModifier);
    EXPECT_EQ(Slot().scale, lower);

    // The zoom-out tool held just above the smallest: it steps every 100 ms and stops there.
    Wheel(&m_view, At(200, 150), 3);
    ASSERT_GT(Slot().scale, lower);
    m_view.SetTool(CScrapbookView::kToolZoomOut);
    SendLeftMouse(&m_view, QEvent::MouseButtonPress, At(200, 150));
    ASSERT_TRUE(testsupport::SpinUntil([&] { return Slot().scale == lower; }));
    QTest::qWait(3 * CScrapbookView::kZoomTimerMs);
    EXPECT_EQ(Slot().scale, lower);
    SendLeftMouse(&m_view, QEvent::MouseButtonRelease, At(200, 150));
    EXPECT_GT(CountOf(ComposedPage(), 100, 50, 300, 250, kViewMagenta), 200 * 200 / 2);

    // Far past the large end: bounded, and the photo, grown about the slot's centre, covers it.
    for (int i = 0; i < 40; ++i) Wheel(&m_view, At(200, 150), 3);
    EXPECT_EQ(Slot().scale, ClampSlotScale(Slot(), 1e30f));
    EXPECT_EQ(CountOf(ComposedPage(), 100, 50, 300, 250, kViewMagenta), 0);
}

TEST_F(ScrapbookViewTest, CtrlDragTurnsThePhotoOnlyWhereTheTemplateHasAlpha)
{
    for (const bool alpha : {false, true}) {
        ASSERT_TRUE(m_view.LoadTemplate(WriteTemplate(alpha)));
        m_provider.picture = &m_photo;
        QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, At(150, 100));
        const int redBefore = CountOf(ComposedPage(), 100, 50, 300, 250, kViewRed);
        // A quarter turn is about 1571 thousandths of a radian; drag up 157 pixels, ten times.
        for (int i = 0; i < 10; ++i)
            Drag(&m_view, At(200, 240), At(200, 240 - 157), Qt::ControlModifier);
        EXPECT_NEAR(Slot().angle, 1.57f, 0.01f) << alpha;
        const CqvImage* page = ComposedPage();
        if (!alpha) {
            EXPECT_EQ(CountOf(page, 100, 50, 300, 250, kViewRed), redBefore);
            continue;
        }
        // Turned a quarter: the halves lie above and below each other.
        const auto& out = static_cast<const CqvImageColor8&>(*page);
        EXPECT_EQ(out.At(150, 70), out.At(250, 70));
        EXPECT_EQ(out.At(150, 230), out.At(250, 230));
        EXPECT_NE(out.At(200, 70), out.At(200, 230));
        EXPECT_EQ(CountOf(page, 0, 0, 400, 50, kViewGrey), 400 * 50);
    }
}

// A large template with the photo zoomed as far as it goes and then turned: each change is
// composed away from the window's thread (the wheel and the drag return before it is done) into
// a page of the size shown, which then shows the photo in the slot.
TEST_F(ScrapbookViewTest, AFarZoomAndATurnAreComposedAtTheSizeShownOffTheWindowsThread)
{
    auto large = std::make_unique<CqvImageAlpha8>(2400, 1800);
    large->Fill({200, 200, 200, 0});
    large->FillRect(400, 300, 1600, 1200, {0, 0, 0, 255});
    const std::string path = m_folder + "/large.png";
    ASSERT_TRUE(CreateImageSaver(QV_FILE_PNG)->Save(large.get(), path));
    ASSERT_TRUE(m_view.LoadTemplate(path));
    m_provider.picture = &m_photo;
    QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, At(1200, 900));
    ASSERT_EQ(Slot().picture, &m_photo);

    for (int i = 0; i < 40; ++i) Wheel(&m_view, At(1200, 900), 3);
    EXPECT_EQ(Slot().scale, ClampSlotScale(Slot(), 1e30f));
    EXPECT_TRUE(m_view.IsComposing());
    Drag(&m_view, At(1200, 1400), At(1200, 1000), Qt::ControlModifier);
    EXPECT_NE(Slot().angle, 0.0f);
    EXPECT_TRUE(m_view.IsComposing());

    const CqvImage* page = ComposedPage();
    ASSERT_NE(page, nullptr);
    const QRect shown = m_view.ImageRect();
    EXPECT_LE(page->width, 406);
    EXPECT_NEAR(page->width, shown.width(), 1);
    EXPECT_NEAR(page->height, shown.height(), 1);
    // The slot (the middle third of the page each way) shows the photo's colours, the page
    // around it the template's grey.
    const int x0 = page->width / 3 + 3, y0 = page->height / 3 + 3;
    const int x1 = page->width * 2 / 3 - 3, y1 = page->height * 2 / 3 - 3;
    EXPECT_GT(CountOf(page, x0, y0, x1, y1, kViewRed) + CountOf(page, x0, y0, x1, y1, kViewBlue),
              (x1 - x0) * (y1 - y0) / 2);
    EXPECT_EQ(static_cast<const CqvImageColor8&>(*page).At(2, 2), kViewGrey);
    EXPECT_EQ(m_view.Image().width(), page->width);
}
