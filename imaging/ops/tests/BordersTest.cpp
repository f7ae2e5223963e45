// Frames: defaults, sizes in pixels and percent, the inner blend, the outer borders and shadow.
#include <gtest/gtest.h>

#include "testsupport/ImageTestUtil.h"
#include "imaging/ops/QvBorders.h"

namespace {

// Switches off the second outer border, the one that is on by default. AddBorders then adds
// nothing to the size, and each test turns on just the part it examines.
BorderOptions NothingOn()
{
    BorderOptions options;
    options.outer2Border = false;
    return options;
}

// An unchecked cast, valid because AddBorders returns QV_PIXEL_COLOR8, which the first two tests
// assert. The reference points into the picture, so the ImagePtr must outlive it.
const CqvImageColor8& Colour(const ImagePtr& image)
{
    return static_cast<const CqvImageColor8&>(*image);
}

}  // namespace

TEST(Borders, DefaultsDrawAOnePixelBlackLine)
{
    BorderOptions options;
    // The added size counts both sides: one pixel left and one right make 2.
    EXPECT_EQ(options.GetAddedSize(), 2);
    auto picture = Flat(100, 80, Rgb(200, 150, 100));
    // Marks the top left corner so that the check at (1, 1) below can tell a correctly shifted
    // picture from one that is merely the right colour.
    picture->At(0, 0) = Rgb(1, 2, 3);
    ImagePtr framed(AddBorders(options, picture.get()));
    ASSERT_TRUE(framed);
    ASSERT_EQ(framed->PixelFormat(), QV_PIXEL_COLOR8);
    ASSERT_EQ(framed->width, 102);
    ASSERT_EQ(framed->height, 82);
    const auto& out = Colour(framed);
    for (const auto& [x, y] : {std::pair{0, 0}, {101, 0}, {0, 81}, {101, 81}, {50, 0}, {0, 40}})
        EXPECT_EQ(out.At(x, y), Rgb(0, 0, 0)) << x << "," << y;
    EXPECT_EQ(out.At(1, 1), Rgb(1, 2, 3));
    EXPECT_EQ(out.At(100, 80), Rgb(200, 150, 100));
    EXPECT_EQ(picture->width, 100);  // the source is untouched
    EXPECT_EQ(AddBorders(options, nullptr), nullptr);
}

