// The Photoshop loader: header rules, channel placement, PackBits and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/QvLoaderPSD.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

struct PsdParams
{
    int channels = 3;
    uint32_t width = 2;
    uint32_t height = 2;
    int depth = 8;
    int mode = 3;
    int version = 1;
};

// A document up to its compression field, with non-empty sections to skip.
Bytes PsdHead(const PsdParams& s)
{
    Bytes b = {'8', 'B', 'P', 'S'};
    Put16(b, unsigned(s.version));
    b.insert(b.end(), 6, 0);
    Put16(b, unsigned(s.channels));
    Put32(b, s.height);
    Put32(b, s.width);
    Put16(b, unsigned(s.depth));
    Put16(b, unsigned(s.mode));
    for (uint32_t len : {3u, 5u, 2u}) {
        Put32(b, len);
        b.insert(b.end(), len, 0xEE);
    }
    return b;
}

// Raw planar data: sample(k, x, y) for every channel, big-endian when 16-bit.
template <class F>
Bytes RawPsd(const PsdParams& s, F sample)
{
    Bytes b = PsdHead(s);
    Put16(b, 0);
    for (int k = 0; k < s.channels; ++k)
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                const unsigned v = sample(k, int(x), int(y));
                if (s.depth == 16)
                    Put16(b, v);
                else
                    b.push_back(uint8_t(v));
            }
    return b;
}

std::string WritePsdFile(const std::string& name, const Bytes& bytes)
{
    const std::string dir = testsupport::PrivateHome() + "/psd";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

ImagePtr LoadBytes(const Bytes& bytes)
{
    CqvLoaderPSD loader;
    return ImagePtr(loader.Load(WritePsdFile("load.psd", bytes), false, 0));
}

}  // namespace

TEST(LoaderPSD, FixtureDecodesAsItsHeaderSays)
{
    const std::string path = testsupport::FixturePath("Photoshop.psd");
    REQUIRE_FIXTURE(path);
    CqvLoaderPSD loader;
    ASSERT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.fileFormat, QV_FILE_PSD);
    EXPECT_GT(header.width, 0);
    EXPECT_GT(header.height, 0);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, header.width);
    EXPECT_EQ(image->height, header.height);
    EXPECT_EQ(image->fileFormat, QV_FILE_PSD);
    EXPECT_EQ(image->PixelFormat(), header.pixelFormat);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
}

TEST(LoaderPSD, HeaderPixelFormatByChannelsDepthAndMode)
{
    struct Case
    {
        int channels, depth, mode, version;
        int fileFormat, pixelFormat;
    };
    const Case cases[] = {
        {1, 8, 1, 1, QV_FILE_PSD, QV_PIXEL_GRAY8},
        {1, 16, 1, 1, QV_FILE_PSD, QV_PIXEL_GRAY16},
        {3, 8, 3, 1, QV_FILE_PSD, QV_PIXEL_COLOR8},
        {3, 16, 3, 1, QV_FILE_PSD, QV_PIXEL_COLOR16},
        {4, 8, 3, 1, QV_FILE_PSD, QV_PIXEL_ALPHA8},
        // Grey with transparency is described as colour with alpha, loaded as grey.
        {2, 8, 1, 1, QV_FILE_PSD, QV_PIXEL_ALPHA8},
        {6, 16, 3, 1, QV_FILE_PSD, QV_PIXEL_ALPHA16},
        {3, 32, 3, 1, QV_FILE_PSD, QV_PIXEL_UNKNOWN},
        {4, 8, 4, 1, QV_FILE_NONE, QV_PIXEL_UNKNOWN},  // CMYK
        {1, 8, 2, 1, QV_FILE_NONE, QV_PIXEL_UNKNOWN},  // indexed
        {3, 8, 3, 2, QV_FILE_NONE, QV_PIXEL_UNKNOWN},  // large-document version
        {0, 8, 3, 1, QV_FILE_NONE, QV_PIXEL_UNKNOWN},
    };
    CqvLoaderPSD loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.depth << " bit, mode "
                                        << c.mode << ", version " << c.version);
        PsdParams s{c.channels, 7, 5, c.depth, c.mode, c.version};
        CqvImageHeader header;
        loader.ReadHeader(header, WritePsdFile("h.psd", PsdHead(s)));
        EXPECT_EQ(header.fileFormat, c.fileFormat);
        EXPECT_EQ(header.pixelFormat, c.pixelFormat);
        if (c.fileFormat != QV_FILE_NONE) {
            EXPECT_EQ(header.width, 7);
            EXPECT_EQ(header.height, 5);
        }
    }
}

