// The TIFF saver: all six formats read back exactly (16-bit included), the tags as laid down
// for every compression option, and ImageMagick's view of the file.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <string>

#include <QByteArray>
#include <QList>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "platform/ByteReader.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/Fixtures.h"

namespace {

using savertest::FreshDir;

const int kAllFormats[] = {QV_PIXEL_GRAY8,   QV_PIXEL_GRAY16, QV_PIXEL_COLOR8,
                           QV_PIXEL_COLOR16, QV_PIXEL_ALPHA8, QV_PIXEL_ALPHA16};

// Zero marks a tag that was not read. Apart from extraCount, which is 0 without alpha, no tag is
// expected to be 0, so an unreadable file fails the comparisons.
struct Tags
{
    uint32_t width = 0, height = 0;
    // TIFFGetField stores through untyped variable arguments, so these must be exactly 16 bits
    // wide, as width and height must be 32; another size would be filled wrongly.
    uint16_t samples = 0, bits = 0, photometric = 0, compression = 0, planar = 0, orientation = 0,
             extraCount = 0, extra = 0;
};

Tags ReadTags(const std::string& path)
{
    Tags t;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &t.orientation);
    uint16_t* extra = nullptr;
    // The array belongs to libtiff and is gone after TIFFClose, so its first value is copied out
    // while the file is open.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &t.extraCount, &extra) && extra && t.extraCount)
        t.extra = extra[0];
    TIFFClose(tif);
    return t;
}

