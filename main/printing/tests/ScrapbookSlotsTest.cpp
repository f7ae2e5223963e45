// The slot finder and the slot files of scrapbook templates, on small drawn templates, and the
// placing of a photo into its slot.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "main/printing/ScrapbookSlots.h"
#include "testsupport/BuildPaths.h"

namespace {

// A template drawn as text: 'M' slot pixels (magenta, or alpha 255 with alpha), digits 1 to 9
// alpha of that many ninths (templates with alpha only), anything else a grey page pixel.
std::unique_ptr<CqvImage> DrawnTemplate(const std::vector<std::string>& rows, bool alpha)
{
    // Every row must be as long as the first, since the width is taken from that one and each row
    // is then indexed up to it; the list must hold at least one row.
    const int h = int(rows.size());
    const int w = int(rows.front().size());
    if (!alpha) {
        auto image = std::make_unique<CqvImageColor8>(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->At(x, y) = rows[size_t(y)][size_t(x)] == 'M'
                                      ? CqvColorT<unsigned char>{255, 0, 255}
                                      : CqvColorT<unsigned char>{200, 200, 200};
        return image;
    }
    auto image = std::make_unique<CqvImageAlpha8>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char c = rows[size_t(y)][size_t(x)];
            // Multiplying before dividing keeps the small digits from becoming 0: '1' gives 28,
            // '5' gives 141 and '9' gives 255, the same as 'M'.
            const int a = c == 'M' ? 255 : (c >= '1' && c <= '9') ? (c - '0') * 255 / 9 : 0;
            // The colour is the same for slot and page pixels, so alpha alone can mark an area
            // here.
            image->At(x, y) = {200, 200, 200, (unsigned char)a};
        }
    return image;
}

// Turns slots into plain lists of left, top, right, bottom, which compare and print easily. It
// also checks the numbering, so each test that calls it expects slots numbered 0, 1, 2 without
// gaps.
std::vector<std::vector<int>> Rects(const ScrapbookSlots& areas)
{
    std::vector<std::vector<int>> out;
    for (const auto& [number, slot] : areas) {
        // The size before the push is the index this slot should have. A mismatch is reported
        // without ending the helper, which still has to return a value.
        EXPECT_EQ(number, int(out.size()));
        out.push_back({slot.left, slot.top, slot.right, slot.bottom});
    }
    return out;
}

}  // namespace

TEST(ScrapbookSlotsTest, FindsTheAreasOfDrawnTemplates)
{
    struct Case
    {
        const char* name;
        bool alpha;
        std::vector<std::string> rows;
        // Right and bottom lie one past the last slot pixel: "MM" in columns 1 and 2 gives left 1
        // and right 3. The order matters too, as it decides the slot numbers.
        std::vector<std::vector<int>> rects;
    };
    const std::vector<Case> cases = {
        {"side by side: the left one first",
         false,
         {"........", ".MM..MMM", ".MM..MMM", "........"},
         {{1, 1, 3, 3}, {5, 1, 8, 3}}},
        {"one above the other: the upper one first, though it starts further right",
         false,
         {"....MM", "....MM", "......", "MM....", "MM...."},
         {{4, 0, 6, 2}, {0, 3, 2, 5}}},
        {"an L is one area with the L's bounding box",
         false,
         {"M....", "M....", "M....", "MMMM."},
         {{0, 0, 4, 4}}},
        {"areas touching at a corner only are two",
         false,
         {"MM..", "MM..", "..MM", "..MM"},
         {{0, 0, 2, 2}, {2, 2, 4, 4}}},
        {"an area first met inside an earlier area's rectangle starts none",
         false,
         {"M.....", "M..MM.", "M.....", "MMMMMM"},
         {{0, 0, 6, 4}}},
        {"the whole template as one area", false, {"MMM", "MMM"}, {{0, 0, 3, 2}}},
        {"a template without magenta has no slot", false, {"....", "...."}, {}},
        {"alpha: every non-zero weight belongs to the area",
         true,
         {"......", ".1MM9.", ".MMMM.", "......", "....5."},
         {{1, 1, 5, 3}, {4, 4, 5, 5}}},
    };
    for (const Case& c : cases) {
        const auto image = DrawnTemplate(c.rows, c.alpha);
        EXPECT_EQ(Rects(FindSlots(*image)), c.rects) << c.name;
    }
}

