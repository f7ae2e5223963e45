/*
 * Checks contact sheets from layout to finished files: page geometry, caption and header text,
 * drawing, and writing pages to disk. The rendering tests build a job with GridJob, run it through
 * RenderPages into a RecordingSink, then compare the calls the sink noted and the pixels of the
 * pages it kept. Their pictures have one known colour each, so a single pixel at a cell's centre
 * tells which picture landed there. The file tests use CContactSheetFileWriter or
 * WriteContactSheetPage instead and judge the outcome by bytes, folder contents and outside tools.
 */
#include "main/printing/ContactSheet.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <cstring>
#include <fstream>

#include "framework/QvSerializer.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "main/core/FileThumbnails.h"
#include "main/printing/ContactSheetFiles.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/ToolOutput.h"

namespace {

// Records what the renderer asks of its pages and keeps the pages it drew.
class RecordingSink : public CContactSheetPictureSink
{
public:
    // The vectors keep the order of the calls, so a test can compare a whole run with one expected
    // list. A sink is used for one run only, since nothing here clears them.
    std::vector<int> begun;
    // Page number and abort flag of each EndPage call; an aborted page is noted here although it
    // never reaches pages.
    std::vector<std::pair<int, bool>> ended;
    std::vector<std::string> continued;
    std::vector<std::string> cellLoads;
    std::vector<QImage> pages;
    // The default of -1 can never equal the size of continued, so a sink left alone never cancels.
    int cancelAt = -1;      // ContinuePage call (from 1) that answers false
    bool endResult = true;  // what a finished page answers

    QPainter* BeginPage(int width, int height, int page) override
    {
        begun.push_back(page);
        return CContactSheetPictureSink::BeginPage(width, height, page);
    }
    bool EndPage(QPainter& painter, int page, bool abort) override
    {
        ended.emplace_back(page, abort);
        return CContactSheetPictureSink::EndPage(painter, page, abort);
    }
    bool ContinuePage(const std::string& path) override
    {
        continued.push_back(path);
        // The path is noted before the comparison, which is why cancelAt counts from 1: with
        // cancelAt 3 the third call finds three entries and answers false.
        return int(continued.size()) != cancelAt;
    }
    std::unique_ptr<CqvImage> LoadCellImage(const std::string& path) override
    {
        cellLoads.push_back(path);
        // Null offers no picture of the sink's own. The renderer then decodes the file itself, as
        // the single-page test shows by finding the right colour in the cell even so.
        return nullptr;
    }
    void PagesCounted(int total) override { counted.push_back(total); }
    void LeftOut(const std::string& path) override { leftOut.push_back(path); }
    std::vector<int> counted;
    std::vector<std::string> leftOut;

protected:
    bool PageDone(QImage& page, int /*number*/) override
    {
        // Runs only for pages that were finished, so after a cancelled run pages lacks the page
        // that was open. The page is kept even when endResult is false.
        pages.push_back(page);
        return endResult;
    }
};

const QColor kColours[] = {Qt::red,           Qt::green,   Qt::blue,           Qt::yellow,
                           Qt::cyan,          Qt::magenta, QColor(128, 64, 0), QColor(0, 128, 128),
                           QColor(90, 0, 160)};

// Pictures of one colour each (PNG, so that the colours are exact), named p1.png, p2.png...
std::vector<std::string> ColouredPictures(const QTemporaryDir& dir, int count, int w = 40,
                                          int h = 30)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // The palette has nine entries and wraps, so a tenth picture would repeat the first
        // colour; the tests stay at nine or fewer to keep the colours distinct.
        const QColor c = kColours[i % std::size(kColours)];
        auto image = Flat(w, h, Rgb(c.red(), c.green(), c.blue()));
        const std::string path = dir.filePath(QString("p%1.png").arg(i + 1)).toStdString();
        CqvSaverPNG saver;
        // A non-fatal EXPECT is needed here: gtest's ASSERT macros return without a value and so
        // compile only in functions returning void.
        EXPECT_TRUE(saver.Save(image.get(), path));
        paths.push_back(path);
    }
    return paths;
}

// Options that draw no text at all. With no header, footer or caption the line height has no part
// in the layout, which lets CellCentre pass 0 for it.
CContactSheetOptions NoText()
{
    CContactSheetOptions options;
    options.headerCenter.clear();
    options.footerCenter.clear();
    options.captionType = kCaptionNone;
    return options;
}

ContactSheetJob GridJob(std::vector<std::string> paths, int columns, int rows, int w = 400,
                        int h = 300)
{
    // Leaves the page choice and the explicit cell placement at their defaults, so the job draws
    // all its pages on an automatic grid unless the test sets more.
    ContactSheetJob job;
    job.paths = std::move(paths);
    job.folder = "/photos/Trip/";
    job.pageWidth = w;
    job.pageHeight = h;
    job.columns = columns;
    job.rows = rows;
    return job;
}

// The colour at the centre of cell (column, row) of the job's page.
QColor CellCentre(const QImage& page, const CContactSheetOptions& options,
                  const ContactSheetJob& job, int column, int row)
{
    // The line height of 0 matches the drawn page only for options without text. Tests that draw
    // text measure the line and compute the geometry themselves.
    const ContactSheetGeometry g = options.ComputeGeometry(job, 0);
    const QPoint origin = g.CellOrigin(column, row);
    return page.pixelColor(origin.x() + g.cellWidth / 2, origin.y() + g.cellHeight / 2);
}

