// The camera-raw loader on real camera files: identification, header sizes, half-size and full
// development at 8 and 16 bits, refusals, progress and cancel, SuperCCD re-gridding,
// IsRawFileName with its TIFF cache, and truncated files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "testsupport/ImageTestUtil.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FileBytes.h"

namespace {

using testsupport::FixturePath;

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = testsupport::PrivateHome() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

RawDevelopSettings Settings(int outputDepth)
{
    RawDevelopSettings settings;
    settings.outputDepth = outputDepth;
    return settings;
}

// Counts progress calls through the user value; refuses from call number refuseAt on (0:
// never).
struct ProgressProbe
{
    int calls = 0;
    int refuseAt = 0;
    static bool Callback(uintptr_t value)
    {
        auto* probe = reinterpret_cast<ProgressProbe*>(value);
        ++probe->calls;
        return probe->refuseAt == 0 || probe->calls < probe->refuseAt;
    }
};

// Same size, format and pixels.
bool SamePixels(const CqvImage& a, const CqvImage& b)
{
    if (a.width != b.width || a.height != b.height || a.PixelFormat() != b.PixelFormat())
        return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.Row(y), b.Row(y), size_t(a.width * a.BytesPerPixel())) != 0) return false;
    return true;
}

}  // namespace

TEST(LoaderRAW, IdentifiesAndSizesTheFixtures)
{
    // Sizes as LibRaw identifies the cameras; the Fuji SuperCCD header reports the size of the
    // 45-degree rotated picture: fuji width 2144 - 1 = 2143, 2143 / sqrt(0.5) = 3030 and
    // (3583 - 2143) / sqrt(0.5) = 2036. The CR2 and X3F files are cut down too far (or not
    // supported by LibRaw) to be identified.
    const struct
    {
        const char* name;
        bool raw;
        int width;
        int height;
    } cases[] = {
        {"CanonRaw.crw", true, 3088, 2056}, {"FujiFilm.raf", true, 3030, 2036},
        {"Minolta.mrw", true, 3272, 2456},  {"Nikon.nef", true, 3039, 2014},
        {"CanonRaw.cr2", false, 0, 0},      {"Sigma.x3f", false, 0, 0},
        {"Canon.jpg", false, 0, 0},         {"ExifTool.tif", false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = FixturePath(c.name);
        REQUIRE_FIXTURE(path);
        SCOPED_TRACE(c.name);
        for (int depth : {0, 1}) {
            CqvLoaderRAW loader(Settings(depth));
            EXPECT_EQ(loader.CanRead(path), c.raw);
            CqvImageHeader header;
            header.width = 99;
            EXPECT_EQ(&loader.ReadHeader(header, path), &header);
            EXPECT_EQ(header.width, c.width);
            EXPECT_EQ(header.height, c.height);
            EXPECT_EQ(header.fileFormat, c.raw ? QV_FILE_RAW : QV_FILE_NONE);
            EXPECT_EQ(header.pixelFormat, !c.raw  ? QV_PIXEL_UNKNOWN
                                          : depth ? QV_PIXEL_COLOR16
                                                  : QV_PIXEL_COLOR8);
        }
    }
}

TEST(LoaderRAW, MissingEmptyAndForeignFilesFail)
{
    const std::string empty = WriteTemp("empty.nef", {});
    for (const std::string& path :
         {std::string("/nonexistent/raw.nef"), empty, testsupport::PrivateHome()}) {
        SCOPED_TRACE(path);
        CqvLoaderRAW loader;
        EXPECT_FALSE(loader.CanRead(path));
        CqvImageHeader header;
        EXPECT_EQ(loader.ReadHeader(header, path).fileFormat, QV_FILE_NONE);
        EXPECT_EQ(loader.Load(path, false, 0), nullptr);
    }
}

TEST(LoaderRAW, DevelopsNikonAtHalfAndFullSizeIn8And16Bits)
{
    const std::string path = FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(path);
    const struct
    {
        int depth;
        int sizeHint;
        int width;
        int height;
        int pixelFormat;
    } cases[] = {
        {0, 1, 1520, 1007, QV_PIXEL_COLOR8},
        {1, 256, 1520, 1007, QV_PIXEL_COLOR16},
        {0, 0, 3039, 2014, QV_PIXEL_COLOR8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth * 1000 + c.sizeHint);
        CqvLoaderRAW loader(Settings(c.depth));
        std::unique_ptr<CqvImage> image(loader.Load(path, true, c.sizeHint));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->PixelFormat(), c.pixelFormat);
        EXPECT_EQ(image->fileFormat, QV_FILE_RAW);
    }
}