TEST(LoaderPSD, ChannelsLandInBlueGreenRedAlphaOrder)
{
    auto sample = [](int k, int x, int y) { return unsigned(10 * k + 3 * x + y + 1); };
    struct Case
    {
        int channels, depth, format;
    };
    const Case cases[] = {{1, 8, QV_PIXEL_GRAY8},    {2, 8, QV_PIXEL_GRAY8},
                          {3, 8, QV_PIXEL_COLOR8},   {4, 8, QV_PIXEL_ALPHA8},
                          {5, 8, QV_PIXEL_ALPHA8},   {1, 16, QV_PIXEL_GRAY16},
                          {3, 16, QV_PIXEL_COLOR16}, {4, 16, QV_PIXEL_ALPHA16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.depth << " bit");
        PsdParams s{c.channels, 3, 2, c.depth, c.channels < 3 ? 1 : 3, 1};
        // 16-bit samples use both bytes so that a byte-order slip shows.
        auto value = [&](int k, int x, int y) {
            return c.depth == 16 ? sample(k, x, y) * 0x0101 + 0x10 : sample(k, x, y);
        };
        ImagePtr image = LoadBytes(RawPsd(s, value));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->PixelFormat(), c.format);
        EXPECT_EQ(image->fileFormat, QV_FILE_PSD);
        const int n = image->ChannelCount();
        static constexpr int kFileChannelAt[4] = {2, 1, 0, 3};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int p = 0; p < n; ++p)
                    EXPECT_EQ(Channel(*image, x, y, p),
                              int(value(n == 1 ? 0 : kFileChannelAt[p], x, y)))
                        << "pixel " << x << "," << y << " position " << p;
    }
}

TEST(LoaderPSD, PackBitsRunsLiteralsAndNoOps)
{
    // Grey 8-bit, 5 x 2: row 0 = 7 7 1 2 3, row 1 = 9 9 9 9 9.
    PsdParams s{1, 5, 2, 8, 1, 1};
    Bytes b = PsdHead(s);
    Put16(b, 1);
    Put16(b, 6);  // row byte counts: skipped, whatever they say
    Put16(b, 3);
    b.insert(b.end(), {255, 7, 128, 2, 1, 2, 3});  // run of 2, no-op, literal of 3
    b.insert(b.end(), {252, 9});                   // run of 5
    ImagePtr image = LoadBytes(b);
    ASSERT_TRUE(image);
    EXPECT_EQ(GreyValues(*image), (std::vector<int>{7, 7, 1, 2, 3, 9, 9, 9, 9, 9}));

    // A run longer than the channel is clipped; the next channel starts after it.
    PsdParams rgb{3, 2, 1, 8, 3, 1};
    Bytes c = PsdHead(rgb);
    Put16(c, 1);
    c.insert(c.end(), 6, 0);
    c.insert(c.end(), {129, 40});    // red: a run of 128, clipped to 2
    c.insert(c.end(), {1, 50, 51});  // green
    c.insert(c.end(), {255, 60});    // blue
    image = LoadBytes(c);
    ASSERT_TRUE(image);
    EXPECT_EQ(Channel(*image, 0, 0, 2), 40);
    EXPECT_EQ(Channel(*image, 1, 0, 1), 51);
    EXPECT_EQ(Channel(*image, 1, 0, 0), 60);
}

