/*
 * Builds small bitmap files byte by byte, has the loader read them from a temporary directory and
 * compares the outcome with values worked out by hand or, for the fixture, with Qt's reading.
 * MakeBmp produces the bytes, a test may then patch or shorten them, Write turns them into a path
 * for the loader, and Pixel fetches decoded bytes for comparison. Rows are handed over in file
 * order, so expectations must allow for bottom-up storage unless the height is negative. The last
 * test feeds damaged bytes through DecodeBytes and has no expectations of its own.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/formats/QvLoaderBMP.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "testsupport/Fixtures.h"

namespace {

using ImagePtr = std::unique_ptr<CqvImage>;
using Bytes = std::vector<unsigned char>;

using testsupport::FixturePath;

// Stores the low 16 bits of v, least significant byte first. It overwrites in place without a
// bounds check, so b must already reach past at + 1.
void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Least significant byte first, which also puts a colour 0x00RRGGBB into the table's blue, green,
// red, 0 order: 0x010203 becomes 03 02 01 00. A negative size cast to uint32_t keeps its two's
// complement form, so -2 becomes FE FF FF FF.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A bitmap file: headers, a colour table of 2^bits entries for up to 8 bits, then the pixel
// rows exactly as given (in file order, padding included).
Bytes MakeBmp(int32_t width, int32_t height, int bits, const Bytes& rows,
              const std::vector<uint32_t>& palette = {}, uint32_t compression = 0)
{
    // Four bytes for each of 2^bits colours: 8 bytes at 1 bit, 64 at 4 bits, 1024 at 8 bits.
    // Deeper pictures have no table, so their pixels start right at offset 54.
    const size_t tableSize = bits <= 8 ? (size_t(4) << bits) : 0;
    // 54 is the 14-byte file header plus the 40-byte info header. The zero fill stands for the
    // header fields not set below and for colours the caller left out of the palette.
    Bytes b(54 + tableSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(b.size() + rows.size()));
    Put32(b, 10, uint32_t(54 + tableSize));
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(width));
    // The sign is kept on purpose: a negative height marks a file whose top row comes first.
    Put32(b, 22, uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, uint32_t(bits));
    Put32(b, 30, compression);
    // Palette entries as 0xRRGGBB, stored blue, green, red, 0.
    for (size_t i = 0; i < palette.size() && i < (tableSize / 4); ++i)
        Put32(b, 54 + 4 * i, palette[i]);
    // The rows are not checked against width and height, which lets the tests build files with
    // missing pixel data.
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Gives the bytes in the order the image stores them: blue, green, red, then alpha where there are
// four. The caller must keep x and y inside the picture, as nothing is checked here.
std::vector<unsigned char> Pixel(const CqvImage& image, int x, int y)
{
    const int n = image.BytesPerPixel();
    return std::vector<unsigned char>(image.Row(y) + x * n, image.Row(y) + (x + 1) * n);
}

// GoogleTest makes a new fixture object for each test, so the directory and the loader's state do
// not carry over from one test to the next.
class LoaderBMPTest : public ::testing::Test
{
protected:
    // With the default name a later call replaces the earlier file, so a test must finish loading
    // one picture before it writes the next.
    std::string Write(const Bytes& bytes, const char* name = "test.bmp")
    {
        const std::string path = dir.filePath(name).toStdString();
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the loader opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    QTemporaryDir dir;
    CqvLoaderBMP loader;
};

}  // namespace

TEST_F(LoaderBMPTest, FixtureMatchesQtsReading)
{
    const std::string path = FixturePath("BMP.bmp");
    REQUIRE_FIXTURE(path);
    const QImage reference(QString::fromStdString(path));
    ASSERT_FALSE(reference.isNull());
    ASSERT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.width, 8);
    EXPECT_EQ(header.height, 8);
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_COLOR8);
    EXPECT_EQ(header.fileFormat, QV_FILE_BMP);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileFormat, QV_FILE_BMP);
    ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Qt hands out red, green and blue by name, while the loaded row holds blue first,
            // hence the reordering below.
            const QColor c = reference.pixelColor(x, y);
            EXPECT_EQ(Pixel(*image, x, y), (std::vector<unsigned char>{
                                               uchar(c.blue()), uchar(c.green()), uchar(c.red())}))
                << x << "," << y;
        }
}

TEST_F(LoaderBMPTest, EachBitDepthDecodes)
{
    // 1 bit, 10 wide, 2 rows; the file's bottom row comes first. Set bits are 255 even though
    // the palette is white-on-black the other way round.
    {
        // Ten pixels take two bytes, padded to four. The highest bit is the leftmost pixel, so x 9
        // is bit 6 of the second byte. The top row also sets the six bits past x 9, which must not
        // show.
        const Bytes rows = {0b10000000, 0b01000000, 0, 0,   // bottom row: x 0 and x 9 set
                            0b01111111, 0b11111111, 0, 0};  // top row: all but x 0
        const std::string path = Write(MakeBmp(10, 2, 1, rows, {0xFFFFFF, 0x000000}));
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->PixelFormat(), QV_PIXEL_GRAY8);
        const std::vector<int> top = {0, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        const std::vector<int> bottom = {255, 0, 0, 0, 0, 0, 0, 0, 0, 255};
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(image->Row(0)[x], top[size_t(x)]) << x;
            EXPECT_EQ(image->Row(1)[x], bottom[size_t(x)]) << x;
        }
    }
    // 4 bits, 5 wide: high nibble first, the low nibble of the third byte is padding.
    {
        // The nibbles read 1, 2, 3, 0, 4 and F. Colour 1 is 0x0000FF, so the first pixel is pure
        // blue, stored as FF 00 00, and the F has no pixel to go to.
        const Bytes rows = {0x12, 0x30, 0x4F, 0};
        const std::string path =
            Write(MakeBmp(5, 1, 4, rows, {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456}));
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
        const std::vector<std::vector<unsigned char>> expected = {
            {0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}, {0, 0, 0}, {0x56, 0x34, 0x12}};
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(*image, x, 0), expected[size_t(x)]) << x;
    }
    // 8 bits through the table; 24 bits as stored; 32 bits with the fourth byte as alpha, 0
    // kept as 0.
    {
        // The indices run backwards, so a loader that ignored the table would fail: index 2 is
        // 0x070809 and comes out as 9, 8, 7.
        const std::string path =
            Write(MakeBmp(3, 1, 8, {2, 1, 0, 0}, {0x010203, 0x040506, 0x070809}));
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Pixel(*image, 0, 0), (std::vector<unsigned char>{9, 8, 7}));
        EXPECT_EQ(Pixel(*image, 2, 0), (std::vector<unsigned char>{3, 2, 1}));
    }
    {
        // Two pixels take 6 bytes, and rows are padded to a multiple of 4. Pixel (0, 0) therefore
        // comes from byte 8 of the data, the start of the second stored row.
        const Bytes rows = {1, 2, 3, 4,  5,  6,  0, 0,   // bottom row, padded to 8
                            7, 8, 9, 10, 11, 12, 0, 0};  // top row
        const std::string path = Write(MakeBmp(2, 2, 24, rows));
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
        EXPECT_EQ(Pixel(*image, 0, 0), (std::vector<unsigned char>{7, 8, 9}));
        EXPECT_EQ(Pixel(*image, 1, 1), (std::vector<unsigned char>{4, 5, 6}));
    }
    {
        const Bytes rows = {1, 2, 3, 0, 4, 5, 6, 0};
        const std::string path = Write(MakeBmp(2, 1, 32, rows));
        CqvImageHeader header;
        loader.ReadHeader(header, path);
        EXPECT_EQ(header.pixelFormat, QV_PIXEL_ALPHA8);
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->PixelFormat(), QV_PIXEL_ALPHA8);
        EXPECT_EQ(Pixel(*image, 1, 0), (std::vector<unsigned char>{4, 5, 6, 0}));
    }
}

TEST_F(LoaderBMPTest, TopDownBitmapsAreTheRightWayUp)
{
    const Bytes rows = {1, 2, 3, 0,  // top row first in a top-down file
                        4, 5, 6, 0};
    // The height goes into the header as -2, and ReadHeader must report it as 2.
    const std::string path = Write(MakeBmp(1, -2, 24, rows));
    EXPECT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.height, 2);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixel(*image, 0, 0), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(Pixel(*image, 0, 1), (std::vector<unsigned char>{4, 5, 6}));
}

TEST_F(LoaderBMPTest, CanReadAcceptsOnlyUncompressedKnownDepths)
{
    struct Case
    {
        int bits;
        uint32_t compression;
        uint16_t planes;
        bool accepted;
    };
    // Accepted are 1, 4, 8, 24 and 32 bits with compression 0 and one plane. Each refused row
    // breaks one of these conditions and keeps the others.
    const Case cases[] = {{1, 0, 1, true},   {4, 0, 1, true},   {8, 0, 1, true},  {24, 0, 1, true},
                          {32, 0, 1, true},  {16, 0, 1, false}, {8, 1, 1, false}, {4, 2, 1, false},
                          {32, 3, 1, false}, {24, 0, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, compression " +
                     std::to_string(c.compression));
        // 64 bytes hold 4 x 4 pixels even at 32 bits, so a refusal cannot come from missing pixel
        // data.
        Bytes bytes = MakeBmp(4, 4, c.bits, Bytes(64, 0), {}, c.compression);
        // MakeBmp writes one plane, so the count under test has to be patched in afterwards.
        Put16(bytes, 26, c.planes);
        EXPECT_EQ(loader.CanRead(Write(bytes)), c.accepted);
    }
    Bytes notBm = MakeBmp(4, 4, 24, Bytes(48, 0));
    notBm[1] = 'A';
    EXPECT_FALSE(loader.CanRead(Write(notBm)));
    EXPECT_FALSE(loader.CanRead(Write({})));
    EXPECT_FALSE(loader.CanRead(dir.filePath("missing.bmp").toStdString()));
}

TEST_F(LoaderBMPTest, ShortFilesStillGiveAPictureAndAbsurdSizesNone)
{
    // Only the bottom row of two is in the file; the missing top row stays black.
    const std::string shortFile = Write(MakeBmp(1, 2, 24, {9, 8, 7, 0}));
    ImagePtr image(loader.Load(shortFile, false, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixel(*image, 0, 1), (std::vector<unsigned char>{9, 8, 7}));
    EXPECT_EQ(Pixel(*image, 0, 0), (std::vector<unsigned char>{0, 0, 0}));

    // Three rows of four bytes are needed and two bytes are given. They belong to the bottom row,
    // so pixel (1, 2) takes the second one: index 1, colour 0x0A0B0C.
    const std::string shortIndexed = Write(MakeBmp(4, 3, 8, {1, 1}, {0, 0x0A0B0C}));
    image = loader.Load(shortIndexed, false, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixel(*image, 1, 2), (std::vector<unsigned char>{0x0C, 0x0B, 0x0A}));

    // A header naming 100000 x 100000 pixels, and one with a zero side, describe nothing to
    // allocate.
    for (auto [w, h] : {std::pair{100000, 100000}, std::pair{0, 5}, std::pair{5, 0},
                        std::pair{-4, 4}, std::pair{4, INT32_MIN}}) {
        // INT32_MIN is the one height whose sign cannot be turned round within 32 bits.
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_EQ(loader.Load(Write(MakeBmp(w, h, 24, {})), false, 0), nullptr);
    }
    // A file that ends inside the headers.
    Bytes cut = MakeBmp(2, 2, 24, Bytes(16, 0));
    // 40 bytes still contain the size, depth and compression fields but stop short of the 54 the
    // two headers need.
    cut.resize(40);
    EXPECT_EQ(loader.Load(Write(cut), false, 0), nullptr);
    EXPECT_EQ(loader.Load(dir.filePath("missing.bmp").toStdString(), false, 0), nullptr);
}

TEST_F(LoaderBMPTest, TruncatedAndGarbledFilesNeverCrash)
{
    // Each file holds all its rows, padding included: 3 pixels at 24 bits take 9 bytes, padded to
    // 12, and three rows make 36.
    std::vector<Bytes> files = {
        MakeBmp(10, 3, 1, Bytes(12, 0xA5), {0, 0xFFFFFF}),
        MakeBmp(5, 3, 4, Bytes(12, 0x3C), {0x102030, 0x405060}),
        MakeBmp(3, 3, 8, Bytes(12, 0xFE), {0x102030}),
        MakeBmp(3, -3, 24, Bytes(36, 0x7E)),
        MakeBmp(3, 3, 32, Bytes(36, 0x11)),
    };
    for (const Bytes& bytes : files) {
        // Runs from the empty file up to and including the whole one.
        for (size_t n = 0; n <= bytes.size(); ++n) DecodeBytes(loader, bytes.data(), n);
        for (size_t i = 0; i < 54; ++i) {
            Bytes garbled = bytes;
            // Flipping every bit guarantees a changed value whatever the byte was. One header byte
            // is hit at a time, so the other fields stay plausible.
            garbled[i] ^= 0xFF;
            DecodeBytes(loader, garbled.data(), garbled.size());
        }
    }
}