TEST(LoaderRAW, SixteenBitsAreLinearAndEightBitsGoThroughTheCurve)
{
    const std::string path = FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(path);
    // Brightness shapes the 8-bit output curve only: the 16-bit values are the linear ones.
    std::unique_ptr<CqvImage> images[2][2];
    for (int depth : {0, 1})
        for (int bright : {0, 1}) {
            RawDevelopSettings settings = Settings(depth);
            settings.brightness = bright ? 4.0f : 1.0f;
            CqvLoaderRAW loader(settings);
            images[depth][bright] = loader.Load(path, true, 1);
            ASSERT_NE(images[depth][bright], nullptr);
        }
    EXPECT_TRUE(SamePixels(*images[1][0], *images[1][1]));
    EXPECT_FALSE(SamePixels(*images[0][0], *images[0][1]));

    // One curve maps every 16-bit value to its 8-bit value, black to black, white to white.
    const CqvImage& eight = *images[0][0];
    const CqvImage& sixteen = *images[1][0];
    std::vector<int> curve(65536, -1);
    for (int y = 0; y < eight.height; y += 3)
        for (int x = 0; x < eight.width; ++x)
            for (int k = 0; k < 3; ++k) {
                const int linear = Channel(sixteen, x, y, k);
                const int value = Channel(eight, x, y, k);
                if (curve[size_t(linear)] < 0) curve[size_t(linear)] = value;
                ASSERT_EQ(curve[size_t(linear)], value) << "16-bit value " << linear;
            }
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[65535], 255);
}

TEST(LoaderRAW, HeaderOnlyFixturesDoNotDevelop)
{
    for (const char* name : {"CanonRaw.crw", "FujiFilm.raf", "Minolta.mrw", "CanonRaw.cr2"}) {
        const std::string path = FixturePath(name);
        REQUIRE_FIXTURE(path);
        SCOPED_TRACE(name);
        CqvLoaderRAW loader;
        EXPECT_EQ(loader.Load(path, true, 1), nullptr);
    }
}

TEST(LoaderRAW, OutputDepthOtherThanZeroOrOneFails)
{
    const std::string path = FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(path);
    for (int depth : {2, -1, 8, 16}) {
        CqvLoaderRAW loader(Settings(depth));
        EXPECT_EQ(loader.Load(path, true, 1), nullptr) << depth;
    }
}

TEST(LoaderRAW, UnusableBrightnessStillDevelops)
{
    const std::string path = FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(path);
    for (float brightness : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 1e-30f}) {
        RawDevelopSettings settings;
        settings.brightness = brightness;
        CqvLoaderRAW loader(settings);
        std::unique_ptr<CqvImage> image(loader.Load(path, true, 1));
        EXPECT_NE(image, nullptr) << brightness;
    }
}

TEST(LoaderRAW, ProgressRefusalAtAnyStageFailsWithoutPicture)
{
    const std::string path = FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(path);
    ProgressProbe accept;
    RawDevelopSettings settings;
    settings.progressCallback = ProgressProbe::Callback;
    settings.userValue = reinterpret_cast<uintptr_t>(&accept);
    {
        CqvLoaderRAW loader(settings);
        std::unique_ptr<CqvImage> image(loader.Load(path, true, 1));
        ASSERT_NE(image, nullptr);
        // Before the raw data, between the stages, and once per output row.
        EXPECT_GT(accept.calls, image->height + 3);
    }
    const int total = accept.calls;
    for (int refuseAt : {1, 2, 3, 4, total / 2, total}) {
        ProgressProbe probe;
        probe.refuseAt = refuseAt;
        settings.userValue = reinterpret_cast<uintptr_t>(&probe);
        CqvLoaderRAW loader(settings);
        EXPECT_EQ(loader.Load(path, true, 1), nullptr) << "refused at call " << refuseAt;
        EXPECT_EQ(probe.calls, refuseAt);
    }
}

