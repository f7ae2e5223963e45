// The derived toolbar images pixel by pixel, the buttons and icon sizes a toolbar takes from its
// resources, and the gradient painted behind a bar in a window's toolbar area.
#include "main/core/ui/AlphaToolBar.h"

#include <QAction>
#include <QMainWindow>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "testsupport/PngBytes.h"

namespace {

using testsupport::PngBytes;

constexpr uint32_t kSmallBitmap = 3029;
constexpr uint32_t kLargeBitmap = 3030;
constexpr uint32_t kToolbar = 4006;

// A strip of count square images of side size, image i filled with colours[i].
QImage Strip(int size, const std::vector<QRgb>& colours, QImage::Format format)
{
    QImage strip(size * int(colours.size()), size, format);
    for (int i = 0; i < int(colours.size()); ++i)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) strip.setPixel(i * size + x, y, colours[size_t(i)]);
    return strip;
}

std::string ToolbarResource(const std::vector<uint16_t>& commands)
{
    std::string bytes;
    const auto put = [&bytes](uint16_t value) {
        bytes.push_back(char(value & 0xFF));
        bytes.push_back(char(value >> 8));
    };
    put(1);
    put(16);
    put(16);
    put(uint16_t(commands.size()));
    for (uint16_t command : commands) put(command);
    return bytes;
}

class AlphaToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::ResourceBuilder builder;
        // Three buttons around separators; small icons 16 high, large 24 high, with alpha.
        builder.Add(kToolbarResourceType, kToolbar,
                    ToolbarResource({32948, 0, 32949, 0, 0, 32795}));
        builder.Add(kToolbarResourceType, 4007, std::string("\x01\x00\x10", 3));  // cut short
        const std::vector<QRgb> colours = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128),
                                           qRgba(0, 0, 255, 255)};
        builder.Add(platform::RT_BITMAP, kSmallBitmap,
                    PngBytes(Strip(16, colours, QImage::Format_ARGB32)));
        builder.Add(platform::RT_BITMAP, kLargeBitmap,
                    PngBytes(Strip(24, colours, QImage::Format_ARGB32)));
        builder.AddString(32948, "Go back\nBack");
        platform::SetCurrentResources(platform::ResourceModule::FromBytes(builder.Serialize()));
    }
    void TearDown() override
    {
        CAlphaImageList::SetAlphaListsAvailable(true);
        platform::SetCurrentResources(nullptr);
    }
};

TEST_F(AlphaToolBarTest, DisabledAndHotPixelsFollowTheirFormulas)
{
    const struct
    {
        QRgb in, disabled, hot;
    } cases[] = {
        // grey = trunc(255 sqrt(luminance / 255)); hot = trunc(255 (v / 255)^1.4); alpha kept.
        {qRgba(255, 0, 0, 200), qRgba(139, 139, 139, 200), qRgba(255, 0, 0, 200)},
        {qRgba(0, 0, 0, 255), qRgba(0, 0, 0, 255), qRgba(0, 0, 0, 255)},
        {qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 255), qRgba(255, 255, 255, 255)},
        {qRgba(128, 128, 128, 10), qRgba(180, 180, 180, 10), qRgba(97, 97, 97, 10)},
        {qRgba(0, 255, 0, 255), qRgba(195, 195, 195, 255), qRgba(0, 255, 0, 255)},
        {qRgba(0, 0, 255, 255), qRgba(86, 86, 86, 255), qRgba(0, 0, 255, 255)},
        {qRgba(10, 100, 200, 255), qRgba(146, 146, 146, 255), qRgba(2, 68, 181, 255)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAlphaImageList::DisabledPixel(c.in), c.disabled) << std::hex << c.in;
        EXPECT_EQ(CAlphaImageList::HotPixel(c.in), c.hot) << std::hex << c.in;
    }
}

TEST_F(AlphaToolBarTest, ListsAt32BitsKeepAlphaAnd24BitsKeepTheMaskColour)
{
    CAlphaImageList lists;
    EXPECT_FALSE(lists.LoadBitmap(kSmallBitmap));  // not created yet
    EXPECT_EQ(lists.GetImageList(0), nullptr);
    ASSERT_TRUE(lists.Create(16, 16, 1, 3));
    EXPECT_EQ(lists.ColorDepth(), 32);
    ASSERT_TRUE(lists.LoadBitmap(kSmallBitmap));
    EXPECT_FALSE(lists.LoadBitmap(9999));
    EXPECT_EQ(lists.GetImageList(3), nullptr);
    EXPECT_EQ(lists.GetImageList(-1), nullptr);
    for (int index = 0; index < 3; ++index) {
        ASSERT_NE(lists.GetImageList(index), nullptr);
        EXPECT_EQ(lists.GetImageList(index)->size(), 3u) << index;
    }
    // A pure red pixel: grey 139 when disabled, unchanged when hot, alpha as it was.
    EXPECT_EQ((*lists.GetImageList(CAlphaImageList::kDisabled))[0].pixel(3, 3),
              qRgba(139, 139, 139, 255));
    EXPECT_EQ((*lists.GetImageList(CAlphaImageList::kHot))[0].pixel(3, 3), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha((*lists.GetImageList(CAlphaImageList::kHot))[1].pixel(3, 3)), 128);

    // Without alpha lists: 24 bits, and the mask colour is transparent in all three lists.
    CAlphaImageList::SetAlphaListsAvailable(false);
    CAlphaImageList old;
    ASSERT_TRUE(old.Create(4, 4, 1, 2));
    EXPECT_EQ(old.ColorDepth(), 24);
    QImage strip = Strip(4, {qRgb(192, 192, 192), qRgb(255, 0, 0)}, QImage::Format_RGB32);
    ASSERT_TRUE(old.AddStrip(strip));
    for (int index = 0; index < 3; ++index) {
        const auto& list = *old.GetImageList(index);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(qAlpha(list[0].pixel(1, 1)), 0) << index;
        EXPECT_EQ(qAlpha(list[1].pixel(1, 1)), 255) << index;
    }
    EXPECT_EQ((*old.GetImageList(CAlphaImageList::kDisabled))[1].pixel(1, 1), qRgb(139, 139, 139));

    // Any other colour mode: a 4-bit normal list only.
    CAlphaImageList plain;
    ASSERT_TRUE(plain.Create(4, 4, 0, 2));
    EXPECT_EQ(plain.ColorDepth(), 4);
    ASSERT_TRUE(plain.AddStrip(strip));
    EXPECT_EQ(plain.GetImageList(CAlphaImageList::kHot), nullptr);
    EXPECT_EQ(qAlpha((*plain.GetImageList(0))[0].pixel(0, 0)), 0);
}

