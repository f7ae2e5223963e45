// The batch resize without its window: the new size of a picture for every choice of options,
// the scale at which JPEG files are decoded, the run's transform over real files (compared with
// ImageMagick's resize of the same file) and the size report's measurements and cancel.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "imaging/image/QvImage.h"
#include "main/editing/BatchResize.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;

namespace {

ResizeSizeOptions LongerSide(int length)
{
    ResizeSizeOptions options;
    options.mode = RESIZE_MODE_LONGER_SIDE;
    options.longerSide = length;
    return options;
}

ResizeSizeOptions WidthHeight(int width, int widthUnit, bool widthKeep, int height, int heightUnit,
                              bool heightKeep)
{
    ResizeSizeOptions options;
    options.mode = RESIZE_MODE_WIDTH_HEIGHT;
    options.width = width;
    options.widthUnit = widthUnit;
    options.widthKeepAspectRatio = widthKeep;
    options.height = height;
    options.heightUnit = heightUnit;
    options.heightKeepAspectRatio = heightKeep;
    return options;
}

constexpr int PX = RESIZE_UNIT_PIXELS;
constexpr int PC = RESIZE_UNIT_PERCENT;

TEST(BatchResizeSize, EveryModeUnitAndRatioGivesTheTruncatedSize)
{
    struct Case
    {
        const char* what;
        ResizeSizeOptions options;
        int width, height;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"landscape to longer side", LongerSide(640), 3000, 2000, 640, 426},
        {"portrait to longer side", LongerSide(640), 2000, 3000, 426, 640},
        {"square to longer side", LongerSide(640), 1000, 1000, 640, 640},
        {"small pictures are enlarged", LongerSide(640), 320, 200, 640, 400},
        {"a side below 1 becomes 1", LongerSide(10), 10000, 10, 10, 1},
        {"tiny picture to longer side", LongerSide(640), 1, 1, 640, 640},
        {"percent of each side, truncated", WidthHeight(50, PC, false, 50, PC, false), 101, 75, 50,
         37},
        {"percent rounds toward zero", WidthHeight(33, PC, false, 33, PC, false), 101, 75, 33, 24},
        {"pixels as they stand, ratio ignored", WidthHeight(800, PX, false, 100, PX, false), 4000,
         3000, 800, 100},
        {"width from the height, landscape", WidthHeight(9999, PX, true, 480, PX, false), 4000,
         3000, 640, 480},
        {"width from the height, portrait", WidthHeight(9999, PX, true, 480, PX, false), 3000, 4000,
         360, 480},
        {"height from the width", WidthHeight(800, PX, false, 9999, PX, true), 3000, 2000, 800,
         533},
        {"height from a percent width", WidthHeight(10, PC, false, 1, PX, true), 3008, 2000, 300,
         199},
        {"both kept: the width option wins", WidthHeight(1, PX, true, 480, PX, true), 4000, 3000,
         640, 480},
        {"1 percent of a tiny picture is 1", WidthHeight(1, PC, false, 1, PC, false), 3, 2, 1, 1},
        {"zero and negative values become 1", WidthHeight(0, PX, false, -5, PX, false), 100, 100, 1,
         1},
        {"the largest percentage", WidthHeight(10000, PC, false, 10000, PC, false), 6000, 4000,
         600000, 400000},
        {"a side past an int is clamped", WidthHeight(10000, PC, false, 1, PX, false), INT_MAX / 2,
         1, INT_MAX, 1},
    };
    for (const Case& c : cases) {
        const ResizeDimensions size = ComputeResizeSize(c.options, c.width, c.height);
        EXPECT_EQ(size.width, c.expectedWidth) << c.what;
        EXPECT_EQ(size.height, c.expectedHeight) << c.what;
    }
    // A picture without pixels has no new size.
    const ResizeDimensions none = ComputeResizeSize(LongerSide(640), 0, 100);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}

TEST(BatchResizeSize, JpegFilesDecodeAtTheSmallestScaleThatStillCoversTheNewSize)
{
    struct Case
    {
        int width, height, targetWidth, targetHeight, scale;
    };
    const Case cases[] = {
        {6000, 4000, 1600, 1066, 2},  // 1500 would be too narrow
        {6000, 4000, 1500, 1000, 4},  // exactly a quarter
        {6000, 4000, 640, 426, 8},    // the smallest DCT scale
        {6000, 4000, 6000, 4000, 1},  // same size
        {6000, 4000, 8000, 5333, 1},  // enlarged
        {4000, 3000, 1000, 751, 2},   // the height decides
        {101, 75, 13, 10, 8},         // libjpeg rounds scaled sides up: 13 x 10 at an eighth
        {101, 75, 26, 19, 4},         // ... and 26 x 19 at a quarter
        {1, 1, 1, 1, 8},              // one pixel stays one at any scale
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseResizeDecodeScale(c.width, c.height, {c.targetWidth, c.targetHeight}),
                  c.scale)
            << c.width << "x" << c.height << " to " << c.targetWidth << "x" << c.targetHeight;
}

