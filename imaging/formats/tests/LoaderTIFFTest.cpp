// The TIFF loader: every layout it decodes itself (written here through libtiff), palettes,
// the fallback for the rest, cancel and damaged files.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/formats/QvLoaderTIFF.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FileBytes.h"

namespace {

// Writes small TIFF files through libtiff and checks what CqvLoaderTIFF makes of them. A test
// fills in the parameters and hands WriteTiff a function that gives the sample at (x, y, s); the
// loaded pixels are then compared with that same function or with values worked out from it.
// ReadHeader and Load are checked side by side, since both have to settle on a pixel format. The
// files share one directory and names are reused from case to case, so a file has to be loaded
// before the next one of its name is written.
struct TiffParams
{
    // Neither default size is a multiple of the 16-pixel tile or, for the height, of the 4-row
    // strip. A tiled file therefore has 2 x 2 tiles with partly filled edges, and a stripped one
    // ends in a strip of 2 rows.
    uint32_t width = 20;
    uint32_t height = 18;
    uint16_t bits = 8;
    uint16_t samples = 3;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t planar = PLANARCONFIG_CONTIG;
    bool tiled = false;
    uint16_t compression = COMPRESSION_NONE;
    // Colour map (red, green, blue arrays of 2^bits entries) for palette files.
    std::vector<uint16_t> map;
};

std::string TiffPath(const std::string& name)
{
    const std::string dir = testsupport::PrivateHome() + "/tiff";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// Writes a file whose sample s of pixel (x, y) is sample(x, y, s).
template <class F>
std::string WriteTiff(const std::string& name, const TiffParams& t, F sample)
{
    const std::string path = TiffPath(name);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_TRUE(tif);
    // The path is returned even when opening fails, because a function with a return value can't
    // use the ASSERT macros. The test then fails at its own check of the loaded image.
    if (!tif) return path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, t.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, t.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, t.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, t.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, t.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, t.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, t.compression);
    // A fourth sample of an RGB file has to be declared as an extra one, here as alpha not
    // multiplied into the colours. CMYK also has four samples, but all of them are inks, so it is
    // left out.
    if (t.samples == 4 && t.photometric == PHOTOMETRIC_RGB) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!t.map.empty()) {
        // libtiff takes three separate arrays, while the map holds them end to end. With 4 bits n
        // is 16, so red starts at 0, green at 16 and blue at 32.
        const size_t n = size_t(1) << t.bits;
        TIFFSetField(tif, TIFFTAG_COLORMAP, t.map.data(), t.map.data() + n, t.map.data() + 2 * n);
    }
    // The TIFF format wants tile sides that are multiples of 16, so this is the smallest tile
    // there is.
    const uint32_t tile = 16;
    if (t.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4u);
    }
    // Contiguous RGB is one plane with three samples per pixel; separate RGB is three planes with
    // one each. In packRow either plane or s is therefore 0, and plane + s is the sample's number
    // in both cases.
    const bool separate = t.planar == PLANARCONFIG_SEPARATE;
    const int perPixel = separate ? 1 : t.samples;
    const int planes = separate ? t.samples : 1;
    // Packs the samples of one row of a plane (1, 8 or 16 bits per sample).
    auto packRow = [&](uint32_t y, int plane, uint32_t x0, uint32_t count) {
        // The bit count is rounded up to whole bytes and two spare bytes are added: 20 pixels of 1
        // bit take 3 + 2 = 5 bytes.
        std::vector<uint8_t> row((size_t(count) * perPixel * t.bits + 7) / 8 + 2, 0);
        // Counts the bits written so far, and so gives the place of the next sample. Samples under
        // 8 bits fill a byte from its high end: with 4 bits the first is shifted left by 4 and the
        // second by 0. The bytes start at zero because these samples are ORed in.
        size_t bit = 0;
        for (uint32_t x = x0; x < x0 + count; ++x)
            for (int s = 0; s < perPixel; ++s, bit += t.bits) {
                // Tiles at the right and bottom edges reach past the picture. At width 20 the
                // second tile covers x 16 to 31, and 20 to 31 are filled with 0 without calling
                // sample there.
                const unsigned v = x < t.width && y < t.height ? sample(x, y, plane + s) : 0;
                if (t.bits == 16)
                    reinterpret_cast<uint16_t*>(row.data())[bit / 16] = uint16_t(v);
                else if (t.bits == 8)
                    row[bit / 8] = uint8_t(v);
                else
                    row[bit / 8] |= uint8_t(v << (8 - t.bits - bit % 8));
            }
        return row;
    };
    // A plane is finished before the next begins, and its rows go in from top to bottom, because
    // libtiff can't jump back within a compressed strip.
    for (int plane = 0; plane < planes; ++plane) {
        if (t.tiled) {
            for (uint32_t ty = 0; ty < t.height; ty += tile)
                for (uint32_t tx = 0; tx < t.width; tx += tile) {
                    std::vector<uint8_t> buf;
                    for (uint32_t r = 0; r < tile; ++r) {
                        std::vector<uint8_t> row = packRow(ty + r, plane, tx, tile);
                        // Cuts off packRow's two spare bytes, as the rows of a tile must follow
                        // each other without gaps. For 8-bit contiguous RGB a row shrinks from 50
                        // to 48 bytes; otherwise each row would start two bytes later than the one
                        // before.
                        row.resize(size_t(tile) * perPixel * t.bits / 8);
                        buf.insert(buf.end(), row.begin(), row.end());
                    }
                    TIFFWriteTile(tif, buf.data(), tx, ty, 0, uint16_t(plane));
                }
        } else {
            for (uint32_t y = 0; y < t.height; ++y) {
                std::vector<uint8_t> row = packRow(y, plane, 0, t.width);
                EXPECT_EQ(TIFFWriteScanline(tif, row.data(), y, uint16_t(plane)), 1);
            }
        }
    }
    // Closing writes out what is still buffered and the directory, so the file can't be loaded
    // before this.
    TIFFClose(tif);
    return path;
}