bool Near(const QColor& a, const QColor& b, int tolerance = 24)
{
    // Each channel is compared by itself, so a large error in one cannot be hidden by the others:
    // with the default tolerance 0 against 24 passes and 0 against 25 fails.
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

// The expected numbers can be checked by adding up cells and gaps. On the wide page 4 x 446 + 3 x
// 38 = 1898 of 1900 usable pixels; half of the 2 left over moves the grid from the margin of 50 to
// 51. With header and footer, each takes 25 + 20 = 45, so 950 shrinks to 860 and the grid starts
// at 25 + 45 = 70.
TEST(ContactSheetGeometryTest, AutomaticAndExplicitGridsFollowThePageMarginsAndText)
{
    struct Case
    {
        const char* what;
        int w, h, columns, rows, page, lineHeight;
        bool header, footer;
        ContactSheetGeometry expected;  // margins, usable, grid left/top, cell, gaps
    };
    // The last two cases differ only in the page value. Page 1 gives gaps of 3 and cells of 34 x
    // 29, while -1 forces gaps of 10 and 20 onto the same small page: 4 x 28 + 3 x 10 = 142 of
    // 145, so the grid moves right by 1, from 4 to 5.
    const Case cases[] = {
        {"wide page, no text",
         2000,
         1000,
         4,
         2,
         -1,
         0,
         false,
         false,
         {50, 25, 1900, 950, 51, 25, 446, 459, 38, 32}},
        {"header and footer take a margin and a line each",
         2000,
         1000,
         4,
         2,
         -1,
         20,
         true,
         true,
         {50, 25, 1900, 860, 51, 70, 446, 415, 38, 29}},
        {"a tenth-size preview keeps gaps of 2",
         153,
         204,
         4,
         6,
         1,
         0,
         false,
         false,
         {4, 5, 145, 194, 4, 7, 34, 29, 3, 3}},
        {"all pages keep gaps of 10 and 20",
         153,
         204,
         4,
         6,
         -1,
         0,
         false,
         false,
         {4, 5, 145, 194, 5, 7, 28, 15, 10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CContactSheetOptions options = NoText();
        // One filled text of the three in a band is enough to reserve the whole band.
        if (c.header) options.headerLeft = "x";
        if (c.footer) options.footerRight = "y";
        ContactSheetJob job = GridJob({}, c.columns, c.rows, c.w, c.h);
        job.page = c.page;
        const ContactSheetGeometry g = options.ComputeGeometry(job, c.lineHeight);
        const ContactSheetGeometry& e = c.expected;
        EXPECT_EQ(g.marginX, e.marginX);
        EXPECT_EQ(g.marginY, e.marginY);
        EXPECT_EQ(g.usableWidth, e.usableWidth);
        EXPECT_EQ(g.usableHeight, e.usableHeight);
        EXPECT_EQ(g.gridLeft, e.gridLeft);
        EXPECT_EQ(g.gridTop, e.gridTop);
        EXPECT_EQ(g.cellWidth, e.cellWidth);
        EXPECT_EQ(g.cellHeight, e.cellHeight);
        EXPECT_EQ(g.hGap, e.hGap);
        EXPECT_EQ(g.vGap, e.vGap);
    }

    // Explicit: the given cells, no margins; the cell in column 1, row 1.
    ContactSheetJob job = GridJob({}, 3, 3);
    // A cell's origin is the start plus its index times cell and gap: 10 + 100 + 5 = 115 across
    // and 20 + 80 + 6 = 106 down.
    job.left = 10, job.top = 20, job.cellWidth = 100, job.cellHeight = 80, job.hGap = 5,
    job.vGap = 6;
    // The default options do have header and footer text and the line height is 12, yet an
    // explicit placement reserves nothing for them.
    const ContactSheetGeometry g = CContactSheetOptions().ComputeGeometry(job, 12);
    EXPECT_EQ(g.marginX + g.marginY + g.usableWidth + g.usableHeight, 0);
    EXPECT_EQ(g.CellOrigin(1, 1), QPoint(115, 106));

    // Labels that start inside the printer's unprintable margin: the grid starts left of and
    // above the printable corner, not on an automatic grid.
    job.left = -57, job.top = -20;
    const ContactSheetGeometry margin = CContactSheetOptions().ComputeGeometry(job, 12);
    EXPECT_EQ(margin.CellOrigin(0, 0), QPoint(-57, -20));
    EXPECT_EQ(margin.CellOrigin(1, 1), QPoint(48, 66));
}

TEST(ContactSheetOptionsTest, CountsTokensSizesAndSettings)
{
    CContactSheetOptions options;
    // Type 4 counts one line for each field switched on, twelve by default, whereas types 1 to 3
    // have fixed counts. A type outside the known ones, such as 7, gives no lines.
    const std::pair<int, int> lines[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 12}, {7, 0}};
    for (auto [type, count] : lines) {
        options.captionType = type;
        EXPECT_EQ(options.CaptionLineCount(), count) << "type " << type;
    }
    options.captionFields.fill(false);
    options.captionFields[kFieldIso] = options.captionFields[kFieldDate] = true;
    options.captionType = 4;
    EXPECT_EQ(options.CaptionLineCount(), 2);

    // Pages are rounded up: 7 pictures at 4 to a page need 2, and 25 at 24 to a page need 2, while
    // exactly 24 fit on 1. No pictures or a grid without columns gives 0 instead of a division by
    // zero.
    EXPECT_EQ(CContactSheetOptions::PageCount(7, 2, 2), 2);
    EXPECT_EQ(CContactSheetOptions::PageCount(25, 6, 4), 2);
    EXPECT_EQ(CContactSheetOptions::PageCount(24, 6, 4), 1);
    EXPECT_EQ(CContactSheetOptions::PageCount(0, 6, 4), 0);
    EXPECT_EQ(CContactSheetOptions::PageCount(5, 0, 4), 0);

    CContactSheetOptions blanks = NoText();
    // Text made of blanks counts as empty, so it must neither reserve a band nor ask for text
    // drawing. A token between blanks does count.
    blanks.headerRight = "   ";
    EXPECT_FALSE(blanks.HasHeader());
    EXPECT_FALSE(blanks.NeedsText());
    blanks.footerLeft = " %{page} ";
    EXPECT_TRUE(blanks.HasFooter());

    CContactSheetOptions tokens;
    // Expansion trims the ends, replaces every occurrence of a token, and drops the folder's
    // trailing slash, so both spellings of the folder give the same text. The two calls after this
    // one rely on the default footer and header centre texts.
    tokens.headerLeft = "  %{path} | %{dir} | %{dir}  ";
    EXPECT_EQ(tokens.ExpandHeaderFooter(CContactSheetOptions::kHeaderLeft, "/photos/Trip/", 1, 2),
              "/photos/Trip | Trip | Trip");
    EXPECT_EQ(tokens.ExpandHeaderFooter(CContactSheetOptions::kFooterCenter, "/photos/Trip", 2, 2),
              "2/2");
    EXPECT_EQ(tokens.ExpandHeaderFooter(CContactSheetOptions::kHeaderCenter, "/photos/Trip", 1, 1),
              "Trip");

    // Sizes are divided by 1024 and rounded to one decimal, and a zero decimal is dropped: 2697 /
    // 1024 = 2.63 gives 2.6, and 1000 / 1024 = 0.98 rounds to 1.0 and shows as 1.
    const std::pair<uint64_t, const char*> sizes[] = {
        {1536, "1.5 KB"}, {10485760, "10240 KB"}, {1000, "1 KB"}, {0, "0 KB"}, {2697, "2.6 KB"}};
    for (auto [bytes, text] : sizes) EXPECT_EQ(ContactSheetSizeText(bytes), text) << bytes;

    // The stored members go under the owner's section and come back; the separator,
    // fitting, turn and frame are not stored.
    CContactSheetOptions written;
    written.fontName = "DejaVu Sans";
    written.fontSize = 9.5;
    written.italic = true;
    written.headerRight = "%{path}";
    written.captionType = 4;
    written.captionFields[kFieldComment] = false;
    written.footerLeft = "left";
    // Set away from its default on purpose: the value must not survive the round trip, which shows
    // that this member is left out of the settings.
    written.fittingMode = 2;
    CqvApp app;
    // The settings have to be empty before anything is saved, or values already stored could pass
    // for the ones written here.
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer save;
    written.BindSettings(save, "Contact Sheet");
    save.Save();
    CContactSheetOptions read;
    CqvSerializer load;
    read.BindSettings(load, "Contact Sheet");
    load.Load();
    EXPECT_EQ(read.fittingMode, 1);
    // Evens out the one member that was changed but not stored, so that the comparison of the
    // whole objects covers the stored ones.
    read.fittingMode = 2;
    EXPECT_EQ(read, written);
    // Pins the number of stored members; adding or removing a binding means changing this count as
    // well.
    EXPECT_EQ(save.Bindings().size(), 23u);
}

TEST(ContactSheetOptionsTest, CaptionsComeFromTheFilesShootingData)
{
    const std::string canon = testsupport::FixturePath("Canon.jpg");
    const std::string bmp = testsupport::FixturePath("BMP.bmp");
    REQUIRE_FIXTURE(canon);
    REQUIRE_FIXTURE(bmp);
    REQUIRE_TOOL("exiftool");
    // The captions below are compared with English labels such as "File Size", so this object has
    // to live until the end of the test.
    testsupport::EnglishTexts english;
    // Asks exiftool for one tag: -s3 prints the bare value without its name, and -n gives plain
    // numbers instead of formatted text.
    const auto tag = [](const std::string& path, const char* name) {
        return testsupport::RunTool(
            "exiftool", {"-s3", "-n", QString("-") + name, QString::fromStdString(path)});
    };
    // The tool ends its output with a line break, which would otherwise end up in the middle of
    // the expected caption.
    const auto trimmed = [](std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    };
    const std::string dims =
        trimmed(tag(canon, "ImageWidth")) + "x" + trimmed(tag(canon, "ImageHeight"));
    const std::string size = ContactSheetSizeText(std::filesystem::file_size(canon));

    CContactSheetOptions options;
    options.captionSeparator = "|";
    options.captionType = 1;
    EXPECT_EQ(options.BuildCaption(canon), "Canon.jpg");
    options.captionType = 2;
    EXPECT_EQ(options.BuildCaption(canon), "Canon.jpg|" + size);
    options.captionType = 3;
    EXPECT_EQ(options.BuildCaption(canon), "Canon.jpg|" + dims);
    // An unknown type yields an empty caption, in step with its line count of 0.
    options.captionType = 9;
    EXPECT_EQ(options.BuildCaption(canon), "");

    options.captionType = 4;
    const std::string caption = options.BuildCaption(canon);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix: file, size and dimensions come first and in this order, whatever shooting data
    // follow.
    EXPECT_EQ(caption.rfind("File: Canon.jpg|File Size: " + size + "|Dimensions: " + dims + "|", 0),
              0u)
        << caption;
    // The shooting data agree with exiftool's reading of the same file.
    EXPECT_NE(caption.find("ISO: " + trimmed(tag(canon, "ISO"))), std::string::npos) << caption;
    EXPECT_NE(caption.find("Created: "), std::string::npos) << caption;
    EXPECT_NE(caption.find("Focal length: 34"), std::string::npos) << caption;
    EXPECT_NE(caption.find("Aperture: "), std::string::npos) << caption;

    // Without EXIF only the file's own items; a field switched off leaves its item out.
    EXPECT_EQ(options.BuildCaption(bmp),
              "File: BMP.bmp|File Size: " + ContactSheetSizeText(std::filesystem::file_size(bmp)) +
                  "|Dimensions: " + trimmed(tag(bmp, "ImageWidth")) + "x" +
                  trimmed(tag(bmp, "ImageHeight")));
    options.captionFields[kFieldFileSize] = false;
    // A file that cannot be read still gets its name, taken from the path alone. Its dimensions
    // are left out, not shown as zero.
    EXPECT_EQ(options.BuildCaption("/no/such/file.jpg"), "File: file.jpg");
}

// The hint is the picture's width after a reduced decode, or 0 for full size. The reduced picture
// must still cover what is drawn: for 600 x 450 an eighth of 4000 is 500 and too narrow, so a
// quarter, 1000, is chosen.
TEST(ContactSheetDecodeTest, CellsAreDecodedAtTheScaleTheyAreDrawn)
{
    CqvImageHeader header;
    header.width = 4000;
    header.height = 3000;
    struct Case
    {
        int w, h, mode;
        bool turn;
        double scale;
        int hint;
    };
    const Case cases[] = {
        {500, 375, kDrawFit, false, 1, 500},    // an eighth
        {1000, 750, kDrawFit, false, 1, 1000},  // a quarter
        {600, 450, kDrawFit, false, 1, 1000},   // a quarter still leaves more than 600
        {4000, 3000, kDrawFit, false, 1, 0},    // full size
        {300, 400, kDrawFit, true, 1, 500},     // turned: 375 x 500 still covers 300 x 400
        {300, 300, kDrawFill, false, 1, 500},   // filling: the height of 375 covers 300
        {600, 200, kDrawFill, false, 1, 1000},  // filling a wide cell: the width decides
        {100, 100, kDrawNaturalSize, false, 1, 0}, {100, 100, kDrawNaturalSize, false, 10, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellDecodeSizeHint(header, c.w, c.h, c.mode, c.turn, c.scale), c.hint)
            << c.w << "x" << c.h << " mode " << c.mode;
}

TEST(ContactSheetRenderTest, PagesFillAlongRowsAndCloseWithTheirFooter)
{
    QTemporaryDir dir;
    const CContactSheetOptions options = NoText();

    RecordingSink none;
    // A job without pictures succeeds and opens no page, so no blank sheet comes out.
    EXPECT_TRUE(options.RenderPages(GridJob({}, 2, 2), none));
    EXPECT_TRUE(none.begun.empty());

    const std::vector<std::string> paths = ColouredPictures(dir, 7);
    const ContactSheetJob job = GridJob(paths, 2, 2);
    RecordingSink sink;
    EXPECT_TRUE(options.RenderPages(job, sink));
    EXPECT_EQ(sink.begun, (std::vector<int>{1, 2}));
    EXPECT_EQ(sink.ended, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));
    // The sink is asked once per picture, in job order and across both pages.
    EXPECT_EQ(sink.continued, paths);
    EXPECT_TRUE(sink.cellLoads.empty()) << "all pages decode the files themselves";
    ASSERT_EQ(sink.pages.size(), 2u);
    // With two columns, cell (column, row) holds picture row x 2 + column of its page. On page 2
    // the cell (0, 1) is therefore picture 4 + 2 = 6, the last of the seven, and (1, 1) stays
    // white.
    EXPECT_TRUE(Near(CellCentre(sink.pages[0], options, job, 1, 0), kColours[1]));
    EXPECT_TRUE(Near(CellCentre(sink.pages[0], options, job, 0, 1), kColours[2]));
    EXPECT_TRUE(Near(CellCentre(sink.pages[1], options, job, 0, 1), kColours[6]));
    EXPECT_EQ(CellCentre(sink.pages[1], options, job, 1, 1), QColor(Qt::white));

    // Down columns, the second picture lies under the first.
    QTemporaryDir nine;
    // The lambda is run on the spot so that the job can be const although downColumns is set after
    // GridJob.
    const ContactSheetJob columns = [&] {
        ContactSheetJob j = GridJob(ColouredPictures(nine, 9), 3, 3);
        j.downColumns = true;
        return j;
    }();
    RecordingSink down;
    EXPECT_TRUE(options.RenderPages(columns, down));
    ASSERT_EQ(down.pages.size(), 1u);
    // The order now is column x 3 + row: cell (0, 1) holds picture 1 and cell (1, 0) picture 3.
    EXPECT_TRUE(Near(CellCentre(down.pages[0], options, columns, 0, 1), kColours[1]));
    EXPECT_TRUE(Near(CellCentre(down.pages[0], options, columns, 1, 0), kColours[3]));
}

// Four readable pictures and one that is not, on a 2 x 2 grid: one page, counted as one before
// it is drawn, and the unreadable file named.
TEST(ContactSheetRenderTest, UnreadableFilesArePassedOverCountedOutAndNamed)
{
    QTemporaryDir dir;
    std::vector<std::string> paths = ColouredPictures(dir, 4);
    const std::string broken = dir.filePath("broken.jpg").toStdString();
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the renderer opens the file.
    std::ofstream(broken) << "not a picture";
    // Placed second so that a cell wrongly kept for it would shift the pictures after it. Five
    // paths would also need 2 pages at 4 to a page, where the four readable ones need 1.
    paths.insert(paths.begin() + 1, broken);
    const CContactSheetOptions options = NoText();
    const ContactSheetJob job = GridJob(paths, 2, 2);
    RecordingSink sink;
    EXPECT_TRUE(options.RenderPages(job, sink));
    EXPECT_EQ(sink.counted, (std::vector<int>{1}));
    EXPECT_EQ(sink.leftOut, (std::vector<std::string>{broken}));
    EXPECT_EQ(sink.begun, (std::vector<int>{1}));
    EXPECT_EQ(sink.ended.size(), 1u);
    EXPECT_EQ(sink.continued.size(), 4u) << "the passed-over file takes no step";
    ASSERT_EQ(sink.pages.size(), 1u);
    // The second cell holds the second readable picture: the ones behind the broken file close up
    // and leave no gap.
    EXPECT_TRUE(Near(CellCentre(sink.pages[0], options, job, 1, 0), kColours[1]));
    EXPECT_TRUE(Near(CellCentre(sink.pages[0], options, job, 1, 1), kColours[3]));
}

// A single page goes another way than a full run: the renderer offers each of its pictures to
// LoadCellImage first. Page 2 of a 2 x 2 grid covers the indices 4 to 6, and the sink still sees
// the page under its real number, 2.
TEST(ContactSheetRenderTest, OnePageOnlyDecodesItsOwnPictures)
{
    QTemporaryDir dir;
    const std::vector<std::string> paths = ColouredPictures(dir, 7);
    const CContactSheetOptions options = NoText();
    ContactSheetJob job = GridJob(paths, 2, 2);
    job.page = 2;
    RecordingSink sink;
    EXPECT_TRUE(options.RenderPages(job, sink));
    EXPECT_EQ(sink.begun, (std::vector<int>{2}));
    EXPECT_EQ(sink.cellLoads, (std::vector<std::string>{paths[4], paths[5], paths[6]}));
    ASSERT_EQ(sink.pages.size(), 1u);
    EXPECT_TRUE(Near(CellCentre(sink.pages[0], options, job, 0, 0), kColours[4]));
}

TEST(ContactSheetRenderTest, PlaceholdersDrawOutlinedCellsWithoutOpeningFiles)
{
    const CContactSheetOptions options = NoText();
    ContactSheetJob job = GridJob(std::vector<std::string>(6, kContactSheetPlaceholder), 3, 2);
    // A single page would normally ask LoadCellImage for its pictures, so the empty cellLoads
    // below shows that placeholders skip that step. They still take one ContinuePage each.
    job.page = 1;
    RecordingSink sink;
    EXPECT_TRUE(options.RenderPages(job, sink));
    EXPECT_EQ(sink.begun, (std::vector<int>{1}));
    EXPECT_EQ(sink.continued.size(), 6u);
    EXPECT_TRUE(sink.cellLoads.empty());
    ASSERT_EQ(sink.pages.size(), 1u);
    const ContactSheetGeometry g = options.ComputeGeometry(job, 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            const QPoint o = g.CellOrigin(c, r);
            // The outline lies within the cell: its first and last pixels are black, while the
            // pixel just left of it belongs to the margin or gap and is white. For that reason the
            // last pixel is at width - 1 and height - 1.
            EXPECT_EQ(sink.pages[0].pixelColor(o), QColor(Qt::black));
            EXPECT_EQ(sink.pages[0].pixelColor(o.x() + g.cellWidth - 1, o.y() + g.cellHeight - 1),
                      QColor(Qt::black));
            EXPECT_EQ(sink.pages[0].pixelColor(o.x() - 1, o.y()), QColor(Qt::white));
            EXPECT_EQ(CellCentre(sink.pages[0], options, job, c, r), QColor(Qt::white));
        }
}

TEST(ContactSheetRenderTest, CancelAbortsTheOpenPageAndAFalsePageEndStops)
{
    QTemporaryDir dir;
    const std::vector<std::string> paths = ColouredPictures(dir, 7);
    const CContactSheetOptions options;  // header, footer and captions on

    RecordingSink cancelled;
    // The third of four pictures leaves page 1 open. The page is then closed with the abort flag,
    // so that its painter is ended, but it is not delivered, and RenderPages answers false.
    cancelled.cancelAt = 3;
    EXPECT_FALSE(options.RenderPages(GridJob(paths, 2, 2), cancelled));
    EXPECT_EQ(cancelled.ended, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_TRUE(cancelled.pages.empty());

    RecordingSink stopping;
    stopping.endResult = false;
    // A false page end is not a cancel: RenderPages stops early but still answers true. The fourth
    // picture fills the page, and the page is ended before that picture is reported, hence three
    // reports and no page 2.
    EXPECT_TRUE(options.RenderPages(GridJob(paths, 2, 2), stopping));
    EXPECT_EQ(stopping.begun, (std::vector<int>{1}));
    EXPECT_EQ(stopping.continued.size(), 3u) << "the page end stops before its last report";
}

TEST(ContactSheetRenderTest, TextGoesIntoHeaderFooterAndCaptionBandsOnly)
{
    QTemporaryDir dir;
    const std::vector<std::string> paths = ColouredPictures(dir, 2, 400, 300);
    // Header and footer centre keep their default texts; only the left and right parts are set
    // here. The pictures are larger than their cells, so they have to be scaled down.
    CContactSheetOptions options;
    options.fontName = "DejaVu Sans";
    options.headerLeft = "%{path}";
    options.footerRight = "%{page} of %{total}";
    options.captionType = 2;
    ContactSheetJob job = GridJob(paths, 2, 1, 800, 600);
    RecordingSink sink;
    ASSERT_TRUE(options.RenderPages(job, sink));
    ASSERT_EQ(sink.pages.size(), 1u);
    const QImage& page = sink.pages[0];
    QFont font;
    // Sets up font as a side effect and returns the line height. The same height must go into
    // ComputeGeometry, or the bands tested below would not be where the text was drawn.
    const int line = options.MeasureLineHeight(job, font);
    EXPECT_GT(line, 8);
    const ContactSheetGeometry g = options.ComputeGeometry(job, line);

    // Both loops include the last row and column because QRect's bottom() and right() are the last
    // pixels inside. Pure red has a grey value of 87 and so counts as dark too, which means the
    // boxes must stay clear of the pictures.
    const auto darkIn = [&](const QRect& box) {
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (qGray(page.pixel(x, y)) < 128) ++dark;
        return dark;
    };
    // Header left, footer right, two caption lines under each picture.
    EXPECT_GT(darkIn(QRect(g.marginX, g.marginY, g.usableWidth / 3, line)), 0);
    // The right third of the header has no text of its own, so it shows that the left and centre
    // texts do not run into it.
    EXPECT_EQ(darkIn(QRect(g.marginX + g.usableWidth * 2 / 3, g.marginY, g.usableWidth / 3, line)),
              0);
    EXPECT_GT(darkIn(QRect(g.marginX + g.usableWidth * 2 / 3, job.pageHeight - g.marginY - line,
                           g.usableWidth / 3, line)),
              0);
    const QPoint cell = g.CellOrigin(0, 0);
    // The captions take the lowest lines of the cell: with two lines, the first starts 2 x line
    // above the cell's bottom edge and the second 1 x line above it.
    for (int k = 0; k < 2; ++k)
        EXPECT_GT(darkIn(QRect(cell.x(), cell.y() + g.cellHeight - 2 * line + k * line, g.cellWidth,
                               line)),
                  0)
            << "caption line " << k;

    // The explicit geometry has no room for a header: the top stays white.
    ContactSheetJob placed = job;
    placed.left = 10, placed.top = 100, placed.cellWidth = 300, placed.cellHeight = 300,
    placed.hGap = 20, placed.vGap = 20;
    RecordingSink explicitSink;
    ASSERT_TRUE(options.RenderPages(placed, explicitSink));
    EXPECT_EQ(explicitSink.pages[0]
                  .copy(0, 0, 800, 100)
                  .convertToFormat(QImage::Format_Mono)
                  .pixelColor(0, 0),
              QColor(Qt::white));
    int darkTop = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 800; ++x)
            if (qGray(explicitSink.pages[0].pixel(x, y)) < 250) ++darkTop;
    EXPECT_EQ(darkTop, 0);
    // The first cell spans 10 to 310 across, so 160 is its middle; 200 lies above the middle of
    // 100 to 400, away from the caption lines at the bottom.
    EXPECT_TRUE(Near(explicitSink.pages[0].pixelColor(160, 200), kColours[0]));
}

// The pixel size is the point size at 96 pixels per 72 points, divided by fontDivisor. 2 points
// make 2.7 pixels, and a tenth of that would round to 0, which QFont refuses as a pixel size, so
// it is held at 1. 72 points undivided make 96.
TEST(ContactSheetRenderTest, TinyFontsStayOnePixelHigh)
{
    CContactSheetOptions options;
    options.fontSize = 2;
    ContactSheetJob job;
    job.fontDivisor = 10;
    QFont font;
    (void)options.MeasureLineHeight(job, font);
    EXPECT_EQ(font.pixelSize(), 1);
    options.fontSize = 72;
    job.fontDivisor = 1;
    (void)options.MeasureLineHeight(job, font);
    EXPECT_EQ(font.pixelSize(), 96);
    EXPECT_FALSE(font.bold());
}

TEST(ContactSheetRenderTest, CaptionsAreCutIntoLinesAndElidedToTheCell)
{
    CContactSheetOptions options;
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int wide = 1000;
    struct Case
    {
        std::string separator, caption;
        QStringList lines;
    };
    // The caption is cut at each separator. Two separators in a row leave an empty line between
    // them, and an empty separator leaves the text whole, line break included.
    const Case cases[] = {
        {"\r\n", "a.jpg\r\n1.5 KB", {"a.jpg", "1.5 KB"}},
        {"\r\n", "a.jpg", {"a.jpg"}},
        {"|", "File: a.jpg||ISO: 100", {"File: a.jpg", "", "ISO: 100"}},
        {"", "a.jpg\r\nb", {"a.jpg\r\nb"}},
    };
    for (const Case& c : cases) {
        options.captionSeparator = c.separator;
        EXPECT_EQ(options.CaptionLines(c.caption, metrics, wide), c.lines) << c.caption;
    }

    // A name wider than its cell ends in an ellipsis within the cell; a short one stays whole.
    options.captionSeparator = "\r\n";
    const std::string name = "a_very_long_file_name_from_a_camera_that_names_everything.jpg";
    // Half of the name's own width forces a cut whatever the font measures on this machine.
    const int narrow = metrics.horizontalAdvance(QString::fromStdString(name)) / 2;
    const QStringList lines = options.CaptionLines(name + "\r\n12 KB", metrics, narrow);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QChar(0x2026))) << lines[0].toStdString();
    // Without its last character, the ellipsis, the line must be a beginning of the name: the cut
    // is made at the end, not in the middle. The second line is short enough to stay as it is.
    EXPECT_TRUE(QString::fromStdString(name).startsWith(lines[0].chopped(1)));
    EXPECT_LE(metrics.horizontalAdvance(lines[0]), narrow);
    EXPECT_EQ(lines[1], "12 KB");
}

