// The BMP saver: header and palette bytes exactly as laid down, rows bottom-up with their
// padding, read back by our loader and by ImageMagick.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/Fixtures.h"

namespace {

using Bytes = std::vector<unsigned char>;
using savertest::FreshDir;
using savertest::ReadBytes;

// Stores the low size bytes of v from offset at, lowest byte first as BMP fields need: Put(b, 10,
// 1078, 4) writes 36 04 00 00 in hex. The bytes must already exist in b, and size may be at most
// 4, the width of v.
void Put(Bytes& b, size_t at, uint32_t v, int size)
{
    for (int i = 0; i < size; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

struct HeaderCase
{
    int format;
    int width, height;
    // Row length in bytes with padding, which BMP rounds up to a multiple of 4: five 24-bit pixels
    // take 15 bytes and are stored as 16.
    int stride;
    int bits;
};

// The headers and palette the layout prescribes, built field by field.
Bytes ExpectedHeader(const HeaderCase& c)
{
    const bool grey = c.format == QV_PIXEL_GRAY8;
    // The file header takes 14 bytes and the info header 40, which makes 54. Grey files add 256
    // palette entries of 4 bytes: 54 + 1024 = 1078. Fields not set below stay zero.
    const uint32_t offset = grey ? 1078 : 54;
    const uint32_t pixels = uint32_t(c.stride * c.height);
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, pixels + offset, 4);
    Put(b, 10, offset, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, uint32_t(c.width), 4);
    // A positive height tells readers that the bottom row comes first.
    Put(b, 22, uint32_t(c.height), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, uint32_t(c.bits), 2);
    Put(b, 34, pixels, 4);
    if (grey) {
        Put(b, 46, 256, 4);
        // Multiplying by 0x010101 repeats the level in blue, green and red and leaves the fourth
        // byte zero, so entry 5 is 05 05 05 00.
        for (int i = 0; i < 256; ++i) Put(b, 54 + 4 * size_t(i), uint32_t(i * 0x010101), 4);
    }
    return b;
}

TEST(SaverBMP, HeadersRowsAndPaddingAreExact)
{
    const std::string dir = FreshDir("bmp-bytes");
    const HeaderCase cases[] = {
        {QV_PIXEL_GRAY8, 3, 2, 4, 8},
        {QV_PIXEL_COLOR8, 3, 1, 12, 24},  // 9 pixel bytes, 3 padding: a 66-byte file
        {QV_PIXEL_COLOR8, 5, 3, 16, 24},
        {QV_PIXEL_ALPHA8, 2, 2, 8, 32},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "format " << c.format << " " << c.width << "x" << c.height);
        const ImagePtr image = savertest::PatternImage(c.format, c.width, c.height);
        // The padding loop and the expected sizes both rely on c.stride, so a different row length
        // has to stop the test here.
        ASSERT_EQ(image->GetStride(), c.stride);
        // Padding bytes go out as the image holds them.
        for (int y = 0; y < c.height; ++y)
            for (int i = c.width * image->BytesPerPixel(); i < c.stride; ++i)
                image->Row(y)[i] = (unsigned char)(0xA0 + y);

        const std::string path = dir + "/picture.bmp";
        ASSERT_TRUE(CqvSaverBMP().Save(image.get(), path));
        const Bytes file = ReadBytes(path);
        Bytes expected = ExpectedHeader(c);
        // Whole rows are appended, padding included, from the last one up to row 0, to match the
        // positive height in the header.
        for (int y = c.height - 1; y >= 0; --y)
            expected.insert(expected.end(), image->Row(y), image->Row(y) + c.stride);
        EXPECT_EQ(file, expected);
        EXPECT_EQ(CqvSaverBMP::BuildHeader(*image), ExpectedHeader(c));
    }
    const ImagePtr small = savertest::PatternImage(QV_PIXEL_COLOR8, 3, 1);
    ASSERT_TRUE(CqvSaverBMP().Save(small.get(), dir + "/small.bmp"));
    EXPECT_EQ(ReadBytes(dir + "/small.bmp").size(), 66u);
}

TEST(SaverBMP, RefusesSixteenBitFormats)
{
    const std::string dir = FreshDir("bmp-refuse");
    for (int format : {QV_PIXEL_GRAY16, QV_PIXEL_COLOR16, QV_PIXEL_ALPHA16}) {
        const ImagePtr image = savertest::PatternImage(format, 4, 4);
        EXPECT_FALSE(CqvSaverBMP().Save(image.get(), dir + "/x.bmp")) << format;
        EXPECT_TRUE(CqvSaverBMP::BuildHeader(*image).empty());
    }
    // Catches a saver that refuses the image but leaves a file behind.
    EXPECT_TRUE(savertest::FileNames(dir).empty());
}

TEST(SaverBMP, ReadsBackThroughOurLoaderAndImageMagick)
{
    REQUIRE_TOOL("identify");
    const std::string dir = FreshDir("bmp-read");
    CqvImageLoader loader;
    loader.SetKeepAlpha(true);
    // At 7 pixels wide, grey rows carry 1 padding byte, colour rows 3 and alpha rows none, so a
    // reader that ignored padding would shear the first two.
    for (int format : {QV_PIXEL_GRAY8, QV_PIXEL_COLOR8, QV_PIXEL_ALPHA8}) {
        SCOPED_TRACE(format);
        const ImagePtr image = savertest::PatternImage(format, 7, 5, unsigned(format));
        const std::string path = dir + "/p" + std::to_string(format) + ".bmp";
        ASSERT_TRUE(CqvSaverBMP().Save(image.get(), path));
        const ImagePtr back(loader.Load(path));
        ASSERT_TRUE(back);
        // Our loader gives 8-bit grey files as colour.
        if (format == QV_PIXEL_GRAY8) {
            EXPECT_TRUE(savertest::SameImage(CqvImageColor8(*image), *back));
        } else {
            EXPECT_TRUE(savertest::SameImage(*image, *back));
        }
        // BMP3 is ImageMagick's name for the Windows 3 layout with the 40-byte info header.
        EXPECT_EQ(savertest::Identify(path, "%m %w %h"), "BMP3 7 5");
    }
}

}  // namespace
