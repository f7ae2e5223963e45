// Composing scrapbook pages: photos drawn into colour and alpha templates, region by region.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "imaging/image/QvImage.h"
#include "main/printing/ScrapbookPage.h"

namespace {

using Colour = CqvColorT<unsigned char>;
constexpr Colour kPageGrey{200, 200, 200};
constexpr Colour kMagenta{255, 0, 255};

// A 40 x 30 colour template, grey with a magenta slot (10, 5)-(30, 25).
std::unique_ptr<CqvImageColor8> ColourTemplate()
{
    auto image = std::make_unique<CqvImageColor8>(40, 30);
    image->Fill(kPageGrey);
    image->FillRect(10, 5, 20, 20, kMagenta);
    return image;
}

// The same page with alpha: weight 255 in the slot except its right half, which has weight.
std::unique_ptr<CqvImageAlpha8> AlphaTemplate(unsigned char rightHalfWeight)
{
    auto image = std::make_unique<CqvImageAlpha8>(40, 30);
    image->Fill({200, 200, 200, 0});
    image->FillRect(10, 5, 10, 20, {0, 0, 0, 255});
    image->FillRect(20, 5, 10, 20, {0, 0, 0, rightHalfWeight});
    return image;
}

// A photo whose left half is blue and right half red.
std::unique_ptr<CqvImageColor8> TwoColourPhoto(int w, int h)
{
    auto photo = std::make_unique<CqvImageColor8>(w, h);
    photo->Fill({255, 0, 0});
    photo->FillRect(w / 2, 0, w - w / 2, h, {0, 0, 255});
    return photo;
}

ScrapbookSlot SlotWith(const CqvImage* photo)
{
    ScrapbookSlot slot{10, 5, 30, 25};
    PlaceInSlot(slot, photo);
    return slot;
}

// Counts the pixels of the region that have the colour.
int CountColour(const CqvImage& image, int x0, int y0, int x1, int y1, Colour colour)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += static_cast<const CqvImageColor8&>(image).At(x, y) == colour;
    return n;
}

}  // namespace

TEST(ScrapbookPageTest, AColourTemplateShowsThePhotoOnItsMagentaOnly)
{
    const auto pageTemplate = ColourTemplate();
    const auto photo = TwoColourPhoto(40, 40);
    ScrapbookSlots areas{{0, SlotWith(photo.get())}};
    const auto page = ComposePage(*pageTemplate, areas);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->PixelFormat(), QV_PIXEL_COLOR8);
    // Left half of the slot blue, right half red, the page around it untouched.
    EXPECT_EQ(CountColour(*page, 11, 6, 19, 24, {255, 0, 0}), 8 * 18);
    EXPECT_EQ(CountColour(*page, 21, 6, 29, 24, {0, 0, 255}), 8 * 18);
    EXPECT_EQ(CountColour(*page, 0, 0, 40, 5, kPageGrey), 40 * 5);
    EXPECT_EQ(CountColour(*page, 0, 25, 40, 30, kPageGrey), 40 * 5);
    EXPECT_EQ(CountColour(*page, 0, 0, 10, 30, kPageGrey), 10 * 30);
    EXPECT_EQ(CountColour(*page, 30, 0, 40, 30, kPageGrey), 10 * 30);
    EXPECT_EQ(CountColour(*page, 10, 5, 30, 25, kMagenta), 0);

    // Turning changes nothing on a colour template.
    areas[0].angle = 1.2f;
    const auto turned = ComposePage(*pageTemplate, areas);
    ASSERT_TRUE(turned);
    EXPECT_EQ(CountColour(*turned, 0, 0, 40, 30, {255, 0, 0}),
              CountColour(*page, 0, 0, 40, 30, {255, 0, 0}));
    EXPECT_EQ(CountColour(*turned, 0, 0, 40, 30, {0, 0, 255}),
              CountColour(*page, 0, 0, 40, 30, {0, 0, 255}));
}

TEST(ScrapbookPageTest, AlphaWeighsPhotoAgainstTemplateAndTurnsThePhoto)
{
    const auto pageTemplate = AlphaTemplate(128);
    CqvImageColor8 white(20, 20);
    white.Fill({255, 255, 255});
    ScrapbookSlots areas{{0, SlotWith(&white)}};
    const auto page = ComposePage(*pageTemplate, areas);
    ASSERT_TRUE(page);
    const auto& out = static_cast<const CqvImageColor8&>(*page);
    EXPECT_EQ(out.At(15, 15), (Colour{255, 255, 255})) << "full weight: the photo";
    // Half weight: white over the template's black, about half way.
    EXPECT_NEAR(out.At(25, 15).red, 128, 2);
    EXPECT_NEAR(out.At(25, 15).blue, 128, 2);
    EXPECT_EQ(out.At(5, 5), (Colour{200, 200, 200})) << "weight 0: the template";

    // A quarter turn of the two-coloured photo puts its halves above and below each other.
    const auto solid = AlphaTemplate(255);
    const auto photo = TwoColourPhoto(20, 20);
    ScrapbookSlots turned{{0, SlotWith(photo.get())}};
    turned[0].angle = float(M_PI / 2);
    const auto turnedPage = ComposePage(*solid, turned);
    ASSERT_TRUE(turnedPage);
    const auto& t = static_cast<const CqvImageColor8&>(*turnedPage);
    EXPECT_EQ(t.At(12, 15), t.At(27, 15)) << "left and right now alike";
    EXPECT_NE(t.At(20, 8), t.At(20, 22)) << "top and bottom now differ";
}