TEST(Borders, EveryPixelFormatBecomesColour)
{
    // Channels are listed in memory order, blue first, while Rgb takes red first. 16-bit channels
    // keep their high byte without rounding: 0x0AFF gives 0x0A, not 0x0B. Alpha has no influence,
    // as the row with alpha 0 keeps its full colour.
    const struct
    {
        int format;
        std::vector<int> channels;
        Color8 expected;
    } cases[] = {
        {QV_PIXEL_GRAY8, {77}, Rgb(77, 77, 77)},
        {QV_PIXEL_GRAY16, {0x1234}, Rgb(0x12, 0x12, 0x12)},
        {QV_PIXEL_COLOR8, {10, 20, 30}, Rgb(30, 20, 10)},
        {QV_PIXEL_COLOR16, {0x0AFF, 0x1400, 0x1E80}, Rgb(0x1E, 0x14, 0x0A)},
        {QV_PIXEL_ALPHA8, {10, 20, 30, 0}, Rgb(30, 20, 10)},
        {QV_PIXEL_ALPHA16, {0x0A00, 0x1400, 0x1E00, 0xFFFF}, Rgb(30, 20, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ImagePtr source(CreateImage(c.format, 3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (size_t k = 0; k < c.channels.size(); ++k)
                    SetChannel(*source, x, y, int(k), c.channels[k]);
        ImagePtr framed(AddBorders(NothingOn(), source.get()));
        ASSERT_TRUE(framed);
        ASSERT_EQ(framed->PixelFormat(), QV_PIXEL_COLOR8);
        ASSERT_EQ(framed->width, 3);
        ASSERT_EQ(framed->height, 2);
        // The last pixel of the last row is checked, so a wrong step between pixels or rows would
        // show.
        EXPECT_EQ(Colour(framed).At(2, 1), c.expected);
    }
}

TEST(Borders, PercentSizesReferToTheUnframedPicture)
{
    BorderOptions options;
    // Unit 1 reads sizes as percent and unit 0 as pixels.
    options.unit = 1;
    // 1 % in single precision is just below 0.01, so 150 x 1 % + 0.5 stays below 2.
    const struct
    {
        // The result is the percentage plus 0.5, cut towards zero: 3 % of 33 is 0.99 + 0.5 = 1.49,
        // giving 1, and 10 % of 4 is 0.9, giving 0. For -5 % of 400, -20 + 0.5 = -19.5 gives -19.
        int size, w, h, expected;
    } sizes[] = {
        {5, 400, 300, 20}, {1, 150, 10, 1}, {3, 33, 1, 1}, {10, 4, 4, 0}, {-5, 400, 300, -19}};
    for (const auto& s : sizes)
        EXPECT_EQ(options.ScaleSize(s.size, s.w, s.h), s.expected) << s.size << " of " << s.w;
    options.unit = 0;
    EXPECT_EQ(options.ScaleSize(5, 400, 300), 5);

    options.unit = 1;
    options.outer1Border = true;
    options.outer1Size = 5;
    options.outer1Color = 0x0000FF;  // red, as a colour reference
    options.outer2Size = 5;
    options.outer2Color = 0xFF0000;  // blue
    // Stored sizes, not converted.
    EXPECT_EQ(options.GetAddedSize(), 20);
    auto picture = Flat(400, 300, Rgb(9, 9, 9));
    ImagePtr framed(AddBorders(options, picture.get()));
    ASSERT_TRUE(framed);
    // Each border is 5 % of 400 = 20 pixels wide on all four sides, so 400 + 2 x (20 + 20) = 480
    // and 300 + 80 = 380. Measuring the second border on the already framed width of 440 would
    // give 22.
    EXPECT_EQ(framed->width, 480);
    EXPECT_EQ(framed->height, 380);
    const auto& out = Colour(framed);
    // The second outer border fills columns 0 ... 19, the first one 20 ... 39, and the picture
    // starts at 40. On the far side the picture ends at (439, 339) and the first border follows.
    EXPECT_EQ(out.At(19, 19), Rgb(0, 0, 255));
    EXPECT_EQ(out.At(20, 20), Rgb(255, 0, 0));
    EXPECT_EQ(out.At(39, 200), Rgb(255, 0, 0));
    EXPECT_EQ(out.At(40, 40), Rgb(9, 9, 9));
    EXPECT_EQ(out.At(439, 339), Rgb(9, 9, 9));
    EXPECT_EQ(out.At(440, 340), Rgb(255, 0, 0));
}

TEST(Borders, InnerBorderBlendsItsFourBands)
{
    // Transparency 127 over black with red: (1 - 127/255) x 255 = 128; blended twice, 191.
    const struct
    {
        // In the "half" case the corners are 128 and not 191, so the side bands leave out the rows
        // that the top and bottom bands have covered. With width 2 on a height of 3, the top band
        // takes rows 0 and 1 and the bottom band rows 1 and 2; row 1 is blended twice and reaches
        // 191. Transparency 0 is solid, 255 invisible, and a negative width draws nothing.
        const char* what;
        int w, h, size, transparency;
        std::vector<int> reds;  // the red channel row by row
    } cases[] = {
        {"solid", 6, 5, 2, 0, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                               255, 255, 255, 255, 0,   0,   255, 255, 255, 255,
                               255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"transparent", 4, 3, 1, 255, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"half",
         4,
         4,
         1,
         127,
         {128, 128, 128, 128, 128, 0, 0, 128, 128, 0, 0, 128, 128, 128, 128, 128}},
        {"wider than half the height", 3, 3, 2, 127, {128, 128, 128, 191, 191, 191, 128, 128, 128}},
        {"wider than the picture",
         4,
         3,
         10,
         0,
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"negative width", 2, 2, -3, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BorderOptions options = NothingOn();
        options.innerBorder = true;
        options.innerColor = 0x0000FF;
        options.innerSize = c.size;
        options.innerTransparency = c.transparency;
        auto picture = Flat(c.w, c.h, Rgb(0, 0, 0));
        ImagePtr framed(AddBorders(options, picture.get()));
        ASSERT_TRUE(framed);
        // The inner border is painted over the picture, so the size must not change.
        ASSERT_EQ(framed->width, c.w);
        ASSERT_EQ(framed->height, c.h);
        std::vector<int> reds;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                reds.push_back(Colour(framed).At(x, y).red);
                EXPECT_EQ(Colour(framed).At(x, y).green, 0);
            }
        EXPECT_EQ(reds, c.reds);
    }
}

TEST(Borders, ShadowTakesColourReferences)
{
    BorderOptions options = NothingOn();
    options.dropShadow = true;
    options.shadowSize = 2;
    options.shadowColor = 0x0000FF;      // red
    options.shadowBackColor = 0xFF0000;  // blue
    auto picture = Flat(10, 10, Rgb(5, 5, 5));
    ImagePtr framed(AddBorders(options, picture.get()));
    ASSERT_TRUE(framed);
    // Room for the shadow is added on both sides, 10 + 2 x 2 = 14, with the picture at 2 ... 11.
    // Right of it, column 12 has the full shadow colour and column 13 an even mix with the
    // background, while the corner (0, 0) shows pure background.
    EXPECT_EQ(framed->width, 14);
    const auto& out = Colour(framed);
    EXPECT_EQ(out.At(12, 5), Rgb(255, 0, 0));
    EXPECT_EQ(out.At(13, 5), Rgb(127, 0, 127));
    EXPECT_EQ(out.At(0, 0), Rgb(0, 0, 255));
    EXPECT_EQ(out.At(2, 2), Rgb(5, 5, 5));

    // Everything on around a single pixel; negative outer widths count as nothing.
    options = BorderOptions();
    options.innerBorder = options.outer1Border = options.dropShadow = true;
    options.shadowSize = 3;
    auto dot = Flat(1, 1, Rgb(5, 5, 5));
    ImagePtr all(AddBorders(options, dot.get()));
    ASSERT_TRUE(all);
    // The inner border is on as well but adds no width, so the stored outer and shadow sizes
    // account for all of the growth.
    EXPECT_EQ(all->width, 1 + options.GetAddedSize());
    // Negative widths must not shrink the picture: the result is the single pixel's own width
    // again.
    options.outer1Size = -4;
    options.outer2Size = -4;
    options.shadowSize = -4;
    all = AddBorders(options, dot.get());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->width, 1);
}
