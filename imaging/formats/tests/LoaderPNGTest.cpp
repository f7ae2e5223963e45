// The PNG loader: header table, background composition (matte, bKGD, keepAlpha), palettes,
// small and 16-bit depths, interlacing and damaged files. Files are written here by libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/formats/QvLoaderPNG.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FileBytes.h"

namespace {

// Describes one PNG for WritePng. The defaults give a 3 x 2, 8-bit RGBA file with no optional
// chunks, so a test sets just the fields it is about. Nothing here checks the combination: depth
// must be one that PNG allows for the colour type, and a palette type needs a non-empty palette.
struct PngParams
{
    uint32_t width = 3;
    uint32_t height = 2;
    int depth = 8;
    int type = PNG_COLOR_TYPE_RGB_ALPHA;
    bool interlace = false;
    std::vector<png_color> palette;
    // May be shorter than the palette; PNG treats the entries past its end as opaque.
    std::vector<png_byte> paletteAlpha;  // tRNS of a palette file
    bool greyKey = false;                // tRNS of a grey file
    // Given in the file's own sample units, before any expansion: in a 2-bit file 1 means the
    // second of four greys, not grey 1 of 255.
    png_uint_16 greyKeyValue = 0;
    bool background = false;  // bKGD
    // The colour type decides which member counts: index for a palette file, red, green and blue
    // for a colour file. The rest stay zero from the initialiser.
    png_color_16 backgroundColour{};
};

// Samples stored per pixel, which WritePng needs for its row sizes. Grey and palette files both
// fall to the default, since a palette pixel is a single index.
int ChannelsOf(int type)
{
    switch (type) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

std::string PngPath(const std::string& name)
{
    // The directory is made on demand, and an existing one is no error, so a test may call this in
    // any order. Reusing a name overwrites the earlier file.
    const std::string dir = testsupport::PrivateHome() + "/png";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

using PngSample = std::function<unsigned(uint32_t x, uint32_t y, int channel)>;

// Writes the file; sample gives channel c (file order: grey/index, or R, G, B, then alpha).
std::string WritePng(const std::string& name, const PngParams& s, const PngSample& sample)
{
    const std::string path = PngPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = ChannelsOf(s.type);
    std::vector<std::vector<png_byte>> rows(s.height);
    for (uint32_t y = 0; y < s.height; ++y) {
        std::vector<png_byte>& row = rows[y];
        // Bits per row rounded up to whole bytes: four 2-bit pixels give (4 * 1 * 2 + 7) / 8 = 1
        // byte. The zero fill matters, because depths below 8 are merged in with OR.
        row.assign((size_t(s.width) * channels * s.depth + 7) / 8, 0);
        size_t bit = 0;
        for (uint32_t x = 0; x < s.width; ++x)
            for (int c = 0; c < channels; ++c, bit += size_t(s.depth)) {
                const unsigned v = sample(x, y, c);
                if (s.depth == 16) {
                    // PNG stores 16-bit samples high byte first, whatever the machine's own order.
                    row[bit / 8] = png_byte(v >> 8);
                    row[bit / 8 + 1] = png_byte(v);
                } else if (s.depth == 8) {
                    row[bit / 8] = png_byte(v);
                } else {
                    // The leftmost pixel takes the highest bits. At depth 2 the shifts run 6, 4,
                    // 2, 0, so samples 0, 1, 2, 3 pack into 0x1B. A sample too large for the depth
                    // would spill into its neighbour's bits.
                    row[bit / 8] |= png_byte(v << (8 - s.depth - bit % 8));
                }
            }
    }
    // libpng takes an array of row pointers, so rows must stay alive and unresized until
    // png_write_image returns.
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    // libpng reports an error by jumping back here with a non-zero value. The vectors and the path
    // are built before this point, so the jump skips no destructor, and both branches go on to
    // free the structs and close the file. The path is returned even after a failure.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write " << name;
    } else {
        png_init_io(png, f);
        // The header goes first because png_set_PLTE consults the colour type and depth stored in
        // info. The optional chunks must be set before png_write_info, which writes out the ones
        // that precede the pixels.
        png_set_IHDR(png, info, s.width, s.height, s.depth, s.type,
                     s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
        if (!s.paletteAlpha.empty())
            png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
        if (s.greyKey) {
            png_color_16 key{};
            key.gray = s.greyKeyValue;
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
        if (s.background) png_set_bKGD(png, info, &s.backgroundColour);
        png_write_info(png, info);
        // Runs the Adam7 passes itself when interlacing is set, so the same full rows serve both
        // layouts.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return path;
}

// Column 0 opaque, column 1 transparent, column 2 half transparent; colour 200, 100, 50.
unsigned RgbaSample(uint32_t x, uint32_t, int c)
{
    // In file order R, G, B. Loaded images keep blue first, so an untouched pixel comes back from
    // Bgr as 50, 100, 200.
    static constexpr unsigned kColour[3] = {200, 100, 50};
    if (c < 3) return kColour[c];
    return x == 0 ? 255 : x == 1 ? 0 : 128;
}

// Blue, green, red of pixel (x, 0).
std::vector<int> Bgr(const CqvImage& image, int x)
{
    return {Channel(image, x, 0, 0), Channel(image, x, 0, 1), Channel(image, x, 0, 2)};
}

// Builds a fresh loader for each call, so neither keepAlpha nor the matte carries over from an
// earlier load. The lowest byte of matteRgb goes to matte[0]. A failed load comes back as an empty
// ImagePtr.
ImagePtr LoadWith(const std::string& path, bool keepAlpha, uint32_t matteRgb)
{
    CqvLoaderPNG loader;
    loader.keepAlpha = keepAlpha;
    loader.matte[0] = uint8_t(matteRgb);
    loader.matte[1] = uint8_t(matteRgb >> 8);
    loader.matte[2] = uint8_t(matteRgb >> 16);
    return ImagePtr(loader.Load(path, false, 0));
}

}  // namespace

TEST(LoaderPNG, FixtureDecodes)
{
    // A 16 x 16 bilevel grey file: too shallow for a header, expanded to 8-bit grey on load.
    const std::string path = testsupport::FixturePath("PNG.png");
    REQUIRE_FIXTURE(path);
    CqvLoaderPNG loader;
    // CanRead accepts the file although ReadHeader then reports no format, so a missing header
    // does not mean that Load will fail.
    ASSERT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    EXPECT_EQ(loader.ReadHeader(header, path).fileFormat, QV_FILE_NONE);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 16);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_GRAY8);
    EXPECT_EQ(image->fileFormat, QV_FILE_PNG);
    for (int v : GreyValues(*image)) EXPECT_TRUE(v == 0 || v == 255) << v;
}

TEST(LoaderPNG, HeaderPixelFormatByColourTypeAndDepth)
{
    struct Case
    {
        int type, depth, format;
    };
    // The format describes the file, not the outcome of a load: 8-bit RGBA is announced as ALPHA8,
    // while loading it without keepAlpha gives COLOR8. Grey with alpha is announced as plain grey,
    // and a 4-bit palette already as 8-bit colour, whereas 2-bit grey gets no header.
    const Case cases[] = {
        {PNG_COLOR_TYPE_GRAY, 8, QV_PIXEL_GRAY8},
        {PNG_COLOR_TYPE_GRAY, 16, QV_PIXEL_GRAY16},
        {PNG_COLOR_TYPE_GRAY, 2, QV_PIXEL_UNKNOWN},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, QV_PIXEL_GRAY8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, QV_PIXEL_GRAY16},
        {PNG_COLOR_TYPE_PALETTE, 4, QV_PIXEL_COLOR8},
        {PNG_COLOR_TYPE_PALETTE, 8, QV_PIXEL_COLOR8},
        {PNG_COLOR_TYPE_RGB, 8, QV_PIXEL_COLOR8},
        {PNG_COLOR_TYPE_RGB, 16, QV_PIXEL_COLOR16},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, QV_PIXEL_ALPHA8},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, QV_PIXEL_ALPHA16},
    };
    CqvLoaderPNG loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", depth " << c.depth);
        PngParams s;
        s.type = c.type;
        s.depth = c.depth;
        if (c.type == PNG_COLOR_TYPE_PALETTE) s.palette.assign(4, png_color{1, 2, 3});
        // The value 1 fits every depth in the table and is a valid index into the four-entry
        // palette, so one sampler serves all cases.
        const std::string path = WritePng("h.png", s, [](uint32_t, uint32_t, int) { return 1u; });
        CqvImageHeader header;
        loader.ReadHeader(header, path);
        EXPECT_EQ(header.pixelFormat, c.format);
        // Relies on QV_PIXEL_UNKNOWN being 0: a case without a pixel format must also leave the
        // file format at none.
        EXPECT_EQ(header.fileFormat, c.format ? QV_FILE_PNG : QV_FILE_NONE);
        if (c.format) {
            EXPECT_EQ(header.width, 3);
        }
    }
}

