// The PNG saver: all six formats read back exactly, 16-bit samples stored big-endian, the
// compression level clamped and kept, interlacing, and ImageMagick's view of the file.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/Fixtures.h"

namespace {

using savertest::FreshDir;

// The file as libpng delivers it without transformations: header fields and raw row bytes.
struct RawPng
{
    // Stays false unless ReadRaw gets to its end, so a file that cannot be opened or that libpng
    // rejects is told apart before rows is indexed.
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    std::vector<std::vector<unsigned char>> rows;
};

// Owns everything one read must release. It lives in ReadRaw's frame while ReadRawInto only
// borrows it, so a libpng error that jumps back into ReadRawInto skips no destructor, and the
// release happens when ReadRaw returns.
struct RawSession
{
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~RawSession()
    {
        // Also frees the rows png_read_png allocated, since they belong to the info struct. If
        // only png was created, a null is passed in place of the info address.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

bool ReadRawInto(RawSession& s, RawPng& raw)
{
    // libpng reports an error by jumping back here with a non-zero value. The frame that called
    // setjmp must still be active then, so the calls that read the file follow in this same
    // function.
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file);
    // The identity transform leaves 16-bit samples in file order, high byte first, and colours red
    // first. Interlaced files still arrive as complete rows.
    png_read_png(s.png, s.info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_get_IHDR(s.png, s.info, &raw.width, &raw.height, &raw.depth, &raw.colourType,
                 &raw.interlace, nullptr, nullptr);
    return true;
}

RawPng ReadRaw(const std::string& path)
{
    RawPng raw;
    RawSession s;
    s.file = std::fopen(path.c_str(), "rb");
    if (!s.file) return raw;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    s.info = png_create_info_struct(s.png);
    if (!ReadRawInto(s, raw)) return RawPng();
    png_bytepp rows = png_get_rows(s.png, s.info);
    const size_t bytes = png_get_rowbytes(s.png, s.info);
    // Copies each row, because libpng's own rows go away with the session on return. An 11-pixel
    // row of 16-bit RGB is 11 * 3 * 2 = 66 bytes.
    for (png_uint_32 y = 0; y < raw.height; ++y) raw.rows.emplace_back(rows[y], rows[y] + bytes);
    raw.ok = true;
    return raw;
}

// Checks each file twice: the loader must return the same picture, and ReadRaw must find the
// expected header and byte order. The second check catches a mistake that saver and loader share
// and that would cancel out in the round trip.
TEST(SaverPNG, EveryFormatReadsBackExactly)
{
    const std::string dir = FreshDir("png-roundtrip");
    CqvImageLoader loader;
    loader.SetKeepAlpha(true);
    const struct
    {
        int format;
        int depth;
        int colourType;
    } cases[] = {{QV_PIXEL_GRAY8, 8, PNG_COLOR_TYPE_GRAY},
                 {QV_PIXEL_GRAY16, 16, PNG_COLOR_TYPE_GRAY},
                 {QV_PIXEL_COLOR8, 8, PNG_COLOR_TYPE_RGB},
                 {QV_PIXEL_COLOR16, 16, PNG_COLOR_TYPE_RGB},
                 {QV_PIXEL_ALPHA8, 8, PNG_COLOR_TYPE_RGB_ALPHA},
                 {QV_PIXEL_ALPHA16, 16, PNG_COLOR_TYPE_RGB_ALPHA}};
    for (const bool interlaced : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "format " << c.format << " interlaced " << interlaced);
            const ImagePtr image = savertest::PatternImage(c.format, 11, 7, unsigned(c.format));
            // All twelve rounds write to this one path, so each save has to replace the previous
            // picture.
            const std::string path = dir + "/picture.png";
            CqvSaverPNG saver;
            saver.interlaced = interlaced ? 1 : 0;
            ASSERT_TRUE(saver.Save(image.get(), path));
            const ImagePtr back(loader.Load(path));
            ASSERT_TRUE(back);
            EXPECT_TRUE(savertest::SameImage(*image, *back));

            const RawPng raw = ReadRaw(path);
            ASSERT_TRUE(raw.ok);
            EXPECT_EQ(raw.depth, c.depth);
            EXPECT_EQ(raw.colourType, c.colourType);
            EXPECT_EQ(raw.interlace, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE);
            // The file's first sample is red (or grey), most significant byte first.
            const int first = Channel(*image, 0, 0, image->ChannelCount() == 1 ? 0 : 2);
            if (c.depth == 16) {
                // A sample of 0x1234 must be stored as 0x12 followed by 0x34.
                EXPECT_EQ(raw.rows[0][0], first >> 8);
                EXPECT_EQ(raw.rows[0][1], first & 0xFF);
            } else {
                EXPECT_EQ(raw.rows[0][0], first);
            }
        }
    }
}

// Save writes the level it really used back into the public field, so the test reads the field
// after saving: 12 becomes 9 and -5 becomes 0.
TEST(SaverPNG, CompressionLevelIsClampedAndKept)
{
    const std::string dir = FreshDir("png-level");
    // A compressible picture, so that the level shows in the size.
    auto image = std::make_unique<CqvImageColor8>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image->At(x, y) = {(unsigned char)(x * 4), 0, (unsigned char)y};
    const struct
    {
        int32_t given, kept;
    } cases[] = {{12, 9}, {9, 9}, {6, 6}, {0, 0}, {-5, 0}};
    for (const auto& c : cases) {
        CqvSaverPNG saver;
        saver.compressionLevel = c.given;
        // The given level is part of the name, which keeps all five files for the size comparisons
        // after the loop.
        ASSERT_TRUE(saver.Save(image.get(), dir + "/l" + std::to_string(c.given) + ".png"));
        EXPECT_EQ(saver.compressionLevel, c.kept) << c.given;
    }
    // Level 0 only stores the data, so its file must be larger than the one from level 9.
    EXPECT_GT(std::filesystem::file_size(dir + "/l0.png"),
              std::filesystem::file_size(dir + "/l9.png"));
    // Equal sizes show that the clamped level also reached the encoder, not just the field.
    EXPECT_EQ(std::filesystem::file_size(dir + "/l12.png"),
              std::filesystem::file_size(dir + "/l9.png"));
}

TEST(SaverPNG, ImageMagickSeesDepthAndAlpha)
{
    REQUIRE_TOOL("identify");
    const std::string dir = FreshDir("png-identify");
    const struct
    {
        int format;
        const char* expected;
    } cases[] = {{QV_PIXEL_GRAY16, "5 3 16 False"},
                 {QV_PIXEL_COLOR8, "5 3 8 False"},
                 {QV_PIXEL_ALPHA16, "5 3 16 True"}};
    for (const auto& c : cases) {
        const ImagePtr image = savertest::PatternImage(c.format, 5, 3);
        const std::string path = dir + "/p" + std::to_string(c.format) + ".png";
        ASSERT_TRUE(CqvSaverPNG().Save(image.get(), path));
        // The format asks for width, height, depth and the presence of alpha, so "5 3 16 True" is
        // a 5 by 3 picture with 16-bit samples and an alpha channel.
        EXPECT_EQ(savertest::Identify(path, "%w %h %z %A"), c.expected) << c.format;
    }
}

}  // namespace
