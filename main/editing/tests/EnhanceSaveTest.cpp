// The enhance editor's save on a real JPEG file, with scripted answers in place of the dialogs:
// which route writes the file (lossless crop, re-encoded red-eye blocks, plain copy, or a full
// encode), checked against jpegtran, the decoded pixels and exiftool; the proposed name, the
// kept metadata and file times, writing onto the source, and failed writes. Then the round
// trip through an external editor, played by small scripts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/ops/QvRedEye.h"
#include "main/editing/EditHistory.h"
#include "main/editing/EnhanceSave.h"
#include "main/editing/tests/EnhanceTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using enhancetest::DecodeColor8;
using enhancetest::SaveInput;
using testsupport::ExifToolTag;
using testsupport::JpegPictureData;
using testsupport::RunTool;

namespace {

// The source: 256 x 176 pixels in 16 x 16 blocks (4:2:0), a textured background with two red
// pupils, EXIF with a maker and a thumbnail, and an old modification time.
constexpr int kWidth = 256;
constexpr int kHeight = 176;
constexpr int kBlock = 16;
const QPoint kEyeA(100, 60);
const QPoint kEyeB(150, 96);
constexpr int kEyeRadius = 6;
constexpr time_t kSourceTime = 1262340000;  // 2010-01-01

// The crop every crop case uses: on the block grid, 160 x 112 at (32, 16). Both eyes lie in it.
constexpr int kCropLeft = 32, kCropTop = 16, kCropWidth = 160, kCropHeight = 112;

std::unique_ptr<CqvImage> MakeSourcePicture()
{
    auto picture = std::make_unique<CqvImageColor8>(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            auto& p = picture->At(x, y);
            p.red = static_cast<unsigned char>(90 + (x * 3 + y) % 60);
            p.green = static_cast<unsigned char>(110 + (x + y * 2) % 70);
            p.blue = static_cast<unsigned char>(100 + ((x / 4) * (y / 4)) % 50);
        }
    for (const QPoint& eye : {kEyeA, kEyeB})
        for (int y = eye.y() - kEyeRadius - 3; y <= eye.y() + kEyeRadius + 3; ++y)
            for (int x = eye.x() - kEyeRadius - 3; x <= eye.x() + kEyeRadius + 3; ++x) {
                const int dx = x - eye.x(), dy = y - eye.y();
                auto& p = picture->At(x, y);
                if (dx * dx + dy * dy <= kEyeRadius * kEyeRadius) {
                    p.red = 210;
                    p.green = 30;
                    p.blue = 35;
                } else {
                    p.red = p.green = p.blue = 40;
                }
            }
    return picture;
}

EditStep Sharpened()
{
    EditStep step;
    step.kind = EditKind::Sharpen;
    return step;
}

void SetTimes(const std::string& path, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

time_t SavedFileTime(const std::string& path)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0) return 0;
    return status.st_mtim.tv_sec;
}

// The temporary files the save and the editor round trip make ("qv" names in the temporary
// folder).
std::set<std::string> LeftTempFiles()
{
    std::set<std::string> names;
    const std::string folder = GetTempFolder();
    if (folder.empty() || !fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("qv", 0) == 0)
            names.insert(entry.path().string());
    return names;
}

// Blocks (in block units) holding at least one of the points, offset by origin.
std::set<std::pair<int, int>> BlocksOf(const std::vector<QPoint>& points, QPoint origin = {})
{
    std::set<std::pair<int, int>> blocks;
    for (const QPoint& p : points)
        blocks.insert({(p.x() + origin.x()) / kBlock, (p.y() + origin.y()) / kBlock});
    return blocks;
}

// Every pixel outside the blocks is the same in both pictures; some pixel inside differs.
void ExpectOnlyBlocksDiffer(const CqvImage& before, const CqvImage& after,
                            const std::set<std::pair<int, int>>& blocks)
{
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    int outsideDiffering = 0, insideDiffering = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            bool differs = false;
            for (int k = 0; k < 3; ++k)
                differs = differs || Channel(before, x, y, k) != Channel(after, x, y, k);
            if (!differs) continue;
            if (blocks.count({x / kBlock, y / kBlock}))
                ++insideDiffering;
            else
                ++outsideDiffering;
        }
    EXPECT_EQ(outsideDiffering, 0);
    EXPECT_GT(insideDiffering, 0);
}

