/*
 * Writes JPEG files into a temporary directory and checks what the loader reports and decodes from
 * a path, an open FILE or a CqvJpegSource. Gradient pictures give known corner colours, so
 * orientation, channel order and scaling can be checked within a tolerance, while exact
 * comparisons are made between two decodes of the same data. Load with no size hint treats grey
 * pictures differently from the other entry points, and several tests pin that down. The rest
 * covers cancelling, damaged input, memory left over from earlier pictures and headers naming huge
 * sizes.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/JpegErrorTrap.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "imaging/formats/tests/WriteTestJpeg.h"
#include "testsupport/Fixtures.h"

namespace {

using ImagePtr = std::unique_ptr<CqvImage>;
using testsupport::FixturePath;

// A file that cannot be opened gives an empty vector and no error, so a wrong path shows up only
// in the checks that follow.
std::vector<unsigned char> ReadJpegBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file. The stream closes at the end of the statement, so a test can read a
// file, change the bytes and load the same path again straight away.
void WriteJpegBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Red to the right, green downward, blue constant: a picture whose orientation and channel
// order show in every pixel.
void Gradient(int x, int y, JSAMPLE* out, int w, int h)
{
    // Runs from 0 in the first column to 255 in the last: with w = 64, x = 63 gives 255 and x = 32
    // gives 129. The lower limit of 1 avoids a division by zero in a picture one pixel wide.
    out[0] = JSAMPLE(x * 255 / std::max(w - 1, 1));
    out[1] = JSAMPLE(y * 255 / std::max(h - 1, 1));
    out[2] = 64;
}

// The pixels are stored as YCbCr and compressed with loss, so tests compare against the gradient
// with a tolerance and not for equality.
void WriteRgb(const std::string& path, int w, int h)
{
    WriteJpegFile(path, w, h, 3, JCS_RGB, JCS_YCbCr,
                  [w, h](int x, int y, JSAMPLE* o) { Gradient(x, y, o, w, h); });
}

// A value from 0 up fills the whole picture with it. The default of -1 gives a ramp of x * 8
// instead, which reaches 120 at x = 15 and would wrap round from x = 32 on.
void WriteGrey(const std::string& path, int w, int h, int value = -1)
{
    WriteJpegFile(path, w, h, 1, JCS_GRAYSCALE, JCS_GRAYSCALE,
                  [value](int x, int, JSAMPLE* o) { o[0] = JSAMPLE(value >= 0 ? value : x * 8); });
}

// Each test gets its own directory and loader. Path only builds a name, so a test can use it for a
// file that is meant to be missing.
class LoaderJPEGTest : public ::testing::Test
{
protected:
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    CqvLoaderJPEG loader;
};

// Every channel of the colour pixel (x, y) within tolerance of blue, green, red.
void ExpectBgrNear(const CqvImage& image, int x, int y, int b, int g, int r, int tolerance)
{
    // Assumes three bytes per pixel, so callers must be sure that the picture is QV_PIXEL_COLOR8
    // and not grey.
    const unsigned char* p = image.Row(y) + 3 * x;
    EXPECT_NEAR(p[0], b, tolerance) << "blue at " << x << "," << y;
    EXPECT_NEAR(p[1], g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], r, tolerance) << "red at " << x << "," << y;
}

}  // namespace

TEST_F(LoaderJPEGTest, CameraFixturesDecodeAtTheirSize)
{
    struct Case
    {
        const char* file;
        int width, height;
    };
    // GPS.jpg is the one picture here that is not square, so it alone would reveal width and
    // height swapped.
    const Case cases[] = {{"Canon.jpg", 8, 8},    {"Casio.jpg", 8, 8},  {"ExifTool.jpg", 8, 8},
                          {"FujiFilm.jpg", 8, 8}, {"GPS.jpg", 120, 80}, {"IPTC.jpg", 8, 8},
                          {"Nikon.jpg", 8, 8},    {"Olympus.jpg", 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = FixturePath(c.file);
        REQUIRE_FIXTURE(path);
        EXPECT_TRUE(loader.CanRead(path));
        CqvImageHeader header;
        loader.ReadHeader(header, path);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.fileFormat, QV_FILE_JPEG);
        EXPECT_EQ(header.pixelFormat, QV_PIXEL_COLOR8);
        ImagePtr image(loader.Load(path, false, 0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
        EXPECT_EQ(image->fileFormat, QV_FILE_JPEG);
    }
}

// The ratio r is width / sizeHint, and the result is whichever of 1, 2, 4 and 8 lies nearest to
// it. The height plays no part in r, but it must be a multiple of 8 like the width, or the picture
// is not reduced at all. ChooseScale is static and works on numbers alone, so no file is needed.
TEST(LoaderJPEGScale, ChoosesThePowerOfTwoNearestToTheRatio)
{
    struct Case
    {
        int width, height, sizeHint, scale;
    };
    const Case cases[] = {
        {4000, 3000, 160, 8},  // r = 25
        {1024, 768, 400, 2},   // r = 2.56: 2 is nearest
        {1000, 800, 750, 1},   // r = 1.33: 1 is nearer than 2
        {1200, 800, 800, 1},   // r = 1.5: a tie keeps the smaller reduction
        {1200, 800, 400, 2},   // r = 3: 2 and 4 tie, the smaller reduction stays
        {1001, 750, 100, 1},   // width not a multiple of 8
        {1000, 750, 100, 1},   // height not a multiple of 8
        {1024, 768, 0, 1},     // no hint
        {1024, 768, 1024, 1},  // hint not below the width
        {1024, 768, 2000, 1},  // hint above the width
        {1024, 768, 256, 4},   // r = 4 exactly
        {6000, 4000, 750, 8},  // r = 8 exactly
        {6000, 4000, 1, 8},    // far beyond 1/8: 1/8 is the smallest
        {1024, 768, 600, 2},   // r = 1.71
        {1024, 768, 682, 2},   // r = 1.5015: just nearer 2
        {1024, 768, 683, 1},   // r = 1.4993: just nearer 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " hint " +
                     std::to_string(c.sizeHint));
        EXPECT_EQ(CqvLoaderJPEG::ChooseScale(c.width, c.height, c.sizeHint), c.scale);
    }
}

TEST_F(LoaderJPEGTest, ScaledDecodeGivesTheReducedSize)
{
    struct Case
    {
        int width, height, sizeHint, outWidth, outHeight;
    };
    // The result is the picture divided by the chosen scale and is not fitted to the hint: 1024
    // with a hint of 400 gives 1024 / 2 = 512. The 1001 wide picture stays whole because its width
    // is not a multiple of 8.
    const Case cases[] = {{1024, 768, 400, 512, 384},
                          {1000, 800, 750, 1000, 800},
                          {1200, 800, 800, 1200, 800},
                          {1001, 750, 100, 1001, 750},
                          {512, 384, 64, 64, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " hint " + std::to_string(c.sizeHint));
        const std::string path = Path("scaled.jpg");
        WriteRgb(path, c.width, c.height);
        ImagePtr image(loader.Load(path, true, c.sizeHint));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.outWidth);
        EXPECT_EQ(image->height, c.outHeight);
        EXPECT_EQ(image->fileFormat, QV_FILE_JPEG);
        // Still the right way up and in blue, green, red order after scaling.
        ExpectBgrNear(*image, 0, 0, 64, 0, 0, 12);
        // The tolerance is wider than at full size because a reduced pixel stands for a block: at
        // 1/8 of 512 columns the first one covers columns 0 to 7, where red already climbs from 0
        // to 3.
        ExpectBgrNear(*image, c.outWidth - 1, c.outHeight - 1, 64, 255, 255, 12);
    }
}

TEST_F(LoaderJPEGTest, ColourComesOutBlueGreenRedTopRowFirst)
{
    const std::string path = Path("rgb.jpg");
    WriteRgb(path, 64, 32);
    // Both transforms have to pass. The four corners differ in red and green, so a mirrored,
    // flipped or channel-swapped picture fails at one of them.
    for (bool fast : {false, true}) {
        ImagePtr image(loader.Load(path, fast, 0));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
        ExpectBgrNear(*image, 0, 0, 64, 0, 0, 6);
        ExpectBgrNear(*image, 63, 0, 64, 0, 255, 6);
        ExpectBgrNear(*image, 0, 31, 64, 255, 0, 6);
        ExpectBgrNear(*image, 63, 31, 64, 255, 255, 6);
    }
}

TEST_F(LoaderJPEGTest, FastDctIsTheIntegerFastTransform)
{
    // Noise makes the two inverse transforms round differently somewhere.
    const std::string path = Path("noise.jpg");
    WriteJpegFile(path, 64, 64, 3, JCS_RGB, JCS_YCbCr, [](int x, int y, JSAMPLE* o) {
        // A multiplicative hash on unsigned values, where overflow wraps in a defined way. The
        // noise is therefore the same in every run, and the outcome cannot depend on chance.
        const unsigned v = unsigned(x * 7919 + y * 104729) * 2654435761u;
        o[0] = JSAMPLE(v >> 24);
        o[1] = JSAMPLE(v >> 16);
        o[2] = JSAMPLE(v >> 8);
    });
    ImagePtr accurate(loader.Load(path, false, 0));
    ImagePtr fast(loader.Load(path, true, 0));
    ASSERT_NE(accurate, nullptr);
    ASSERT_NE(fast, nullptr);
    // One differing row is enough. This proves that the fast flag reaches the decoder, not which
    // of the two results is closer to the source.
    bool differs = false;
    for (int y = 0; y < 64 && !differs; ++y)
        differs = std::memcmp(accurate->Row(y), fast->Row(y), 64 * 3) != 0;
    EXPECT_TRUE(differs);
}

TEST_F(LoaderJPEGTest, GreyIsColourAtFullSizeAndGreyWhenScaled)
{
    const std::string path = Path("grey.jpg");
    WriteGrey(path, 32, 16, 200);
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_GRAY8);

    // Without a hint Load widens grey to three equal channels, although the header has just
    // reported GRAY8. Code that sizes a buffer from the header must not count on the two agreeing.
    ImagePtr full(loader.Load(path, false, 0));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->PixelFormat(), QV_PIXEL_COLOR8);
    ExpectBgrNear(*full, 5, 5, 200, 200, 200, 1);

    // 32 / 16 is a ratio of 2, and both sides are multiples of 8, so the picture is halved. With a
    // hint the single channel is kept.
    ImagePtr hinted(loader.Load(path, false, 16));
    ASSERT_NE(hinted, nullptr);
    EXPECT_EQ(hinted->PixelFormat(), QV_PIXEL_GRAY8);
    EXPECT_EQ(hinted->width, 16);
    EXPECT_NEAR(hinted->Row(3)[3], 200, 1);

    // A hint that reduces nothing still takes the scaled path, which keeps grey.
    ImagePtr unreduced(loader.Load(path, false, 1000));
    ASSERT_NE(unreduced, nullptr);
    EXPECT_EQ(unreduced->PixelFormat(), QV_PIXEL_GRAY8);

    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // LoadFromFILE keeps grey even with a hint of 0, so the widening seen above belongs to Load
    // and not to the decode itself.
    ImagePtr direct(loader.LoadFromFILE(file, false, 0));
    // Closed ahead of the assertion, which would leave the function and keep the file open.
    std::fclose(file);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->PixelFormat(), QV_PIXEL_GRAY8);
}

TEST_F(LoaderJPEGTest, FourComponentFilesBecomeColour)
{
    const std::string path = Path("cmyk.jpg");
    WriteCmykMagenta(path, 16, 16);
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_COLOR8);
    EXPECT_EQ(header.width, 16);

    // Through the fallback decoder...
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(image->fileFormat, QV_FILE_JPEG);
    // Magenta is full blue and full red without green, hence 255, 0, 255 in stored order.
    ExpectBgrNear(*image, 8, 8, 255, 0, 255, 8);

    // ...and through the direct decode, which converts the inks itself.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // A hint of 8 on 16 columns halves the picture, so its centre moves from (8, 8) to (4, 4).
    ImagePtr direct(loader.LoadFromFILE(file, false, 8));
    std::fclose(file);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(direct->width, 8);
    ExpectBgrNear(*direct, 4, 4, 255, 0, 255, 8);
}

TEST_F(LoaderJPEGTest, OtherColourSpacesGiveNoPicture)
{
    const std::string path = Path("two.jpg");
    WriteJpegFile(path, 16, 16, 2, JCS_UNKNOWN, JCS_UNKNOWN, [](int, int, JSAMPLE* o) {
        o[0] = 10;
        o[1] = 20;
    });
    // The file itself is well formed, so CanRead and ReadHeader succeed. Only the unknown pixel
    // format warns a caller that Load will return null.
    EXPECT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.fileFormat, QV_FILE_JPEG);
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_UNKNOWN);
    EXPECT_EQ(loader.Load(path, false, 0), nullptr);
}

TEST_F(LoaderJPEGTest, FromSourceInAnyBlockSizeMatchesTheFile)
{
    const std::string path = Path("source.jpg");
    WriteRgb(path, 48, 40);
    const std::vector<unsigned char> bytes = ReadJpegBytes(path);
    // 48 / 8 is a ratio of 6, a tie between 4 and 8 that goes to the smaller reduction, so both
    // decodes give 12 x 10. The same hint is used for the sources below, or the pictures could not
    // be compared.
    ImagePtr reference(loader.Load(path, false, 8));
    ASSERT_NE(reference, nullptr);

    // Hands the data over a few bytes at a time, so markers and skips cross block edges.
    class Trickle : public CqvJpegSource
    {
    public:
        // Keeps a reference to the bytes, which must outlive the source.
        Trickle(const std::vector<unsigned char>& d, size_t b) : data(d), block(b) {}
        void InitSource() override { ++inits; }
        bool FillInputBuffer(const unsigned char*& out, size_t& size) override
        {
            // False tells the decoder that the data has ended. Before that, each call hands out a
            // pointer into the vector and moves pos on, so no byte is given twice.
            if (pos >= data.size()) return false;
            out = data.data() + pos;
            size = std::min(block, data.size() - pos);
            pos += size;
            return true;
        }
        void TermSource() override { ++terms; }
        const std::vector<unsigned char>& data;
        size_t block, pos = 0;
        int inits = 0, terms = 0;
    };
    // A block of 1 splits every marker and length field, 7 splits them at shifting places, and the
    // last size hands over the whole file in one call.
    for (size_t block : {size_t(1), size_t(7), size_t(4096), bytes.size()}) {
        SCOPED_TRACE(block);
        // pos is not rewound by InitSource, so every decode needs a new source.
        Trickle source(bytes, block);
        ImagePtr image(loader.LoadFromSource(source, false, 8));
        ASSERT_NE(image, nullptr);
        // A source that opens something in InitSource can rely on one matching TermSource after a
        // successful decode.
        EXPECT_EQ(source.inits, 1);
        EXPECT_EQ(source.terms, 1);
        ASSERT_EQ(image->width, reference->width);
        for (int y = 0; y < image->height; ++y)
            ASSERT_EQ(std::memcmp(image->Row(y), reference->Row(y), size_t(image->width) * 3), 0);
    }
    // The source is forgotten after the call: a later call without one decodes nothing.
    EXPECT_EQ(loader.LoadFromFILE(nullptr, false, 0), nullptr);
}

TEST_F(LoaderJPEGTest, FromFileStartsAtTheCurrentPositionAndLeavesTheFileOpen)
{
    const std::string jpeg = Path("inner.jpg");
    WriteRgb(jpeg, 32, 24);
    // The filler in front is no JPEG data, so a loader that went back to the start of the file
    // would find no picture.
    std::vector<unsigned char> bytes(1000, 0x55);
    const std::vector<unsigned char> inner = ReadJpegBytes(jpeg);
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    const std::string path = Path("container.bin");
    WriteJpegBytes(path, bytes);

    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, 1000, SEEK_SET), 0);
    ImagePtr image(loader.LoadFromFILE(file, true, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 24);
    // Still open and usable.
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    // Reading the filler back shows that the handle still works. Closing it stays the caller's
    // job.
    EXPECT_EQ(std::fgetc(file), 0x55);
    std::fclose(file);
}

TEST_F(LoaderJPEGTest, DamagedMissingAndEmptyFilesGiveNothing)
{
    const std::string damaged = Path("damaged.jpg");
    WriteJpegBytes(damaged, {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x04, 0x12, 0x34, 0xFF, 0xD9});
    const std::string empty = Path("empty.jpg");
    WriteJpegBytes(empty, {});
    const std::string missing = Path("missing.jpg");
    for (const std::string& path : {damaged, empty, missing}) {
        SCOPED_TRACE(path);
        // CanRead accepts the damaged file, so a true result does not promise that ReadHeader or
        // Load will succeed.
        EXPECT_EQ(loader.CanRead(path), path == damaged);
        CqvImageHeader header;
        // A leftover value, to show that a failed ReadHeader clears the header instead of leaving
        // the last picture's size in it.
        header.width = 5;
        loader.ReadHeader(header, path);
        EXPECT_EQ(header.width, 0);
        EXPECT_EQ(header.fileFormat, QV_FILE_NONE);
        EXPECT_EQ(loader.Load(path, false, 0), nullptr);
        EXPECT_EQ(loader.Load(path, true, 100), nullptr);
    }
}

TEST_F(LoaderJPEGTest, CancelStopsTheDecode)
{
    const std::string path = Path("cancel.jpg");
    WriteRgb(path, 64, 64);
    loader.cancelRequested = true;
    EXPECT_EQ(loader.Load(path, false, 0), nullptr);
    // Load does not clear the request itself. Without this line the flag would still be set when
    // the second decode starts, and that one would stop for the wrong reason.
    loader.cancelRequested = false;

    // A request that arrives while the scan data is being read.
    class CancellingSource : public CqvJpegSource
    {
    public:
        CancellingSource(const std::vector<unsigned char>& d, CqvLoader& l) : data(d), loader(l) {}
        bool FillInputBuffer(const unsigned char*& out, size_t& size) override
        {
            if (pos >= data.size()) return false;
            // The flag goes up inside the decoder's own read call, once more than half of the data
            // has been handed over, so the decode has already begun when it is cancelled.
            if (pos > data.size() / 2) loader.cancelRequested = true;
            out = data.data() + pos;
            size = std::min<size_t>(64, data.size() - pos);
            pos += size;
            return true;
        }
        const std::vector<unsigned char>& data;
        CqvLoader& loader;
        size_t pos = 0;
    };
    const std::vector<unsigned char> bytes = ReadJpegBytes(path);
    CancellingSource source(bytes, loader);
    EXPECT_EQ(loader.LoadFromSource(source, false, 0), nullptr);
    // The loader leaves the request standing, so whoever set it has to reset it before using the
    // loader again.
    EXPECT_TRUE(loader.cancelRequested);
}

namespace {

// From memory, from a file at full size and scaled down for a thumbnail.
void DecodeEveryWay(const uint8_t* data, size_t size)
{
    // A new loader for each input, so that nothing left by one damaged file can affect the next.
    CqvLoaderJPEG loader;
    CqvJpegMemorySource source(data, size);
    // Either outcome is fine here, a picture or null. The unique_ptr only makes sure that a
    // picture is freed.
    std::unique_ptr<CqvImage> fromMemory(loader.LoadFromSource(source, true, 0));
    DecodeBytes(loader, data, size, ".jpg");
    WithBytesAsFile(data, size, ".jpg", [&loader](const std::string& path) {
        std::unique_ptr<CqvImage> scaled(loader.Load(path, true, 16));
    });
}

}  // namespace

TEST_F(LoaderJPEGTest, TruncatedAndGarbledDataNeverCrash)
{
    const std::string path = Path("fuzz.jpg");
    WriteRgb(path, 24, 16);
    const std::string grey = Path("fuzzgrey.jpg");
    WriteGrey(grey, 16, 16);
    for (const std::string& p : {path, grey}) {
        const std::vector<unsigned char> bytes = ReadJpegBytes(p);
        // Starts with no bytes at all and ends with the complete file, so a cut falls at every
        // possible place in the headers and the scan data.
        for (size_t n = 0; n <= bytes.size(); ++n) DecodeEveryWay(bytes.data(), n);
        // Every byte in turn turned into 0xFF (a marker start) and into 0x00.
        for (size_t i = 0; i < bytes.size(); ++i) {
            for (unsigned char v : {0xFF, 0x00}) {
                // Copied afresh from the valid bytes each time, so exactly one position is
                // disturbed per decode.
                std::vector<unsigned char> garbled = bytes;
                garbled[i] = v;
                DecodeEveryWay(garbled.data(), garbled.size());
            }
        }
    }
}

// The decoder fills its picture without clearing it first: every pixel must come from the
// file, also where a cut-off file ends, whatever the memory held before. Pictures below and
// above the size at which buffers are mapped rather than taken from malloc.
TEST_F(LoaderJPEGTest, EveryPixelComesFromTheFileWhateverTheMemoryHeld)
{
    // At three bytes per pixel these take about 59 KB and 4.3 MB.
    for (const auto& [w, h] : {std::pair{203, 97}, std::pair{1203, 1201}}) {
        SCOPED_TRACE(w);
        const std::string path = Path("cut.jpg");
        WriteRgb(path, w, h);
        std::vector<unsigned char> bytes = ReadJpegBytes(path);
        // Half of the file is gone, so the lower rows have no data of their own. Load must still
        // return a picture, and those rows must be filled the same way each time.
        bytes.resize(bytes.size() / 2);
        WriteJpegBytes(path, bytes);
        std::vector<std::vector<unsigned char>> decoded;
        for (const unsigned char fill : {0xA5, 0x00}) {
            // A picture of the same size freed just before, its memory full of one value.
            {
                // The inner block matters: it frees this picture right before the load, so the
                // allocator is likely to hand the same memory to the decoder with the fill value
                // still in it.
                const ImagePtr dirty = CreateUnsetImage(QV_PIXEL_COLOR8, w, h);
                ASSERT_TRUE(dirty);
                std::memset(dirty->GetBits(), fill, size_t(dirty->GetStride()) * size_t(h));
            }
            const ImagePtr image(loader.Load(path, false, 0));
            ASSERT_TRUE(image);
            const unsigned char* bits = image->GetBits();
            // Takes whole strides, so any padding at the row ends has to be the same in both
            // decodes too. The bytes are copied because the image is freed at the end of each
            // round.
            decoded.emplace_back(bits, bits + size_t(image->GetStride()) * size_t(h));
        }
        // If the decoder left a byte unset, it could show 0xA5 in the first copy and 0x00 in the
        // second.
        EXPECT_TRUE(decoded[0] == decoded[1]);
    }
}

TEST_F(LoaderJPEGTest, HeaderNamingAHugePictureIsRefusedWithoutAllocating)
{
    // A valid 8 x 8 file whose frame header is rewritten to 65000 x 65000.
    const std::string path = Path("huge.jpg");
    WriteRgb(path, 8, 8);
    std::vector<unsigned char> bytes = ReadJpegBytes(path);
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        // The frame header holds the marker, a 2-byte length and a 1-byte precision, then the
        // height and the width with the high byte first. 0xFD 0xE8 is 253 * 256 + 232 = 65000. The
        // loop condition keeps i + 8 inside the data.
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = bytes[i + 7] = 0xFD;
            bytes[i + 6] = bytes[i + 8] = 0xE8;
            break;
        }
    }
    WriteJpegBytes(path, bytes);
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    // The header reports the size as written, so ReadHeader alone does not filter out such files.
    // Load refuses it, as three bytes per pixel would come to about 12.7 GB.
    EXPECT_EQ(header.width, 65000);
    EXPECT_EQ(loader.Load(path, false, 0), nullptr);
}
