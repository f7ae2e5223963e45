// The run of the batch tools over real files: output names, formats checked with ImageMagick,
// metadata with exiftool, the overwrite and read-only questions asked at most once, skipped
// files, the result map, deleting originals, cancelling, and a run that writes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "main/core/FileHelpers.h"
#include "main/editing/BatchProcessor.h"
#include "main/editing/BatchResize.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImageConvert.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"
#include "testsupport/DeadWriterTemporary.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ImageTestUtil.h"

using namespace exiftest;

namespace {

// Answers the run's questions as a test says and records what was asked and shown.
class FakePrompts : public IBatchRunPrompts
{
public:
    // Steers ConfirmClearReadOnly: Yes collects and unlocks the read-only files, No adds none but
    // lets the run go on, and Cancel makes the method return false, on which the tests expect the
    // run to be Refused.
    enum class ReadOnlyAnswer
    {
        Yes,
        No,
        Cancel,
    };

    void ShowError(uint32_t textId) override { errors.push_back(textId); }
    void ReportDamaged(const std::vector<std::string>& sources) override { damaged = sources; }
    // Stores the list and the flag by assignment, so a second report would replace the first. The
    // flag tells a run that wrote nothing from one that merely skipped some files.
    void ReportFailures(const std::vector<BatchFailure>& reported, bool none) override
    {
        failures = reported;
        nothingWritten = none;
    }
    // Unlike the other prompts this one touches the disk: the run can replace a locked file only
    // after ClearReadOnlyFiles has really changed its mode. The files unlocked are left in
    // collected for the caller, and the tests expect them to be read-only again after the run.
    bool ConfirmClearReadOnly(const std::vector<std::string>& files,
                              std::vector<std::string>& collected) override
    {
        // Counted before the answer is looked at, so that a cancelled question counts too.
        ++readOnlyAsked;
        // Must come before the clearing below: a cancelled question leaves both collected and the
        // files' modes as they were.
        if (readOnlyAnswer == ReadOnlyAnswer::Cancel) return false;
        if (readOnlyAnswer == ReadOnlyAnswer::Yes)
            for (const std::string& file : files)
                if (IsReadOnlyFile(file)) collected.push_back(file);
        ClearReadOnlyFiles(collected);
        return true;
    }
    // Both lists grow together, so entry i of overwriteTaken is the reason given for the path at
    // entry i of overwriteAsked. Tests compare the whole lists, which checks at once the number of
    // questions, the file named and the reason.
    bool ConfirmOverwrite(const std::string& outputPath, BatchTakenName taken) override
    {
        overwriteAsked.push_back(outputPath);
        overwriteTaken.push_back(taken);
        return overwriteAnswer;
    }
    void StartProgress(int count) override { range = count; }
    // Cancelling is tied to a file name and not to a count, so it takes effect once work on that
    // file has begun. The flag is never lowered again, so IsCancelled answers true from then on.
    // The comparison needs the bare file name, the form in which the run passes it.
    void SetProgressText(const std::string& fileName) override
    {
        texts.push_back(fileName);
        if (fileName == cancelAt) cancelled = true;
    }
    void AdvanceProgress() override { ++position; }
    void EndProgress() override { ended = true; }
    bool IsCancelled() override { return cancelled; }

    ReadOnlyAnswer readOnlyAnswer = ReadOnlyAnswer::Yes;
    bool overwriteAnswer = true;
    // The user cancels once the progress names this file.
    std::string cancelAt;
    bool cancelled = false;

    std::vector<uint32_t> errors;
    std::vector<std::string> damaged;
    std::vector<BatchFailure> failures;
    bool nothingWritten = false;
    int readOnlyAsked = 0;
    std::vector<std::string> overwriteAsked;
    std::vector<BatchTakenName> overwriteTaken;
    // Stays -1 until StartProgress is called, which lets a test tell a run refused before its
    // progress began from one started with a count of 0.
    int range = -1;
    std::vector<std::string> texts;
    // Grows by one for each AdvanceProgress. With five sources it ends at 5 when one of them is
    // skipped, but at 2 when the run is cancelled during the third.
    int position = 0;
    bool ended = false;
};

// What ImageMagick reads: format and size, as "JPEG 60x40".
std::string Identify(const std::string& path)
{
    // A tool that does not start or does not finish within the 60 seconds raises nothing here. The
    // caller gets whatever arrived on standard output, possibly an empty string, and its
    // comparison fails.
    QProcess process;
    process.start("identify", {"-format", "%m %wx%h", QString::fromStdString(path)});
    process.waitForFinished(60000);
    return process.readAllStandardOutput().toStdString();
}

// A baseline JPEG of that size (a real, decodable camera-like picture).
std::string MakeJpegFile(const std::string& path, int width, int height)
{
    WriteBytes(path, MakeJpeg(width, height));
    return path;
}

// Mode 0444 takes the write permission from the owner as well, which is what IsReadOnlyFile is
// expected to notice.
void MakeReadOnly(const std::string& path) { chmod(path.c_str(), 0444); }

// Halves the picture, as a resize to 50 % does.
std::unique_ptr<CqvImage> Halve(std::unique_ptr<CqvImage> picture)
{
    // The lower bound of 1 keeps a one-pixel side from becoming 0 in the integer division. A
    // 320x240 picture becomes 160x120, a 1x9 one becomes 1x4.
    return picture->Resize(std::max(1, picture->width / 2), std::max(1, picture->height / 2),
                           QV_RESIZE_BILINEAR);
}

// Starts from Convert's defaults and picks the output format by its entry number
// (BATCH_FORMAT_...). The caller owns the copy and changes further options before handing it to a
// run.
BatchOutputOptions ConvertTo(int entry)
{
    BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Convert);
    options.SelectFormat(entry);
    return options;
}

// Every file of a folder with its bytes.
std::map<std::string, Bytes> FolderContents(const std::string& folder)
{
    // The full path is the key, so comparing two of these maps finds a changed file, a missing one
    // and an additional one such as a forgotten temporary. Subfolders are not entered, so this
    // suits flat folders only.
    std::map<std::string, Bytes> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        contents[entry.path().string()] = ReadBytes(entry.path().string());
    return contents;
}