TEST(ContactSheetFilesTest, NamesFollowThePatternAndAPageTooLargeIsReported)
{
    ContactSheetOutput output;
    output.folder = "/out";
    const struct
    {
        const char* naming;
        int format, page;
        const char* path;
    } names[] = {
        {"_index###", kSheetJpeg, 1, "/out/_index001.jpg"},
        {"sheet", kSheetBmp, 3, "/out/sheet3.bmp"},
        {"a##b", kSheetPng, 1, "/out/a01b.png"},
        {"a##b", kSheetTiff, 123, "/out/a123b.tif"},
        {"#x#", kSheetJpeg, 7, "/out/7x#.jpg"},
    };
    for (const auto& n : names) {
        output.naming = n.naming;
        output.format = n.format;
        EXPECT_EQ(ContactSheetFileName(output, n.page), n.path) << n.naming;
    }

    QTemporaryDir dir;
    output.folder = dir.path().toStdString();
    output.naming = "huge";
    CContactSheetFileWriter writer(output, {});
    // Ten billion pixels are more than the page image can be made for. RenderPages still answers
    // true, since nobody cancelled, so a caller has to ask the writer's Error() to learn of the
    // failure.
    ContactSheetJob job = GridJob({kContactSheetPlaceholder}, 1, 1, 100000, 100000);
    EXPECT_TRUE(CContactSheetOptions().RenderPages(job, writer));
    EXPECT_NE(writer.Error().find(std::strerror(ENOMEM)), std::string::npos) << writer.Error();
    EXPECT_TRUE(writer.Written().empty());
    EXPECT_TRUE(std::filesystem::is_empty(output.folder));
}