TEST(ScrapbookSlotsTest, GrowSlotStaysInsideItsArea)
{
    // The two arms meet only through the bottom row. Starting at the top of the right arm, the
    // search has to go down and then left to column 0 to give the full 4 x 3 rectangle.
    const auto image = DrawnTemplate({"MM.M", "M..M", "MMMM"}, false);
    const ScrapbookRect rect = GrowSlot(*image, 3, 0);
    EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<int>({0, 0, 4, 3}));
    // Without the joining bottom row, a start at (1, 0) must reach left to column 0 and down to
    // row 1, but never across the gap to column 3.
    const auto apart = DrawnTemplate({"MM.M", "M..M", "...M"}, false);
    const ScrapbookRect left = GrowSlot(*apart, 1, 0);
    EXPECT_EQ(std::vector<int>({left.left, left.top, left.right, left.bottom}),
              std::vector<int>({0, 0, 2, 2}));
}

TEST(ScrapbookSlotsTest, ReadsSlotTextsAndRefusesBadOnes)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
        // Stays empty for refused texts, even where an earlier line was good: one bad line
        // discards the whole text.
        std::vector<std::vector<int>> rects;
    };
    // Sizes are for a template of 100 x 60, so "-5 -5 500 60" is cut to 0, 0, 100, 60. The
    // overlong line holds four numbers that would fit; its 1109 characters are what is wrong with
    // it.
    const std::vector<Case> cases = {
        {"two lines", "10 20 30 40\n0 0 5 5\n", true, {{10, 20, 30, 40}, {0, 0, 5, 5}}},
        {"blank lines and CR LF ends",
         "\r\n1 2 3 4\r\n   \r\n5 6 7 8",
         true,
         {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"clipped to the template", "-5 -5 500 60\n", true, {{0, 0, 100, 60}}},
        {"a line of three numbers", "0 0 10 10\n10 20 30\n", false, {}},
        {"a word after the numbers", "0 0 10 10 x\n", false, {}},
        {"not a number", "a b c d\n", false, {}},
        {"an empty rectangle", "10 10 10 20\n", false, {}},
        {"a rectangle wholly outside", "200 200 300 300\n", false, {}},
        {"a number past 32 bits", "0 0 99999999999 10\n", false, {}},
        {"an overlong line", "0 0 10 10" + std::string(1100, ' ') + "\n", false, {}},
    };
    for (const Case& c : cases) {
        ScrapbookSlots areas;
        EXPECT_EQ(ParseSlotText(c.text, 100, 60, areas), c.ok) << c.name;
        EXPECT_EQ(Rects(areas), c.rects) << c.name;
    }
}

TEST(ScrapbookSlotsTest, TheSlotFileWinsUnlessItIsBad)
{
    const std::string folder = CreateTempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/page.png";
    const auto image = DrawnTemplate({"MM..", "MM..", "....", "...."}, false);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next load. Each call replaces the previous text.
    const auto write = [&](const std::string& text) {
        std::ofstream(folder + "/page.ini", std::ios::binary) << text;
    };

    // Has to run before the first write, while the folder holds no page.ini. The picture itself is
    // passed in memory and is not written to the folder.
    EXPECT_EQ(Rects(LoadTemplateSlots(path, *image)), (std::vector<std::vector<int>>{{0, 0, 2, 2}}))
        << "no slot file: the pixels";
    // Neither rectangle matches the drawn area, so the result shows which source was used. The
    // lower one comes first to show that slots keep the file's order, unlike the finder's
    // upper-first order.
    write("1 1 4 4\n0 0 1 1\n");
    EXPECT_EQ(Rects(LoadTemplateSlots(path, *image)),
              (std::vector<std::vector<int>>{{1, 1, 4, 4}, {0, 0, 1, 1}}));
    write("1 1 4 4\n10 20 30\n");
    EXPECT_EQ(Rects(LoadTemplateSlots(path, *image)), (std::vector<std::vector<int>>{{0, 0, 2, 2}}))
        << "a bad second line: the pixels";
    write("\n\n");
    EXPECT_EQ(Rects(LoadTemplateSlots(path, *image)), (std::vector<std::vector<int>>{{0, 0, 2, 2}}))
        << "an empty slot file: the pixels";
    (void)DeleteFolderTree(folder);
}