// Whole seconds only: two times that differ in their fraction compare equal. The structure starts
// zeroed, so a path stat cannot read gives 0 instead of a random value.
int64_t ModificationTime(const std::string& path)
{
    struct stat status = {};
    stat(path.c_str(), &status);
    return status.st_mtim.tv_sec;
}

// BatchOutputPath is given paths that need not exist, so only the naming rules are tested. Each
// row changes a few options and states the path that must follow from them.
TEST(BatchOutput, OutputNamesFollowTheOptions)
{
    struct Case
    {
        const char* what;
        std::function<void(BatchOutputOptions&)> set;
        const char* source;
        const char* expected;
    };
    // Sources ending in .png show that the extension comes from the chosen entry, while the rows
    // with sameFormat show that it comes from the source, and that the letter case is decided
    // separately from both.
    const Case cases[] = {
        {"rename and folder off, same format: the source itself",
         [](BatchOutputOptions& o) { o.sameFormat = true; }, "/p/a.jpg", "/p/a.jpg"},
        {"rename on with empty affixes keeps the base name",
         [](BatchOutputOptions& o) { o.renameFiles = true; }, "/p/a.png", "/p/a.jpg"},
        {"affixes and an output folder without its slash",
         [](BatchOutputOptions& o) {
             // All four parts of the path are put together here: the folder, the missing slash,
             // the prefix and the suffix around the base name. So /p/a.jpg becomes /out/new/ +
             // pre_ + a + _rs + .jpg.
             o.renameFiles = true;
             o.renamePrefix = "pre_";
             o.renameSuffix = "_rs";
             o.outputToOtherDir = true;
             o.outputDir = "/out/new";
         },
         "/p/a.jpg", "/out/new/pre_a_rs.jpg"},
        {"upper case through the JPEG entry",
         [](BatchOutputOptions& o) { o.uppercaseExtension = true; }, "/p/a.png", "/p/a.JPG"},
        {"upper case with same format",
         [](BatchOutputOptions& o) {
             // With the source's own format kept, the extension is still re-cased: .jpg turns into
             // .JPG, and the base name stays as it is.
             o.uppercaseExtension = true;
             o.sameFormat = true;
         },
         "/p/a.jpg", "/p/a.JPG"},
        {"lower case with same format keeps the base name's case",
         [](BatchOutputOptions& o) { o.sameFormat = true; }, "/p/Photo.JPG", "/p/Photo.jpg"},
        {"the TIFF entry", [](BatchOutputOptions& o) { o.SelectFormat(BATCH_FORMAT_TIFF); },
         "/p/a.jpg", "/p/a.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Options are built anew for each row, so no setting leaks from one row into the next, and
        // a row that names no format is written as JPEG.
        BatchOutputOptions options = ConvertTo(BATCH_FORMAT_JPEG);
        c.set(options);
        EXPECT_EQ(BatchOutputPath(options, c.source), c.expected);
    }
    // The lookup ignores letter case, as "Png" shows. "jpeg" is not how the entry is spelled, so
    // it tests the fallback and not a second spelling.
    EXPECT_EQ(FindBatchFormatEntry("jpg"), BATCH_FORMAT_JPEG);
    EXPECT_EQ(FindBatchFormatEntry("Png"), BATCH_FORMAT_PNG);
    EXPECT_EQ(FindBatchFormatEntry("jpeg"), BATCH_FORMAT_JPEG);  // unknown: the JPEG entry
}

// RefreshBatchOutputSection is given the options, the tool and the first source, and returns what
// the dialog section should enable and show. It also brings options.format into line, so the test
// looks at both the returned state and the options.
TEST(BatchOutput, TheSectionShowsWhatTheOptionsAllow)
{
    struct Case
    {
        const char* what;
        BatchTool tool;
        std::function<void(BatchOutputOptions&)> set;
        bool formatList;
        bool quality;
        bool keepExif;
        const char* format;
        const char* sample;
    };
    const Case cases[] = {
        {"same format: the first source's extension, quality and keep EXIF open", BatchTool::Resize,
         [](BatchOutputOptions& o) { o.SelectFormat(BATCH_FORMAT_PNG); }, false, true, true, "tif",
         "/p/Shot_rs.tif"},
        {"the JPEG entry", BatchTool::Convert,
         [](BatchOutputOptions& o) { o.SelectFormat(BATCH_FORMAT_JPEG); }, true, true, true, "jpg",
         "/p/Shot.jpg"},
        {"the TIFF entry: no quality, keep EXIF open", BatchTool::Convert,
         [](BatchOutputOptions& o) { o.SelectFormat(BATCH_FORMAT_TIFF); }, true, false, true, "tif",
         "/p/Shot.tif"},
        {"the PNG entry: neither", BatchTool::Convert,
         [](BatchOutputOptions& o) { o.SelectFormat(BATCH_FORMAT_PNG); }, true, false, false, "png",
         "/p/Shot.png"},
        {"upper case re-cases the entries and the sample", BatchTool::Borders,
         [](BatchOutputOptions& o) {
             // Borders keeps the source's format by default, so this has to be switched off before
             // the format list and the GIF entry count.
             o.sameFormat = false;
             o.uppercaseExtension = true;
             o.SelectFormat(BATCH_FORMAT_GIF);
         },
         true, false, false, "GIF", "/p/Shot_framed.GIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchOutputOptions options = BatchOutputOptions::Defaults(c.tool);
        c.set(options);
        // Set for every row, also for Borders, which starts with it off. Only with the value on
        // can the check below show that a disabled box keeps the user's choice.
        options.keepExif = true;
        // The source's extension is in upper case on purpose. In the same-format row the PNG entry
        // was selected, yet the format must come out as "tif": taken from the source and lowered
        // because uppercaseExtension is off.
        const BatchOutputSectionState state =
            RefreshBatchOutputSection(options, c.tool, "/p/Shot.TIF");
        EXPECT_EQ(state.formatListEnabled, c.formatList);
        EXPECT_EQ(state.qualityShown, c.quality);
        // The label id is 0 while the quality is hidden, so the caller needs no second flag for
        // the text.
        EXPECT_EQ(state.qualityLabelId, c.quality ? IDS_BATCH_JPEG_QUALITY : 0u);
        EXPECT_EQ(state.keepExifEnabled, c.keepExif);
        EXPECT_TRUE(options.keepExif);  // kept while it cannot be changed
        EXPECT_EQ(options.format, c.format);
        EXPECT_EQ(state.sampleOutputName, c.sample);
        // The entries of the list follow the upper-case option too, not only the selected one: in
        // the GIF row the JPEG entry reads "JPG".
        EXPECT_EQ(state.formatEntries[BATCH_FORMAT_JPEG],
                  options.uppercaseExtension ? "JPG" : "jpg");
        EXPECT_EQ(state.prefixEnabled, options.renameFiles);
        // No row sends the output to another folder, so the folder edit must stay closed in each
        // of them.
        EXPECT_FALSE(state.outputDirEnabled);
    }
}

// Each tool has a settings section of its own for names and formats, while the JPEG quality comes
// from "General". The 70 stored there has to reach the three tools.
TEST(BatchOutput, EachToolStartsFromItsDefaultsAndSharesTheJpegQuality)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    // Stored before the first Bind and Load, otherwise the tools would come up with the built-in
    // quality and the check for 70 would prove nothing.
    ASSERT_TRUE(app.WriteProfileInt("General", "JPEG Quality", 70));
    struct Case
    {
        BatchTool tool;
        const char* section;
        bool rename;
        const char* suffix;
        bool sameFormat;
        bool keepExif;
    };
    const Case cases[] = {
        {BatchTool::Resize, "Batch Resizing", true, "_rs", true, true},
        {BatchTool::Convert, "Batch Convert", false, "", false, true},
        {BatchTool::Borders, "Add Borders", true, "_framed", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // Declared before the serializer, which writes back through pointers to these members: the
        // options have to live at least as long as it does.
        BatchOutputOptions options;
        CqvSerializer settings;
        options.Bind(settings, c.section, c.tool);
        // The tool's section is still empty here, so Load leaves the defaults that Bind was given
        // for this tool. The expectations below therefore describe those defaults.
        settings.Load();
        EXPECT_EQ(options.renameFiles, c.rename);
        EXPECT_EQ(options.renameSuffix, c.suffix);
        EXPECT_EQ(options.sameFormat, c.sameFormat);
        EXPECT_EQ(options.keepExif, c.keepExif);
        EXPECT_FALSE(options.deleteFiles || options.outputToOtherDir || options.uppercaseExtension);
        EXPECT_EQ(options.format, "JPG");
        EXPECT_EQ(options.jpegQuality, 70);

        // Changed after Load and without a second Bind: Save must pick up the member's present
        // value. The result is then read straight from the application's settings and not through
        // the serializer.
        options.renamePrefix = "x_";
        settings.Save();
        EXPECT_EQ(app.GetProfileStdString(c.section, "Rename Prefix", ""), "x_");
        // Convert always writes its chosen format: it has no same-format setting.
        EXPECT_EQ(app.GetProfileBool(c.section, "Same Format", false), c.sameFormat);
    }
}

// A run over five sources of which one cannot be decoded. It checks the order of the written
// files, the result map, the sizes, times and metadata of the outputs, and what the progress
// display was told.
TEST(BatchRun, ConvertWritesEveryReadableFileWithItsMetadataAndSkipsTheRest)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("batch-convert");
    const std::string gps = CopyFixture("GPS.jpg", folder);
    REQUIRE_FIXTURE(gps);
    const std::string png = CopyFixture("PNG.png", folder);
    const std::string gif = CopyFixture("GIF.gif", folder);
    const std::string broken = folder + "/broken.jpg";
    const Bytes gpsBytes = ReadBytes(gps);
    // The first 600 bytes of a real photo: the file starts like a JPEG but ends long before a
    // picture could be read, so it is the one source that must be skipped.
    WriteBytes(broken, Bytes(gpsBytes.begin(), gpsBytes.begin() + 600));
    const std::string big = MakeJpegFile(folder + "/big.jpg", 640, 480);
    const std::vector<std::string> sources = {gps, png, broken, gif, big};
    // None of these three levels exists yet, so the run has to create the whole chain before its
    // first output.
    const std::string outFolder = folder + "/out/day/new";

    BatchOutputOptions options = ConvertTo(BATCH_FORMAT_JPEG);
    options.outputToOtherDir = true;
    options.outputDir = outFolder;
    FakePrompts prompts;
    CBatchProcessor run(BatchTool::Convert, options, prompts);
    ASSERT_EQ(run.Run(sources), BatchRunResult::Completed);

    // In the order of the sources, with the gap of the skipped file closed.
    const std::vector<std::string> expected = {outFolder + "/GPS.jpg", outFolder + "/PNG.jpg",
                                               outFolder + "/GIF.jpg", outFolder + "/big.jpg"};
    EXPECT_EQ(run.Written(), expected);
    EXPECT_EQ(run.Skipped(), std::vector<std::string>{broken});
    EXPECT_EQ(run.ResultMap().size(), 4u);
    EXPECT_EQ(run.ResultMap().at(gif), outFolder + "/GIF.jpg");
    // Asked with count, since at() would throw for a key that must be absent.
    EXPECT_EQ(run.ResultMap().count(broken), 0u);
    EXPECT_TRUE(run.MetadataFailures().empty());
    EXPECT_FALSE(FileExists(outFolder + "/broken.jpg"));
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i] == broken) continue;
        const std::string output = run.ResultMap().at(sources[i]);
        SCOPED_TRACE(output);
        // Cuts the format name off and keeps the space and the size, so "PNG 60x40" gives " 60x40"
        // and the output must read "JPEG 60x40".
        const std::string size = Identify(sources[i]).substr(Identify(sources[i]).find(' '));
        EXPECT_EQ(Identify(output), "JPEG" + size);
        // The output carries its source's times.
        EXPECT_EQ(ModificationTime(output), ModificationTime(sources[i]));
    }
    // EXIF, GPS and IPTC reached the JPEG copy; the sources are all still there.
    const std::string gpsOut = outFolder + "/GPS.jpg";
    for (const char* tag : {"Make", "GPSLatitude", "DateTimeOriginal", "Caption-Abstract"})
        EXPECT_EQ(ExiftoolValue(gpsOut, tag), ExiftoolValue(gps, tag)) << tag;
    for (const std::string& source : sources) EXPECT_TRUE(FileExists(source));

    // Convert without renaming asks no read-only question, and no output existed.
    EXPECT_EQ(prompts.readOnlyAsked, 0);
    EXPECT_TRUE(prompts.overwriteAsked.empty());
    EXPECT_TRUE(prompts.errors.empty());
    // The skipped file counts in the range and also advances the progress, so the bar reaches its
    // end: 5 of 5 with only four files written.
    EXPECT_EQ(prompts.range, 5);
    EXPECT_EQ(prompts.position, 5);
    EXPECT_TRUE(prompts.ended);
    EXPECT_EQ(prompts.texts,
              (std::vector<std::string>{"GPS.jpg", "PNG.png", "broken.jpg", "GIF.gif", "big.jpg"}));
}