TEST_F(AlphaToolBarTest, ButtonsComeFromTheResourceAndIconsFromTheChosenBitmap)
{
    CToolBarAlpha bar;
    bar.SetNormalBitmaps(kSmallBitmap, kLargeBitmap);
    EXPECT_FALSE(bar.LoadAlphaToolBar(4999, 1));  // missing
    EXPECT_FALSE(bar.LoadAlphaToolBar(4007, 1));  // malformed
    EXPECT_TRUE(bar.actions().isEmpty());
    ASSERT_TRUE(bar.LoadAlphaToolBar(kToolbar, 1));
    EXPECT_EQ(bar.ButtonCommands(), (std::vector<int>{32948, 0, 32949, 0, 0, 32795}));
    EXPECT_EQ(bar.iconSize(), QSize(16, 16));
    EXPECT_EQ(bar.actions()[0]->text(), "Back");

    // Each button has its own image of the strip: the third is blue.
    QAction* last = bar.actions().back();
    EXPECT_EQ(last->icon().pixmap(16, 16).toImage().pixel(5, 5), qRgb(0, 0, 255));
    const QImage disabled = last->icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.pixel(5, 5), qRgb(86, 86, 86));

    // Large icons: the other bitmap, and its height is the button's icon size.
    bar.SetIconOptions(CToolBarAlpha::kLargeIcons, false);
    EXPECT_EQ(bar.iconSize(), QSize(24, 24));
    EXPECT_EQ(bar.Images().Height(), 24);
    EXPECT_EQ(last->icon().availableSizes().front(), QSize(24, 24));
    bar.SetIconOptions(CToolBarAlpha::kSmallIcons, true);
    EXPECT_EQ(bar.iconSize(), QSize(16, 16));

    // A button press reaches the bar's command signal.
    std::vector<int> run;
    QObject::connect(&bar, &CToolBarAlpha::commandTriggered,
                     [&run](int command) { run.push_back(command); });
    bar.show();
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(bar.actions()[2]));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(run, std::vector<int>{32949});
}

TEST_F(AlphaToolBarTest, SavedLayoutComesBackWithItsImages)
{
    CToolBarAlpha bar;
    bar.SetNormalBitmaps(kSmallBitmap, kLargeBitmap);
    bar.SetLayoutValueName("Test Toolbar");
    ASSERT_TRUE(bar.LoadAlphaToolBar(kToolbar, 1));
    // No application object here: nothing is kept, and the layout stays as loaded.
    bar.SaveState();
    bar.RestoreState();
    EXPECT_EQ(bar.ButtonCommands(), (std::vector<int>{32948, 0, 32949, 0, 0, 32795}));
    EXPECT_FALSE(bar.actions()[0]->icon().isNull());
}

TEST_F(AlphaToolBarTest, GradientIsPaintedOnlyInAToolbarArea)
{
    // Outside a window's toolbar area no gradient is built.
    CToolBarGradient loose;
    loose.resize(200, 30);
    loose.RebuildGradient(true);
    EXPECT_TRUE(loose.GradientBitmap().isNull());

    QMainWindow window;
    window.resize(400, 300);
    auto* first = new CToolBarGradient(&window);
    auto* second = new CToolBarGradient(&window);
    window.addToolBar(first);
    window.addToolBarBreak();
    window.addToolBar(second);
    first->SetGradientColors(QColor(255, 255, 255), QColor(0, 0, 0));
    second->SetGradientColors(QColor(255, 255, 255), QColor(0, 0, 0));
    window.show();
    first->setFixedHeight(40);
    second->setFixedHeight(40);
    first->RebuildGradient(false);
    second->RebuildGradient(false);

    // Both bars of the same height have their own built bitmap: white at the top, darker down
    // to black at the band's bottom.
    for (CToolBarGradient* bar : {first, second}) {
        ASSERT_FALSE(bar->GradientBitmap().isNull());
        EXPECT_EQ(bar->GradientBitmap().size(), QSize(20, 100));
        const QImage bitmap = bar->GradientBitmap().toImage();
        EXPECT_GT(qGray(bitmap.pixel(10, 0)), 240);
        EXPECT_LT(qGray(bitmap.pixel(10, 39)), 20);
        EXPECT_GT(qGray(bitmap.pixel(10, 10)), qGray(bitmap.pixel(10, 30)));
        // The bar shows the bitmap.
        const QImage shown = bar->grab().toImage();
        EXPECT_GT(qGray(shown.pixel(shown.width() - 2, 0)), 240);
        EXPECT_LT(qGray(shown.pixel(shown.width() - 2, 39)), 20);
    }

    // Without the gradient flag the bottom colour fills the band.
    first->SetGradient(false);
    EXPECT_EQ(first->GradientBitmap().toImage().pixel(10, 0), qRgb(0, 0, 0));
}

}  // namespace