TEST(LoaderRAW, CancelRequestFails)
{
    const std::string path = FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(path);
    {
        CqvLoaderRAW loader;
        loader.cancelRequested = true;
        EXPECT_EQ(loader.Load(path, true, 1), nullptr);
    }
    // A request that arrives while the development runs (the callback stands for the other
    // thread): the loader stops at its next poll.
    struct Canceller
    {
        CqvLoaderRAW* loader = nullptr;
        int calls = 0;
        int cancelAt = 0;
    };
    for (int cancelAt : {2, 3, 6, 50}) {
        Canceller canceller;
        canceller.cancelAt = cancelAt;
        RawDevelopSettings settings;
        settings.userValue = reinterpret_cast<uintptr_t>(&canceller);
        settings.progressCallback = [](uintptr_t value) {
            auto* c = reinterpret_cast<Canceller*>(value);
            if (++c->calls == c->cancelAt) c->loader->cancelRequested = true;
            return true;
        };
        CqvLoaderRAW loader(settings);
        canceller.loader = &loader;
        EXPECT_EQ(loader.Load(path, true, 1), nullptr) << cancelAt;
        EXPECT_EQ(canceller.calls, cancelAt) << cancelAt;
    }
}

// A thread keeps its decoder from file to file: whatever the last file left in it (a failure
// in the middle of the raw data, a development stopped halfway, other settings), the next
// picture comes out byte for byte as from a decoder of its own.
TEST(LoaderRAW, ADecodeAfterAnyOtherIsTheSameAsAFreshOne)
{
    const std::string nikon = FixturePath("Nikon.nef");
    const std::string minolta = FixturePath("Minolta.mrw");
    REQUIRE_FIXTURE(nikon);
    REQUIRE_FIXTURE(minolta);
    // A new thread starts without a kept decoder.
    std::unique_ptr<CqvImage> fresh[2];
    CqvImageHeader freshHeader;
    std::thread([&] {
        for (int depth : {0, 1}) fresh[depth] = CqvLoaderRAW(Settings(depth)).Load(nikon, true, 1);
        CqvLoaderRAW().ReadHeader(freshHeader, minolta);
    }).join();
    ASSERT_NE(fresh[0], nullptr);
    ASSERT_NE(fresh[1], nullptr);

    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(nikon);
    const std::string cut = WriteTemp("cut.nef", {bytes.begin(), bytes.begin() + 1390});
    const std::function<void()> before[] = {
        // The raw data ends early.
        [&] { std::unique_ptr<CqvImage> partial = CqvLoaderRAW().Load(cut, true, 1); },
        // Stopped in the middle of the development.
        [&] {
            ProgressProbe refuse;
            refuse.refuseAt = 6;
            RawDevelopSettings settings;
            settings.progressCallback = ProgressProbe::Callback;
            settings.userValue = reinterpret_cast<uintptr_t>(&refuse);
            EXPECT_EQ(CqvLoaderRAW(settings).Load(nikon, true, 1), nullptr);
        },
        // Every development setting changed, at full size.
        [&] {
            RawDevelopSettings settings = Settings(1);
            settings.brightness = 3.0f;
            settings.highlight = 2;
            settings.fourColorRgb = 1;
            settings.documentMode = 1;
            settings.autoWhiteBalance = 1;
            settings.cameraWhiteBalance = 1;
            EXPECT_NE(CqvLoaderRAW(settings).Load(nikon, true, 0), nullptr);
        },
        // Identified only, the file left open.
        [&] { EXPECT_TRUE(CqvLoaderRAW().CanRead(minolta)); },
    };
    for (size_t k = 0; k < std::size(before); ++k) {
        SCOPED_TRACE(k);
        for (int depth : {0, 1}) {
            before[k]();
            std::unique_ptr<CqvImage> again = CqvLoaderRAW(Settings(depth)).Load(nikon, true, 1);
            ASSERT_NE(again, nullptr);
            EXPECT_TRUE(SamePixels(*again, *fresh[depth])) << "depth " << depth;
        }
        before[k]();
        CqvImageHeader header;
        CqvLoaderRAW().ReadHeader(header, minolta);
        EXPECT_EQ(header.width, freshHeader.width);
        EXPECT_EQ(header.height, freshHeader.height);
    }
}