// Red of the pixel at the eye's centre.
int RedAt(const CqvImage& picture, QPoint at) { return Channel(picture, at.x(), at.y(), 2); }

// Scripted answers in place of the file dialog and the message boxes; each question asked is
// logged.
struct ScriptedPrompts : IEnhanceSavePrompts
{
    // The answer of the file dialog: cancel, or the chosen path (empty: take the proposal) and
    // format; the JPEG extension is forced as the real dialog does.
    bool cancel = false;
    std::string chosen;
    int format = QV_FILE_JPEG;
    bool losslessAnswer = true;
    int quality = 85;

    std::vector<std::string> asked;
    std::string proposed;
    bool callerWrites = false;
    int givenFormat = 0;
    std::string reportedPath;
    int reportedError = 0;

    void NotifyAvoidOverwrite() override { asked.push_back("5304"); }

    int ChooseFileAndSave(const CqvImage& picture, int fileFormat, std::string& path, bool writes,
                          bool& writeFailed) override
    {
        asked.push_back("file");
        proposed = path;
        callerWrites = writes;
        givenFormat = fileFormat;
        writeFailed = false;
        if (cancel) return 0;
        if (!chosen.empty()) path = chosen;
        if (format == QV_FILE_PNG) {
            if (GetFileExtLower(path) != ".png") path += ".png";
            if (callerWrites) return format;
            if (CqvSaverPNG().Save(&picture, path)) return format;
            writeFailed = true;
            return 0;
        }
        if (GetFileExtLower(path) != ".jpg") path += ".jpg";
        if (callerWrites) return format;
        asked.push_back("dialog quality");
        CqvSaverJPEG saver;
        saver.quality = quality;
        if (saver.Save(&picture, path)) return format;
        writeFailed = true;
        return 0;
    }

    bool AskLosslessSave() override
    {
        asked.push_back("5218");
        return losslessAnswer;
    }

    int AskJpegQuality() override
    {
        asked.push_back("quality");
        return quality;
    }

    void ReportSaveFailed(const std::string& path, int error) override
    {
        asked.push_back("failed");
        reportedPath = path;
        reportedError = error;
    }
};

class EnhanceSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("jpegtran");
        REQUIRE_TOOL("exiftool");
        m_folder = testsupport::PrivateHome() + "/enhance-save/" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_source = m_folder + "/Holiday.jpg";
        auto picture = MakeSourcePicture();
        CqvSaverJPEG saver;
        saver.quality = 90;
        ASSERT_TRUE(saver.Save(picture.get(), m_source));
        // EXIF of a real camera and a thumbnail, written by exiftool.
        const std::string thumb = m_folder + "/thumb.jpg";
        auto small = picture->Resize(64, 44, 0);
        ASSERT_TRUE(small);
        ASSERT_TRUE(CqvSaverJPEG().Save(small.get(), thumb));
        int code = -1;
        RunTool(
            "exiftool",
            {"-q", "-overwrite_original", "-TagsFromFile",
             QString::fromStdString(testsupport::FixturePath("Canon.jpg")), "-all:all",
             "-ThumbnailImage<=" + QString::fromStdString(thumb), QString::fromStdString(m_source)},
            &code);
        ASSERT_EQ(code, 0);
        fs::remove(thumb);
        ASSERT_EQ(ExifToolTag(m_source, "Make"), "Canon");
        SetTimes(m_source, kSourceTime);
        m_sourceBytes = testsupport::ReadWholeFile(m_source);

        m_history = std::make_unique<CEditHistory>(DecodeColor8(m_source));
    }

    // The crop every crop case uses, recorded as the editor records it.
    void PushLosslessCrop()
    {
        enhancetest::PushLosslessCrop(*m_history, kCropLeft, kCropTop, kCropWidth, kCropHeight);
    }

    // A red-eye correction around the eye (in the working picture's coordinates); returns the
    // points it changed.
    std::vector<QPoint> PushRedEye(QPoint eye)
    {
        auto result = m_history->Working().Clone();
        EditStep step;
        step.kind = EditKind::RedEye;
        step.left = eye.x() - 10;
        step.top = eye.y() - 10;
        step.right = eye.x() + 10;
        step.bottom = eye.y() + 10;
        RedEyePointList region;
        CorrectRedEye(result.get(), step.left, step.top, step.right + 1, step.bottom + 1,
                      step.points, 1.0, 1.0, &region);
        EXPECT_FALSE(step.points.empty());
        const std::vector<QPoint> points = step.points;
        EXPECT_TRUE(m_history->Push(step, std::move(result)));
        return points;
    }

    EnhanceSaveOutcome Save(ScriptedPrompts& prompts, bool keepMetadata = true,
                            bool avoidOverwrite = false)
    {
        return SaveEnhancedPicture(
            SaveInput(m_source, QV_FILE_JPEG, *m_history, keepMetadata, avoidOverwrite), prompts,
            m_saved);
    }

    // The source cropped by jpegtran, as the reference of a lossless crop.
    std::string JpegtranCrop()
    {
        const std::string path = m_folder + "/jpegtran-crop.jpg";
        int code = -1;
        RunTool(
            "jpegtran",
            {"-copy", "none", "-crop",
             QString("%1x%2+%3+%4").arg(kCropWidth).arg(kCropHeight).arg(kCropLeft).arg(kCropTop),
             "-outfile", QString::fromStdString(path), QString::fromStdString(m_source)},
            &code);
        EXPECT_EQ(code, 0);
        return path;
    }

    testsupport::EnglishTexts m_english;
    std::string m_folder;
    std::string m_source;
    std::string m_sourceBytes;
    std::string m_saved;
    std::unique_ptr<CEditHistory> m_history;
};

TEST_F(EnhanceSaveTest, LosslessCropWithYesIsTheBlocksOfTheSource)
{
    PushLosslessCrop();
    ScriptedPrompts prompts;
    prompts.chosen = m_folder + "/Cropped.jpg";
    const std::set<std::string> tempsBefore = LeftTempFiles();
    ASSERT_EQ(Save(prompts), EnhanceSaveOutcome::Saved);
    EXPECT_EQ(m_saved, prompts.chosen);
    // The save wrote the JPEG itself, after 5218 and no quality question.
    EXPECT_TRUE(prompts.callerWrites);
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file", "5218"}));

    // Not re-encoded: the same coefficients as jpegtran's crop of the source.
    const std::string reference = JpegtranCrop();
    const std::string data = JpegPictureData(m_saved);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data, JpegPictureData(reference));
    auto saved = DecodeColor8(m_saved);
    auto expected = DecodeColor8(reference);
    ASSERT_TRUE(saved && expected);
    EXPECT_EQ(saved->width, kCropWidth);
    EXPECT_EQ(saved->height, kCropHeight);
    EXPECT_EQ(AllChannels(*saved), AllChannels(*expected));

    // EXIF kept, the thumbnail made again from the cropped picture, the source's times.
    EXPECT_EQ(ExifToolTag(m_saved, "Make"), "Canon");
    const std::string thumb = m_folder + "/thumb-out.jpg";
    {
        std::ofstream(thumb, std::ios::binary) << ExifToolTag(m_saved, "ThumbnailImage", {"-b"});
    }
    auto thumbnail = DecodeColor8(thumb);
    ASSERT_TRUE(thumbnail);
    EXPECT_NEAR(double(thumbnail->width) / thumbnail->height, double(kCropWidth) / kCropHeight,
                0.05);
    EXPECT_EQ(SavedFileTime(m_saved), kSourceTime);
    // The source is untouched and no temporary file is left.
    EXPECT_EQ(testsupport::ReadWholeFile(m_source), m_sourceBytes);
    EXPECT_EQ(LeftTempFiles(), tempsBefore);
}

