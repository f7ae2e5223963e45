// The file-level lossless JPEG operations: block alignment, in-place transforms, rotation of
// file lists with their callback, lossless crop, region write-back, and damaged input.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <memory>

#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "testsupport/JpegTransformSupport.h"
#include "testsupport/WatchedFifo.h"

using namespace jpegtest;

namespace {

// Repeated names are intended: the loops below call this with one name for each case, and tests
// rebuild the path with TestPath(name) when they need it again.
std::string Make(const std::string& name, const Bytes& data)
{
    const std::string path = TestPath(name);
    WriteFile(path, data);
    return path;
}

// Whole seconds, or 0 when the file cannot be examined, so a file that has vanished fails a
// comparison with the time set by SetOldTimes instead of passing unnoticed.
time_t ModificationTime(const std::string& path)
{
    // The struct keyword is needed because stat also names the function called below; the empty
    // braces zero every field.
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Gives the file a fixed time far in the past, so that a rewrite which does not restore the times
// shows up as a present-day value. A failed assertion here leaves this helper only; the calling
// test runs on.
void SetOldTimes(const std::string& path)
{
    const struct utimbuf times
    {
        // Access time first, then modification time, in seconds since 1970.
        1000000000, 1000000000
    };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// The names are sorted because readdir promises no order; two snapshots can then be compared
// directly to show that an operation left no temporary file behind. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> TempFolderEntries()
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(GetTempFolder().c_str())) {
        while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the RotateImageFiles callback saw, and how it answers stage 1.
struct CallLog
{
    std::vector<std::pair<int, int>> calls;  // (index, stage)
    // (cause, error) of each stage 3.
    std::vector<std::pair<int, int>> failures;
    // 0 is none of the named answers; at stage 1 it makes the file count as failed.
    int stage1Answer = 0;
    // Written back through the stage 1 pointer, which is how a callback chooses the quality of the
    // new encoding.
    int quality = 85;
    // -1 equals no stage, so by default Record does not ask for a stop through this field.
    int stopAtStage = -1;
};

// The user value carries the address of a CallLog as an integer, so the log must outlive the
// RotateImageFiles call it is passed to. Stage 1 returns its own answer before stopAtStage is
// looked at.
int Record(int index, std::string, int stage, void* extra, intptr_t user)
{
    auto* log = reinterpret_cast<CallLog*>(user);
    log->calls.emplace_back(index, stage);
    if (stage == QV_ROTATE_STAGE_NOT_LOSSLESS) {
        // The preset has to be checked before the next line overwrites it.
        EXPECT_EQ(*static_cast<int32_t*>(extra), 85);
        *static_cast<int32_t*>(extra) = log->quality;
        return log->stage1Answer;
    }
    if (stage == QV_ROTATE_STAGE_FAILED && extra) {
        const auto* failure = static_cast<const QvRotateFailure*>(extra);
        log->failures.emplace_back(int(failure->cause), failure->error);
    }
    return stage == log->stopAtStage ? QV_ROTATE_ANSWER_STOP : 0;
}

}  // namespace

TEST(JpegTransform, BlockSizeAndAlignment)
{
    struct Case
    {
        Sampling sampling;
        int bw, bh;
    };
    // The expected sizes are 8 times the largest sampling factors: 2 x 2 for 4:2:0 gives 16 x 16,
    // 2 x 1 for 4:2:2 gives 16 x 8. Neither 37 nor 23 is a multiple of 8, so the result cannot be
    // mistaken for something derived from the picture size.
    for (const Case& c : {Case{Sampling::S420, 16, 16}, Case{Sampling::S422, 16, 8},
                          Case{Sampling::S444, 8, 8}, Case{Sampling::Grey, 8, 8}}) {
        const std::string path = Make("block.jpg", Encode(37, 23, c.sampling, 80));
        int bw = 0, bh = 0;
        ASSERT_TRUE(GetJpegBlockSize(path, bw, bh));
        EXPECT_EQ(bw, c.bw);
        EXPECT_EQ(bh, c.bh);
    }
    int bw = 0, bh = 0;
    EXPECT_FALSE(GetJpegBlockSize(TestPath("missing.jpg"), bw, bh));

    struct AlignCase
    {
        CqvIntRect in;
        int bw, bh, w, h;
        CqvIntRect out;
    };
    // In the first case, with 16 x 16 blocks, left 3 and top 5 move down to 0, while right 20 and
    // bottom 21 lie in the block 16 to 31 and widen to 31. In the second, right 99 would widen to
    // 111 but stops at the last column, 99.
    const AlignCase aligns[] = {
        {{3, 5, 20, 21}, 16, 16, 100, 100, {0, 0, 31, 31}},
        {{90, 90, 99, 99}, 16, 16, 100, 100, {80, 80, 99, 99}},  // held at the edge
        {{16, 8, 31, 23}, 16, 8, 100, 100, {16, 8, 31, 23}},     // already on the grid
        {{5, 5, 6, 6}, -1, -1, 100, 100, {5, 5, 6, 6}},          // no block size
    };
    for (const AlignCase& a : aligns) {
        CqvIntRect r = a.in;
        AlignRectToBlocks(r, a.bw, a.bh, a.w, a.h);
        EXPECT_EQ(r, a.out);
    }

    // The crop alignment reads both sizes from the file: 4:2:0, 37 x 23.
    const std::string path = Make("align.jpg", Encode(37, 23, Sampling::S420, 80));
    CqvIntRect r{20, 3, 30, 22};
    AlignCropToJpegBlocks(r, path);
    // Left 20 moves to 16 and right 30 to 31. Bottom 22 would widen to 31 but is already the last
    // row of a picture 23 high.
    EXPECT_EQ(r, (CqvIntRect{16, 0, 31, 22}));
    r = {1, 2, 3, 4};
    AlignCropToJpegBlocks(r, TestPath("missing.jpg"));
    EXPECT_EQ(r, (CqvIntRect{1, 2, 3, 4}));

    const std::string grey = Make("regions.jpg", Encode(37, 23, Sampling::Grey, 80));
    CqvRegionList regions;
    ASSERT_TRUE(AlignRegionsToJpegBlocks(grey, {{3, 3}, {5, 6}, {9, 3}}, regions));
    // Greyscale blocks are 8 x 8, so (3, 3) and (5, 6) fall in the same block and give one region;
    // (9, 3) gives the next one to the right.
    EXPECT_EQ(regions, (CqvRegionList{{0, 0, 8, 8}, {8, 0, 16, 8}}));
    // Not clipped: the last, partial block reaches past the picture.
    ASSERT_TRUE(AlignRegionsToJpegBlocks(grey, {{36, 22}, {3, 3}}, regions));
    // 36 / 8 = 4 and 22 / 8 = 2, so the block starts at (32, 16). It is still the last entry
    // because the region of (3, 3) was in the list from the first call and is not appended again,
    // which also explains the total of 3.
    EXPECT_EQ(regions.back(), (CqvRegion{32, 16, 40, 24}));
    EXPECT_EQ(regions.size(), 3u);
    EXPECT_FALSE(AlignRegionsToJpegBlocks(TestPath("missing.jpg"), {{1, 1}}, regions));
}

TEST(JpegTransform, TransformFileTurnsWholeBlocksAndRefusesPartialOnes)
{
    // 64 x 48 is exactly 4 x 3 blocks of 16 x 16, so a quarter turn has no partial blocks to deal
    // with.
    const Bytes whole = Encode(64, 48, Sampling::S420, 85);
    const std::string path = Make("whole.jpg", whole);
    ASSERT_TRUE(TransformJpegFile(path, QV_JXFORM_ROT_90));
    Decoded turned = Decode(ReadFile(path));
    EXPECT_EQ(turned.width, 48);
    EXPECT_EQ(turned.height, 64);
    ASSERT_TRUE(TransformJpegFile(path, QV_JXFORM_ROT_270));
    // Pixels are compared, not bytes: two lossless turns that cancel out must restore the picture,
    // but the file may be laid out differently.
    EXPECT_EQ(Decode(ReadFile(path)), Decode(whole));

    // 40 x 30 in 4:2:0 has partial blocks on both edges: refused for every transform, even
    // the ones that would not move them, and the file is left as it was.
    const Bytes partial = Encode(40, 30, Sampling::S420, 85);
    const std::string partialPath = Make("partial.jpg", partial);
    for (int t : {QV_JXFORM_NONE, QV_JXFORM_TRANSPOSE, QV_JXFORM_ROT_90, QV_JXFORM_FLIP_H})
        EXPECT_FALSE(TransformJpegFile(partialPath, t));
    EXPECT_EQ(ReadFile(partialPath), partial);
    // This file has whole blocks again after the two turns, so the refusal comes from the
    // transform and not from the size.
    EXPECT_FALSE(TransformJpegFile(path, QV_JXFORM_DROP));
}

TEST(JpegTransform, DamagedInputFailsCleanly)
{
    const Bytes good = Encode(32, 32, Sampling::S420, 85);
    const Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // In order: an empty file, a bare start marker, a file cut inside its headers, the start of
    // another format, and marker bytes with nothing behind them.
    for (const Bytes& bad : {Bytes{}, Bytes{0xFF, 0xD8}, Bytes(good.begin(), good.begin() + 20),
                             png, Bytes(300, 0xFF)}) {
        const std::string path = Make("bad.jpg", bad);
        EXPECT_FALSE(TransformJpegFile(path, QV_JXFORM_ROT_180));
        EXPECT_EQ(ReadFile(path), bad);
        EXPECT_FALSE(CropJpegLossless(path, {0, 0, 7, 7}, TestPath("bad-out.jpg")));
        EXPECT_FALSE(FileExists(TestPath("bad-out.jpg")));
        int bw = 0, bh = 0;
        EXPECT_FALSE(GetJpegBlockSize(path, bw, bh));
    }
    // Cut anywhere, a file either gives a picture or fails; nothing else may happen.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        CqvJpegTransformRequest request;
        request.transform = QV_JXFORM_TRANSVERSE;
        Bytes out;
        // The result is deliberately ignored, since a late cut may still give a picture; the loop
        // only requires that each call returns.
        TransformJpegData(Bytes(good.begin(), good.begin() + long(cut)), request, out);
    }
    // A header that claims an enormous picture is refused before anything is allocated.
    Bytes huge = good;
    // Searches for the baseline frame header, FF C0. After the marker come two length bytes and
    // one precision byte, so height is at i + 5 and i + 6 and width at i + 7 and i + 8; all FF
    // makes both 65535. The loop bound keeps those four writes inside the buffer.
    for (size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
            break;
        }
    }
    CqvJpegTransformRequest request;
    request.transform = QV_JXFORM_ROT_90;
    Bytes out;
    EXPECT_FALSE(TransformJpegData(huge, request, out));
    // A drop whose sampling differs from the target's.
    const Bytes patch = Encode(16, 16, Sampling::S444, 85);
    request.transform = QV_JXFORM_DROP;
    // The request holds only a pointer, so patch must stay alive until the transform has run.
    request.dropFile = &patch;
    EXPECT_FALSE(TransformJpegData(good, request, out));
    // Crop rectangles that do not make numbers.
    EXPECT_FALSE(CropJpegLossless(Make("crop-src.jpg", good), {NAN, 0, 4, 4}, TestPath("c.jpg")));
    // The picture is 32 wide, so a left edge of 40 starts past its last column. The next rectangle
    // has a right edge far beyond the range of a 32-bit integer.
    EXPECT_FALSE(CropJpegLossless(TestPath("crop-src.jpg"), {40, 0, 50, 4}, TestPath("c.jpg")));
    EXPECT_FALSE(CropJpegLossless(TestPath("crop-src.jpg"), {0, 0, 3e30f, 4}, TestPath("c.jpg")));
}