// A page replaces its file once and whole: every format leaves just the page (JPEG and TIFF
// with their EXIF block), and a write that fails midway (a full disk) or cannot start (a
// read-only folder) reports the file and leaves the old page, or none, and no partial file.
TEST(ContactSheetFilesTest, PagesAreWrittenWholeOrNotAtAll)
{
    QImage page(300, 200, QImage::Format_RGB888);
    for (int y = 0; y < page.height(); ++y) {
        // qRgb keeps the low eight bits of each value, so x * 7 wraps round: x = 40 gives 280 -
        // 256 = 24. The changing pattern gives the compressed formats real data to write, which a
        // flat colour would not.
        for (int x = 0; x < page.width(); ++x) page.setPixel(x, y, qRgb(x * 7, y * 13, x ^ y));
    }
    QTemporaryDir dir;
    ContactSheetOutput output;
    output.folder = dir.path().toStdString();
    for (int format : {kSheetJpeg, kSheetTiff, kSheetPng, kSheetBmp}) {
        SCOPED_TRACE(format);
        output.format = format;
        const std::string path = ContactSheetFileName(output, 1);
        // An empty string means success; otherwise the text returned describes the error.
        EXPECT_EQ(WriteContactSheetPage(page, path, output), "");
        const std::unique_ptr<CqvImage> read = CqvImageLoader().Load(path);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->width, page.width());
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // Every format but BMP names the program (in EXIF or a PNG text).
        EXPECT_EQ(bytes.find("lumbra ") != std::string::npos, format != kSheetBmp);
    }
    // Lists the folder that output.folder names at the time of the call. The names are sorted
    // because a directory is walked in no fixed order, and a partial file left behind would show
    // up as an extra entry.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(output.folder))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> written = {"_index001.bmp", "_index001.jpg", "_index001.png",
                                              "_index001.tif"};
    EXPECT_EQ(names(), written);

    // The disk fills up after the pixels, while the EXIF block goes in: the old page stays.
    output.format = kSheetJpeg;
    output.jpegQuality = 100;
    const std::string path = ContactSheetFileName(output, 1);
    const std::string scratch = output.folder + "/scratch.jpg";
    // A trial run that tells how large the page gets at these settings. The file is removed again
    // so that the folder matches the expected names.
    ASSERT_EQ(WriteContactSheetPage(page, scratch, output), "");
    const auto whole = std::filesystem::file_size(scratch);
    std::filesystem::remove(scratch);
    std::ifstream oldIn(path, std::ios::binary);
    const std::string old{std::istreambuf_iterator<char>(oldIn), {}};
    {
        // One byte less than the whole file, so the write gets as far as possible before it fails.
        // The limit object lives only in this block, and the comparisons follow after it is gone.
        testsupport::FileSizeLimit full(whole - 1);
        const std::string error = WriteContactSheetPage(page, path, output);
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    std::ifstream afterIn(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(afterIn), {}), old);
    EXPECT_EQ(names(), written);

    // The disk fills up halfway through the page, in every format: the error names the page and
    // the system's reason, and the old page stays as it was.
    for (int format : {kSheetJpeg, kSheetTiff, kSheetPng, kSheetBmp}) {
        SCOPED_TRACE(format);
        output.format = format;
        const std::string earlier = ContactSheetFileName(output, 1);
        std::ifstream earlierIn(earlier, std::ios::binary);
        const std::string before{std::istreambuf_iterator<char>(earlierIn), {}};
        // Half of the size must come out as at least 1 for the limit to fall within the file.
        ASSERT_GT(before.size(), 2u);
        {
            testsupport::FileSizeLimit full(before.size() / 2);
            const std::string error = WriteContactSheetPage(page, earlier, output);
            EXPECT_NE(error.find(earlier), std::string::npos) << error;
            EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
        }
        std::ifstream laterIn(earlier, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(laterIn), {}), before);
        EXPECT_EQ(names(), written);
    }

    const std::string locked = output.folder + "/locked";
    testsupport::ReadOnlyFolder readOnly(locked);
    // Some accounts, such as root, may write despite a folder's permissions. The write below would
    // then succeed, so the test first makes sure that the folder really refuses.
    ASSERT_TRUE(readOnly.Holds());
    output.folder = locked;
    const std::string lockedPath = ContactSheetFileName(output, 1);
    EXPECT_NE(WriteContactSheetPage(page, lockedPath, output).find(lockedPath), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

// Every page carries the mark "Delete Previous" looks for, as exiftool reads it (the reserved
// header words for BMP, which has no place for text); pictures that only look like pages, those
// other writers and other tools of this program make included, are no sheets.
TEST(ContactSheetFilesTest, EveryPageCarriesTheMarkAndOtherPicturesAreNoSheets)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    QImage page(120, 90, QImage::Format_RGB888);
    page.fill(Qt::darkCyan);
    QTemporaryDir dir;
    ContactSheetOutput output;
    output.folder = dir.path().toStdString();
    const std::unique_ptr<CqvImage> picture = Flat(120, 90, Rgb(0, 139, 139));
    const struct
    {
        int format;
        const char* identified;
        const char* markTag;  // the exiftool tag of the mark
    } formats[] = {{kSheetJpeg, "JPEG", "ImageDescription"},
                   {kSheetTiff, "TIFF", "ImageDescription"},
                   {kSheetPng, "PNG", "Description"},
                   {kSheetBmp, "BMP3", nullptr}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.identified);
        output.format = f.format;
        output.naming = "sheet";
        const std::string sheet = ContactSheetFileName(output, 1);
        ASSERT_EQ(WriteContactSheetPage(page, sheet, output), "");
        const QString path = QString::fromStdString(sheet);
        EXPECT_EQ(testsupport::RunTool("identify", {"-format", "%m", path}), f.identified);
        EXPECT_TRUE(IsContactSheetFile(sheet));
        // Formats with a text tag are checked through exiftool, whose output ends in a line break;
        // the null entry for BMP leads to the raw header bytes instead.
        if (f.markTag) {
            EXPECT_EQ(testsupport::RunTool("exiftool", {"-s3", QString("-") + f.markTag, path}),
                      "lumbra contact sheet\n");
            EXPECT_EQ(
                testsupport::RunTool("exiftool", {"-s3", "-Software", path}).rfind("lumbra ", 0),
                0u);
        } else {
            std::ifstream in(sheet, std::ios::binary);
            char head[10] = {};
            in.read(head, sizeof head);
            // A BMP header starts with 2 bytes of signature and 4 of file size, so its two
            // reserved 16-bit words are the bytes 6 to 9.
            EXPECT_EQ(std::string(head + 6, 4), "lmcs");
        }

        // The same picture from the plain writer, under a page's name, is no sheet.
        output.naming = "picture";
        const std::string plain = ContactSheetFileName(output, 1);
        ASSERT_TRUE(CreateImageSaver(f.format == kSheetBmp    ? QV_FILE_BMP
                                     : f.format == kSheetJpeg ? QV_FILE_JPEG
                                     : f.format == kSheetPng  ? QV_FILE_PNG
                                                              : QV_FILE_TIFF)
                        ->Save(picture.get(), plain));
        EXPECT_FALSE(IsContactSheetFile(plain));
    }

    // A picture another tool of this program wrote names the program but carries no mark; a
    // picture whose description another program set to the mark names no program of ours.
    const std::string converted = output.folder + "/converted.jpg";
    const std::string described = output.folder + "/described.jpg";
    for (const std::string& path : {converted, described})
        ASSERT_TRUE(CqvSaverJPEG().Save(picture.get(), path));
    (void)testsupport::RunTool("exiftool", {"-overwrite_original", "-Software=lumbra 1.0.0",
                                            QString::fromStdString(converted)});
    (void)testsupport::RunTool("exiftool",
                               {"-overwrite_original", "-ImageDescription=lumbra contact sheet",
                                "-Software=Other 2", QString::fromStdString(described)});
    // Makes sure that exiftool really set the tag. Without it, the refusal below could come merely
    // from the missing program name and would prove nothing about the missing mark.
    EXPECT_EQ(
        testsupport::RunTool("exiftool", {"-s3", "-Software", QString::fromStdString(converted)}),
        "lumbra 1.0.0\n");
    // Each file has just one half of what a sheet needs, the program's name or the description, so
    // neither alone is enough.
    EXPECT_FALSE(IsContactSheetFile(converted));
    EXPECT_FALSE(IsContactSheetFile(described));
    // Files that are cut short or missing are no sheets either.
    {
        std::ofstream cut(output.folder + "/cut.png", std::ios::binary);
        // The length of 16 is given because the text holds zero bytes, at which a plain C string
        // would end. It is the 8-byte PNG signature and the head of a text chunk that announces 32
        // bytes, none of which follow. The block closes the stream before the file is read.
        cut << std::string("\x89PNG\r\n\x1a\n\0\0\0\x20tEXt", 16);
    }
    EXPECT_FALSE(IsContactSheetFile(output.folder + "/cut.png"));
    EXPECT_FALSE(IsContactSheetFile(output.folder + "/missing.jpg"));
}

