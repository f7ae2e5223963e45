/*
 * Checks how the viewer's on-screen text is placed, coloured, cycled and composed. The tests on
 * fixture files take a real file's size and EXIF data but set the picture size and zoom by hand,
 * so the expected strings don't depend on the picture's own dimensions. Text is built for levels 0
 * to 3 and compared whole, or split at CR LF where single lines matter. Each test that builds text
 * creates an EnglishTexts object first, since the expected strings are in English.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/QvLocalization.h"
#include "main/metadata/ExifInfo.h"
#include "main/viewer/OsdText.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"

namespace {

// Splits at CR LF and keeps empty pieces, so the line counts checked below are exact: empty text
// gives one empty line, and a trailing CR LF would add an empty last one.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        // On the last piece end is npos; the count is then far larger than the rest of the text,
        // and substr clips it to what is left.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

// The result keeps the caller's exif pointer, so that object must outlive it. The file must exist,
// because file_size throws for a missing path.
OsdFileInfo InfoFor(const std::string& path, const CExifInfo* exif)
{
    OsdFileInfo info;
    info.path = path;
    info.width = 640;
    info.height = 480;
    info.zoom = 1.5;
    info.fileSize = static_cast<int64_t>(std::filesystem::file_size(path));
    info.exif = exif;
    return info;
}

std::string Kb(const std::string& path)
{
    // Adding half a kilobyte before the integer division rounds to the nearest one: 1600 bytes
    // give 2112 / 1024 = 2.
    return std::to_string((std::filesystem::file_size(path) + 512) / 1024);
}

}  // namespace

TEST(OsdText, PositionsAndAlignment)
{
    struct Case
    {
        // Codes 0 to 7 run clockwise from the top left corner, 8 is the centre, and the values
        // outside that range tried here, 9 and -1, fall back to the top left.
        int code;
        int x, y;
        Qt::Alignment alignment;
    };
    // A 101 x 51 block in 1000 x 800: halves truncated.
    const std::vector<Case> cases = {
        {0, 0, 0, Qt::AlignLeft},        {1, 449, 0, Qt::AlignHCenter},
        {2, 899, 0, Qt::AlignRight},     {3, 899, 374, Qt::AlignRight},
        {4, 899, 749, Qt::AlignRight},   {5, 449, 749, Qt::AlignHCenter},
        {6, 0, 749, Qt::AlignLeft},      {7, 0, 374, Qt::AlignLeft},
        {8, 449, 374, Qt::AlignHCenter}, {9, 0, 0, Qt::AlignLeft},
        {-1, 0, 0, Qt::AlignLeft},
    };
    for (const Case& c : cases) {
        // Right and bottom edges are 1000 - 101 = 899 and 800 - 51 = 749; the centred values are
        // half of these, 449.5 and 374.5, cut to 449 and 374.
        EXPECT_EQ(OsdBlockPosition(c.code, 101, 51, 1000, 800), QPoint(c.x, c.y)) << c.code;
        EXPECT_EQ(OsdAlignment(c.code), c.alignment) << c.code;
    }
}

TEST(OsdText, ContrastColourRotationAndCycles)
{
    // 0x00BBGGRR: (128, 128, 128) is dark, any channel at 129 makes it light.
    EXPECT_FALSE(IsLightOsdColor(0x808080));
    EXPECT_FALSE(IsLightOsdColor(0));
    EXPECT_TRUE(IsLightOsdColor(0x000081));
    EXPECT_TRUE(IsLightOsdColor(0x008100));
    EXPECT_TRUE(IsLightOsdColor(0x810000));
    // Red 0x11, green 0x22, blue 0x33 become red 0x22, green 0x33, blue 0x11.
    EXPECT_EQ(RotateOsdColor(0x00332211), 0x00113322u);
    // Each rotation moves the three channels one place round, so three of them restore the colour.
    EXPECT_EQ(RotateOsdColor(RotateOsdColor(RotateOsdColor(0x00332211))), 0x00332211u);

    bool on = false;
    // The level is deliberately not 0 while the display is off: the first step must switch on at
    // level 0, not resume at 2.
    int level = 2;
    std::vector<std::pair<bool, int>> seen;
    for (int i = 0; i < 6; ++i) {
        CycleOsdFileInfo(false, on, level);
        seen.emplace_back(on, level);
    }
    // After level 3 comes one step that is off with the level back at 0, so the sixth call starts
    // the cycle again.
    const std::vector<std::pair<bool, int>> expected = {{true, 0}, {true, 1},  {true, 2},
                                                        {true, 3}, {false, 0}, {true, 0}};
    EXPECT_EQ(seen, expected);
    // Shift only toggles, keeping the level.
    level = 2;
    CycleOsdFileInfo(true, on, level);
    EXPECT_FALSE(on);
    CycleOsdFileInfo(true, on, level);
    EXPECT_TRUE(on);
    EXPECT_EQ(level, 2);

    on = false;
    int type = 3;
    seen.clear();
    for (int i = 0; i < 6; ++i) {
        CycleOsdHistogram(false, on, type);
        seen.emplace_back(on, type);
    }
    // Histogram types run from 0 to 4, one step longer than the info levels, so six calls end
    // exactly on the off state.
    const std::vector<std::pair<bool, int>> histogram = {{true, 0}, {true, 1}, {true, 2},
                                                         {true, 3}, {true, 4}, {false, 0}};
    EXPECT_EQ(seen, histogram);
    CycleOsdHistogram(true, on, type);
    EXPECT_TRUE(on);
    // The cycle left type 0 when it switched off, and the toggle keeps it.
    EXPECT_EQ(type, 0);
}

TEST(OsdText, FileInfoLevelsOnACameraPicture)
{
    testsupport::EnglishTexts english;
    const std::string path = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(path);
    CExifInfo exif;
    ASSERT_TRUE(exif.Load(path));
    OsdFileInfo info = InfoFor(path, &exif);
    info.comment = "At the lake";

    // Level 0 shortens the path to the last folder and the file name.
    EXPECT_EQ(BuildOsdFileInfoText(0, info), ".../camera/Canon.jpg");
    const std::string sizeLines = "\r\n640 x 480 pixels (Zoom x1.5)\r\n" + Kb(path) + " kb";
    EXPECT_EQ(BuildOsdFileInfoText(1, info), ".../camera/Canon.jpg" + sizeLines);

    // Level 2: the shooting data one entry a line, in the display order, then the comment.
    // The values are those exiftool reads from the file.
    const std::vector<std::string> lines = Lines(BuildOsdFileInfoText(2, info));
    // Three lines as at level 1, eight shooting entries and the comment make 12. This has to be an
    // assertion that stops the test, as the lines are indexed up to 11 below.
    ASSERT_EQ(lines.size(), 12u) << BuildOsdFileInfoText(2, info);
    const std::vector<std::pair<const ExifTagInfo*, std::string>> entries = {
        {exif.DateTimeOriginal(), "2003:12:04 06:46:52"},
        {exif.IsoSpeed(), "100"},
        {exif.Flash(), ""},
        {exif.ExposureTime(), "4"},
        {exif.ExposureBias(), "0 EV"},
        {exif.FocalLength(), "34mm"},
        {exif.FNumber(), "f14"},
        {exif.ApertureValue(), "f14"},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry the file lacks is a null pointer, so this must stop the test before the name
        // and value are read.
        ASSERT_NE(entries[i].first, nullptr) << i;
        EXPECT_EQ(lines[3 + i], entries[i].first->name + ": " + entries[i].first->value);
        // An empty expected value, used for the flash, skips the exact check; the line itself has
        // already been compared with the entry.
        if (!entries[i].second.empty()) {
            EXPECT_EQ(entries[i].first->value, entries[i].second);
        }
    }
    EXPECT_EQ(lines[11], LoadResString(IDS_OSD_COMMENT) + ": At the lake");

    // Level 3: one compact line; flash did not fire.
    EXPECT_EQ(BuildOsdFileInfoText(3, info), "Canon.jpg  640x480  " + Kb(path) +
                                                 "kb  2003:12:04 06:46:52  f14  34mm  4s.  0 EV  "
                                                 "ISO: 100  Flash: No");

    // While a slideshow runs the size line has no zoom.
    info.sizeWithoutZoom = true;
    EXPECT_EQ(Lines(BuildOsdFileInfoText(1, info))[1], "640 x 480 pixels");
}

TEST(OsdText, FileInfoFlashFiredAndMissingEntries)
{
    testsupport::EnglishTexts english;
    const std::string path = testsupport::FixturePath("FujiFilm.jpg");
    REQUIRE_FIXTURE(path);
    CExifInfo exif;
    ASSERT_TRUE(exif.Load(path));
    // exiftool: the flash fired, and the file has no exposure time; its part is left out.
    ASSERT_TRUE(exif.FlashFired());
    ASSERT_EQ(exif.ExposureTime(), nullptr);
    const OsdFileInfo info = InfoFor(path, &exif);
    EXPECT_EQ(BuildOsdFileInfoText(3, info), "FujiFilm.jpg  640x480  " + Kb(path) +
                                                 "kb  2001:05:19 18:36:41  f3.5  6mm  0 EV  "
                                                 "ISO: 100  Flash: Yes");
    // Three file lines plus seven shooting entries; no comment was set, so none follows.
    EXPECT_EQ(Lines(BuildOsdFileInfoText(2, info)).size(), 3u + 7u);
}

TEST(OsdText, FileInfoWithoutExif)
{
    testsupport::EnglishTexts english;
    const std::string path = testsupport::FixturePath("PNG.png");
    REQUIRE_FIXTURE(path);
    CExifInfo exif;
    (void)exif.Load(path);  // no EXIF: the summary stays empty
    ASSERT_TRUE(exif.Lines().empty());
    OsdFileInfo info = InfoFor(path, &exif);
    info.comment = "a comment";

    // Without EXIF the compact line ends after the file size, and the comment is left out.
    EXPECT_EQ(BuildOsdFileInfoText(3, info), "PNG.png  640x480  " + Kb(path) + "kb");
    // At level 2 a single notice stands in place of both the shooting data and the comment.
    const std::vector<std::string> expected = {".../camera/PNG.png", "640 x 480 pixels (Zoom x1.5)",
                                               Kb(path) + " kb", LoadResString(IDS_OSD_NO_EXIF)};
    EXPECT_EQ(Lines(BuildOsdFileInfoText(2, info)), expected);
    // Guards the comparison above: if the notice's text failed to load, an empty line would match
    // an empty expectation.
    ASSERT_FALSE(expected.back().empty());
    // A null pointer must give the same text as a summary that was loaded but is empty.
    info.exif = nullptr;
    EXPECT_EQ(Lines(BuildOsdFileInfoText(2, info)), expected);
}

// The comment joins the file information only at level 2, with location 0, "OSD Comment" on
// and EXIF present.
TEST(OsdText, CommentRule)
{
    testsupport::EnglishTexts english;
    const std::string camera = testsupport::FixturePath("Canon.jpg");
    const std::string plain = testsupport::FixturePath("PNG.png");
    REQUIRE_FIXTURE(camera);
    REQUIRE_FIXTURE(plain);
    CExifInfo withExif;
    ASSERT_TRUE(withExif.Load(camera));
    CExifInfo withoutExif;
    (void)withoutExif.Load(plain);

    struct Case
    {
        int level;
        int location;
        bool show;
        bool exif;
        bool shown;
    };
    // The first row meets every condition; each later row breaks exactly one, so a failure points
    // to the condition that was ignored.
    const std::vector<Case> cases = {
        {2, 0, true, true, true},   {0, 0, true, true, false}, {1, 0, true, true, false},
        {3, 0, true, true, false},  {2, 1, true, true, false}, {2, 0, false, true, false},
        {2, 0, true, false, false},
    };
    const std::string line = LoadResString(IDS_OSD_COMMENT) + ": Sunset";
    for (const Case& c : cases) {
        OsdFileInfo info = InfoFor(c.exif ? camera : plain, c.exif ? &withExif : &withoutExif);
        info.comment = "Sunset";
        info.commentLocation = c.location;
        info.showComment = c.show;
        const std::string text = BuildOsdFileInfoText(c.level, info);
        // Searches the whole text, so a comment that turned up in any line would be caught.
        EXPECT_EQ(text.find("Sunset") != std::string::npos, c.shown)
            << "level " << c.level << " location " << c.location << ": " << text;
        if (c.shown) {
            EXPECT_EQ(Lines(text).back(), line);
        }
    }
}

TEST(OsdText, LocationSizeAndCompactParts)
{
    testsupport::EnglishTexts english;
    OsdFileInfo info;
    info.width = 10;
    info.height = 20;
    // These paths need not exist, as only the string is shortened. A bare name, or a file directly
    // under the root, has no folder name to show and stays whole.
    const std::vector<std::pair<std::string, std::string>> locations = {
        {"/photos/2024/pic.jpg", ".../2024/pic.jpg"},
        {"pic.jpg", "pic.jpg"},
        {"/pic.jpg", "/pic.jpg"},
    };
    for (const auto& [path, line] : locations) {
        info.path = path;
        EXPECT_EQ(BuildOsdFileInfoText(0, info), line);
    }
    // Kilobytes rounded half up.
    const std::vector<std::pair<int64_t, std::string>> sizes = {
        {0, "0 kb"},    {511, "0 kb"},  {512, "1 kb"},
        {1535, "1 kb"}, {1536, "2 kb"}, {5'000'000'000LL, "4882813 kb"}};
    for (const auto& [bytes, text] : sizes) {
        info.fileSize = bytes;
        EXPECT_EQ(Lines(BuildOsdFileInfoText(1, info)).back(), text) << bytes;
    }

    // A closed bracket after the colon wins over the value before it, so "2 (1/60) x" gives 1/60,
    // while "(Program)" before the colon is ignored. Otherwise the text after the colon is used
    // without "Sec.", and an unclosed bracket stays in it. The ending "s." is added even when
    // nothing is left.
    const std::vector<std::pair<std::string, std::string>> exposures = {
        {"ExposureTime: 1/125 Sec.", "1/125s."},
        {"Exposure: 0.008 (1/125)", "1/125s."},
        {"Exposure (Program): 2 (1/60) x", "1/60s."},
        {"ExposureTime: 4", "4s."},
        {"ExposureTime: Sec.", "s."},
        {"Shutter: 1/30 (bad", "1/30 (bads."},
    };
    for (const auto& [text, part] : exposures) EXPECT_EQ(CompactExposureText(text), part) << text;
    // A value in brackets is joined straight to "ISO"; a plain one keeps the colon and space.
    const std::vector<std::pair<std::string, std::string>> isos = {
        {"ISOSpeedRatings: 100", "ISO: 100"},
        {"ISO Setting: Auto (200)", "ISO200"},
    };
    for (const auto& [text, part] : isos) EXPECT_EQ(CompactIsoText(text), part) << text;
}