// Outputs that are their own sources replace the originals only after one question that names
// the first of them, even where another existing output comes first; No leaves every file byte
// for byte.
TEST(BatchRun, ResizeInPlaceAsksOnceBeforeReplacingTheSourcesInTheirOwnFormat)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("batch-in-place");
    const std::string jpeg = MakeJpegFile(folder + "/a.jpg", 320, 240);
    const std::string png = CopyFixture("PNG.png", folder);
    REQUIRE_FIXTURE(png);
    const std::string pngSize = Identify(png);

    // The refused pass has to come first. It leaves the files untouched, so the second pass starts
    // from the same 320x240 picture; in the other order the sources would already be halved.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        const std::map<std::string, Bytes> before = FolderContents(folder);
        BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Resize);
        options.renameFiles = false;
        // On although the outputs replace their sources: a run that deleted each original after
        // writing would remove its own result, and the size checks below would find no file.
        options.deleteFiles = true;
        FakePrompts prompts;
        prompts.overwriteAnswer = answer;
        CBatchProcessor run(BatchTool::Resize, options, prompts);
        run.SetTransform(Halve);
        const BatchRunResult result = run.Run({jpeg, png});
        // Both sources would be replaced, but only the first is named, and the one answer holds
        // for the whole run.
        EXPECT_EQ(prompts.overwriteAsked, std::vector<std::string>{jpeg});
        EXPECT_EQ(prompts.overwriteTaken, std::vector<BatchTakenName>{BatchTakenName::Source});
        // Resize without renaming changes the sources: it asks about read-only files once.
        EXPECT_EQ(prompts.readOnlyAsked, 1);
        if (!answer) {
            EXPECT_EQ(result, BatchRunResult::Refused);
            EXPECT_EQ(FolderContents(folder), before);
            continue;
        }
        ASSERT_EQ(result, BatchRunResult::Completed);
        EXPECT_EQ(Identify(jpeg), "JPEG 160x120");
        EXPECT_EQ(Identify(png).substr(0, 4), "PNG ");
        // The fixture's size is not written down here, so a changed size is taken as proof that
        // the file was rewritten.
        EXPECT_NE(Identify(png), pngSize);
        EXPECT_EQ(run.ResultMap().at(jpeg), jpeg);
    }
}