TEST(JpegTransform, RotateImageFilesKeepsTimesAndReportsStages)
{
    EXPECT_FALSE(RotateImageFiles({}, QV_ROTATE_90, nullptr, 0));

    const std::string a = Make("rot-a.jpg", Encode(64, 48, Sampling::S420, 85));
    const std::string ro = Make("rot-readonly.jpg", Encode(64, 48, Sampling::S420, 85));
    const Bytes roBytes = ReadFile(ro);
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    SetOldTimes(a);

    CallLog log;
    // The result is true although the second file reaches stage 3: a read-only file is reported
    // but does not count as a handled file that failed. Contrast the unreadable files in the next
    // test, which make the result false.
    EXPECT_TRUE(RotateImageFiles({a, ro}, QV_ROTATE_90, Record, intptr_t(&log)));
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{1, 0}, {1, 2}, {2, 0}, {2, 3}}));
    const Decoded turned = Decode(ReadFile(a));
    EXPECT_EQ(turned.width, 48);
    EXPECT_EQ(turned.height, 64);
    EXPECT_EQ(ModificationTime(a), 1000000000);
    EXPECT_EQ(ReadFile(ro), roBytes);

    // Code 0 rewrites the file losslessly and keeps its times.
    const Bytes before = ReadFile(a);
    EXPECT_TRUE(RotateImageFiles({a}, QV_ROTATE_NONE, nullptr, 0));
    EXPECT_EQ(Decode(ReadFile(a)), Decode(before));
    EXPECT_EQ(ModificationTime(a), 1000000000);
    EXPECT_FALSE(RotateImageFiles({a}, 6, nullptr, 0));
}