TEST(ScrapbookSlotsTest, APlacedPhotoCoversItsSlotCentred)
{
    struct Case
    {
        int slotW, slotH, photoW, photoH;
        float scale;
        int offsetX, offsetY;
    };
    // The larger of the two side ratios is the scale, so that no part of the slot stays bare. For
    // 400 x 300 in 200 x 200 that is 200 / 300; the width becomes about 266.7, and half the excess
    // of 66.7, cut to whole pixels, gives -33.
    const std::vector<Case> cases = {
        {200, 200, 400, 300, 200.0f / 300.0f, -33, 0},  // wider photo: cut at the sides
        {200, 200, 300, 400, 200.0f / 300.0f, 0, -33},  // taller photo: cut above and below
        {100, 50, 200, 100, 0.5f, 0, 0},                // same proportions
        {300, 100, 30, 20, 10.0f, 0, -50},              // small photo: enlarged
    };
    for (const Case& c : cases) {
        CqvImageColor8 photo(c.photoW, c.photoH);
        // The slot's corner is away from the origin to show that the offsets count from that
        // corner, not from the page's.
        ScrapbookSlot slot{10, 20, 10 + c.slotW, 20 + c.slotH};
        // A leftover angle, so that the check for 0 below proves that placing resets it.
        slot.angle = 1.0f;
        PlaceInSlot(slot, &photo);
        EXPECT_EQ(slot.picture, &photo);
        EXPECT_NEAR(slot.scale, c.scale, 1e-4) << c.photoW << "x" << c.photoH;
        EXPECT_EQ(slot.offsetX, c.offsetX) << c.photoW << "x" << c.photoH;
        EXPECT_EQ(slot.offsetY, c.offsetY) << c.photoW << "x" << c.photoH;
        EXPECT_EQ(slot.angle, 0.0f);
    }
}

TEST(ScrapbookSlotsTest, TheScaleStaysAboveZeroAndBounded)
{
    CqvImageColor8 photo(400, 300);
    ScrapbookSlot slot{0, 0, 200, 200};
    PlaceInSlot(slot, &photo);
    // NAN needs its own case because every ordered comparison with it is false, so a simple range
    // check could let it through.
    for (float asked : {-5.0f, 0.0f, 1e-9f, -INFINITY, NAN}) {
        const float scale = ClampSlotScale(slot, asked);
        EXPECT_GT(scale, 0.0f) << asked;
        // The photo must keep at least one whole pixel each way; its shorter side of 300 sets the
        // stricter limit, a scale of about 1 / 300.
        EXPECT_GE(int(400 * scale), 1);
        EXPECT_GE(int(300 * scale), 1);
    }
    for (float asked : {1e3f, 1e30f, INFINITY}) {
        const float scale = ClampSlotScale(slot, asked);
        // Checking the width is enough: the slot is square and the photo is wider than high. The
        // extra 1 leaves room for rounding.
        EXPECT_LE(400 * scale, kMaximumCoverFactor * 200 + 1) << asked;
    }
    EXPECT_EQ(ClampSlotScale(slot, 0.7f), 0.7f);
}

TEST(ScrapbookSlotsTest, TheInstalledTemplatesHaveTheirSlots)
{
    struct Case
    {
        const char* name;
        int pixelFormat;
        size_t count;
    };
    // The panorama's pixels give three panels; its slot file makes them one.
    const std::vector<Case> cases = {
        {"Two Photos", QV_PIXEL_COLOR8, 2},
        {"Tilted Print", QV_PIXEL_ALPHA8, 1},
        {"Panorama", QV_PIXEL_COLOR8, 1},
    };
    for (const Case& c : cases) {
        const std::string path = testsupport::SourceDir() + "/data/scrapbook/" + c.name + ".png";
        CqvImageLoader loader;
        // Keeps the alpha channel, which the tilted template needs to arrive as QV_PIXEL_ALPHA8
        // with its slot marked by weight.
        loader.SetKeepAlpha(true);
        const std::unique_ptr<CqvImage> image = loader.Load(path);
        ASSERT_NE(image, nullptr) << c.name;
        ASSERT_EQ(image->PixelFormat(), c.pixelFormat) << c.name;
        EXPECT_EQ(LoadTemplateSlots(path, *image).size(), c.count) << c.name;
    }
    const std::string panorama = testsupport::SourceDir() + "/data/scrapbook/Panorama.png";
    CqvImageLoader loader;
    // Calls the finder directly, past the slot file. Three here against one above shows that the
    // file, not the pixels, decided the count.
    EXPECT_EQ(FindSlots(*loader.Load(panorama)).size(), 3u);
}