TEST_F(EnhanceSaveTest, LosslessCropWithNoIsEncodedAfterTheQualityQuestion)
{
    PushLosslessCrop();
    ScriptedPrompts prompts;
    prompts.chosen = m_folder + "/Cropped.jpg";
    prompts.losslessAnswer = false;
    prompts.quality = 40;
    ASSERT_EQ(Save(prompts), EnhanceSaveOutcome::Saved);
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file", "5218", "quality"}));
    EXPECT_NE(JpegPictureData(m_saved), JpegPictureData(JpegtranCrop()));
    EXPECT_EQ(RunTool("identify", {"-format", "%wx%h %Q", QString::fromStdString(m_saved)}),
              "160x112 40");
    EXPECT_EQ(ExifToolTag(m_saved, "Make"), "Canon");
    EXPECT_EQ(SavedFileTime(m_saved), kSourceTime);
}

TEST_F(EnhanceSaveTest, RedEyeBeforeACropIsNotSavedLosslessly)
{
    PushRedEye(kEyeA);
    PushLosslessCrop();
    ScriptedPrompts prompts;
    prompts.chosen = m_folder + "/Both.jpg";
    prompts.quality = 70;
    ASSERT_EQ(Save(prompts), EnhanceSaveOutcome::Saved);
    // Encoded after the quality question; 5218 was never asked.
    EXPECT_TRUE(prompts.callerWrites);
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file", "quality"}));
    EXPECT_EQ(RunTool("identify", {"-format", "%wx%h %Q", QString::fromStdString(m_saved)}),
              "160x112 70");
}

TEST_F(EnhanceSaveTest, OtherEditsAndOtherSourcesAreNeverLossless)
{
    struct Case
    {
        const char* name;
        int sourceFormat;
        std::vector<EditStep> steps;
    };
    EditStep crop;
    crop.kind = EditKind::Crop;
    crop.value2 = 1;
    crop.right = kCropWidth - 1;
    crop.bottom = kCropHeight - 1;
    EditStep unaligned = crop;
    unaligned.value2 = 0;
    const Case cases[] = {
        {"crop without its lossless flag", QV_FILE_JPEG, {unaligned}},
        {"two crops", QV_FILE_JPEG, {crop, crop}},
        {"a sharpened picture", QV_FILE_JPEG, {Sharpened()}},
        {"a TIFF source", QV_FILE_TIFF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_history->Reset(DecodeColor8(m_source));
        for (const EditStep& step : c.steps)
            ASSERT_TRUE(m_history->Push(step, m_history->Working().Clone()));
        ScriptedPrompts prompts;
        prompts.chosen = m_folder + "/Out.jpg";
        EXPECT_EQ(SaveEnhancedPicture(SaveInput(m_source, c.sourceFormat, *m_history, true, false),
                                      prompts, m_saved),
                  EnhanceSaveOutcome::Saved);
        EXPECT_EQ(prompts.givenFormat, c.sourceFormat);
        EXPECT_TRUE(prompts.callerWrites);
        EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file", "quality"}));
    }
}

TEST_F(EnhanceSaveTest, NoEditWithYesIsACopyOfTheSourceWithItsMetadataAndTimes)
{
    ScriptedPrompts prompts;
    const std::set<std::string> tempsBefore = LeftTempFiles();
    // With "Avoid Overwrite" the proposal is the source's base name with the suffix, and 5304
    // tells the user so.
    ASSERT_EQ(Save(prompts, true, true), EnhanceSaveOutcome::Saved);
    const std::string suffix = LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_SUFFIX);
    ASSERT_FALSE(suffix.empty());
    EXPECT_EQ(prompts.proposed, m_folder + "/Holiday" + suffix);
    EXPECT_EQ(m_saved, m_folder + "/Holiday" + suffix + ".jpg");
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"5304", "file", "5218"}));

    EXPECT_EQ(JpegPictureData(m_saved), JpegPictureData(m_source));
    for (const char* tag : {"Make", "Model", "DateTimeOriginal", "CanonModelID"})
        EXPECT_EQ(ExifToolTag(m_saved, tag), ExifToolTag(m_source, tag)) << tag;
    EXPECT_FALSE(ExifToolTag(m_saved, "ThumbnailImage", {"-b"}).empty());
    EXPECT_EQ(SavedFileTime(m_saved), kSourceTime);
    EXPECT_EQ(testsupport::ReadWholeFile(m_source), m_sourceBytes);
    EXPECT_EQ(LeftTempFiles(), tempsBefore);
}