// A name that is no regular file is never opened (a FIFO would wait for a writer for ever), and
// with one that is gone it goes to stage 3 alone, as a file that cannot be read, with the
// system's reason where there is one.
TEST(JpegTransform, RotateImageFilesNeverOpensWhatIsNoRegularFile)
{
    const std::string pipe = TestPath("rot-pipe.jpg");
    // Stands at the path for the whole test and records whether anything opened it, which the last
    // expectation asks for.
    const testsupport::WatchedFifo fifo(pipe);
    ASSERT_TRUE(fifo.Made());
    const std::string gone = TestPath("rot-gone.jpg");
    ::unlink(gone.c_str());
    CallLog log;
    EXPECT_FALSE(RotateImageFiles({pipe, gone}, QV_ROTATE_90, Record, intptr_t(&log)));
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    // The FIFO exists, so there is no system error to report and the value is 0; the missing file
    // carries ENOENT.
    EXPECT_EQ(log.failures,
              (std::vector<std::pair<int, int>>{{QvRotateFailure::Unreadable, 0},
                                                {QvRotateFailure::Unreadable, ENOENT}}));
    EXPECT_FALSE(fifo.Opened()) << "the turn opened the FIFO";
}

TEST(JpegTransform, RotateImageFilesAsksForFilesThatCannotTurnLosslessly)
{
    // With 16 x 16 blocks, 40 x 30 is 2.5 x 1.875 blocks, partial on both edges.
    const Bytes partial = Encode(40, 30, Sampling::S420, 90);
    const std::string path = Make("rot-partial.jpg", partial);

    // Without a callback the file counts as failed and stays.
    EXPECT_FALSE(RotateImageFiles({path}, QV_ROTATE_90, nullptr, 0));
    EXPECT_EQ(ReadFile(path), partial);

    CallLog skip;
    skip.stage1Answer = QV_ROTATE_ANSWER_SKIP;
    EXPECT_TRUE(RotateImageFiles({path}, QV_ROTATE_90, Record, intptr_t(&skip)));
    // A skipped file still reaches stage 2 and leaves the result true, though its bytes do not
    // change.
    EXPECT_EQ(skip.calls, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(ReadFile(path), partial);

    CallLog refuse;
    EXPECT_FALSE(RotateImageFiles({path}, QV_ROTATE_90, Record, intptr_t(&refuse)));
    EXPECT_EQ(refuse.calls.back(), (std::pair<int, int>{1, 3}));

    // Stop at stage 1 ends the run before the second file is looked at.
    CallLog stop;
    stop.stage1Answer = QV_ROTATE_ANSWER_STOP;
    // Nothing failed before the stop.
    EXPECT_TRUE(RotateImageFiles({path, path}, QV_ROTATE_90, Record, intptr_t(&stop)));
    // The stopped file gets neither stage 2 nor stage 3, and index 2 does not appear at all.
    EXPECT_EQ(stop.calls, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}}));

    CallLog reencode;
    reencode.stage1Answer = QV_ROTATE_ANSWER_REENCODE;
    reencode.quality = 70;
    // Set just before the turn so that the last check proves the times survive re-encoding too,
    // not only the lossless path.
    SetOldTimes(path);
    EXPECT_TRUE(RotateImageFiles({path}, QV_ROTATE_90, Record, intptr_t(&reencode)));
    const Decoded turned = Decode(ReadFile(path));
    EXPECT_EQ(turned.width, 30);
    EXPECT_EQ(turned.height, 40);
    EXPECT_EQ(ModificationTime(path), 1000000000);
}

