// The TIFF saver: all six formats read back exactly (16-bit included), the tags as laid down
// for every compression option, and ImageMagick's view of the file.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <string>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "platform/ByteReader.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/Fixtures.h"

namespace {

using savertest::FreshDir;

const int kAllFormats[] = {QV_PIXEL_GRAY8,   QV_PIXEL_GRAY16, QV_PIXEL_COLOR8,
                           QV_PIXEL_COLOR16, QV_PIXEL_ALPHA8, QV_PIXEL_ALPHA16};

struct Tags
{
    uint32_t width = 0, height = 0;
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
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &t.extraCount, &extra) && extra && t.extraCount)
        t.extra = extra[0];
    TIFFClose(tif);
    return t;
}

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
            EXPECT_EQ(t.bits, 8 * image->BytesPerChannel());
            EXPECT_EQ(t.photometric, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            EXPECT_EQ(t.compression, compression.tag);
            EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
            EXPECT_EQ(t.orientation, ORIENTATION_TOPLEFT);
            EXPECT_EQ(t.extraCount, channels == 4 ? 1 : 0);
            if (channels == 4) {
                EXPECT_EQ(t.extra, EXTRASAMPLE_UNASSALPHA);
            }
        }
    }
}

TEST(SaverTIFF, ImageMagickReadsSixteenBitColour)
{
    REQUIRE_TOOL("identify");
    const std::string dir = FreshDir("tiff-identify");
    auto image = std::make_unique<CqvImageColor16>(2, 1);
    image->At(0, 0) = {0x1234, 0x5678, 0x9ABC};  // blue, green, red
    image->At(1, 0) = {0xFFFF, 0x0000, 0x8001};
    ASSERT_TRUE(CqvSaverTIFF().Save(image.get(), dir + "/wide.tif"));
    EXPECT_EQ(savertest::Identify(dir + "/wide.tif", "%w %h %z"), "2 1 16");
    // The first pixel as ImageMagick decodes it, red first.
    QByteArray out;
    ASSERT_TRUE(savertest::RunTool(
        "convert",
        {QString::fromStdString(dir + "/wide.tif"), "-depth", "16", "-endian", "MSB", "rgb:-"},
        &out));
    ASSERT_EQ(out.size(), 12);
    const auto sample = [&](int i) {
        return platform::Load16(reinterpret_cast<const uint8_t*>(out.constData()) + 2 * i, false);
    };
    EXPECT_EQ(sample(0), 0x9ABCu);
    EXPECT_EQ(sample(1), 0x5678u);
    EXPECT_EQ(sample(2), 0x1234u);
    EXPECT_EQ(sample(3), 0x8001u);
}

}  // namespace