TEST(BatchResizeSize, OnlyTheFiveListedMethodsMapToTheirResamplingCodes)
{
    EXPECT_EQ(ResizeMethodCode(RESIZE_METHOD_NEAREST), QV_RESIZE_NEAREST);
    EXPECT_EQ(ResizeMethodCode(RESIZE_METHOD_BILINEAR), QV_RESIZE_BILINEAR);
    EXPECT_EQ(ResizeMethodCode(RESIZE_METHOD_BICUBIC), QV_RESIZE_BICUBIC);
    EXPECT_EQ(ResizeMethodCode(RESIZE_METHOD_LANCZOS), QV_RESIZE_LANCZOS3);
    EXPECT_EQ(ResizeMethodCode(RESIZE_METHOD_MITCHELL), QV_RESIZE_MITCHELL);
    // A stored entry outside the list resamples as the default entry.
    EXPECT_EQ(ResizeMethodCode(-1), QV_RESIZE_BICUBIC);
    EXPECT_EQ(ResizeMethodCode(7), QV_RESIZE_BICUBIC);
}

// The root-mean-square difference of two pictures as ImageMagick measures it (0 to 1); -1 when
// it cannot compare them.
double Difference(const std::string& a, const std::string& b)
{
    QProcess process;
    process.start("compare", {"-metric", "RMSE", QString::fromStdString(a),
                              QString::fromStdString(b), "null:"});
    process.waitForFinished(60000);
    // "1234.5 (0.0188)" on standard error.
    const QString text = QString::fromUtf8(process.readAllStandardError());
    const int open = text.indexOf('('), close = text.indexOf(')');
    if (open < 0 || close < open) return -1;
    bool ok = false;
    const double value = text.mid(open + 1, close - open - 1).toDouble(&ok);
    return ok ? value : -1;
}

class BatchResizeRun : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
};

// A run nobody watches; it cancels at a poll when asked to.
class QuietPrompts : public IBatchRunPrompts
{
public:
    void ShowError(uint32_t textId) override { errors.push_back(textId); }
    void ReportDamaged(const std::vector<std::string>&) override {}
    void ReportFailures(const std::vector<BatchFailure>& reported, bool) override
    {
        failures = reported;
    }
    bool ConfirmClearReadOnly(const std::vector<std::string>&, std::vector<std::string>&) override
    {
        return true;
    }
    bool ConfirmOverwrite(const std::string&, BatchTakenName) override { return true; }
    void StartProgress(int count) override { range = count; }
    void SetProgressText(const std::string&) override {}
    void AdvanceProgress() override { ++position; }
    void EndProgress() override { ended = true; }
    bool IsCancelled() override { return ++polls == cancelAtPoll; }

    int cancelAtPoll = -1;
    int polls = 0;
    int range = -1;
    int position = 0;
    bool ended = false;
    std::vector<uint32_t> errors;
    std::vector<BatchFailure> failures;
};

TEST_F(BatchResizeRun, AScaledDecodeGivesTheSizeAndPictureOfAFullResize)
{
    REQUIRE_TOOL("compare");
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("resize-scaled");
    // A photograph-like picture: smooth colour areas with some detail.
    const std::string source = folder + "/big.jpg";
    testsupport::RunTool("convert", {"-size", "1600x1200", "-seed", "7", "plasma:fractal", "-blur",
                                     "0x3", "-quality", "92", QString::fromStdString(source)});
    ASSERT_TRUE(FileExists(source));

    // 1600 x 1200 to a longer side of 300: decoded at an eighth would be 200 wide, so at a
    // quarter (400 x 300), then resampled.
    CBatchResize resize(LongerSide(300));
    std::unique_ptr<CqvImage> decoded = resize.Decode(source);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 400);
    EXPECT_EQ(decoded->height, 300);
    std::unique_ptr<CqvImage> result = resize.Transform(std::move(decoded));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width, 300);
    EXPECT_EQ(result->height, 225);
    EXPECT_EQ(result->fileFormat, QV_FILE_JPEG);

    // Nearest neighbour picks the file's own pixels: a full decode.
    ResizeSizeOptions nearest = LongerSide(300);
    nearest.method = RESIZE_METHOD_NEAREST;
    CBatchResize exact(nearest);
    decoded = exact.Decode(source);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 1600);

    // The whole run with the tool's defaults, against ImageMagick's own resize of the file.
    BatchOutputOptions output = BatchOutputOptions::Defaults(BatchTool::Resize);
    QuietPrompts prompts;
    CBatchProcessor run(BatchTool::Resize, output, prompts);
    resize.Attach(run);
    ASSERT_EQ(run.Run({source}), BatchRunResult::Completed);
    const std::string ours = folder + "/big_rs.jpg";
    EXPECT_EQ(
        testsupport::RunTool("identify", {"-format", "%m %wx%h", QString::fromStdString(ours)}),
        "JPEG 300x225");
    const std::string theirs = folder + "/theirs.png";
    testsupport::RunTool("convert", {QString::fromStdString(source), "-resize", "300x300",
                                     QString::fromStdString(theirs)});
    const double difference = Difference(ours, theirs);
    RecordProperty("difference", std::to_string(difference));
    EXPECT_GE(difference, 0.0);
    // Two resamplers of a steep gradient, one of them after JPEG at quality 85: a few percent.
    EXPECT_LT(difference, 0.05);
}

