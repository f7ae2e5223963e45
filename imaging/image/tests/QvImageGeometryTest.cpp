// Pixel-exact geometry: paste with clipping, crop, quarter turns and mirrors, flips, channel
// swap, inversion, rectangle fill and the box blur.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "testsupport/ImageTestUtil.h"

namespace {

// Pixel values count up in reading order from the top left and wrap after 250, so they fit a byte
// and a pixel's value tells where it came from. Up to 251 pixels they are distinct; a 10 x 10
// picture holds 0 ... 99.
ImagePtr Numbered(int w, int h)
{
    std::vector<int> v(size_t(w * h));
    for (size_t i = 0; i < v.size(); ++i) v[i] = int(i % 251);
    return GreyImage(w, h, v);
}

// Size and format are compared first because the row comparison reads both pictures with a's
// dimensions. Only width times pixel size bytes per row count, so differing row padding is
// ignored, as is fileFormat.
bool SamePixels(const CqvImage& a, const CqvImage& b)
{
    if (a.width != b.width || a.height != b.height || a.PixelFormat() != b.PixelFormat())
        return false;
    const size_t bytes = size_t(a.width) * a.BytesPerPixel();
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) return false;
    return true;
}

}  // namespace

TEST(QvImageGeometry, PasteClipsAtEveryEdge)
{
    // Values 0 ... 99 never equal the 255 the target is filled with, so counting pixels other than
    // 255 counts exactly the pasted ones.
    ImagePtr source = Numbered(10, 10);
    const struct
    {
        int x, y;
        int firstDx, firstDy, firstSx, firstSy, w, h;
    } rows[] = {
        {95, 95, 95, 95, 0, 0, 5, 5},  // bottom right: a 5 x 5 block
        {-3, 0, 0, 0, 3, 0, 7, 10},    // source columns 3 ... 9 to columns 0 ... 6
        {0, -9, 0, 0, 0, 9, 10, 1},
        {20, 30, 20, 30, 0, 0, 10, 10},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
        CqvImageGray8 target(100, 100);
        target.Fill({255});
        target.Paste(source.get(), r.x, r.y);
        int changed = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) changed += target.At(x, y).gray != 255;
        // The count fixes the size of the pasted block and the two opposite corners its position.
        // For the paste at (-3, 0), 70 pixels change, target (0, 0) holds source column 3 of row
        // 0, which is 3, and target (6, 9) holds the last source pixel, 99.
        EXPECT_EQ(changed, r.w * r.h);
        EXPECT_EQ(target.At(r.firstDx, r.firstDy).gray, source->Row(r.firstSy)[r.firstSx]);
        EXPECT_EQ(target.At(r.firstDx + r.w - 1, r.firstDy + r.h - 1).gray,
                  source->Row(r.firstSy + r.h - 1)[r.firstSx + r.w - 1]);
    }
    // None of these pastes may change the zeroed target: onto itself, starting beyond the right
    // edge, ending exactly at the left edge (-10 + 10 = 0 visible columns), and from another pixel
    // format.
    CqvImageGray8 target(10, 10);
    target.Paste(&target, 0, 0);
    target.Paste(source.get(), 100, 0);
    target.Paste(source.get(), -10, 0);
    CqvImageColor8 colour(10, 10);
    target.Paste(&colour, 0, 0);
    EXPECT_EQ(GreyValues(target), std::vector<int>(100, 0));
}

TEST(QvImageGeometry, Crop)
{
    // The rows are 0 ... 3, 4 ... 7 and 8 ... 11, so a 2 x 2 crop at (1, 1) takes 5, 6 and 9, 10.
    ImagePtr image = Numbered(4, 3);
    ImagePtr all(image->Crop(0, 0, 4, 3));
    ASSERT_TRUE(all);
    EXPECT_TRUE(SamePixels(*all, *image));
    ImagePtr middle(image->Crop(1, 1, 2, 2));
    ASSERT_TRUE(middle);
    EXPECT_EQ(GreyValues(*middle), (std::vector<int>{5, 6, 9, 10}));
    // Unlike Paste, Crop does not clip: a rectangle that leaves the picture on any side, or has a
    // negative size, gives null. Here 1 + 4 exceeds the width of 4.
    EXPECT_EQ(ImagePtr(image->Crop(1, 0, 4, 3)), nullptr);
    EXPECT_EQ(ImagePtr(image->Crop(-1, 0, 2, 2)), nullptr);
    EXPECT_EQ(ImagePtr(image->Crop(0, 2, 1, 2)), nullptr);
    EXPECT_EQ(ImagePtr(image->Crop(0, 0, 4, -1)), nullptr);
    // The sum 2 + INT_MAX does not fit an int, so the bounds check has to reject this width
    // without relying on that sum.
    EXPECT_EQ(ImagePtr(image->Crop(2, 0, INT_MAX, 1)), nullptr);
}

