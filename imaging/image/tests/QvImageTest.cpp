// The image model: storage layout, BITMAPINFO bytes, formats, copies, allocation failure and
// the bridge to QImage.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "testsupport/ImageTestUtil.h"
#include "imaging/image/QvImageQt.h"

namespace {

// Reading byte by byte works at unaligned addresses and on any byte order. The top byte is widened
// to unsigned before the shift, since 128 or more shifted by 24 does not fit a signed int.
uint32_t LE32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TEST(QvImage, RowsAreBottomUpWithPaddedStride)
{
    CqvImageColor8 image(3, 2);
    // Three pixels of 3 bytes make 9, rounded up to the next multiple of four.
    EXPECT_EQ(image.GetStride(), 12);
    // Row 0 (the top) is the last row in memory.
    EXPECT_EQ(image.Row(0), image.GetBits() + 12);
    EXPECT_EQ(image.Row(1), image.GetBits());

    const unsigned char* info = image.GetBitmapInfo();
    ASSERT_EQ(image.GetBitmapInfoSize(), 40u);
    // The 40-byte header in little-endian order: its own size, width 3, height 2, one plane, 24
    // bits, no compression, and 24 bytes of pixels (stride 12 x 2 rows). The positive height is
    // what marks the rows as bottom-up.
    const unsigned char expected[40] = {40, 0, 0, 0, 3,  0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
                                        0,  0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0};
    EXPECT_EQ(std::memcmp(info, expected, 40), 0);
}

TEST(QvImage, GreyImageCarriesGreyRamp)
{
    CqvImageGray8 image(1, 1);
    EXPECT_EQ(image.GetStride(), 4);
    // The header is followed by 256 palette entries of 4 bytes. The entry for grey 200 therefore
    // starts at 40 + 800 and repeats 200 in blue, green and red, with the reserved byte zero.
    ASSERT_EQ(image.GetBitmapInfoSize(), 40u + 1024u);
    const unsigned char* info = image.GetBitmapInfo();
    EXPECT_EQ(info[14], 8);
    EXPECT_EQ(LE32(info + 32), 256u);
    const unsigned char* entry = info + 40 + 4 * 200;
    EXPECT_EQ(entry[0], 200);
    EXPECT_EQ(entry[1], 200);
    EXPECT_EQ(entry[2], 200);
    EXPECT_EQ(entry[3], 0);
}

TEST(QvImage, SixteenBitFormatsHaveNoBitmapInfoAndStartAtZero)
{
    // Five pixels of 6 bytes make 30, padded to 32.
    CqvImageColor16 image(5, 3, false);
    EXPECT_EQ(image.GetBitmapInfo(), nullptr);
    EXPECT_EQ(image.GetStride(), 32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(image.At(x, y), CqvColorT<unsigned short>{});
}

// Pictures whose every pixel the caller writes start with pixels of unknown value, but their
// row padding (which writers put out with the rows) is zero; other pictures start all zero.
// Memory freed by an earlier picture of the same size is what they are most likely to get; the
// large size is above the one from which buffers are mapped rather than taken from malloc.
TEST(QvImage, UnsetPixelsKeepPaddingZeroAndOtherPicturesStartAtZero)
{
    // Both widths leave padding to check: 9 bytes are padded to 12, and 3603 to 3604.
    for (const auto& [w, h] : {std::pair{3, 5}, std::pair{1201, 1203}}) {
        SCOPED_TRACE(w);
        // Fills a whole buffer, padding included, with a non-zero byte and frees it on return, so
        // that the next picture of this size is likely to get used memory. The captures are
        // spelled out because C++17 does not let a lambda capture structured bindings by plain
        // name.
        const auto dirty = [w = w, h = h] {
            ImagePtr image = CreateUnsetImage(QV_PIXEL_COLOR8, w, h);
            ASSERT_TRUE(image);
            std::memset(image->GetBits(), 0xA5, size_t(image->GetStride()) * size_t(h));
        };
        dirty();
        ImagePtr unset(CreateUnsetImage(QV_PIXEL_COLOR8, w, h));
        ASSERT_TRUE(unset && unset->IsValid());
        ASSERT_EQ(unset->width, w);
        const int used = w * 3;
        for (int y = 0; y < h; ++y)
            for (int i = used; i < unset->GetStride(); ++i) ASSERT_EQ(unset->Row(y)[i], 0) << y;
        // The buffer has to be freed before the next call so that the memory can be reused and
        // dirtied again. Without that, the zero check below could pass merely because the system
        // handed out fresh pages.
        unset.reset();
        dirty();
        const ImagePtr cleared(CreateImage(QV_PIXEL_COLOR8, w, h, false));
        ASSERT_TRUE(cleared);
        const unsigned char* bits = cleared->GetBits();
        const size_t size = size_t(cleared->GetStride()) * size_t(h);
        // Unlike the unset picture, this one is checked over the full stride, pixels and padding
        // alike.
        EXPECT_TRUE(std::all_of(bits, bits + size, [](unsigned char b) { return b == 0; }));
    }
}

TEST(QvImage, FormatCodesMatchTheClasses)
{
    // A bitsInInfo of 0 marks the 16-bit formats, for which no BITMAPINFO exists and the pointer
    // must be null.
    struct Row
    {
        int code, channels, bytes, bitsInInfo;
    };
    const Row rows[] = {{1, 1, 1, 8}, {2, 1, 2, 0},  {3, 3, 1, 24},
                        {4, 3, 2, 0}, {5, 4, 1, 32}, {6, 4, 2, 0}};
    for (const Row& r : rows) {
        ImagePtr image(CreateImage(r.code, 2, 2));
        ASSERT_TRUE(image) << r.code;
        // The method and the stored field must both agree with the code given to the factory.
        EXPECT_EQ(image->PixelFormat(), r.code);
        EXPECT_EQ(image->pixelFormat, r.code);
        EXPECT_EQ(image->ChannelCount(), r.channels);
        EXPECT_EQ(image->BytesPerChannel(), r.bytes);
        EXPECT_EQ(image->fileFormat, 0);
        if (r.bitsInInfo)
            EXPECT_EQ(image->GetBitmapInfo()[14], r.bitsInInfo);
        else
            EXPECT_EQ(image->GetBitmapInfo(), nullptr);
    }
    EXPECT_EQ(CreateImage(7, 2, 2), nullptr);
}

TEST(QvImage, CloneCopiesPixelsButNotTheFileFormat)
{
    ImagePtr image = GreyImage(2, 2, {1, 2, 3, 4});
    image->fileFormat = QV_FILE_JPEG;
    ImagePtr clone(image->Clone());
    EXPECT_EQ(GreyValues(*clone), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(clone->fileFormat, 0);
    // Code 0 also makes a copy, but through Rotate, which carries the file format along where
    // Clone resets it to 0.
    ImagePtr turned(image->Rotate(0));
    EXPECT_EQ(turned->fileFormat, QV_FILE_JPEG);

    // The cast selects the copy constructor of the concrete class, which follows Clone in dropping
    // the file format.
    CqvImageGray8 copy(static_cast<const CqvImageGray8&>(*image));
    EXPECT_EQ(GreyValues(copy), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(copy.fileFormat, 0);
}

TEST(QvImage, EmptyAndImpossibleSizesGiveNoPixels)
{
    // One impossible side empties the picture altogether: the valid height of 10 is reset to 0 as
    // well.
    CqvImageColor8 negative(-4, 10);
    EXPECT_FALSE(negative.IsValid());
    EXPECT_EQ(negative.width, 0);
    EXPECT_EQ(negative.height, 0);
    EXPECT_EQ(negative.GetRows(), nullptr);

    // Absurd sizes overflow the byte count or exceed what a BITMAPINFO can describe; the
    // image stays empty instead of crashing, and the factories report null.
    CqvImageColor16 huge(INT_MAX, INT_MAX);
    EXPECT_FALSE(huge.IsValid());
    EXPECT_EQ(huge.width, 0);
    for (int code = 1; code <= 6; ++code) {
        EXPECT_EQ(CreateImage(code, INT_MAX, INT_MAX), nullptr) << code;
        // 2^60 pixels at one byte each would still fit a 64-bit byte count, so a test for overflow
        // alone is not enough to refuse this size.
        EXPECT_EQ(CreateImage(code, 1 << 30, 1 << 30), nullptr) << code;
    }
    ImagePtr small = GreyImage(2, 2, {0, 0, 0, 0});
    EXPECT_EQ(small->Resize(INT_MAX, INT_MAX, QV_RESIZE_BILINEAR), nullptr);
    EXPECT_EQ(small->Resize(1 << 30, 1 << 30, QV_RESIZE_LANCZOS3), nullptr);
    // 2 x 1e9 still fits an int for each side, so the refusal has to come from the product of both
    // sides.
    EXPECT_EQ(small->Scale(1e9f, 1e9f, QV_RESIZE_NEAREST), nullptr);
    EXPECT_EQ(small->FitInto(INT_MAX, true, QV_RESIZE_BICUBIC), nullptr);

    // Operations on an empty image do nothing and make empty images.
    negative.FlipVertical();
    negative.SwapRB();
    negative.Invert();
    negative.Fill(CqvColorT<unsigned char>::FromRgb(0xFFFFFF));
    // An operation on an empty picture returns an object that is merely empty, whereas the
    // factories and resizing above return null for a size they cannot provide. Callers have to
    // tell the two apart with IsValid.
    ImagePtr turned(negative.Rotate(1));
    ASSERT_TRUE(turned);
    EXPECT_FALSE(turned->IsValid());
    ImagePtr blurred(negative.BoxBlur(2, 0, 0, 0, 0));
    ASSERT_TRUE(blurred);
    EXPECT_FALSE(blurred->IsValid());
}

TEST(QvImage, QImageBridgeKeepsOrientationAndChannels)
{
    CqvImageColor8 image(2, 2);
    image.At(0, 0) = CqvColorT<unsigned char>::FromRgb(0x112233);
    image.At(1, 1) = CqvColorT<unsigned char>::FromRgb(0xAABBCC);
    EXPECT_EQ(image.At(0, 0).red, 0x11);
    EXPECT_EQ(image.At(0, 0).blue, 0x33);

    const QImage copy = ToQImage(image);
    // A picture without alpha must come out fully opaque, hence the leading FF.
    EXPECT_EQ(copy.pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(copy.pixel(1, 1), 0xFFAABBCCu);

    // The view shares the pixels, upside down.
    const QImage view = BottomUpView(image);
    // The same address means no copy was made, so the view must not outlive the picture. Since the
    // rows are stored bottom-up, the top left pixel appears in row 1 of the view.
    EXPECT_EQ(view.constBits(), image.GetBits());
    EXPECT_EQ(view.pixel(0, 1), 0xFF112233u);

    ImagePtr back(ImageFromQImage(copy));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->PixelFormat(), QV_PIXEL_COLOR8);
    ASSERT_EQ(back->GetStride(), image.GetStride());
    // The comparison spans whole strides: 6 bytes of pixels and 2 of padding per row. The padding
    // has to match too, not just the pixels.
    EXPECT_EQ(std::memcmp(back->GetBits(), image.GetBits(), size_t(image.GetStride()) * 2), 0);

    CqvImageAlpha16 deep(1, 1);
    deep.At(0, 0) = {1000, 2000, 3000, 4000};
    const QImage deepCopy = ToQImage(deep);
    // The initialiser lists blue, green, red, alpha, so red is the third value. The low alpha of
    // 4000 matters: a detour through premultiplied colours would round the others, and the exact
    // round trip below would fail.
    EXPECT_EQ(deepCopy.pixelColor(0, 0).rgba64().red(), 3000);
    ImagePtr deepBack(ImageFromQImage(deepCopy));
    ASSERT_TRUE(deepBack);
    EXPECT_EQ(deepBack->PixelFormat(), QV_PIXEL_ALPHA16);
    EXPECT_EQ(static_cast<CqvImageAlpha16&>(*deepBack).At(0, 0),
              (CqvAlphaT<unsigned short>{1000, 2000, 3000, 4000}));
}

TEST(QvImage, ComposeDrawsTheRightWayUp)
{
    CqvImageColor8 source(2, 2);
    // The top row is red and the bottom row blue, so drawing upside down would exchange the
    // colours.
    source.Fill(CqvColorT<unsigned char>::FromRgb(0x0000FF));
    source.FillRect(0, 0, 2, 1, CqvColorT<unsigned char>::FromRgb(0xFF0000));
    CqvImageColor8 target(4, 4);
    // The 2 x 2 source fills the 4 x 4 target, so each source row covers two target rows. The
    // checks at rows 1 and 2 sit on either side of the border between red and blue.
    target.Compose(&source, 5, 0, 0, 2, 2, 0, 0, 4, 4);
    EXPECT_EQ(target.At(0, 0), CqvColorT<unsigned char>::FromRgb(0xFF0000));
    EXPECT_EQ(target.At(3, 1), CqvColorT<unsigned char>::FromRgb(0xFF0000));
    EXPECT_EQ(target.At(0, 2), CqvColorT<unsigned char>::FromRgb(0x0000FF));
    EXPECT_EQ(target.At(3, 3), CqvColorT<unsigned char>::FromRgb(0x0000FF));
}