TEST(BatchRun, TheOverwriteQuestionIsAskedOnceForTheFirstExistingOutput)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("batch-overwrite");
    const std::string a = MakeJpegFile(folder + "/a.jpg", 64, 48);
    const std::string b = MakeJpegFile(folder + "/b.jpg", 64, 48);
    const std::string c = folder + "/c.png";
    ASSERT_TRUE(std::filesystem::copy_file(FixturePath("PNG.png"), c));
    // Same format with renaming: each output keeps its own source's extension, and the
    // question looks at those names.
    const std::string aOut = MakeJpegFile(folder + "/a_rs.jpg", 8, 8);
    // Holds JPEG data under a .png name. When ImageMagick later reads PNG there, the file was
    // really written anew in the format of its source c.png.
    const std::string cOut = MakeJpegFile(folder + "/c_rs.png", 8, 8);

    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Resize);
        FakePrompts prompts;
        prompts.overwriteAnswer = answer;
        int saved = 0;
        CBatchProcessor run(BatchTool::Resize, options, prompts);
        run.SetTransform(Halve);
        // Counts how often the run stores the settings. The count is 1 after No as well, so the
        // options the user set are kept even when the overwriting is declined.
        run.SetSaveSettings([&] { ++saved; });
        const Bytes aOutBefore = ReadBytes(aOut);
        const BatchRunResult result = run.Run({a, b, c});
        EXPECT_EQ(prompts.overwriteAsked, std::vector<std::string>{aOut});
        EXPECT_EQ(saved, 1);
        if (!answer) {
            EXPECT_EQ(result, BatchRunResult::Refused);
            EXPECT_EQ(ReadBytes(aOut), aOutBefore);
            // This output did not exist before the run and so was never asked about. No still has
            // to stop it, since the answer is for the run and not for one file.
            EXPECT_FALSE(FileExists(folder + "/b_rs.jpg"));
            // Refused before StartProgress, so no progress window would flash up.
            EXPECT_EQ(prompts.range, -1);
        } else {
            EXPECT_EQ(result, BatchRunResult::Completed);
            // Halved from 64x48. The placeholder was 8x8, so the old file cannot pass for the new
            // one.
            EXPECT_EQ(Identify(aOut), "JPEG 32x24");
            EXPECT_EQ(Identify(folder + "/b_rs.jpg"), "JPEG 32x24");
            EXPECT_EQ(Identify(cOut).substr(0, 4), "PNG ");
        }
    }
}