// Steps by 11 across, 5 down and 60 per sample, so that swapped channels or shifted rows and
// columns change the value. The result wraps to 8 bits: (19, 17, 3) gives 209 + 85 + 180 = 474,
// which becomes 218.
unsigned Pattern(uint32_t x, uint32_t y, int s)
{
    return (x * 11 + y * 5 + unsigned(s) * 60) & 0xFF;
}

}  // namespace

TEST(LoaderTIFF, FixtureDecodesAsItsHeaderSays)
{
    const std::string path = testsupport::FixturePath("ExifTool.tif");
    REQUIRE_FIXTURE(path);
    CqvLoaderTIFF loader;
    ASSERT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.fileFormat, QV_FILE_TIFF);
    EXPECT_GT(header.width, 0);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_TRUE(image);
    // The expected values come from ReadHeader, not from fixed numbers, so this shows that the
    // header and the decoded picture agree with each other.
    EXPECT_EQ(image->width, header.width);
    EXPECT_EQ(image->height, header.height);
    EXPECT_EQ(image->PixelFormat(), header.pixelFormat);
    EXPECT_EQ(image->fileFormat, QV_FILE_TIFF);
}

// Every grey, RGB and RGBA layout, stored contiguously or in planes, in strips or tiles,
// comes out with the file's samples at the pixel's blue-green-red-alpha places.
TEST(LoaderTIFF, DirectLayoutsPlaceEverySample)
{
    // One row describes the file to write and the pixel format that both ReadHeader and Load must
    // report for it.
    struct Case
    {
        uint16_t bits, samples, photometric, planar;
        bool tiled;
        int format;
    };
    const Case cases[] = {
        {8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, false, QV_PIXEL_GRAY8},
        {16, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, false, QV_PIXEL_GRAY16},
        {8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_SEPARATE, true, QV_PIXEL_GRAY8},
        {8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false, QV_PIXEL_COLOR8},
        {8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false, QV_PIXEL_COLOR8},
        {8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, true, QV_PIXEL_COLOR8},
        {8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, true, QV_PIXEL_COLOR8},
        {16, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false, QV_PIXEL_COLOR16},
        {16, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, true, QV_PIXEL_COLOR16},
        {8, 4, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false, QV_PIXEL_ALPHA8},
        {8, 4, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false, QV_PIXEL_ALPHA8},
        {16, 4, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, true, QV_PIXEL_ALPHA16},
        {16, 4, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false, QV_PIXEL_ALPHA16},
    };
    CqvLoaderTIFF loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bit, " << c.samples << " samples, planar "
                                        << c.planar << (c.tiled ? ", tiled" : ""));
        TiffParams t;
        t.bits = c.bits;
        t.samples = c.samples;
        t.photometric = c.photometric;
        t.planar = c.planar;
        t.tiled = c.tiled;
        // Strips go through LZW and tiles through deflate, so the layouts are read from compressed
        // data as well.
        t.compression = c.tiled ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW;
        // 16-bit samples use both bytes so that a byte-order slip shows.
        auto value = [&](uint32_t x, uint32_t y, int s) {
            // Pattern value 11 becomes 0x0B0F, or 2831; with its bytes swapped it would read
            // 0x0F0B, or 3851.
            return c.bits == 16 ? Pattern(x, y, s) * 0x0100 + 0x0F : Pattern(x, y, s);
        };
        const std::string path = WriteTiff("direct.tif", t, value);
        CqvImageHeader header;
        loader.ReadHeader(header, path);
        EXPECT_EQ(header.fileFormat, QV_FILE_TIFF);
        EXPECT_EQ(header.pixelFormat, c.format);
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->PixelFormat(), c.format);
        // The loops below read 20 x 18 pixels by position, so a picture of another size has to end
        // the test here.
        ASSERT_EQ(image->width, 20);
        ASSERT_EQ(image->height, 18);
        EXPECT_EQ(image->fileFormat, QV_FILE_TIFF);
        // Gives the file's sample for each place in the pixel: place 0 is blue, sample 2 of RGB,
        // and place 2 is red, sample 0. Grey has a single place and bypasses the table.
        static constexpr int kSampleAt[4] = {2, 1, 0, 3};
        const int n = image->ChannelCount();
        // Mismatches are counted and reported once, since a wrong layout could otherwise print up
        // to 20 x 18 x 4 = 1440 failures.
        int wrong = 0;
        for (uint32_t y = 0; y < 18; ++y)
            for (uint32_t x = 0; x < 20; ++x)
                for (int p = 0; p < n; ++p)
                    wrong += Channel(*image, int(x), int(y), p) !=
                             int(value(x, y, n == 1 ? 0 : kSampleAt[p]));
        EXPECT_EQ(wrong, 0);
    }
}