TEST(LoaderPNG, AlphaComposedOverMatteOrKept)
{
    const std::string path = WritePng("rgba.png", PngParams{}, RgbaSample);
    ImagePtr white = LoadWith(path, false, 0xFFFFFF);
    ASSERT_TRUE(white);
    ASSERT_EQ(white->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(white->fileFormat, QV_FILE_PNG);
    EXPECT_EQ(Bgr(*white, 0), (std::vector<int>{50, 100, 200}));
    EXPECT_EQ(Bgr(*white, 1), (std::vector<int>{255, 255, 255}));
    // Half transparent blue over white: 50 * 128/255 + 255 * 127/255 is about 152, and the margin
    // of 2 allows for rounding. The blend works on the stored values; one in linear light would
    // come out much brighter.
    EXPECT_NEAR(Channel(*white, 2, 0, 0), (50 + 255) / 2, 2);
    // A second matte shows that the transparent pixel follows the setting and is not simply white.
    ImagePtr black = LoadWith(path, false, 0x000000);
    EXPECT_EQ(Bgr(*black, 1), (std::vector<int>{0, 0, 0}));

    ImagePtr kept = LoadWith(path, true, 0xFFFFFF);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->PixelFormat(), QV_PIXEL_ALPHA8);
    // A kept transparent pixel still holds its stored colour, neither multiplied by its zero alpha
    // nor replaced by the matte.
    EXPECT_EQ(Bgr(*kept, 1), (std::vector<int>{50, 100, 200}));
    EXPECT_EQ(Channel(*kept, 0, 0, 3), 255);
    EXPECT_EQ(Channel(*kept, 1, 0, 3), 0);
    EXPECT_EQ(Channel(*kept, 2, 0, 3), 128);
}