TEST_F(EnhanceSaveTest, WithoutAvoidOverwriteTheSourceNameIsProposedWithoutNotice)
{
    ScriptedPrompts prompts;
    prompts.cancel = true;
    EXPECT_EQ(Save(prompts, true, false), EnhanceSaveOutcome::Cancelled);
    EXPECT_EQ(prompts.proposed, m_folder + "/Holiday");
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file"}));
    EXPECT_TRUE(m_saved.empty());
}

TEST_F(EnhanceSaveTest, RedEyeOnlyReencodesTheTouchedBlocksOnly)
{
    const std::vector<QPoint> points = PushRedEye(kEyeA);
    ScriptedPrompts prompts;
    prompts.chosen = m_folder + "/Eyes.jpg";
    ASSERT_EQ(Save(prompts), EnhanceSaveOutcome::Saved);
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file", "5218"}));
    auto before = DecodeColor8(m_source);
    auto after = DecodeColor8(m_saved);
    ASSERT_TRUE(before && after);
    ExpectOnlyBlocksDiffer(*before, *after, BlocksOf(points));
    EXPECT_LT(RedAt(*after, kEyeA), RedAt(*before, kEyeA) - 80);
    EXPECT_EQ(RedAt(*after, kEyeB), RedAt(*before, kEyeB));
}

TEST_F(EnhanceSaveTest, SavingOntoTheSourceGoesThroughACopyOfIt)
{
    const std::vector<QPoint> points = PushRedEye(kEyeB);
    auto before = DecodeColor8(m_source);
    const std::string thumbnail = ExifToolTag(m_source, "ThumbnailImage", {"-b"});
    ScriptedPrompts prompts;  // takes the proposal: the source's own name
    const std::set<std::string> tempsBefore = LeftTempFiles();
    ASSERT_EQ(Save(prompts, false, false), EnhanceSaveOutcome::Saved);
    EXPECT_EQ(m_saved, m_source);
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file", "5218"}));
    auto after = DecodeColor8(m_source);
    ASSERT_TRUE(after);
    ExpectOnlyBlocksDiffer(*before, *after, BlocksOf(points));
    // What the picture data does not hold is the source's as it was: EXIF, thumbnail.
    EXPECT_EQ(ExifToolTag(m_source, "Make"), "Canon");
    EXPECT_EQ(ExifToolTag(m_source, "ThumbnailImage", {"-b"}), thumbnail);
    EXPECT_EQ(SavedFileTime(m_source), kSourceTime);
    EXPECT_EQ(LeftTempFiles(), tempsBefore);
}