TEST_F(BatchResizeRun, AResultLargerThanAnyLoaderReadsIsSkippedNotAllocated)
{
    const std::string folder = TempFolder("resize-huge");
    const std::string source = folder + "/small.jpg";
    WriteBytes(source, MakeJpeg(200, 200));
    // 10000 percent of each side: 20000 x 20000, beyond the 2^28 pixels any loader reads.
    CBatchResize resize(WidthHeight(10000, PC, false, 10000, PC, false));
    std::unique_ptr<CqvImage> decoded = resize.Decode(source);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(resize.Transform(std::move(decoded)));

    BatchOutputOptions output = BatchOutputOptions::Defaults(BatchTool::Resize);
    QuietPrompts prompts;
    CBatchProcessor run(BatchTool::Resize, output, prompts);
    resize.Attach(run);
    EXPECT_EQ(run.Run({source}), BatchRunResult::NothingWritten);
    EXPECT_FALSE(FileExists(folder + "/small_rs.jpg"));
    ASSERT_EQ(prompts.failures.size(), 1u);
    EXPECT_EQ(prompts.failures[0].cause, BatchFailureCause::NoResult);
}

std::vector<std::string> TempFiles()
{
    std::vector<std::string> files;
    const std::string folder = GetTempFolder();
    if (folder.empty() || !std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(BatchResizeRun, TheSizeReportMeasuresWithoutWritingAndCancelLeavesNoTemporaryFiles)
{
    const std::string folder = TempFolder("resize-report");
    const std::string a = folder + "/a.jpg", b = folder + "/b.jpg";
    const std::string broken = folder + "/broken.jpg";
    WriteBytes(a, MakeJpeg(800, 600));
    WriteBytes(b, MakeJpeg(300, 400));
    WriteBytes(broken, Bytes(100, 0x33));
    const std::vector<std::string> sources = {a, broken, b};
    const std::vector<std::string> tempBefore = TempFiles();
    BatchOutputOptions output = BatchOutputOptions::Defaults(BatchTool::Resize);

    QuietPrompts prompts;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(MeasureResizedFiles(sources, LongerSide(200), output, prompts, rows));
    // The progress counted every source, the broken one too, and closed.
    EXPECT_EQ(prompts.range, 3);
    EXPECT_EQ(prompts.position, 3);
    EXPECT_TRUE(prompts.ended);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "a.jpg");
    EXPECT_EQ(rows[0][1], "200 x 150");
    EXPECT_EQ(rows[1][0], "b.jpg");
    EXPECT_EQ(rows[1][1], "150 x 200");
    EXPECT_EQ(rows[2], (std::vector<std::string>{"", "", "----------"}));
    EXPECT_EQ(rows[3][1], LoadResString(IDS_RESIZE_TOTAL));
    // Each size is the kilobytes of what a run writes for that file (no metadata here).
    CBatchResize resize(LongerSide(200));
    QuietPrompts runPrompts;
    CBatchProcessor run(BatchTool::Resize, output, runPrompts);
    resize.Attach(run);
    ASSERT_EQ(run.Run({a, b}), BatchRunResult::Completed);
    const uintmax_t sizeA = std::filesystem::file_size(folder + "/a_rs.jpg");
    const uintmax_t sizeB = std::filesystem::file_size(folder + "/b_rs.jpg");
    EXPECT_EQ(rows[0][2], FormatResString(IDS_BROWSER_SIZE_KB, double(sizeA / 1024)));
    EXPECT_EQ(rows[1][2], FormatResString(IDS_BROWSER_SIZE_KB, double(sizeB / 1024)));
    EXPECT_EQ(rows[3][2], FormatResString(IDS_BROWSER_SIZE_KB, double((sizeA + sizeB) / 1024)));

    // Cancel after the first measured file: no report, and its temporary file is gone.
    std::filesystem::remove(folder + "/a_rs.jpg");
    std::filesystem::remove(folder + "/b_rs.jpg");
    QuietPrompts cancelling;
    cancelling.cancelAtPoll = 1;
    EXPECT_FALSE(MeasureResizedFiles(sources, LongerSide(200), output, cancelling, rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(cancelling.position, 1);
    EXPECT_TRUE(cancelling.ended);
    EXPECT_EQ(TempFiles(), tempBefore);
    // Nothing beside the sources was written by either report.
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    EXPECT_EQ(count, 3u);
}

}  // namespace