TEST(LoaderPNG, FileBackgroundWinsOverMatte)
{
    PngParams s;
    s.background = true;
    // Green and blue stay 0, so the file asks for pure red. The transparent pixel must then read
    // 0, 0, 255 in blue-first order, despite the white matte passed to LoadWith.
    s.backgroundColour.red = 255;
    const std::string path = WritePng("bkgd.png", s, RgbaSample);
    ImagePtr image = LoadWith(path, false, 0xFFFFFF);
    ASSERT_TRUE(image);
    EXPECT_EQ(Bgr(*image, 1), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(Bgr(*image, 0), (std::vector<int>{50, 100, 200}));
}

TEST(LoaderPNG, SixteenBitAlphaOverAWhiteMatteStaysWhite)
{
    PngParams s;
    s.depth = 16;
    const std::string path = WritePng("rgba16.png", s, [](uint32_t x, uint32_t y, int c) {
        // Multiplying by 257 repeats the byte in both halves: 200 becomes 0xC8C8. Adding 1 to the
        // colours gives 0xC8C9, which exposes swapped bytes or a detour through 8 bits. Alpha gets
        // no extra 1, since 255 * 257 is already 65535 and would overflow 16 bits.
        return RgbaSample(x, y, c) * 257 + (c < 3 ? 1 : 0);
    });
    ImagePtr image = LoadWith(path, false, 0xFFFFFF);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR16);
    EXPECT_EQ(Bgr(*image, 0), (std::vector<int>{50 * 257 + 1, 100 * 257 + 1, 200 * 257 + 1}));
    // The matte is set as 8-bit values and must widen to the full 16-bit range; 255 or 65280 here
    // would no longer be white.
    EXPECT_EQ(Bgr(*image, 1), (std::vector<int>{65535, 65535, 65535}));

    ImagePtr kept = LoadWith(path, true, 0xFFFFFF);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->PixelFormat(), QV_PIXEL_ALPHA16);
    EXPECT_EQ(Channel(*kept, 1, 0, 2), 200 * 257 + 1);
    EXPECT_EQ(Channel(*kept, 2, 0, 3), 128 * 257);
}