TEST(LoaderPSD, PackBitsSixteenBitRowsAreRunsOfBytes)
{
    // The row byte counts count bytes, and the runs repeat bytes: 0x1234 0x3434 0x3434.
    PsdParams s{1, 3, 1, 16, 1, 1};
    Bytes b = PsdHead(s);
    Put16(b, 1);
    Put16(b, 5);
    b.insert(b.end(), {1, 0x12, 0x34, 253, 0x34});
    ImagePtr image = LoadBytes(b);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->PixelFormat(), QV_PIXEL_GRAY16);
    EXPECT_EQ(Channel(*image, 0, 0, 0), 0x1234);
    EXPECT_EQ(Channel(*image, 1, 0, 0), 0x3434);
    EXPECT_EQ(Channel(*image, 2, 0, 0), 0x3434);
}

TEST(LoaderPSD, RefusedDocuments)
{
    auto zero = [](int, int, int) { return 0u; };
    CqvLoaderPSD loader;
    EXPECT_FALSE(LoadBytes(RawPsd(PsdParams{4, 2, 2, 8, 4, 1}, zero)));   // CMYK
    EXPECT_FALSE(LoadBytes(RawPsd(PsdParams{3, 2, 2, 32, 3, 1}, zero)));  // 32-bit
    EXPECT_FALSE(LoadBytes(RawPsd(PsdParams{3, 0, 2, 8, 3, 1}, zero)));   // no pixels
    Bytes zip = PsdHead(PsdParams{});
    Put16(zip, 2);
    zip.insert(zip.end(), 12, 0);
    EXPECT_FALSE(LoadBytes(zip));
    // A header naming a huge picture over a few bytes of data is refused before allocation.
    Bytes huge = PsdHead(PsdParams{3, 30000, 30000, 16, 3, 1});
    Put16(huge, 1);
    EXPECT_FALSE(LoadBytes(huge));
    // Missing, empty and foreign files.
    EXPECT_FALSE(loader.CanRead(testsupport::PrivateHome() + "/psd/none.psd"));
    EXPECT_FALSE(loader.Load(testsupport::PrivateHome() + "/psd/none.psd", false, 0));
    EXPECT_FALSE(loader.CanRead(WritePsdFile("empty.psd", {})));
    CqvImageHeader header;
    EXPECT_EQ(loader.ReadHeader(header, WritePsdFile("foreign.psd", Bytes(40, 'x'))).fileFormat,
              QV_FILE_NONE);
}

TEST(LoaderPSD, CancelGivesNull)
{
    CqvLoaderPSD loader;
    loader.cancelRequested = true;
    const std::string path =
        WritePsdFile("c.psd", RawPsd(PsdParams{}, [](int, int, int) { return 1u; }));
    EXPECT_FALSE(loader.Load(path, false, 0));
}

TEST(LoaderPSD, FuzzTruncationsAndGarbles)
{
    CqvLoaderPSD loader;
    auto sample = [](int k, int x, int y) { return unsigned(k * 31 + x * 7 + y); };
    const Bytes raw = RawPsd(PsdParams{4, 3, 3, 16, 3, 1}, sample);
    Bytes packed = PsdHead(PsdParams{3, 4, 2, 8, 3, 1});
    Put16(packed, 1);
    packed.insert(packed.end(), 12, 0);
    for (int row = 0; row < 6; ++row) packed.insert(packed.end(), {254, uint8_t(row), 0, 5});
    for (const Bytes* valid : {&raw, static_cast<const Bytes*>(&packed)}) {
        ASSERT_TRUE(LoadBytes(*valid));
        // Every cut through the header, the sections or the pixels gives no picture.
        for (size_t len = 0; len < valid->size(); ++len) {
            DecodeBytes(loader, valid->data(), len);
            ASSERT_FALSE(LoadBytes(Bytes(valid->begin(), valid->begin() + long(len))))
                << "length " << len;
        }
        for (size_t i = 0; i < valid->size(); ++i)
            for (uint8_t v : {uint8_t(0x00), uint8_t(0x80), uint8_t(0xFF)}) {
                Bytes garbled = *valid;
                garbled[i] = v;
                DecodeBytes(loader, garbled.data(), garbled.size());
            }
    }
}