// A picture opened through a link and saved over itself changes where it lies, and the link
// stays; saved as another name that is a link, it is a new picture that takes the link's place,
// and the file that link named stays as it was.
TEST_F(EnhanceSaveTest, SavingOverAPictureOpenedThroughALinkKeepsTheLink)
{
    const std::vector<QPoint> points = PushRedEye(kEyeB);
    auto before = DecodeColor8(m_source);
    fs::create_directories(m_folder + "/shown");
    const std::string link = m_folder + "/shown/Holiday.jpg";
    fs::create_symlink(m_source, link);
    ScriptedPrompts prompts;  // takes the proposal: the link's own name
    ASSERT_EQ(SaveEnhancedPicture(SaveInput(link, QV_FILE_JPEG, *m_history, true, false), prompts,
                                  m_saved),
              EnhanceSaveOutcome::Saved);
    EXPECT_EQ(m_saved, link);
    EXPECT_TRUE(fs::is_symlink(link));
    auto after = DecodeColor8(m_source);
    ASSERT_TRUE(after);
    ExpectOnlyBlocksDiffer(*before, *after, BlocksOf(points));
    EXPECT_EQ(ExifToolTag(m_source, "Make"), "Canon");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder + "/shown"), fs::directory_iterator()),
              1);

    const std::string other = m_folder + "/Other.jpg";
    ASSERT_TRUE(fs::copy_file(m_source, other));
    const std::string otherBytes = testsupport::ReadWholeFile(other);
    fs::create_symlink(other, m_folder + "/shown/Other.jpg");
    ScriptedPrompts saveAs;
    saveAs.chosen = m_folder + "/shown/Other.jpg";
    ASSERT_EQ(SaveEnhancedPicture(SaveInput(link, QV_FILE_JPEG, *m_history, true, false), saveAs,
                                  m_saved),
              EnhanceSaveOutcome::Saved);
    EXPECT_FALSE(fs::is_symlink(saveAs.chosen));
    EXPECT_EQ(ExifToolTag(saveAs.chosen, "Make"), "Canon");
    EXPECT_EQ(testsupport::ReadWholeFile(other), otherBytes);
}

TEST_F(EnhanceSaveTest, CropThenRedEyeShowsBothEditsWithoutReencodingTheRest)
{
    PushLosslessCrop();
    // The eye in the cropped picture's coordinates.
    const QPoint eye(kEyeA.x() - kCropLeft, kEyeA.y() - kCropTop);
    const std::vector<QPoint> points = PushRedEye(eye);
    ScriptedPrompts prompts;
    prompts.chosen = m_folder + "/CropEyes.jpg";
    const std::set<std::string> tempsBefore = LeftTempFiles();
    ASSERT_EQ(Save(prompts), EnhanceSaveOutcome::Saved);
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file", "5218"}));
    auto cropped = DecodeColor8(JpegtranCrop());
    auto saved = DecodeColor8(m_saved);
    ASSERT_TRUE(cropped && saved);
    ASSERT_EQ(saved->width, kCropWidth);
    ASSERT_EQ(saved->height, kCropHeight);
    ExpectOnlyBlocksDiffer(*cropped, *saved, BlocksOf(points));
    EXPECT_LT(RedAt(*saved, eye), RedAt(*cropped, eye) - 80);
    EXPECT_EQ(LeftTempFiles(), tempsBefore);
}

TEST_F(EnhanceSaveTest, MetadataIsKeptOnlyWhenAsked)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        m_history->Reset(DecodeColor8(m_source));
        PushRedEye(kEyeA);
        PushLosslessCrop();  // after a red eye: encoded whole by the file dialog
        ScriptedPrompts prompts;
        prompts.chosen = m_folder + (keep ? "/Kept.jpg" : "/Dropped.jpg");
        ASSERT_EQ(Save(prompts, keep), EnhanceSaveOutcome::Saved);
        EXPECT_EQ(ExifToolTag(m_saved, "Make"), keep ? "Canon" : "");
        EXPECT_EQ(ExifToolTag(m_saved, "CanonModelID").empty(), !keep);
        // The file times follow the source either way.
        EXPECT_EQ(SavedFileTime(m_saved), kSourceTime);
    }
}

TEST_F(EnhanceSaveTest, AnotherFormatIsWrittenByTheFileDialogAndKeepsItsPixels)
{
    // A lossless history, but the user picks PNG: the file dialog writes it, no question
    // about JPEG follows, and keeping the metadata leaves the PNG's pixels alone.
    PushLosslessCrop();
    ScriptedPrompts prompts;
    prompts.chosen = m_folder + "/Cropped";
    prompts.format = QV_FILE_PNG;
    ASSERT_EQ(Save(prompts), EnhanceSaveOutcome::Saved);
    EXPECT_EQ(m_saved, m_folder + "/Cropped.png");
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"file"}));
    auto saved = DecodeColor8(m_saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(AllChannels(*saved), AllChannels(m_history->Working()));
    EXPECT_EQ(RunTool("identify", {"-format", "%m %wx%h", QString::fromStdString(m_saved)}),
              "PNG 160x112");
    EXPECT_EQ(SavedFileTime(m_saved), kSourceTime);
}