// A camera block that nearly fills its segment and a thumbnail made again from noise: the kept
// block no longer fits into the output, which then has no orientation tag either, so its pixels
// must stand upright.
TEST(BatchRun, AnOutputWhoseKeptBlockCannotBeWrittenStandsUpright)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("batch-block-too-big");
    const std::string tiny = folder + "/tiny.jpg";
    ASSERT_TRUE(CqvSaverJPEG().Save(std::make_unique<CqvImageColor8>(8, 8).get(), tiny));
    // Noise hardly compresses, which makes the new thumbnail large, whereas the 8x8 one embedded
    // below is small enough to fit beside the long comment.
    const ImagePtr noise = Random(QV_PIXEL_COLOR8, 320, 240, 2024);
    const std::string source = folder + "/crowded.jpg";
    ASSERT_TRUE(CqvSaverJPEG().Save(noise.get(), source));
    // A JPEG segment's length field has 16 bits, so a segment holds at most 65535 bytes. The 60000
    // characters of the comment leave about 5500 for the tags and the thumbnail: enough for the
    // tiny one, too little for one made from noise.
    ASSERT_EQ(Exiftool({"-q", "-overwrite_original", "-n", "-Orientation=6",
                        "-ThumbnailImage<=" + QString::fromStdString(tiny),
                        "-UserComment=" + QString(60000, 'c'), QString::fromStdString(source)}),
              "");

    BatchOutputOptions options = ConvertTo(BATCH_FORMAT_JPEG);
    options.renameFiles = true;
    options.renameSuffix = "_c";
    FakePrompts prompts;
    CBatchProcessor run(BatchTool::Convert, options, prompts);
    ASSERT_EQ(run.Run({source}), BatchRunResult::Completed);
    const std::string output = folder + "/crowded_c.jpg";
    // The run is still Completed and the picture is written. The lost metadata is reported under
    // the output's path, not the source's.
    EXPECT_EQ(run.MetadataFailures(), std::vector<std::string>{output});
    EXPECT_EQ(ExiftoolValue(output, "Orientation", true), "");
    // Stored as 320x240 with Orientation 6, a quarter turn, so the upright picture is 240x320.
    EXPECT_EQ(Identify(output), "JPEG 240x320");
}

// An output name taken by a symbolic link: the question names the link, and Yes puts the new
// picture in the link's place while the file it named, outside the folder, stays byte for byte.
TEST(BatchRun, AnOutputNameTakenByALinkReplacesTheLinkNeverTheFileItNames)
{
    const std::string folder = TempFolder("batch-link");
    const std::string archive = TempFolder("batch-link-archive");
    const std::string kept = MakeJpegFile(archive + "/keep.jpg", 40, 30);
    const Bytes keptBytes = ReadBytes(kept);
    std::filesystem::create_directories(folder + "/src");
    std::filesystem::create_directories(folder + "/out");
    const std::string source = CopyFixture("PNG.png", folder + "/src");
    REQUIRE_FIXTURE(source);
    // The name the run will work out for PNG.png in the output folder, so the link stands exactly
    // in its way.
    const std::string link = folder + "/out/PNG.jpg";
    std::filesystem::create_symlink(kept, link);

    // No comes first because it leaves the link in place; after Yes an ordinary file has the name
    // and there would be no link left to ask about.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "Yes" : "No");
        BatchOutputOptions options = ConvertTo(BATCH_FORMAT_JPEG);
        options.outputToOtherDir = true;
        options.outputDir = folder + "/out";
        FakePrompts prompts;
        prompts.overwriteAnswer = answer;
        CBatchProcessor run(BatchTool::Convert, options, prompts);
        EXPECT_EQ(run.Run({source}), answer ? BatchRunResult::Completed : BatchRunResult::Refused);
        EXPECT_EQ(prompts.overwriteAsked, std::vector<std::string>{link});
        EXPECT_EQ(prompts.overwriteTaken, std::vector<BatchTakenName>{BatchTakenName::Link});
        // The link survives No and is gone after Yes. The file it named is compared byte for byte
        // after both answers.
        EXPECT_EQ(std::filesystem::is_symlink(link), !answer);
        EXPECT_EQ(ReadBytes(kept), keptBytes);
    }
    // Reached after the Yes pass, when the name must hold the converted picture itself.
    EXPECT_EQ(CqvImageLoader().Load(link)->fileFormat, QV_FILE_JPEG);
}

// One locked and one open source are resized in place under each of the three answers. The
// overwrite question keeps its default Yes, so the differences come from the read-only answer
// alone.
TEST(BatchRun, ReadOnlySourcesAreChangedOnlyWhenAllowedAndStayReadOnly)
{
    REQUIRE_TOOL("identify");
    using Answer = FakePrompts::ReadOnlyAnswer;
    struct Case
    {
        Answer answer;
        BatchRunResult result;
        bool lockedChanged;
    };
    const Case cases[] = {
        {Answer::Cancel, BatchRunResult::Refused, false},
        {Answer::No, BatchRunResult::Completed, false},
        {Answer::Yes, BatchRunResult::Completed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // A fresh folder per answer, since two of the three runs change their files.
        const std::string folder = TempFolder("batch-read-only");
        const std::string locked = MakeJpegFile(folder + "/locked.jpg", 64, 48);
        const std::string open = MakeJpegFile(folder + "/open.jpg", 64, 48);
        MakeReadOnly(locked);
        BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Resize);
        options.renameFiles = false;
        FakePrompts prompts;
        prompts.readOnlyAnswer = c.answer;
        CBatchProcessor run(BatchTool::Resize, options, prompts);
        run.SetTransform(Halve);
        EXPECT_EQ(run.Run({locked, open}), c.result);
        EXPECT_EQ(prompts.readOnlyAsked, 1);
        EXPECT_EQ(Identify(locked), c.lockedChanged ? "JPEG 32x24" : "JPEG 64x48");
        // The open file does not depend on the choice between No and Yes: it is halved in both
        // cases, and only Cancel keeps the whole run from starting.
        EXPECT_EQ(Identify(open), c.answer == Answer::Cancel ? "JPEG 64x48" : "JPEG 32x24");
        // Holds for Yes too, where the prompt cleared the flag and the locked file was replaced:
        // the run must put the read-only state back on the new file.
        EXPECT_TRUE(IsReadOnlyFile(locked));
        EXPECT_FALSE(IsReadOnlyFile(open));
    }
}