// Five options times six formats give thirty files, each compared pixel by pixel through the
// loader and tag by tag through ReadTags. The options 7 and -1 match none of the saver's named
// choices and must give an uncompressed file.
TEST(SaverTIFF, EveryFormatAndCompressionReadsBackExactly)
{
    const std::string dir = FreshDir("tiff-roundtrip");
    CqvImageLoader loader;
    loader.SetKeepAlpha(true);
    const struct
    {
        int32_t option;
        uint16_t tag;
    } compressions[] = {{CqvSaverTIFF::kNone, COMPRESSION_NONE},
                        {CqvSaverTIFF::kLZW, COMPRESSION_LZW},
                        {CqvSaverTIFF::kPackBits, COMPRESSION_PACKBITS},
                        {7, COMPRESSION_NONE},
                        {-1, COMPRESSION_NONE}};
    for (const auto& compression : compressions) {
        for (int format : kAllFormats) {
            SCOPED_TRACE(::testing::Message()
                         << "compression " << compression.option << " format " << format);
            // Nine pixels leave padding at the end of the rows in memory for every format without
            // alpha: an 8-bit grey row is 9 bytes in a stride of 12. Padding taken for pixels
            // would show in the comparison.
            const ImagePtr image = savertest::PatternImage(format, 9, 4, unsigned(format));
            const std::string path = dir + "/picture.tif";
            CqvSaverTIFF saver;
            saver.compression = compression.option;
            ASSERT_TRUE(saver.Save(image.get(), path));
            const ImagePtr back(loader.Load(path));
            ASSERT_TRUE(back);
            EXPECT_TRUE(savertest::SameImage(*image, *back));

            const Tags t = ReadTags(path);
            const int channels = image->ChannelCount();
            EXPECT_EQ(t.width, 9u);
            EXPECT_EQ(t.height, 4u);
            EXPECT_EQ(t.samples, channels);
            // 16-bit colour has 48 bits per pixel, so 48 / 8 / 3 = 2 bytes per channel and a tag
            // of 16.
            EXPECT_EQ(t.bits, 8 * image->BytesPerChannel());
            EXPECT_EQ(t.photometric, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            EXPECT_EQ(t.compression, compression.tag);
            EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
            EXPECT_EQ(t.orientation, ORIENTATION_TOPLEFT);
            // RGB accounts for three samples, so a fourth has to be declared as an extra one.
            EXPECT_EQ(t.extraCount, channels == 4 ? 1 : 0);
            if (channels == 4) {
                // Unassociated alpha means that the colours are stored without being multiplied by
                // it.
                EXPECT_EQ(t.extra, EXTRASAMPLE_UNASSALPHA);
            }
        }
    }
}

// tiffinfo's account of a file's first directory without its strip layout.
std::string TagsBesideStrips(const std::string& path)
{
    QByteArray listing;
    // A failed tool gives an empty string, which the caller must rule out, or two failures would
    // compare as equal.
    if (!savertest::RunTool("tiffinfo", {QString::fromStdString(path)}, &listing)) return {};
    std::string kept;
    // The directory's offset moves with the amount of strip data before it, so it can differ
    // between files whose tags agree.
    for (const QByteArray& line : listing.split('\n'))
        if (!line.contains("Rows/Strip") && !line.contains("TIFF Directory at offset"))
            kept += line.toStdString() + "\n";
    return kept;
}

// A tall picture spans several strips of about a megabyte, the last one short. libtiff's own copy
// of it with one row to a strip (tiffcp) has the same tags (tiffinfo) and ImageMagick decodes
// the same samples from both, so the strip layout changes nothing a reader sees.
TEST(SaverTIFF, PicturesOfManyStripsMatchTheOneRowLayout)
{
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("tiffinfo");
    REQUIRE_TOOL("convert");
    const std::string dir = FreshDir("tiff-strips");
    // The pixel data comes to 1.2, 2.85, 2.34 and 2.4 million bytes, each more than one strip
    // holds, and the cases cover all three compression options.
    const struct
    {
        int format;
        int32_t compression;
        int width, height;
    } cases[] = {{QV_PIXEL_GRAY8, CqvSaverTIFF::kNone, 300, 4000},
                 {QV_PIXEL_COLOR8, CqvSaverTIFF::kLZW, 500, 1900},
                 {QV_PIXEL_COLOR16, CqvSaverTIFF::kNone, 300, 1300},
                 {QV_PIXEL_ALPHA8, CqvSaverTIFF::kPackBits, 400, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "format " << c.format << " compression " << c.compression);
        const ImagePtr image =
            savertest::PatternImage(c.format, c.width, c.height, unsigned(c.format));
        const std::string ours = dir + "/ours.tif", rows = dir + "/rows.tif";
        CqvSaverTIFF saver;
        saver.compression = c.compression;
        ASSERT_TRUE(saver.Save(image.get(), ours));
        TIFF* tif = TIFFOpen(ours.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // The bounds exclude both a single strip and one strip per row, which would be at least
        // 1300 strips here.
        EXPECT_GT(TIFFNumberOfStrips(tif), 1u);
        EXPECT_LT(TIFFNumberOfStrips(tif), 20u);
        TIFFClose(tif);
        // Without a compression argument tiffcp keeps that of its input, so the compression line
        // of the two listings must match too.
        ASSERT_TRUE(savertest::RunTool(
            "tiffcp", {"-r", "1", QString::fromStdString(ours), QString::fromStdString(rows)},
            nullptr));
        const std::string tags = TagsBesideStrips(ours);
        EXPECT_NE(tags, "");
        EXPECT_EQ(tags, TagsBesideStrips(rows));
        QByteArray samples, expected;
        ASSERT_TRUE(savertest::RunTool(
            "convert", {QString::fromStdString(ours), "-depth", "16", "rgba:-"}, &samples));
        ASSERT_TRUE(savertest::RunTool(
            "convert", {QString::fromStdString(rows), "-depth", "16", "rgba:-"}, &expected));
        // Grey pictures are also written out as four 16-bit samples, 8 bytes per pixel: 300 * 4000
        // * 8 = 9600000 for the first case. The check keeps two empty or equally short outputs
        // from passing as a match.
        EXPECT_EQ(samples.size(), c.width * c.height * 8);
        // Comparing inside EXPECT_TRUE keeps megabytes of samples out of a failure message.
        EXPECT_TRUE(samples == expected);

        CqvImageLoader loader;
        loader.SetKeepAlpha(true);
        const ImagePtr back(loader.Load(ours));
        ASSERT_TRUE(back);
        EXPECT_TRUE(savertest::SameImage(*image, *back));
    }
}

TEST(SaverTIFF, ImageMagickReadsSixteenBitColour)
{
    REQUIRE_TOOL("identify");
    const std::string dir = FreshDir("tiff-identify");
    auto image = std::make_unique<CqvImageColor16>(2, 1);
    image->At(0, 0) = {0x1234, 0x5678, 0x9ABC};  // blue, green, red
    // Low bytes such as the 0x01 of 0x8001 would be lost if the samples passed through 8 bits
    // anywhere.
    image->At(1, 0) = {0xFFFF, 0x0000, 0x8001};
    ASSERT_TRUE(CqvSaverTIFF().Save(image.get(), dir + "/wide.tif"));
    EXPECT_EQ(savertest::Identify(dir + "/wide.tif", "%w %h %z"), "2 1 16");
    // The first pixel as ImageMagick decodes it, red first.
    QByteArray out;
    // The byte order is requested explicitly so that it suits Load16 below, whose false argument
    // selects most significant byte first.
    ASSERT_TRUE(savertest::RunTool(
        "convert",
        {QString::fromStdString(dir + "/wide.tif"), "-depth", "16", "-endian", "MSB", "rgb:-"},
        &out));
    // Two pixels of three 2-byte samples make 12 bytes; the assertion comes before sample() reads
    // from the buffer.
    ASSERT_EQ(out.size(), 12);
    const auto sample = [&](int i) {
        return platform::Load16(reinterpret_cast<const uint8_t*>(out.constData()) + 2 * i, false);
    };
    EXPECT_EQ(sample(0), 0x9ABCu);
    EXPECT_EQ(sample(1), 0x5678u);
    EXPECT_EQ(sample(2), 0x1234u);
    // Sample 3 starts at byte 6 and is the red of the second pixel, which shows that the pixels
    // follow each other without a gap.
    EXPECT_EQ(sample(3), 0x8001u);
}

}  // namespace