TEST(LoaderPNG, GreyLayouts)
{
    // Grey with alpha always loses its alpha; with keepAlpha the grey values are unblended.
    PngParams ga;
    ga.type = PNG_COLOR_TYPE_GRAY_ALPHA;
    const std::string gaPath = WritePng("ga.png", ga, [](uint32_t x, uint32_t, int c) {
        return c == 0 ? 40u : (x == 1 ? 0u : 255u);
    });
    ImagePtr kept = LoadWith(gaPath, true, 0xFFFFFF);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->PixelFormat(), QV_PIXEL_GRAY8);
    // The six pixels include the transparent column 1, which keeps 40 instead of turning into the
    // white matte.
    EXPECT_EQ(GreyValues(*kept), (std::vector<int>{40, 40, 40, 40, 40, 40}));
    ImagePtr flat = LoadWith(gaPath, false, 0xFFFFFF);
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->PixelFormat(), QV_PIXEL_GRAY8);
    EXPECT_EQ(Channel(*flat, 0, 0, 0), 40);
    EXPECT_EQ(Channel(*flat, 1, 0, 0), 255);

    // 2-bit grey: no header, yet the picture loads expanded to 8 bits.
    PngParams two;
    two.type = PNG_COLOR_TYPE_GRAY;
    two.depth = 2;
    two.width = 4;
    two.height = 1;
    const std::string twoPath =
        WritePng("grey2.png", two, [](uint32_t x, uint32_t, int) { return x; });
    CqvLoaderPNG loader;
    CqvImageHeader header;
    EXPECT_EQ(loader.ReadHeader(header, twoPath).fileFormat, QV_FILE_NONE);
    ImagePtr expanded(loader.Load(twoPath, false, 0));
    ASSERT_TRUE(expanded);
    ASSERT_EQ(expanded->PixelFormat(), QV_PIXEL_GRAY8);
    // The four levels spread evenly over 8 bits in steps of 255 / 3 = 85.
    EXPECT_EQ(GreyValues(*expanded), (std::vector<int>{0, 85, 170, 255}));
    // With a transparent key the keyed pixels take the matte's grey.
    two.greyKey = true;
    // Selects the pixel in column 1, which shows as 85 once expanded. The key has to be matched
    // against the stored value 1.
    two.greyKeyValue = 1;
    const std::string keyPath =
        WritePng("grey2key.png", two, [](uint32_t x, uint32_t, int) { return x; });
    ImagePtr keyed = LoadWith(keyPath, false, 0xFFFFFF);
    ASSERT_TRUE(keyed);
    ASSERT_EQ(keyed->PixelFormat(), QV_PIXEL_GRAY8);
    EXPECT_EQ(GreyValues(*keyed), (std::vector<int>{0, 255, 170, 255}));
    keyed = LoadWith(keyPath, false, 0x000000);
    ASSERT_TRUE(keyed);
    EXPECT_EQ(GreyValues(*keyed), (std::vector<int>{0, 0, 170, 255}));
    keyed = LoadWith(keyPath, true, 0xFFFFFF);
    ASSERT_TRUE(keyed);
    // With keepAlpha the key has no effect on the greys: column 1 is 85 again.
    EXPECT_EQ(GreyValues(*keyed), (std::vector<int>{0, 85, 170, 255}));

    // 16-bit grey with a transparent key value over a white matte.
    PngParams g16;
    g16.type = PNG_COLOR_TYPE_GRAY;
    g16.depth = 16;
    g16.greyKey = true;
    // The two bytes differ, so the unblended value checked at the end would reveal a swapped byte
    // order.
    g16.greyKeyValue = 0x0102;
    const std::string g16Path = WritePng(
        "grey16.png", g16, [](uint32_t x, uint32_t, int) { return x == 1 ? 0x0102u : 0xA0B0u; });
    ImagePtr grey16 = LoadWith(g16Path, false, 0xFFFFFF);
    ASSERT_TRUE(grey16);
    ASSERT_EQ(grey16->PixelFormat(), QV_PIXEL_GRAY16);
    EXPECT_EQ(Channel(*grey16, 0, 0, 0), 0xA0B0);
    EXPECT_EQ(Channel(*grey16, 1, 0, 0), 0xFFFF);
    grey16 = LoadWith(g16Path, true, 0xFFFFFF);
    ASSERT_TRUE(grey16);
    EXPECT_EQ(Channel(*grey16, 1, 0, 0), 0x0102);
}