// Two ways to end with no output at all: names that are taken by read-only files, and sources that
// do not decode. Both must give NothingWritten, name each source with its cause and leave the
// folder as it was.
TEST(BatchRun, ARunInWhichEveryFileWasSkippedReportsThatNothingWasWritten)
{
    struct Case
    {
        const char* what;
        BatchFailureCause cause;
        std::function<std::vector<std::string>(const std::string&)> make;
    };
    const Case cases[] = {
        {"every output read-only", BatchFailureCause::OutputReadOnly,
         [](const std::string& folder) {
             std::vector<std::string> sources;
             for (const char* name : {"a", "b"}) {
                 sources.push_back(MakeJpegFile(folder + "/" + name + ".jpg", 32, 32));
                 // Only the name and the mode of this file matter: it is where the converted a.jpg
                 // or b.jpg would go.
                 MakeReadOnly(MakeJpegFile(folder + "/" + name + ".png", 8, 8));
             }
             return sources;
         }},
        {"no source decodable", BatchFailureCause::Unreadable,
         [](const std::string& folder) {
             const std::string a = folder + "/a.jpg";
             const std::string b = folder + "/b.jpg";
             WriteBytes(a, Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00});
             WriteBytes(b, Bytes(100, 0x42));
             return std::vector<std::string>{a, b};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = TempFolder("batch-nothing");
        const std::vector<std::string> sources = c.make(folder);
        const std::map<std::string, Bytes> before = FolderContents(folder);

        BatchOutputOptions options = ConvertTo(BATCH_FORMAT_PNG);
        // Deleting is on, so the unchanged folder also proves that a source without an output of
        // its own is kept.
        options.deleteFiles = true;
        FakePrompts prompts;
        CBatchProcessor run(BatchTool::Convert, options, prompts);
        EXPECT_EQ(run.Run(sources), BatchRunResult::NothingWritten);
        EXPECT_TRUE(prompts.errors.empty());
        // The message goes through ReportFailures with its flag set; the error list stays empty,
        // so the user gets one message and not two.
        EXPECT_TRUE(prompts.nothingWritten);
        std::vector<std::string> named;
        for (const BatchFailure& failure : prompts.failures) {
            named.push_back(failure.source);
            EXPECT_EQ(failure.cause, c.cause);
        }
        // Each source is named exactly once and in the order given.
        EXPECT_EQ(named, sources);
        EXPECT_TRUE(run.Written().empty());
        EXPECT_EQ(run.Skipped(), sources);
        EXPECT_TRUE(run.ResultMap().empty());
        EXPECT_EQ(FolderContents(folder), before);
    }
}

// The user cancels while the third picture is worked on: it is abandoned before its output is
// put in place, and nothing of it remains.
TEST(BatchRun, CancelDuringTheThirdOfFiveKeepsTwoWholeOutputsAndRestoresReadOnly)
{
    const std::string folder = TempFolder("batch-cancel");
    std::vector<std::string> sources;
    for (int i = 1; i <= 5; ++i)
        sources.push_back(MakeJpegFile(folder + "/p" + std::to_string(i) + ".jpg", 48, 32));
    // The first source is unlocked, converted and then the run breaks off. The check at the end
    // shows that a cancelled run restores the flag as well.
    MakeReadOnly(sources[0]);
    // Convert with renaming asks about read-only sources.
    BatchOutputOptions options = ConvertTo(BATCH_FORMAT_TIFF);
    options.renameFiles = true;
    options.renameSuffix = "_c";
    FakePrompts prompts;
    prompts.cancelAt = "p3.jpg";
    CBatchProcessor run(BatchTool::Convert, options, prompts);
    EXPECT_EQ(run.Run(sources), BatchRunResult::Cancelled);
    EXPECT_EQ(run.ResultMap().size(), 2u);
    for (const char* name : {"/p1_c.tif", "/p2_c.tif"}) {
        const std::unique_ptr<CqvImage> output = CqvImageLoader().Load(folder + name);
        // Stops the test here, since the lines below use the pointer.
        ASSERT_NE(output, nullptr) << name;
        EXPECT_FALSE(output->damaged) << name;
        EXPECT_EQ(output->width, 48) << name;
    }
    // The names left in the folder must be the five sources and two outputs, seven in all. A third
    // output or a temporary file of the abandoned picture would show up as an additional name.
    std::set<std::string> names;
    for (const auto& [path, bytes] : FolderContents(folder)) names.insert(GetFileName(path));
    std::set<std::string> expected = {"p1_c.tif", "p2_c.tif"};
    for (const std::string& source : sources) expected.insert(GetFileName(source));
    EXPECT_EQ(names, expected);
    // The third file was announced but not finished, so the progress stands at 2 while EndProgress
    // has still been called.
    EXPECT_EQ(prompts.position, 2);
    EXPECT_TRUE(prompts.ended);
    EXPECT_TRUE(IsReadOnlyFile(sources[0]));
    EXPECT_TRUE(prompts.errors.empty());
}

// A format without room for EXIF drops it from that run's outputs, but the user's choice stays
// as it was, also in the stored settings: the next run into JPEG keeps the camera's data.
TEST(BatchRun, KeepExifIsLeftOutOfFormatsWithoutExifButStaysTheUsersChoice)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("batch-keep-exif");
    const std::string source = CopyFixture("GPS.jpg", folder);
    REQUIRE_FIXTURE(source);
    for (const int entry : {BATCH_FORMAT_BMP, BATCH_FORMAT_GIF, BATCH_FORMAT_PNG}) {
        SCOPED_TRACE(entry);
        BatchOutputOptions options = ConvertTo(entry);
        ASSERT_TRUE(options.keepExif);
        FakePrompts prompts;
        bool keptWhenSaved = false;
        CBatchProcessor run(BatchTool::Convert, options, prompts);
        // Reads the option at the moment the run asks for the settings to be stored. Checking only
        // after the run would miss a value switched off for the run, saved, and switched on again.
        run.SetSaveSettings([&] { keptWhenSaved = options.keepExif; });
        ASSERT_EQ(run.Run({source}), BatchRunResult::Completed);
        EXPECT_TRUE(options.keepExif);
        EXPECT_TRUE(keptWhenSaved);
        // Metadata a format has no room for is left out by rule and does not count as a failure.
        EXPECT_TRUE(run.MetadataFailures().empty());
        EXPECT_EQ(ExiftoolValue(run.ResultMap().at(source), "Make"), "");

        // The same options, now into JPEG under another name.
        options.SelectFormat(BATCH_FORMAT_JPEG);
        // Without a new name the JPEG output of GPS.jpg would be GPS.jpg itself. The entry number
        // in the suffix also keeps the three rounds from meeting each other's outputs.
        options.renameFiles = true;
        options.renameSuffix = "_" + std::to_string(entry);
        CBatchProcessor next(BatchTool::Convert, options, prompts);
        ASSERT_EQ(next.Run({source}), BatchRunResult::Completed);
        for (const char* tag : {"Make", "Model", "DateTimeOriginal"})
            EXPECT_EQ(ExiftoolValue(next.ResultMap().at(source), tag), ExiftoolValue(source, tag))
                << tag;
    }
}