TEST_F(EnhanceSaveTest, AFailedWriteIsReportedAndNeverCountsAsSaved)
{
    const std::string unwritable = m_folder + "/no such folder/Out.jpg";
    struct Case
    {
        const char* name;
        bool redEye;  // lossless possible: the save writes the JPEG itself
        int format;
    };
    const Case cases[] = {
        {"lossless route and its fallback encode", true, QV_FILE_JPEG},
        {"encode by the file dialog", false, QV_FILE_JPEG},
        {"PNG by the file dialog", false, QV_FILE_PNG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_history->Reset(DecodeColor8(m_source));
        if (c.redEye)
            PushRedEye(kEyeA);
        else
            ASSERT_TRUE(m_history->Push(Sharpened(), m_history->Working().Clone()));
        ScriptedPrompts prompts;
        prompts.chosen = unwritable;
        prompts.format = c.format;
        m_saved = "unchanged";
        EXPECT_EQ(Save(prompts), EnhanceSaveOutcome::Failed);
        EXPECT_EQ(prompts.asked.back(), "failed");
        EXPECT_EQ(prompts.reportedPath.rfind(m_folder + "/no such folder/Out.", 0), 0u);
        // The cause is the system's: the folder is not there.
        EXPECT_EQ(prompts.reportedError, ENOENT);
        EXPECT_EQ(m_saved, "unchanged");
    }
    EXPECT_FALSE(fs::exists(m_folder + "/no such folder"));
    EXPECT_EQ(testsupport::ReadWholeFile(m_source), m_sourceBytes);
}

TEST_F(EnhanceSaveTest, ACancelledSaveChangesNothingAndTheNextOneWorksTheSame)
{
    PushLosslessCrop();
    const QPoint eye(kEyeB.x() - kCropLeft, kEyeB.y() - kCropTop);
    const std::vector<QPoint> points = PushRedEye(eye);
    ScriptedPrompts cancelled;
    cancelled.cancel = true;
    EXPECT_EQ(Save(cancelled), EnhanceSaveOutcome::Cancelled);
    EXPECT_TRUE(m_saved.empty());

    ScriptedPrompts first;
    first.chosen = m_folder + "/First.jpg";
    ASSERT_EQ(Save(first), EnhanceSaveOutcome::Saved);
    ScriptedPrompts second;
    second.chosen = m_folder + "/Second.jpg";
    ASSERT_EQ(Save(second), EnhanceSaveOutcome::Saved);
    EXPECT_EQ(first.asked, second.asked);
    EXPECT_EQ(JpegPictureData(m_folder + "/First.jpg"), JpegPictureData(m_folder + "/Second.jpg"));
    // The history's red-eye entry keeps its points.
    ASSERT_EQ(m_history->UndoCount(), 2u);
    EXPECT_EQ(m_history->UndoStep(1).points, points);
}

// The external editor, played by shell scripts that note the file they were given.
struct ScriptedEditorPrompts : IExternalEditorPrompts
{
    std::string marker;  // the editor script writes the path it got into this file
    std::vector<std::string> asked;
    std::string editedPath;

    void NotifyExternalEditor() override { asked.push_back("5205"); }
    void ReportEditorNotStarted() override { asked.push_back("5040"); }
    void ReportHandOverFailed() override { asked.push_back("hand-over"); }
    void WaitForEditor() override
    {
        asked.push_back("5206");
        // The user confirms once the editor is done.
        for (int i = 0; i < 3000 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(marker);
        std::getline(in, editedPath);
    }
};

class ExternalEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("convert");
        // A folder name a shell would take as a command.
        m_folder = testsupport::PrivateHome() + "/editors/$(touch pwned); x";
        fs::remove_all(testsupport::PrivateHome() + "/editors");
        fs::create_directories(m_folder);
        m_prompts.marker = m_folder + "/edited.txt";
        m_picture = MakeSourcePicture();
    }

    std::string WriteEditor(const std::string& name, const std::string& work)
    {
        const std::string path = m_folder + "/" + name;
        // The note appears whole under its name (renamed into place), or the test could read
        // it between the shell creating it and writing the path.
        std::ofstream(path) << "#!/bin/sh\n"
                            << work << "\n"
                            << "printf '%s\\n' \"$1\" > '" << m_prompts.marker << ".part'\n"
                            << "mv '" << m_prompts.marker << ".part' '" << m_prompts.marker
                            << "'\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    std::string m_folder;
    ScriptedEditorPrompts m_prompts;
    std::unique_ptr<CqvImage> m_picture;
};

TEST_F(ExternalEditorTest, AnEditedFileComesBackAndIsRemoved)
{
    const std::string editor = WriteEditor(
        "negate editor.sh", "convert \"$1\" -negate \"$1.new.tif\" && mv \"$1.new.tif\" \"$1\"");
    auto result = RunExternalEditor(editor, *m_picture, m_prompts);
    EXPECT_EQ(m_prompts.asked, (std::vector<std::string>{"5205", "5206"}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->PixelFormat(), QV_PIXEL_COLOR8);
    ASSERT_EQ(result->width, kWidth);
    ASSERT_EQ(result->height, kHeight);
    for (const QPoint at : {QPoint(0, 0), kEyeA, QPoint(kWidth - 1, kHeight - 1)})
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Channel(*result, at.x(), at.y(), k),
                      255 - Channel(*m_picture, at.x(), at.y(), k));
    // The editor got a ".tif" file of the temporary folder, which is gone now.
    EXPECT_EQ(GetFileExtLower(m_prompts.editedPath), ".tif");
    EXPECT_EQ(GetFileFolder(m_prompts.editedPath), GetTempFolder());
    EXPECT_FALSE(fs::exists(m_prompts.editedPath));
    // Started without a shell: nothing in the path ran.
    EXPECT_FALSE(fs::exists(GetTempFolder() + "pwned"));
    EXPECT_FALSE(fs::exists(m_folder + "/pwned"));
}

TEST_F(ExternalEditorTest, AnUntouchedFileGivesNothingAndIsRemoved)
{
    const std::string editor = WriteEditor("viewer.sh", "cat \"$1\" > /dev/null");
    EXPECT_EQ(RunExternalEditor(editor, *m_picture, m_prompts), nullptr);
    EXPECT_EQ(m_prompts.asked, (std::vector<std::string>{"5205", "5206"}));
    ASSERT_FALSE(m_prompts.editedPath.empty());
    EXPECT_FALSE(fs::exists(m_prompts.editedPath));
}

TEST_F(ExternalEditorTest, AFileTheEditorSpoiledGivesNothingAndIsRemoved)
{
    const std::string editor = WriteEditor("broken.sh", "printf 'not a picture' > \"$1\"");
    EXPECT_EQ(RunExternalEditor(editor, *m_picture, m_prompts), nullptr);
    ASSERT_FALSE(m_prompts.editedPath.empty());
    EXPECT_FALSE(fs::exists(m_prompts.editedPath));
}

TEST_F(ExternalEditorTest, AnEditorThatCannotStartIsReportedAndTheFileRemoved)
{
    const std::set<std::string> before = LeftTempFiles();
    for (const std::string& editor :
         {m_folder + "/missing editor", std::string(), m_folder /* a folder */}) {
        SCOPED_TRACE(editor);
        m_prompts.asked.clear();
        EXPECT_EQ(RunExternalEditor(editor, *m_picture, m_prompts), nullptr);
        EXPECT_EQ(m_prompts.asked, (std::vector<std::string>{"5205", "5040"}));
    }
    EXPECT_EQ(LeftTempFiles(), before);
}

}  // namespace