TEST(QvImageGeometry, RotateCodesCarryTheFileFormat)
{
    // Source 3 x 2:  0 1 2
    //                3 4 5
    ImagePtr image = Numbered(3, 2);
    image->fileFormat = QV_FILE_PNG;
    // Codes 1 and 2 are the quarter turns and swap width and height: code 1 turns clockwise, its
    // first row being the left column read upwards (3, 0), and code 2 turns the other way. Code 3
    // is the half turn, 4 mirrors left to right, 5 flips top to bottom. Code 0 and the unknown
    // code 17 give an unchanged copy.
    const struct
    {
        unsigned code;
        int w, h;
        std::vector<int> values;
    } rows[] = {
        {0, 3, 2, {0, 1, 2, 3, 4, 5}},  {1, 2, 3, {3, 0, 4, 1, 5, 2}},
        {2, 2, 3, {2, 5, 1, 4, 0, 3}},  {3, 3, 2, {5, 4, 3, 2, 1, 0}},
        {4, 3, 2, {2, 1, 0, 5, 4, 3}},  {5, 3, 2, {3, 4, 5, 0, 1, 2}},
        {17, 3, 2, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        ImagePtr out(image->Rotate(r.code));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, r.w);
        EXPECT_EQ(out->height, r.h);
        EXPECT_EQ(out->fileFormat, QV_FILE_PNG);
        EXPECT_EQ(GreyValues(*out), r.values);
    }
}

TEST(QvImageGeometry, TurnsOfLargeMultiBytePicturesCompose)
{
    // Larger than the tiles of the quarter turns, in a format with 6-byte pixels.
    CqvImageColor16 image(131, 70);
    // The fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 131; ++x)
            image.At(x, y) = {(unsigned short)random(), (unsigned short)random(),
                              (unsigned short)random()};
    ImagePtr right(image.Rotate(QV_ROTATE_90));
    ImagePtr back(right->Rotate(QV_ROTATE_270));
    EXPECT_TRUE(SamePixels(*back, image));
    // Two quarter turns must equal one half turn, and a half turn followed by a left-right mirror
    // must equal a top-bottom flip. This checks the turns against each other without a table of
    // expected pixels.
    ImagePtr half1(right->Rotate(QV_ROTATE_90));
    ImagePtr half2(image.Rotate(QV_ROTATE_180));
    EXPECT_TRUE(SamePixels(*half1, *half2));
    ImagePtr mirrored(half2->Rotate(QV_MIRROR_LEFT_RIGHT));
    ImagePtr flipped(image.Rotate(QV_FLIP_TOP_BOTTOM));
    EXPECT_TRUE(SamePixels(*mirrored, *flipped));
    // This flips the picture in place, so it has to follow the comparisons and turns that need the
    // original.
    image.FlipVertical();
    EXPECT_TRUE(SamePixels(image, *flipped));
    // After the flip, the top left pixel is the original bottom left one, which a clockwise
    // quarter turn also brings to the top left.
    EXPECT_EQ(static_cast<CqvImageColor16&>(*right).At(0, 0), image.At(0, 0));
}