// A small picture stored turned, as a camera's portrait: its left half red, its right half
// blue, with the camera's values and Orientation 6 (shown turned a quarter clockwise: red on
// top).
std::string MakeTurnedCameraPicture(const std::string& path, int width, int height)
{
    CqvImageColor8 picture(width, height);
    picture.FillRect(0, 0, width / 2, height, CqvColorT<unsigned char>::FromRgb(0xE01010));
    // The right half takes the remainder of the division, so an odd width leaves no unpainted
    // column: a width of 7 gives 3 and 4.
    picture.FillRect(width / 2, 0, width - width / 2, height,
                     CqvColorT<unsigned char>::FromRgb(0x1010E0));
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns a string.
    EXPECT_TRUE(CqvSaverJPEG().Save(&picture, path));
    EXPECT_EQ(Exiftool({"-q", "-overwrite_original", "-n", "-Orientation=6", "-Make=Maker",
                        "-Model=Camera 7", "-DateTimeOriginal=2024:05:01 10:00:00",
                        QString::fromStdString(path)}),
              "");
    return path;
}

// Whether the picture's top half is red and its bottom half blue, as the turned picture above
// stands upright.
bool RedAboveBlue(const std::string& path)
{
    // Samples the middle column at a quarter and at three quarters of the height, well away from
    // the edge between the colours: rows 24 and 72 of a picture 96 high. A file that does not load
    // or convert counts as not upright.
    const std::unique_ptr<CqvImage> picture = CqvImageLoader().Load(path);
    if (!picture) return false;
    std::unique_ptr<CqvImage> colour(picture->Clone());
    if (!ConvertPixelFormat(&colour, QV_PIXEL_COLOR8)) return false;
    const auto redness = [&](int y) {
        // After the conversion a pixel takes three bytes, blue first and red last, hence p[2]
        // minus p[0] below.
        const unsigned char* p = colour->Row(y) + 3 * (colour->width / 2);
        return int(p[2]) - int(p[0]);
    };
    // The colours were drawn with a difference of 0xE0 - 0x10 = 208 between red and blue, so a
    // limit of 100 leaves room for JPEG losses and resizing.
    return redness(colour->height / 4) > 100 && redness(colour->height * 3 / 4) < -100;
}

// Every output written without the source's EXIF block stands upright; where the block (and
// its orientation tag) travels, the pixels stay as stored.
TEST(BatchRun, PicturesStoredTurnedAreWrittenUprightWhereTheirTagDoesNotTravel)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("batch-upright");
    // Stored 96 wide and 64 high, shown as 64x96. The two sizes tell in each row below whether the
    // pixels were turned.
    const std::string source = MakeTurnedCameraPicture(folder + "/portrait.jpg", 96, 64);
    ResizeSizeOptions half;
    half.mode = RESIZE_MODE_WIDTH_HEIGHT;
    half.width = 16;  // of the upright picture: it is 64 wide
    // The height follows from the picture the resize receives. Upright, 64x96 at width 16 gives
    // 24; as stored, 96x64 gives 16 * 64 / 96 = 10.67, which comes out as 10.
    half.heightKeepAspectRatio = true;
    struct Case
    {
        const char* name;
        BatchTool tool;
        int entry;  // -1: same format
        bool keepExif;
        bool resize;
        const char* size;         // as ImageMagick reads the output
        const char* orientation;  // exiftool's number; "" without a tag
    };
    const Case cases[] = {
        {"png", BatchTool::Convert, BATCH_FORMAT_PNG, true, false, "PNG 64x96", ""},
        {"bmp", BatchTool::Convert, BATCH_FORMAT_BMP, true, false, "BMP3 64x96", ""},
        {"jpeg without exif", BatchTool::Convert, BATCH_FORMAT_JPEG, false, false, "JPEG 64x96",
         ""},
        {"resize without exif", BatchTool::Resize, -1, false, true, "JPEG 16x24", ""},
        {"borders without exif", BatchTool::Borders, -1, false, false, "JPEG 64x96", ""},
        {"jpeg with exif", BatchTool::Convert, BATCH_FORMAT_JPEG, true, false, "JPEG 96x64", "6"},
        {"resize with exif", BatchTool::Resize, -1, true, true, "JPEG 16x10", "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchOutputOptions options = BatchOutputOptions::Defaults(c.tool);
        // An entry of -1 keeps the source's format and must not reach SelectFormat, which expects
        // an entry of the list.
        options.sameFormat = c.entry < 0;
        if (c.entry >= 0) options.SelectFormat(c.entry);
        options.keepExif = c.keepExif;
        options.renameFiles = true;
        // The cases share one folder and several of them write JPEG, so each gets a name of its
        // own and no overwrite question comes up.
        options.renameSuffix = "_" + std::string(c.name);
        FakePrompts prompts;
        CBatchProcessor run(c.tool, options, prompts);
        // Built for each row but attached only where a resize is wanted. It is declared in the
        // same scope as the run, so it is still alive while Run works.
        CBatchResize resize(half);
        if (c.resize) resize.Attach(run);
        ASSERT_EQ(run.Run({source}), BatchRunResult::Completed);
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(run.Written().size(), 1u);
        const std::string output = run.Written().front();
        EXPECT_EQ(Identify(output), c.size);
        EXPECT_EQ(ExiftoolValue(output, "Orientation", true), c.orientation);
        // Shown as a viewer shows it, the picture stands as the camera meant: red on top.
        if (std::string(c.orientation).empty()) {
            EXPECT_TRUE(RedAboveBlue(output));
        }
    }
}