// The loader identifies a file once for its header and its development, but a file replaced or
// rewritten under the same name in between is identified again.
TEST(LoaderRAW, AFileChangedBetweenCallsIsIdentifiedAgain)
{
    const std::string nikon = FixturePath("Nikon.nef");
    const std::string minolta = FixturePath("Minolta.mrw");
    REQUIRE_FIXTURE(nikon);
    REQUIRE_FIXTURE(minolta);
    const std::string path = WriteTemp("changing.nef", testsupport::ReadFileBytes(minolta));
    CqvLoaderRAW loader;
    ASSERT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    EXPECT_EQ(loader.ReadHeader(header, path).width, 3272);

    // Rewritten in place with another camera's file: its header, and it develops.
    WriteTemp("changing.nef", testsupport::ReadFileBytes(nikon));
    EXPECT_TRUE(loader.CanRead(path));
    EXPECT_EQ(loader.ReadHeader(header, path).width, 3039);
    std::unique_ptr<CqvImage> image = loader.Load(path, true, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 1520);

    // Replaced by a file that is no camera raw, then removed.
    const std::string other = WriteTemp("other.nef", {'n', 'o', 't', ' ', 'r', 'a', 'w'});
    ASSERT_TRUE(loader.CanRead(path));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_FALSE(loader.CanRead(path));
    EXPECT_EQ(loader.ReadHeader(header, path).fileFormat, QV_FILE_NONE);
    EXPECT_EQ(loader.Load(path, true, 1), nullptr);
    ::unlink(path.c_str());
    EXPECT_FALSE(loader.CanRead(path));
}

TEST(LoaderRAW, RegridsASuperCcdDiamond)
{
    // A 12 x 12 square whose top row is black up to column 5 (i = 5) and whose last non-black
    // column in that row, searching from width - 2 down, is 7 (j = 7): the result is 2j x
    // (2 x (12 - 5) - 4) = 14 x 10.
    for (int pixelFormat : {QV_PIXEL_COLOR8, QV_PIXEL_COLOR16}) {
        SCOPED_TRACE(pixelFormat);
        const int scale = pixelFormat == QV_PIXEL_COLOR8 ? 1 : 257;
        std::unique_ptr<CqvImage> square(CreateImage(pixelFormat, 12, 12, true));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                if (y == 0 && (x < 5 || x > 7)) continue;
                for (int k = 0; k < 3; ++k) SetChannel(*square, x, y, k, (10 + 20 * k) * scale);
            }
        std::unique_ptr<CqvImage> result(RegridSuperCCD(*square));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->width, 14);
        EXPECT_EQ(result->height, 10);
        EXPECT_EQ(result->PixelFormat(), pixelFormat);
        // Cell (R, C) takes source (r, c) with R = r + c - j + 5 and C = (c - r + j - 1) / 2:
        // output (4, 2) is cell (2, 2), filled from (r, c) = (3, 1); output (5, 4) averages the
        // four equal cells (5, 2), (3, 2), (4, 2) and (4, 3).
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(Channel(*result, 4, 2, k), (10 + 20 * k) * scale);
            EXPECT_EQ(Channel(*result, 5, 4, k), (10 + 20 * k) * scale);
        }
        // The outer frame's odd pixels stay black.
        EXPECT_EQ(Channel(*result, 1, 0, 0), 0);
    }

    // No diamond: an all-black top row, a grey picture.
    CqvImageColor8 black(8, 8);
    EXPECT_EQ(RegridSuperCCD(black), nullptr);
    CqvImageGray8 grey(8, 8);
    EXPECT_EQ(RegridSuperCCD(grey), nullptr);
}