TEST(ScrapbookPageTest, APhotoMadeSmallerLeavesTheTemplateAroundIt)
{
    for (const bool alpha : {false, true}) {
        std::unique_ptr<CqvImage> pageTemplate;
        if (alpha)
            pageTemplate = AlphaTemplate(255);
        else
            pageTemplate = ColourTemplate();
        const auto photo = TwoColourPhoto(20, 20);
        ScrapbookSlot slot = SlotWith(photo.get());
        auto page = ComposePage(*pageTemplate, {{0, slot}});
        ASSERT_TRUE(page);
        // Shrunk to a quarter at the slot's corner, composed onto the page that showed it large.
        slot.scale = ClampSlotScale(slot, slot.scale * 0.25f);
        ASSERT_TRUE(ComposeSlot(slot, *pageTemplate, *page, 1.0f, 0, 0));
        const auto& out = static_cast<const CqvImageColor8&>(*page);
        EXPECT_EQ(out.At(11, 6), (Colour{255, 0, 0})) << alpha;
        const Colour empty = alpha ? Colour{0, 0, 0} : kMagenta;
        EXPECT_EQ(CountColour(out, 20, 15, 30, 25, empty), 100) << alpha;
    }
}

TEST(ScrapbookPageTest, WindowScaleCompositionStepsThroughTheTemplate)
{
    const auto pageTemplate = ColourTemplate();
    const auto photo = TwoColourPhoto(40, 40);
    const ScrapbookSlot slot = SlotWith(photo.get());
    // The slot's part of the page at half size, as the view's live feedback draws it.
    CqvImageColor8 working(10, 10);
    working.Fill(kMagenta);
    ASSERT_TRUE(ComposeSlot(slot, *pageTemplate, working, 0.5f, 10, 5));
    EXPECT_EQ(CountColour(working, 0, 0, 4, 10, {255, 0, 0}), 40);
    EXPECT_EQ(CountColour(working, 6, 0, 10, 10, {0, 0, 255}), 40);
}

TEST(ScrapbookPageTest, CancellingStopsTheComposition)
{
    const auto pageTemplate = ColourTemplate();
    const auto photo = TwoColourPhoto(40, 40);
    std::atomic<bool> cancel{true};
    int reports = 0;
    EXPECT_FALSE(ComposePage(*pageTemplate, {{0, SlotWith(photo.get())}}, &cancel,
                             [&](int, int) { ++reports; }));
    EXPECT_EQ(reports, 0);
    cancel = false;
    int last = 0, total = 0;
    EXPECT_TRUE(ComposePage(*pageTemplate, {{0, SlotWith(photo.get())}}, &cancel,
                            [&](int done, int all) { last = done, total = all; }));
    EXPECT_GT(total, 0);
    EXPECT_EQ(last, total);
}

TEST(ScrapbookPageTest, AnEmptySlotLeavesTheTemplate)
{
    const auto pageTemplate = ColourTemplate();
    const auto page = ComposePage(*pageTemplate, {{0, ScrapbookSlot{10, 5, 30, 25}}});
    ASSERT_TRUE(page);
    EXPECT_EQ(CountColour(*page, 10, 5, 30, 25, kMagenta), 400);
}

// A photo zoomed far beyond its slot: the slot shows just the part under it, straight or turned
// half round, at full and at window scale, and where the photo ends the template shows again.
// (Only that part of the photo is scaled: the whole photo would be 64 times the slot.)
TEST(ScrapbookPageTest, AFarZoomedPhotoShowsThePartUnderTheSlot)
{
    constexpr Colour kBlue{255, 0, 0};
    constexpr Colour kRed{0, 0, 255};
    const auto photo = TwoColourPhoto(400, 400);
    const struct
    {
        bool turned;
        float zoom;
        int offsetX;
        Colour left, right;
    } cases[] = {
        {false, 1.0f, -70, kBlue, kRed},     // the split in the middle of the slot
        {true, 1.0f, -70, kRed, kBlue},      // half a turn swaps the halves
        {false, 0.5f, -70, kBlue, kRed},     // at half the size: the same picture, smaller
        {false, 1.0f, 10, kMagenta, kBlue},  // the photo starts in the middle of the slot
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "turned " << test.turned << ", zoom " << test.zoom
                                        << ", offset " << test.offsetX);
        const std::unique_ptr<CqvImage> pageTemplate =
            test.turned ? std::unique_ptr<CqvImage>(AlphaTemplate(255)) : ColourTemplate();
        ScrapbookSlot slot = SlotWith(photo.get());
        // 160 x 160 scaled photo pixels over the 20 x 20 slot.
        slot.scale = 0.4f;
        slot.offsetX = test.offsetX;
        slot.offsetY = -70;
        if (test.turned) slot.angle = float(M_PI);
        const int width = int(40 * test.zoom), height = int(30 * test.zoom);
        CqvImageColor8 page(width, height);
        page.Fill({1, 2, 3});
        ASSERT_TRUE(ComposeSlot(slot, *pageTemplate, page, test.zoom, 0, 0));
        const auto at = [&](int x, int y) {
            return page.At(int(x * test.zoom), int(y * test.zoom));
        };
        EXPECT_EQ(at(12, 10), test.left);
        EXPECT_EQ(at(17, 20), test.left);
        EXPECT_EQ(at(23, 10), test.right);
        EXPECT_EQ(at(28, 20), test.right);
    }
}