// The same pair of files under two tools: Resize checks the formats beforehand and refuses the
// whole run, whereas Borders works through the list and skips what it cannot encode.
TEST(BatchRun, SameFormatRefusesFilesThatCannotBeWrittenBack)
{
    const std::string folder = TempFolder("batch-same-format");
    const std::string jpeg = MakeJpegFile(folder + "/a.jpg", 32, 32);
    const std::string psd = CopyFixture("Photoshop.psd", folder);
    REQUIRE_FIXTURE(psd);
    {
        SCOPED_TRACE("resize refuses before anything");
        BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Resize);
        FakePrompts prompts;
        int saved = 0;
        CBatchProcessor run(BatchTool::Resize, options, prompts);
        run.SetSaveSettings([&] { ++saved; });
        EXPECT_EQ(run.Run({jpeg, psd}), BatchRunResult::Refused);
        EXPECT_EQ(prompts.errors, std::vector<uint32_t>{IDS_BATCH_SAME_FORMAT_UNSUPPORTED});
        // The refusal comes before the settings are stored. That differs from a declined overwrite
        // question, after which they have been saved once.
        EXPECT_EQ(saved, 0);
        EXPECT_FALSE(FileExists(folder + "/a_rs.jpg"));
    }
    {
        SCOPED_TRACE("borders fails the unsupported file at encoding only");
        BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Borders);
        FakePrompts prompts;
        CBatchProcessor run(BatchTool::Borders, options, prompts);
        EXPECT_EQ(run.Run({jpeg, psd}), BatchRunResult::Completed);
        // The unsupported file does not spoil the run: the JPEG beside it is framed and the run
        // counts as Completed.
        EXPECT_EQ(run.Written(), std::vector<std::string>{folder + "/a_framed.jpg"});
        EXPECT_EQ(run.Skipped(), std::vector<std::string>{psd});
        EXPECT_FALSE(FileExists(folder + "/Photoshop_framed.psd"));
        // Borders hands no result map to the browser.
        EXPECT_TRUE(run.ResultMap().empty());
    }
}

TEST(BatchRun, OriginalsAreDeletedOnlyAfterTheirOwnOutputWasWritten)
{
    REQUIRE_TOOL("identify");
    const std::string folder = TempFolder("batch-delete");
    const std::string png = CopyFixture("PNG.png", folder);
    REQUIRE_FIXTURE(png);
    // The same base name as PNG.png, so both sources ask for the output PNG.jpg.
    const std::string gif = folder + "/PNG.gif";
    ASSERT_TRUE(std::filesystem::copy_file(FixturePath("GIF.gif"), gif));
    const std::string broken = folder + "/broken.bmp";
    WriteBytes(broken, Bytes{'B', 'M', 1, 2, 3});
    const Bytes gifBytes = ReadBytes(gif);

    BatchOutputOptions options = ConvertTo(BATCH_FORMAT_JPEG);
    options.deleteFiles = true;
    FakePrompts prompts;
    CBatchProcessor run(BatchTool::Convert, options, prompts);
    ASSERT_EQ(run.Run({png, gif, broken}), BatchRunResult::Completed);
    // PNG.png became PNG.jpg and was deleted; PNG.gif would have replaced that new file, so it
    // is skipped and kept, and so is the file that could not be read.
    EXPECT_FALSE(FileExists(png));
    EXPECT_EQ(Identify(folder + "/PNG.jpg").substr(0, 5), "JPEG ");
    EXPECT_EQ(run.Written(), std::vector<std::string>{folder + "/PNG.jpg"});
    // Listed in source order although the causes differ: an output name already used by this run,
    // and a source that does not decode.
    EXPECT_EQ(run.Skipped(), (std::vector<std::string>{gif, broken}));
    EXPECT_EQ(ReadBytes(gif), gifBytes);
    EXPECT_TRUE(FileExists(broken));
}

// A run into a folder first removes what killed saves left there: our temporary files that no
// process holds any more. A temporary a live save still writes, and files of the user that
// merely look alike, stay.
TEST(BatchRun, AFolderWrittenAgainLosesTheTemporariesOfKilledSavesOnly)
{
    const std::string sources = TempFolder("batch-stale-sources");
    const std::string folder = TempFolder("batch-stale");
    const std::string source = MakeJpegFile(sources + "/IMG_0001.jpg", 48, 32);
    // The path of a temporary that looks as if its writer had died. An empty string means it could
    // not be made, and the test then stops.
    const std::string stale = testsupport::DeadWriterTemporary(folder + "/IMG_0001.jpg");
    ASSERT_FALSE(stale.empty());
    WriteBytes(stale, Bytes(100, 1));
    std::string held;
    // Returns an open descriptor and puts the path into held. The descriptor stays open throughout
    // the run, which is what marks this temporary as still in use.
    const int heldFd = platform::CreateTemporaryBeside(folder + "/IMG_0002.jpg", 0600, held);
    ASSERT_GE(heldFd, 0);
    const std::vector<std::string> users = {
        folder + "/.IMG_0001.jpg.~lumbraABCDEFGH.tmp",  // upper case: never one of ours
        folder + "/.IMG_0001.jpg.~lumbra12345678.txt",
        folder + "/IMG_0001.jpg.~lumbra12345678.tmp",
        folder + "/notes.tmp",
    };
    for (const std::string& user : users) WriteBytes(user, Bytes(10, 2));

    // PNG as the format makes the output IMG_0001.png. The stale file belonged to IMG_0001.jpg, so
    // the cleaning must cover the folder and not just leftovers of the name being written.
    BatchOutputOptions options = ConvertTo(BATCH_FORMAT_PNG);
    options.outputToOtherDir = true;
    options.outputDir = folder;
    FakePrompts prompts;
    CBatchProcessor run(BatchTool::Convert, options, prompts);
    ASSERT_EQ(run.Run({source}), BatchRunResult::Completed);

    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(held));
    // Compared by content, so a file that was removed and one that was merely emptied both fail.
    for (const std::string& user : users) EXPECT_EQ(ReadBytes(user), Bytes(10, 2)) << user;
    EXPECT_TRUE(FileExists(folder + "/IMG_0001.png"));
    // Closed only after the checks: without an open descriptor the file would look like the
    // leftover of a dead process.
    close(heldFd);
}

}  // namespace