TEST(QvImageGeometry, FlipSwapInvert)
{
    // With an odd number of rows the middle one, 2 3, stays where it is while the outer two change
    // places.
    ImagePtr odd = Numbered(2, 3);
    odd->FlipVertical();
    EXPECT_EQ(GreyValues(*odd), (std::vector<int>{4, 5, 2, 3, 0, 1}));

    CqvImageAlpha8 alpha(1, 1);
    alpha.At(0, 0) = {1, 2, 3, 4};
    alpha.SwapRB();
    EXPECT_EQ(alpha.At(0, 0), (CqvAlphaT<unsigned char>{3, 2, 1, 4}));
    alpha.At(0, 0) = {1, 2, 3, 4};
    // Inversion includes alpha (255 - 4 = 251), whereas SwapRB above exchanges only the first and
    // third channels and leaves alpha alone.
    alpha.Invert();
    EXPECT_EQ(alpha.At(0, 0), (CqvAlphaT<unsigned char>{254, 253, 252, 251}));

    CqvImageGray16 grey(1, 1);
    grey.At(0, 0).gray = 1000;
    // A grey pixel has no red and blue to exchange, so only the inversion shows: 65535 - 1000 =
    // 64535.
    grey.SwapRB();
    grey.Invert();
    EXPECT_EQ(grey.At(0, 0).gray, 64535);

    CqvImageColor16 colour(1, 1);
    colour.At(0, 0) = {1, 2, 3};
    colour.SwapRB();
    EXPECT_EQ(colour.At(0, 0), (CqvColorT<unsigned short>{3, 2, 1}));
}

TEST(QvImageGeometry, FillRectClipsRightAndBottom)
{
    const CqvColorT<unsigned char> red = CqvColorT<unsigned char>::FromRgb(0xFF0000);
    // Width and height are cut at the right and bottom edges: a 5 x 5 fill at (8, 8) leaves 2 x 2
    // = 4 pixels. A corner at -1 is not clipped but draws nothing, unlike a paste at a negative
    // position.
    const struct
    {
        int x, y, w, h, changed;
    } rows[] = {
        {2, 2, 3, 3, 9},   {8, 8, 5, 5, 4},  {0, 0, 10, 10, 100},
        {9, 0, 100, 1, 1}, {-1, 0, 3, 3, 0},  // the corner must lie inside
        {10, 0, 3, 3, 0},  {0, 0, 0, 5, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        CqvImageColor8 image(10, 10);
        image.FillRect(r.x, r.y, r.w, r.h, red);
        int changed = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) changed += image.At(x, y) == red;
        EXPECT_EQ(changed, r.changed);
    }
}

TEST(QvImageGeometry, BoxBlur)
{
    // The window shrinks at the edges instead of repeating pixels: (0 + 90) / 2 = 45, (0 + 90 +
    // 180) / 3 = 90 and (90 + 180) / 2 = 135. The four zeros after the radius stand for the whole
    // picture.
    ImagePtr row = GreyImage(3, 1, {0, 90, 180});
    ImagePtr blurred(row->BoxBlur(1, 0, 0, 0, 0));
    EXPECT_EQ(GreyValues(*blurred), (std::vector<int>{45, 90, 135}));
    EXPECT_EQ(blurred->fileFormat, 0);

    ImagePtr identity(row->BoxBlur(0, 0, 0, 0, 0));
    EXPECT_EQ(GreyValues(*identity), (std::vector<int>{0, 90, 180}));

    // Only the rectangle changes, but pixels outside it feed its windows.
    // Horizontal pass on row 1: (90 + 0 + 0) / 3; vertical pass on column 1: (90 + 30 + 0) / 3.
    ImagePtr square = GreyImage(3, 3, {0, 90, 0, 90, 0, 0, 0, 0, 0});
    // The rectangle is given by its edges, right and bottom exclusive, so 1, 1, 2, 2 selects the
    // centre pixel alone.
    ImagePtr part(square->BoxBlur(1, 1, 1, 2, 2));
    EXPECT_EQ(GreyValues(*part), (std::vector<int>{0, 90, 0, 90, 40, 0, 0, 0, 0}));

    // A rectangle beyond the picture is held inside it.
    ImagePtr clipped(row->BoxBlur(1, -5, -5, 50, 50));
    EXPECT_EQ(GreyValues(*clipped), (std::vector<int>{45, 90, 135}));

    CqvImageAlpha16 deep(2, 1);
    deep.At(0, 0) = {0, 0, 0, 0};
    deep.At(1, 0) = {65535, 65535, 65535, 65535};
    // The radius exceeds the picture, so the window holds just its two pixels, and 65535 / 2 is
    // truncated to 32767. Alpha is averaged like the colour channels.
    ImagePtr deepBlur(deep.BoxBlur(5, 0, 0, 0, 0));
    EXPECT_EQ(static_cast<CqvImageAlpha16&>(*deepBlur).At(0, 0),
              (CqvAlphaT<unsigned short>{32767, 32767, 32767, 32767}));
}