TEST(LoaderTIFF, WhiteIsZeroGreyIsInverted)
{
    CqvLoaderTIFF loader;
    for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        TiffParams t;
        t.bits = bits;
        t.samples = 1;
        t.photometric = PHOTOMETRIC_MINISWHITE;
        const std::string path = WriteTiff(
            "miniswhite.tif", t, [](uint32_t x, uint32_t, int) { return x == 0 ? 0u : 7u; });
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_TRUE(image);
        // Inversion is a subtraction from the largest value of the depth, so sample 7 comes out as
        // 248 in 8 bits and 65528 in 16.
        const int max = bits == 8 ? 255 : 65535;
        EXPECT_EQ(Channel(*image, 0, 3, 0), max);
        EXPECT_EQ(Channel(*image, 5, 3, 0), max - 7);
    }
}

TEST(LoaderTIFF, PaletteMapsOfEightAndSixteenBits)
{
    CqvLoaderTIFF loader;
    for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        const size_t n = size_t(1) << bits;
        TiffParams t;
        t.bits = bits;
        t.samples = 1;
        t.photometric = PHOTOMETRIC_PALETTE;
        t.width = 6;
        t.height = 2;
        // Old-style map of 8-bit values: entry i is red i, green 2i, blue 3 (low bytes).
        t.map.assign(3 * n, 0);
        // The mask keeps all entries below 256, which is what makes the map count as 8-bit. Green
        // wraps for it: entry 200 holds 400 & 0xFF = 144.
        for (size_t i = 0; i < n; ++i) {
            t.map[i] = uint16_t(i & 0xFF);
            t.map[n + i] = uint16_t((2 * i) & 0xFF);
            t.map[2 * n + i] = 3;
        }
        // Numbers the 6 x 2 pixels 0 to 11, so pixel (5, 0) uses entry 5 and pixel (4, 1) entry
        // 10.
        auto index = [](uint32_t x, uint32_t y, int) { return x + 6 * y; };
        std::string path = WriteTiff("palette8.tif", t, index);
        CqvImageHeader header;
        // The pixel format follows the values in the map, not the width of the index: 16-bit
        // indices with this map still give 8-bit colour.
        EXPECT_EQ(loader.ReadHeader(header, path).pixelFormat, QV_PIXEL_COLOR8);
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
        EXPECT_EQ(Channel(*image, 5, 0, 2), 5);   // red
        EXPECT_EQ(Channel(*image, 5, 0, 1), 10);  // green
        EXPECT_EQ(Channel(*image, 5, 0, 0), 3);   // blue
        EXPECT_EQ(Channel(*image, 4, 1, 2), 10);

        // One entry reaching 256 makes the whole map 16-bit.
        t.map[5] = 65535;
        path = WriteTiff("palette16.tif", t, index);
        EXPECT_EQ(loader.ReadHeader(header, path).pixelFormat, QV_PIXEL_COLOR16);
        image = loader.Load(path, false, 0);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR16);
        EXPECT_EQ(Channel(*image, 5, 0, 2), 65535);
        // The small entries are now taken as they stand, not scaled up: green stays 10 and the red
        // of entry 4 stays 4.
        EXPECT_EQ(Channel(*image, 5, 0, 1), 10);
        EXPECT_EQ(Channel(*image, 4, 0, 2), 4);
    }
}

