// Value texts of the shooting-data summary as a user meets them, against exiftool on real
// files: thumbnail-directory values spelled out with that directory's tables, and texts that
// end at their first NUL wherever they come from, and user comments beyond ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "main/metadata/ExifFormatter.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"

using namespace exiftest;

namespace {

// The summary line of a tag in a directory; null when there is none.
const ExifTagInfo* LineOf(const CExifInfo& info, int ifd, int tag)
{
    for (const ExifTagInfo& line : info.Lines())
        if (line.ifd == ifd && line.tag == tag) return &line;
    return nullptr;
}

const ExifTagInfo* LineNamed(const CExifInfo& info, int ifd, const std::string& name)
{
    for (const ExifTagInfo& line : info.Lines())
        if (line.ifd == ifd && line.name == name) return &line;
    return nullptr;
}

std::string TextValueOf(const ExifTagInfo* line) { return line ? line->value : "<none>"; }

// One value as exiftool prints it with -s3 -n; empty when the file has none (no warnings).
std::string ExiftoolNumber(const std::string& path, const std::string& tag)
{
    std::string out = Exiftool(
        {"-q", "-q", "-s3", "-n", QString::fromStdString("-" + tag), QString::fromStdString(path)});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string WriteJpeg(const std::string& folder, const std::string& name, const Bytes& block)
{
    const std::string path = folder + "/" + name;
    WriteBytes(path, JpegWithBlock(block));
    return path;
}

TEST(ExifValueText, ThumbnailDirectoryValuesUseItsTables)
{
    const std::string folder = TempFolder("value-ifd1");
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        BlockBuilder b(little);
        const int ifd0 = b.AddDirectory({b.Short(296, 3), b.Short(531, 1)});
        const int ifd1 = b.AddDirectory({b.Short(259, 6), b.Short(296, 2), b.Short(531, 1)});
        b.Link(ifd0, ifd1);
        CExifInfo info;
        ASSERT_TRUE(info.Load(WriteJpeg(folder, "t.jpg", b.Build())));
        EXPECT_EQ(TextValueOf(LineOf(info, 2, 296)), "Pixels/Inch");
        EXPECT_EQ(TextValueOf(LineOf(info, 2, 531)), "Center of Pixel Array");
        EXPECT_EQ(TextValueOf(LineOf(info, 2, 259)), "6");
        // IFD0 keeps its own tables: its positioning has no enumeration.
        EXPECT_EQ(TextValueOf(LineOf(info, 0, 296)), "Pixels/Centimeter");
        EXPECT_EQ(TextValueOf(LineOf(info, 0, 531)), "1");
    }
}

TEST(ExifValueText, ThumbnailDirectoryOfCameraFilesReadsAsExiftoolDoes)
{
    REQUIRE_TOOL("exiftool");
    const std::map<std::string, std::string> units = {
        {"1", "None"}, {"2", "Pixels/Inch"}, {"3", "Pixels/Centimeter"}};
    const std::map<std::string, std::string> positions = {{"1", "Center of Pixel Array"},
                                                          {"2", "Datum Point"}};
    int compared = 0;
    for (const char* name : {"Apple.jpg", "Casio.jpg", "ExifTool.jpg", "FujiFilm.jpg", "GE.jpg",
                             "Nikon.jpg", "Olympus.jpg", "Sigma.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = FixturePath(name);
        ASSERT_TRUE(std::filesystem::exists(path)) << "fixture missing";
        CExifInfo info;
        ASSERT_TRUE(info.Load(path));
        const std::string unit = ExiftoolNumber(path, "IFD1:ResolutionUnit");
        ASSERT_TRUE(units.count(unit)) << unit;
        EXPECT_EQ(TextValueOf(LineOf(info, 2, 296)), units.at(unit));
        const std::string position = ExiftoolNumber(path, "IFD1:YCbCrPositioning");
        if (!position.empty()) {
            ASSERT_TRUE(positions.count(position)) << position;
            EXPECT_EQ(TextValueOf(LineOf(info, 2, 531)), positions.at(position));
        }
        ++compared;
    }
    EXPECT_EQ(compared, 8);
}

TEST(ExifValueText, AsciiValuesEndAtTheirFirstNul)
{
    const std::string folder = TempFolder("value-nul");
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        const Bytes make = {'C', 'a', 'n', 'o', 'n', 0, 'j', 'u', 'n', 'k', 0};
        const Bytes model = {'E', 'O', 'S', 0, 0xDA, 0x5F};
        const Bytes date = {'2', '0', '0', '1', ':', '0', '1', ':', '0', '2', ' ', '0',
                            '3', ':', '0', '4', ':', '0', '5', 0,   'x', 'y', 'z', 0};
        BlockBuilder b(little);
        // IFD0 comes first in the block; its pointer names the EXIF directory added next.
        b.AddDirectory({{271, 2, static_cast<uint32_t>(make.size()), make},
                        {272, 2, static_cast<uint32_t>(model.size()), model},
                        b.Pointer(34665, 1)});
        b.AddDirectory({{36867, 2, static_cast<uint32_t>(date.size()), date}});
        CExifInfo info;
        ASSERT_TRUE(info.Load(WriteJpeg(folder, "n.jpg", b.Build())));
        EXPECT_EQ(TextValueOf(info.Make()), "Canon");
        EXPECT_EQ(TextValueOf(info.Model()), "EOS");
        EXPECT_EQ(TextValueOf(info.DateTimeOriginal()), "2001:01:02 03:04:05");
    }
}

TEST(ExifValueText, ShortAsciiValuesTakeOnlyTheirCount)
{
    // A value of up to four bytes is kept as the entry's whole value field.
    for (bool little : {true, false}) {
        const ExifTagRecord record(305, EXIF_TYPE_ASCII, 0, 2, {'A', 'B', 'C', 'D'});
        EXPECT_EQ(ExifValueFormat::FormatValue(record, little), "AB");
    }
    const ExifTagRecord none(305, EXIF_TYPE_ASCII, 0, 0, {'A', 'B', 'C', 'D'});
    EXPECT_EQ(ExifValueFormat::FormatValue(none, true), "");
}

TEST(ExifValueText, CameraTextsEndAtTheirFirstNulAsExiftoolReadsThem)
{
    REQUIRE_TOOL("exiftool");
    struct Case
    {
        const char* file;
        int ifd;
        const char* line;  // the summary line's name
        const char* tag;   // exiftool's name of the same value
    };
    // Each value is followed in the file by bytes behind its NUL: the rest of a camera buffer,
    // padding zeros, or further texts.
    const Case cases[] = {
        {"CanonRaw.crw", 0, "Model", "Model"},
        {"CanonRaw.cr2", 3, "OwnerName", "Canon:OwnerName"},
        {"Olympus.jpg", 3, "CameraID", "Olympus:CameraID"},
        {"Ricoh2.jpg", 1, "UserComment", "UserComment"},
        {"GE.jpg", 1, "UserComment", "UserComment"},
        {"Canon.jpg", 1, "UserComment", "UserComment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.line);
        const std::string path = FixturePath(c.file);
        ASSERT_TRUE(std::filesystem::exists(path)) << "fixture missing";
        CExifInfo info;
        ASSERT_TRUE(info.Load(path));
        const ExifTagInfo* line = LineNamed(info, c.ifd, c.line);
        ASSERT_NE(line, nullptr);
        // exiftool drops trailing blanks when it shows a text; the summary keeps them.
        std::string value = line->value;
        while (!value.empty() && value.back() == ' ') value.pop_back();
        EXPECT_EQ(value, ExiftoolValue(path, c.tag));
    }

    // The Canon raw heap's texts are stored without what follows their NUL.
    CExifFile crw;
    ASSERT_TRUE(crw.Load(FixturePath("CanonRaw.crw")));
    const ExifTagRecord* model = crw.FindTag(0, 272).second;
    ASSERT_NE(model, nullptr);
    const std::string text = "Canon EOS DIGITAL REBEL";
    Bytes expected(text.begin(), text.end());
    expected.push_back(0);
    EXPECT_EQ(model->data, expected);
    EXPECT_EQ(model->count, static_cast<int32_t>(expected.size()));
}

// Comments beyond ASCII as exiftool writes them, with the standard "UNICODE" code.
const std::string kWideText = "Caf\xC3\xA9 \xE2\x80\x93 \xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80";
const char* const kExchangeFixtures[] = {"Canon.jpg", "Casio.jpg"};

TEST(ExifCommentCode, WeReadTheCommentsExiftoolWrites)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("comment-code-in");
    for (const char* name : kExchangeFixtures) {
        SCOPED_TRACE(name);
        REQUIRE_FIXTURE(FixturePath(name));
        const std::string path = CopyFixture(name, folder);
        Exiftool({"-q", "-overwrite_original", QString::fromStdString("-UserComment=" + kWideText),
                  QString::fromStdString(path)});
        // exiftool chose the standard code for this text.
        const Bytes file = ReadBytes(path);
        const Bytes code = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
        ASSERT_NE(std::search(file.begin(), file.end(), code.begin(), code.end()), file.end());

        CExifInfo info;
        ASSERT_TRUE(info.Load(path));
        EXPECT_EQ(info.ExifFile().GetUserComment(), kWideText);
        // The summary line shows the same text.
        const ExifTagInfo* line = nullptr;
        for (const ExifTagInfo& l : info.Lines())
            if (l.tag == 37510 && l.ifd == 1) line = &l;
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->value, kWideText);
    }
}

}  // namespace