// A symbolic link named like a page is no sheet, whatever it points to: the writer leaves it
// and the file it names alone unless the user agreed to replace that very link, and then the
// page takes the link's place while the file it named stays as it was.
TEST(ContactSheetFilesTest, ALinkNamedLikeAPageIsReplacedOnlyWhenAgreedAndNeverWrittenThrough)
{
    QTemporaryDir dir;
    ContactSheetOutput output;
    output.folder = dir.path().toStdString();
    output.format = kSheetPng;
    QImage page(60, 40, QImage::Format_RGB888);
    page.fill(Qt::darkCyan);
    const std::string target = output.folder + "/elsewhere.png";
    // The target is a real page with the mark, so when the link is refused below, it is for being
    // a link and not for its content.
    ASSERT_EQ(WriteContactSheetPage(page, target, output), "");
    std::ifstream targetIn(target, std::ios::binary);
    const std::string targetBytes{std::istreambuf_iterator<char>(targetIn), {}};
    const std::string link = ContactSheetFileName(output, 1);
    std::filesystem::create_symlink(target, link);
    EXPECT_FALSE(IsContactSheetFile(link));
    EXPECT_EQ(FindForeignPageFiles(output, 2), std::vector<std::string>{link});
    // The target lies in the same folder and carries the mark, but its name does not fit the page
    // pattern, so it is not listed either.
    EXPECT_TRUE(FindPreviousSheets(output).empty());

    // The refusal has to come first: the agreed round replaces the link, and after it there would
    // be no link left to refuse.
    for (const bool agreed : {false, true}) {
        SCOPED_TRACE(agreed);
        CContactSheetFileWriter writer(output, {});
        // Consent is tied to the identity of the file found at this moment, not to its path alone.
        // The identity can be read because the refused round left the link in place.
        if (agreed) writer.SetReplaceable({*SheetFileIdentityOf(link)});
        ContactSheetJob job = GridJob({kContactSheetPlaceholder}, 1, 1, 200, 300);
        // True in both rounds, as a refused page is not a cancel; only Error() tells them apart.
        EXPECT_TRUE(CContactSheetOptions().RenderPages(job, writer));
        EXPECT_EQ(writer.Error().empty(), agreed) << writer.Error();
        EXPECT_EQ(std::filesystem::is_symlink(link), !agreed);
        std::ifstream after(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), targetBytes);
    }
    EXPECT_TRUE(IsContactSheetFile(link));
    // The new page measures 200 x 300 and the target 60 x 40, so the size shows that the link's
    // name now leads to the new page itself.
    EXPECT_EQ(QImage(QString::fromStdString(link)).size(), QSize(200, 300));
}