TEST(JpegTransform, RotateImageFilesTurnsOtherFormatsInTheirFormat)
{
    auto image = std::make_unique<CqvImageColor8>(5, 3);
    // The initialiser runs blue, green, red: the third value, 30, is what the final check reads as
    // red. PNG stores pixels exactly, so the comparison needs no tolerance.
    image->At(0, 0) = {10, 20, 30};
    image->fileFormat = QV_FILE_PNG;
    const std::string path = TestPath("rot.png");
    ASSERT_TRUE(SaveImageInSourceFormat(image.get(), path));
    EXPECT_TRUE(RotateImageFiles({path}, QV_ROTATE_90, nullptr, 0));
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> back(loader.Load(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fileFormat, QV_FILE_PNG);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 5);
    // The top-left pixel went to the top-right corner.
    const auto* colour = dynamic_cast<CqvImageColor8*>(back.get());
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->At(2, 0).red, 30);
}

TEST(JpegTransform, CropLosslessOntoItself)
{
    const Bytes source = Encode(64, 48, Sampling::S420, 85);
    const std::string path = Make("crop-self.jpg", source);
    // Right and bottom are inclusive: 47 - 16 + 1 = 32 columns and 31 - 16 + 1 = 16 rows, already
    // on the block grid. Source and destination are the same path, so the input must be fully read
    // before it is replaced.
    ASSERT_TRUE(CropJpegLossless(path, {16, 16, 47.f, 31.f}, path));
    const Coefficients cropped = ReadCoefficients(ReadFile(path));
    EXPECT_EQ(cropped.width, 32);
    EXPECT_EQ(cropped.height, 16);
    // Luma block (0, 0) of the result is block (2, 2) of the source, untouched.
    const Coefficients original = ReadCoefficients(source);
    EXPECT_TRUE(std::equal(cropped.comps[0].Block(0, 0), cropped.comps[0].Block(0, 0) + 64,
                           original.comps[0].Block(2, 2)));
    // A rectangle past the edge is held at the picture.
    ASSERT_TRUE(
        CropJpegLossless(Make("crop-edge.jpg", source), {48, 32, 99, 99}, TestPath("e.jpg")));
    const Decoded edge = Decode(ReadFile(TestPath("e.jpg")));
    // Only columns 48 to 63 and rows 32 to 47 exist in the 64 x 48 source, which leaves 16 x 16.
    EXPECT_EQ(edge.width, 16);
    EXPECT_EQ(edge.height, 16);
}