// Layouts the row decoders leave alone are drawn into 24-bit colour and marked TIFF.
TEST(LoaderTIFF, OtherLayoutsAreDrawnAsColour)
{
    CqvLoaderTIFF loader;
    TiffParams cmyk;
    cmyk.samples = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    // Left half pure cyan, right half pure black.
    std::string path = WriteTiff("cmyk.tif", cmyk, [](uint32_t x, uint32_t, int s) {
        return x < 10 ? (s == 0 ? 255u : 0u) : (s == 3 ? 255u : 0u);
    });
    CqvImageHeader header;
    // ReadHeader gives QV_FILE_NONE for a layout the row decoders don't take, yet fills in the
    // size. It doesn't mean that Load will fail: Load draws the picture and sets QV_FILE_TIFF
    // itself.
    EXPECT_EQ(loader.ReadHeader(header, path).fileFormat, QV_FILE_NONE);
    EXPECT_EQ(header.width, 20);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(image->fileFormat, QV_FILE_TIFF);
    EXPECT_EQ(Channel(*image, 2, 2, 2), 0);  // cyan: no red
    EXPECT_EQ(Channel(*image, 2, 2, 1), 255);
    EXPECT_EQ(Channel(*image, 2, 2, 0), 255);
    EXPECT_EQ(Channel(*image, 15, 2, 1), 0);

    TiffParams bilevel;
    bilevel.bits = 1;
    bilevel.samples = 1;
    bilevel.photometric = PHOTOMETRIC_MINISBLACK;
    // The bits alternate from 0 at x = 0, so each full byte is 0x55. A wrong bit order within the
    // byte would swap black and white.
    path = WriteTiff("bilevel.tif", bilevel, [](uint32_t x, uint32_t, int) { return x % 2; });
    EXPECT_EQ(loader.ReadHeader(header, path).fileFormat, QV_FILE_NONE);
    image = loader.Load(path, false, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(image->fileFormat, QV_FILE_TIFF);
    EXPECT_EQ(Channel(*image, 0, 0, 1), 0);
    EXPECT_EQ(Channel(*image, 1, 0, 1), 255);

    // Palettes of fewer than 8 bits per index take the same road.
    TiffParams small;
    small.bits = 4;
    small.samples = 1;
    small.photometric = PHOTOMETRIC_PALETTE;
    small.map.assign(3 * 16, 0);
    small.map[3] = 65535;       // entry 3: red
    small.map[16 + 5] = 65535;  // entry 5: green
    path = WriteTiff("palette4.tif", small,
                     [](uint32_t x, uint32_t, int) { return x < 10 ? 3u : 5u; });
    image = loader.Load(path, false, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(image->fileFormat, QV_FILE_TIFF);
    EXPECT_EQ(Channel(*image, 1, 1, 2), 255);
    EXPECT_EQ(Channel(*image, 1, 1, 1), 0);
    EXPECT_EQ(Channel(*image, 12, 1, 1), 255);
    EXPECT_EQ(Channel(*image, 12, 1, 2), 0);

    {
        // libtiff converts the RGB rows to YCbCr when asked to.
        const std::string p = TiffPath("ycbcr.tif");
        TIFF* tif = TIFFOpen(p.c_str(), "w");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        // This tag belongs to the JPEG codec, so it can only be set once the compression has been
        // chosen. The rows passed in below stay plain RGB.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
        std::vector<uint8_t> row(16 * 3);
        for (int x = 0; x < 16; ++x) row[size_t(3 * x)] = 200;  // red
        for (uint32_t y = 0; y < 16; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
        TIFFClose(tif);
        image = loader.Load(p, false, 0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
        // JPEG loses detail and the colours pass through YCbCr and back, so the values are only
        // near the 200 and 0 that were written.
        EXPECT_NEAR(Channel(*image, 8, 8, 2), 200, 6);
        EXPECT_NEAR(Channel(*image, 8, 8, 0), 0, 6);
    }
}

// A CMYK file of 16 bits per sample comes out as the same file of 8 bits does, whatever its
// layout, and as ImageMagick reads a 16-bit CMYK file of its own making.
TEST(LoaderTIFF, SixteenBitCmykIsDrawnLikeEightBit)
{
    CqvLoaderTIFF loader;
    // The product term keeps the pattern from being a plain slope. For (2, 3, 1) it is 26 + 21 +
    // 71 + 1 * 31 = 149.
    const auto ink = [](uint32_t x, uint32_t y, int s) {
        return unsigned(x * 13 + y * 7 + unsigned(s) * 71 + (x * y) % 5 * 31) & 0xFF;
    };
    const struct
    {
        const char* name;
        uint16_t planar;
        bool tiled;
        uint16_t compression;
    } layouts[] = {
        {"contiguous", PLANARCONFIG_CONTIG, false, COMPRESSION_NONE},
        {"planes", PLANARCONFIG_SEPARATE, false, COMPRESSION_ADOBE_DEFLATE},
        {"tiles", PLANARCONFIG_CONTIG, true, COMPRESSION_LZW},
        {"tiled planes", PLANARCONFIG_SEPARATE, true, COMPRESSION_NONE},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TiffParams t;
        // At 37 x 21 the tiled files need 3 x 2 tiles with partial edges, and the last strip holds
        // a single row.
        t.width = 37;
        t.height = 21;
        t.samples = 4;
        t.photometric = PHOTOMETRIC_SEPARATED;
        t.planar = layout.planar;
        t.tiled = layout.tiled;
        t.compression = layout.compression;
        const ImagePtr narrow(loader.Load(WriteTiff("cmyk8.tif", t, ink), false, 0));
        // The same parameters are reused for the wide file, so the 8-bit one must have been
        // written before this.
        t.bits = 16;
        // 16-bit samples that are not plain multiples of 257, so rounding shows.
        const ImagePtr wide(
            loader.Load(WriteTiff("cmyk16.tif", t,
                                  [&](uint32_t x, uint32_t y, int s) {
                                      // Times 257 stretches 0-255 to 0-65535, and the added 0 to
                                      // 128 stays under half a step. Ink 149 gives 38293 to 38421,
                                      // and 38421 / 257 = 149.5 less a little still rounds to 149.
                                      // The cap matters for ink 255, which is already at 65535.
                                      return std::min(ink(x, y, s) * 257 + (x + y) % 129, 65535u);
                                  }),
                        false, 0));
        ASSERT_TRUE(narrow);
        ASSERT_TRUE(wide);
        EXPECT_EQ(wide->PixelFormat(), QV_PIXEL_COLOR8);
        EXPECT_EQ(wide->fileFormat, QV_FILE_TIFF);
        ASSERT_EQ(wide->width, 37);
        ASSERT_EQ(wide->height, 21);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(Channel(*wide, x, y, k), Channel(*narrow, x, y, k), 1)
                        << x << "," << y << " channel " << k;
    }

    // ImageMagick's own 16-bit CMYK file and its own reading of it as RGB.
    REQUIRE_TOOL("convert");
    const std::string path = TiffPath("magick-cmyk16.tif");
    ASSERT_TRUE(savertest::RunTool("convert",
                                   {"-size", "23x17", "plasma:fractal", "-seed", "3", "-colorspace",
                                    "CMYK", "-depth", "16", QString::fromStdString(path)},
                                   nullptr));
    QByteArray rgb;
    ASSERT_TRUE(savertest::RunTool(
        "convert", {QString::fromStdString(path), "-colorspace", "sRGB", "-depth", "8", "rgb:-"},
        &rgb));
    ASSERT_EQ(rgb.size(), 23 * 17 * 3);
    const ImagePtr image(loader.Load(path, false, 0));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    // The tool's bytes are red, green, blue and the picture's places are blue, green, red, hence 2
    // - k. The cast to uint8_t is needed because QByteArray holds char, which may be signed.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(Channel(*image, x, y, 2 - k), uint8_t(rgb[(y * 23 + x) * 3 + k]), 1)
                    << x << "," << y;
}

TEST(LoaderTIFF, SignatureCancelAndMissingFiles)
{
    CqvLoaderTIFF loader;
    const std::string path = WriteTiff("c.tif", TiffParams{}, Pattern);
    EXPECT_TRUE(loader.CanRead(path));
    // With the flag set beforehand Load returns nothing. Loading the same file after clearing it
    // shows that the file was good and that the loader can be used again.
    loader.cancelRequested = true;
    EXPECT_FALSE(loader.Load(path, false, 0));
    loader.cancelRequested = false;
    EXPECT_TRUE(ImagePtr(loader.Load(path, false, 0)));

    const std::string missing = TiffPath("none.tif");
    EXPECT_FALSE(loader.CanRead(missing));
    CqvImageHeader header;
    EXPECT_EQ(loader.ReadHeader(header, missing).fileFormat, QV_FILE_NONE);
    EXPECT_FALSE(loader.Load(missing, false, 0));
    // The temporary stream is closed at the end of this statement, so the four bytes are on disk
    // for the next line. CanRead accepts them although no valid TIFF follows the byte-order mark,
    // so its yes is no promise that Load succeeds.
    std::ofstream(TiffPath("mm.tif")) << "MMxx";
    EXPECT_TRUE(loader.CanRead(TiffPath("mm.tif")));
    EXPECT_FALSE(loader.Load(TiffPath("mm.tif"), false, 0));
}

// No result is checked: the test passes when each decode returns. A file of n bytes is decoded 4n
// times, n cuts and 3n changed bytes, which is why the pictures are tiny.
TEST(LoaderTIFF, FuzzTruncationsAndGarbles)
{
    CqvLoaderTIFF loader;
    TiffParams strips;
    strips.width = 6;
    strips.height = 5;
    TiffParams tiles;
    // One column more than a tile, so each of the four planes has two tiles and the second holds a
    // single real column.
    tiles.width = 17;
    tiles.height = 3;
    tiles.bits = 16;
    tiles.samples = 4;
    tiles.planar = PLANARCONFIG_SEPARATE;
    tiles.tiled = true;
    tiles.compression = COMPRESSION_PACKBITS;
    TiffParams palette;
    palette.width = 4;
    palette.height = 4;
    palette.samples = 1;
    palette.photometric = PHOTOMETRIC_PALETTE;
    // 0x1234 is above 255, so this map takes the 16-bit colour path.
    palette.map.assign(3 * 256, 0x1234);
    for (const TiffParams* t : {&strips, &tiles, &palette}) {
        const std::vector<uint8_t> valid =
            testsupport::ReadFileBytes(WriteTiff("fuzz.tif", *t, Pattern));
        ASSERT_FALSE(valid.empty());
        // The cuts run from an empty file to one byte short. The directory is written after the
        // pixel data, so even short cuts damage it.
        for (size_t len = 0; len < valid.size(); ++len) DecodeBytes(loader, valid.data(), len);
        for (size_t i = 0; i < valid.size(); ++i)
            for (uint8_t v : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
                std::vector<uint8_t> garbled = valid;
                garbled[i] = v;
                DecodeBytes(loader, garbled.data(), garbled.size());
            }
    }
}