TEST(LoaderRAW, RawFileNamesByExtension)
{
    // Raw extensions answer without opening anything (these files do not exist).
    const struct
    {
        const char* path;
        bool raw;
    } cases[] = {
        {"/none/a.cr2", true},  {"/none/a.CRW", true},      {"/none/b.Dcr", true},
        {"/none/c.dcf", true},  {"/none/d.dir", true},      {"/none/e.MRW", true},
        {"/none/f.nef", true},  {"/none/g.orf", true},      {"/none/h.RAF", true},
        {"/none/i.srf", true},  {"/none/j.X3F", true},      {"/none/k.jpg", false},
        {"/none/l.dng", false}, {"/none/m.cr2.jpg", false}, {"/none/noext", false},
        {"/none/a.tif", false}, {"/none/b.TIFF", false},    {"", false},
        {"/none/nef", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsRawFileName(c.path), c.raw) << c.path;
    // A TIFF that cannot be read is not remembered.
    EXPECT_FALSE(IsRawFileNameCached("/none/a.tif"));
}

TEST(LoaderRAW, TiffAnswersAreRememberedPerPath)
{
    const std::string scanner = FixturePath("ExifTool.tif");
    const std::string nikon = FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(scanner);
    REQUIRE_FIXTURE(nikon);
    // A scanner TIFF and a raw file of another camera named .tif are not raw TIFFs.
    const std::string scan = WriteTemp("scan.tif", testsupport::ReadFileBytes(scanner));
    const std::string other = WriteTemp("Nikon.TIFF", testsupport::ReadFileBytes(nikon));
    EXPECT_FALSE(IsRawFileNameCached(scan));
    EXPECT_FALSE(IsRawFileName(scan));
    EXPECT_TRUE(IsRawFileNameCached(scan));
    EXPECT_FALSE(IsRawFileName(other));
    EXPECT_TRUE(IsRawFileNameCached(other));
    // The answer stays for the rest of the run, even when the file goes away.
    ::unlink(scan.c_str());
    EXPECT_FALSE(IsRawFileName(scan));
    EXPECT_TRUE(IsRawFileNameCached(scan));

    // Many threads asking at once share the cache safely.
    std::vector<std::string> paths;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(scanner);
    for (int k = 0; k < 8; ++k)
        paths.push_back(WriteTemp("many" + std::to_string(k) + ".tif", bytes));
    std::vector<std::thread> threads;
    std::vector<int> wrong(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (const auto& path : paths)
                    if (IsRawFileName(path)) ++wrong[size_t(t)];
        });
    for (auto& thread : threads) thread.join();
    for (int count : wrong) EXPECT_EQ(count, 0);
    for (const auto& path : paths) EXPECT_TRUE(IsRawFileNameCached(path));
}

TEST(LoaderRAW, RawTiffSizeRule)
{
    // A Canon EOS-1DS TIFF of 4064 x 2704 RGB pixels holds its sensor data when it is larger
    // than 4064 x 2704 x 9 = 98,901,504 bytes.
    CqvImageHeader header;
    header.width = 4064;
    header.height = 2704;
    header.fileFormat = QV_FILE_TIFF;
    header.pixelFormat = QV_PIXEL_COLOR8;
    EXPECT_FALSE(RawTiffHoldsSensorData(98901504u, header));
    EXPECT_TRUE(RawTiffHoldsSensorData(98901505u, header));
    header.pixelFormat = QV_PIXEL_COLOR16;
    EXPECT_FALSE(RawTiffHoldsSensorData(500000000u, header));
    header.pixelFormat = QV_PIXEL_COLOR8;
    header.width = 0;
    EXPECT_FALSE(RawTiffHoldsSensorData(500000000u, header));
}

namespace {

// The header and the half-size decode a thumbnail asks for.
void DecodeHalfSize(const uint8_t* data, size_t size)
{
    CqvLoaderRAW loader;
    WithBytesAsFile(data, size, ".raf", [&loader](const std::string& path) {
        CqvImageHeader header;
        loader.CanRead(path);
        loader.ReadHeader(header, path);
        std::unique_ptr<CqvImage> image(loader.Load(path, true, 1));
    });
}

}  // namespace

TEST(LoaderRAW, TruncatedAndGarbledFilesNeverCrash)
{
    // Every truncation of the smallest file (the MRW) and of the Nikon file up to just past
    // its raw data (offset 1376, 18 bytes); the other files every truncation through their
    // first directories, then a stride. A Nikon truncation past its data develops a whole
    // half-size picture, so those are taken with a wide stride.
    const struct
    {
        const char* name;
        size_t everyUpTo;
        size_t stride;
    } files[] = {
        {"Minolta.mrw", SIZE_MAX, 1}, {"Nikon.nef", 1400, 331},  {"CanonRaw.crw", 512, 41},
        {"FujiFilm.raf", 512, 211},   {"CanonRaw.cr2", 512, 41}, {"Sigma.x3f", 512, 41},
    };
    for (const auto& f : files) {
        const std::string path = FixturePath(f.name);
        REQUIRE_FIXTURE(path);
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
        SCOPED_TRACE(f.name);
        for (size_t length = 0; length <= bytes.size();
             length += length < f.everyUpTo ? 1 : f.stride)
            DecodeHalfSize(bytes.data(), length);
        // Four bytes of the directories overwritten with 0xFF or 0x00.
        for (size_t at = 0; at + 4 <= bytes.size() && at < 1400; at += 29) {
            std::vector<uint8_t> garbled = bytes;
            for (size_t k = 0; k < 4; ++k) garbled[at + k] = (at / 29) % 2 ? 0xFF : 0x00;
            DecodeHalfSize(garbled.data(), garbled.size());
        }
    }
}