TEST(JpegTransform, RegionsAreWrittenBackBlockByBlock)
{
    for (Sampling sampling : {Sampling::S420, Sampling::Grey}) {
        SCOPED_TRACE(SamplingName(sampling));
        // 37 x 23: the last block column and row are partial.
        const Bytes source = Encode(37, 23, sampling, 90);
        const std::string path = Make("regions-src.jpg", source);
        CqvImageLoader loader;
        std::unique_ptr<CqvImage> image(loader.Load(path));
        ASSERT_TRUE(image);
        std::unique_ptr<CqvImage> edited(new CqvImageColor8(*image));
        auto& pixels = static_cast<CqvImageColor8&>(*edited);
        // The points fall in three different blocks at both block sizes, and the last one lies in
        // the partial corner block. Each edit below starts at even coordinates, so its 2 x 2
        // pixels fill one whole chroma sample in 4:2:0.
        const CqvPointList points = {{2, 2}, {20, 10}, {36, 22}};
        for (const CqvPoint& p : points)
            pixels.FillRect(p.x / 2 * 2, p.y / 2 * 2, 2, 2, {0, 0, 255});

        CqvRegionList regions;
        ASSERT_TRUE(AlignRegionsToJpegBlocks(path, points, regions));
        ASSERT_EQ(regions.size(), 3u);
        const auto tempBefore = TempFolderEntries();
        const std::string out = TestPath("regions-out.jpg");
        ASSERT_TRUE(SaveJpegRegions(path, edited.get(), regions, out));
        EXPECT_EQ(TempFolderEntries(), tempBefore);

        // Blocks outside the regions keep their coefficients; inside, the edit shows.
        const Coefficients a = ReadCoefficients(source), b = ReadCoefficients(ReadFile(out));
        // Blocks are square in both samplings used here, so one number serves for width and
        // height.
        const int bw = sampling == Sampling::Grey ? 8 : 16;
        // Right and bottom are exclusive, so a pixel on the boundary belongs to the next block
        // only.
        auto inRegion = [&](int px, int py) {
            for (const CqvRegion& r : regions)
                if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) return true;
            return false;
        };
        for (size_t c = 0; c < a.comps.size(); ++c) {
            const auto& ca = a.comps[c];
            // Converts a block index of this component to picture pixels: with bw 16, a divisor of
            // 2 gives 8 pixels per block and a divisor of 1 gives 16.
            const int pxPerBlockX = bw / ca.h, pxPerBlockY = bw / ca.v;
            for (int y = 0; y < ca.rows; ++y)
                for (int x = 0; x < ca.cols; ++x) {
                    // Testing the block's top-left pixel is enough, because the regions lie on the
                    // grid of whole blocks and cannot cut through one.
                    if (inRegion(x * pxPerBlockX, y * pxPerBlockY)) continue;
                    EXPECT_TRUE(
                        std::equal(ca.Block(x, y), ca.Block(x, y) + 64, b.comps[c].Block(x, y)))
                        << "component " << c << " block " << x << "," << y;
                }
        }
        const Decoded decoded = Decode(ReadFile(out));
        const int n = decoded.components;
        auto red = [&](int x, int y) {
            return decoded.pixels[(size_t(y) * decoded.width + x) * n];
        };
        // In greyscale the red edit keeps only its brightness, about 0.299 x 255 = 76, so a
        // threshold of 150 would not fit.
        if (sampling != Sampling::Grey) {
            EXPECT_GT(red(20, 10), 150);
            EXPECT_GT(red(36, 22), 150);
        }

        // Empty list: nothing written, true.
        EXPECT_TRUE(SaveJpegRegions(path, edited.get(), {}, TestPath("never.jpg")));
        EXPECT_FALSE(FileExists(TestPath("never.jpg")));
        // One region onto the source itself.
        ASSERT_TRUE(ReplaceJpegRegion(path, path, edited.get(), regions.front()));
        EXPECT_NE(ReadFile(path), source);
        // The region starts at column 40 of a picture 37 wide, so nothing remains after clipping
        // and the call fails. A null image fails as well.
        EXPECT_FALSE(ReplaceJpegRegion(path, path, edited.get(), {40, 0, 48, 8}));
        EXPECT_FALSE(ReplaceJpegRegion(path, path, nullptr, regions.front()));
    }
}