TEST(LoaderPNG, PalettesShowTheirColours)
{
    // Entry 0 transparent, entry 1 red, entry 2 green.
    const std::vector<png_color> palette = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
    // The default width of 3 makes x run through the three palette entries.
    auto index = [](uint32_t x, uint32_t, int) { return x; };
    for (int depth : {4, 8}) {
        SCOPED_TRACE(testing::Message() << depth << "-bit palette");
        PngParams s;
        s.type = PNG_COLOR_TYPE_PALETTE;
        s.depth = depth;
        s.palette = palette;
        // One alpha value for three colours: entry 0 is transparent, and entries 1 and 2 stay
        // opaque.
        s.paletteAlpha = {0};
        const std::string path = WritePng("palette.png", s, index);
        ImagePtr image = LoadWith(path, false, 0xFFFFFF);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
        EXPECT_EQ(Bgr(*image, 0), (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(Bgr(*image, 1), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(Bgr(*image, 2), (std::vector<int>{0, 255, 0}));

        // Kept alpha: small palettes expand with their transparency, 8-bit ones by lookup.
        ImagePtr kept = LoadWith(path, true, 0xFFFFFF);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->PixelFormat(), depth == 4 ? QV_PIXEL_ALPHA8 : QV_PIXEL_COLOR8);
        EXPECT_EQ(Bgr(*kept, 1), (std::vector<int>{0, 0, 255}));
        // The stored blue of entry 0 shows again at both depths. At 8 bits the result has no alpha
        // channel, so nothing in the image marks this pixel as transparent.
        EXPECT_EQ(Bgr(*kept, 0), (std::vector<int>{255, 0, 0}));
    }
}

TEST(LoaderPNG, InterlacedEqualsPlain)
{
    PngParams s;
    s.type = PNG_COLOR_TYPE_RGB;
    // Neither side is a multiple of 8, so the 8 x 8 Adam7 pattern is cut off at the right and
    // bottom edges.
    s.width = 13;
    s.height = 11;
    auto sample = [](uint32_t x, uint32_t y, int c) {
        // Neighbours differ by 17 across and 23 down, so a misplaced pixel shows. The mask keeps
        // sums such as 12 * 17 + 10 * 23 = 434 within 8 bits.
        return (x * 17 + y * 23 + unsigned(c) * 5) & 0xFF;
    };
    ImagePtr plain = LoadWith(WritePng("plain.png", s, sample), false, 0);
    s.interlace = true;
    ImagePtr interlaced = LoadWith(WritePng("adam7.png", s, sample), false, 0);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(interlaced);
    int wrong = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
            for (int c = 0; c < 3; ++c) {
                // The plain image is checked against the formula and the interlaced one against
                // the plain, as comparing just the two would miss a mistake they share. 2 - c
                // turns the blue-first channel into the file's red-first one.
                wrong += Channel(*plain, x, y, c) != int(sample(x, y, 2 - c));
                wrong += Channel(*interlaced, x, y, c) != Channel(*plain, x, y, c);
            }
    EXPECT_EQ(wrong, 0);
}

TEST(LoaderPNG, MissingEmptyAndTruncatedFiles)
{
    CqvLoaderPNG loader;
    // PngPath creates the directory but not the file, so it is the file alone that is missing.
    const std::string missing = PngPath("none.png");
    EXPECT_FALSE(loader.CanRead(missing));
    EXPECT_FALSE(loader.Load(missing, false, 0));
    CqvImageHeader header;
    EXPECT_EQ(loader.ReadHeader(header, missing).fileFormat, QV_FILE_NONE);
    std::ofstream(PngPath("empty.png")).close();
    EXPECT_FALSE(loader.CanRead(PngPath("empty.png")));
    EXPECT_FALSE(loader.Load(PngPath("empty.png"), false, 0));
}

namespace {

// Flattened and with its alpha kept, as the two kinds of callers read a PNG.
void DecodeBothWays(const uint8_t* data, size_t size)
{
    CqvLoaderPNG loader;
    DecodeBytes(loader, data, size);
    // The same loader goes round again, so a decode that failed must leave it usable.
    loader.keepAlpha = true;
    DecodeBytes(loader, data, size);
}

}  // namespace

TEST(LoaderPNG, FuzzTruncationsAndGarbles)
{
    PngParams rgba;
    rgba.width = 5;
    rgba.height = 4;
    rgba.interlace = true;
    PngParams palette;
    palette.type = PNG_COLOR_TYPE_PALETTE;
    palette.depth = 2;
    palette.palette.assign(3, png_color{9, 8, 7});
    palette.paletteAlpha = {0, 128};
    palette.background = true;
    palette.backgroundColour.index = 1;
    // Values 0 to 2 stay inside the three-entry palette and fit its 2-bit depth.
    auto sample = [](uint32_t x, uint32_t y, int c) { return (x + y + unsigned(c)) % 3; };
    for (const PngParams* s : {&rgba, &palette}) {
        const std::vector<uint8_t> valid =
            testsupport::ReadFileBytes(WritePng("fuzz.png", *s, sample));
        // An empty file would let both loops below run zero times and the test pass unnoticed.
        ASSERT_FALSE(valid.empty());
        const std::string path = PngPath("cut.png");
        // Stops one byte short of the whole file, which would load. A cut that costs only the
        // final byte must still be refused.
        for (size_t len = 0; len < valid.size(); ++len) {
            DecodeBothWays(valid.data(), len);
            // The temporary stream closes at the end of the statement, so the shortened file is
            // complete on disk before LoadWith opens it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(valid.data()), std::streamsize(len));
            ASSERT_FALSE(LoadWith(path, false, 0)) << "length " << len;
        }
        for (size_t i = 0; i < valid.size(); ++i)
            for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF)}) {
                std::vector<uint8_t> garbled = valid;
                garbled[i] = v;
                // No result is asserted, since a changed byte may leave a readable picture or
                // equal the original one; the decode just has to return.
                DecodeBothWays(garbled.data(), garbled.size());
            }
    }
}
