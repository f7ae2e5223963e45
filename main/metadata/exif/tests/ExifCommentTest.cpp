// The EXIF user comment and removing EXIF from a picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"

using namespace exiftest;

namespace {

// Stores the raw value as the comment record, past the encoding that SetUserComment does, so that
// GetUserComment can be fed codes and lengths the writer would not produce. The old record is
// taken out first, so each case starts without one.
void SetComment(CExifFile& exif, const Bytes& value)
{
    exif.RemoveUserComment();
    exif.SetTag(1, 37510, EXIF_TYPE_UNDEFINED, value.data(), value.size());
}

// Builds the eight-byte code field and puts the text behind it. A shorter code is filled up with
// zeros: "ASCII" gives five letters and three zeros, and an empty code gives eight zeros. The code
// must not be longer than eight characters, because the copy goes straight into that field.
Bytes CommentCode(const char* code, const Bytes& text)
{
    Bytes b(8, 0);
    std::memcpy(b.data(), code, std::strlen(code));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

TEST(ExifComment, ReadsEveryCharacterCode)
{
    CExifFile exif;
    // The "Unicode" cases below are laid out low byte first and are read in the block's order, so
    // this has to be set before them.
    exif.littleEndian = true;
    struct Case
    {
        const char* name;
        Bytes value;
        std::string text;
    };
    // In "unicode", 48 00 E9 00 gives U+0048 and U+00E9, and the latter is C3 A9 in UTF-8. With an
    // unknown code the first eight bytes count as text too, hence nine characters. Three bytes
    // cannot hold a code field, so they read as empty although they are letters.
    const Case cases[] = {
        {"ascii", CommentCode("ASCII", {'H', 'i', 0, 0}), "Hi"},
        {"ascii blanks", CommentCode("ASCII", Bytes(36, ' ')), std::string(36, ' ')},
        {"unicode", CommentCode("Unicode", {0x48, 0x00, 0xE9, 0x00}), "H\xC3\xA9"},
        {"unicode ends at zero", CommentCode("Unicode", {0x41, 0, 0, 0, 0x42, 0}), "A"},
        {"undefined code", CommentCode("", {'a', 'b', 'c', 0, 0}), "abc"},
        {"unknown code", Bytes{'X', 'Y', 'Z', 'W', 'V', 'U', 'T', 'S', 'a', 0, 0}, "XYZWVUTSa"},
        {"too short", Bytes{'A', 'S', 'C'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetComment(exif, c.value);
        EXPECT_EQ(exif.GetUserComment(), c.text);
    }
    exif.RemoveUserComment();
    EXPECT_EQ(exif.GetUserComment(), "");
}

TEST(ExifComment, WritesTheAsciiCode)
{
    CExifFile exif;
    exif.SetUserComment("Holiday");
    const ExifTagRecord* record = exif.FindTag(1, 37510).second;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, EXIF_TYPE_UNDEFINED);
    // Eight code bytes, seven letters and the closing zero make 16; an UNDEFINED element is one
    // byte, so the count is the byte length.
    EXPECT_EQ(record->count, 16);
    EXPECT_EQ(record->data, CommentCode("ASCII", {'H', 'o', 'l', 'i', 'd', 'a', 'y', 0}));
    EXPECT_EQ(exif.GetUserComment(), "Holiday");

    // The date lands behind the comment. Setting the comment again must move it to the end of the
    // list, unlike SetTag, which replaces in place, and must not leave a second record.
    exif.SetTextTag(1, 36867, "2008:06:15 14:30:00");
    exif.SetUserComment("Again");
    EXPECT_EQ(exif.exif.back()->tag, 37510);
    EXPECT_EQ(exif.exif.size(), 2u);
    // Empty text removes the record instead of storing an empty one, and doing it twice leaves the
    // date alone.
    exif.SetUserComment("");
    EXPECT_EQ(exif.FindTag(1, 37510).second, nullptr);
    exif.SetUserComment("");
    EXPECT_EQ(exif.exif.size(), 1u);

    // Text beyond ASCII keeps its characters through a "Unicode" value.
    for (bool little : {true, false}) {
        exif.littleEndian = little;
        exif.SetUserComment("Caf\xC3\xA9");
        EXPECT_EQ(exif.GetUserComment(), "Caf\xC3\xA9");
    }
}

TEST(ExifComment, CommentsSurviveSavingAndExiftoolReadsThem)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("comment");
    const std::string path = folder + "/c.jpg";
    WriteBytes(path, MakeJpeg(16, 8, true));
    CExifFile exif;
    // A plain JFIF picture: the block starts empty and the save adds one.
    (void)exif.Load(path);
    exif.SetUserComment("Holiday");
    ASSERT_TRUE(exif.Save());
    ASSERT_TRUE(exif.Load(path));
    EXPECT_EQ(exif.GetUserComment(), "Holiday");
    EXPECT_EQ(ExiftoolValue(path, "UserComment"), "Holiday");
    // Clearing has to reach the file as well: after the save and a new load there must be no
    // record at all.
    exif.SetUserComment("");
    ASSERT_TRUE(exif.Save());
    ASSERT_TRUE(exif.Load(path));
    EXPECT_EQ(exif.FindTag(1, 37510).second, nullptr);
}

TEST(ExifComment, RemoveExifDropsOnlyTheExifSegments)
{
    const std::string folder = TempFolder("remove");
    BlockBuilder b(true);
    b.AddDirectory({b.Ascii(271, "Maker")});
    std::vector<Segment> segments;
    Bytes scan;
    ASSERT_TRUE(SplitJpeg(JpegWithBlock(b.Build(), true), segments, scan));
    const std::string xmpId = "http://ns.adobe.com/xap/1.0/";
    Segment xmp{0xE1, Bytes(xmpId.begin(), xmpId.end())};
    xmp.payload.push_back(0);
    segments.push_back(xmp);
    segments.push_back(ExifSegment(b.Build()));  // a second EXIF segment goes too
    const std::string path = folder + "/r.jpg";
    WriteBytes(path, JoinJpeg(segments, scan));

    ASSERT_TRUE(RemoveExif(path));
    std::vector<Segment> after;
    Bytes afterScan;
    ASSERT_TRUE(SplitJpeg(ReadBytes(path), after, afterScan));
    EXPECT_EQ(afterScan, scan);
    std::vector<Segment> kept = segments;
    // XMP shares the marker 0xE1, so the first payload byte decides: 'E' goes, the 'h' of the XMP
    // address stays. The marker is tested first, so an empty payload of another segment is never
    // indexed.
    std::erase_if(kept, [](const Segment& x) { return x.marker == 0xE1 && x.payload[0] == 'E'; });
    ASSERT_EQ(after.size(), kept.size());
    // Shows that the filter above really took out both EXIF segments; otherwise the comparison
    // could pass with nothing removed.
    ASSERT_EQ(kept.size(), segments.size() - 2);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(after[i].marker, kept[i].marker);
        EXPECT_EQ(after[i].payload, kept[i].payload);
    }
    EXPECT_EQ(after.back().payload, xmp.payload);
    CExifFile exif;
    EXPECT_FALSE(exif.Load(path));

    // Nothing to remove: true, file untouched.
    const Bytes plain = ReadBytes(path);
    EXPECT_TRUE(RemoveExif(path));
    EXPECT_EQ(ReadBytes(path), plain);
}

TEST(ExifComment, RemoveExifFailuresLeaveThePicture)
{
    const std::string folder = TempFolder("remove-fail");
    BlockBuilder b(true);
    b.AddDirectory({b.Ascii(271, "Maker")});
    const std::string path = folder + "/r.jpg";
    Bytes jpeg = JpegWithBlock(b.Build());
    // Damage the structure behind the EXIF segment.
    std::vector<Segment> segments;
    Bytes scan;
    ASSERT_TRUE(SplitJpeg(jpeg, segments, scan));
    // Where the next marker's 0xFF belongs there is 0x00, so the structure breaks only after the
    // EXIF segment has been passed. The file must still stay byte for byte as it was.
    Bytes damaged = JoinJpeg({segments[0]}, Bytes{0x00, 0x11, 0x22, 0x33});
    WriteBytes(path, damaged);
    EXPECT_FALSE(RemoveExif(path));
    EXPECT_EQ(ReadBytes(path), damaged);

    WriteBytes(path, jpeg);
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(RemoveExif(path));
    chmod(path.c_str(), 0644);
    EXPECT_EQ(ReadBytes(path), jpeg);
    // Only r.jpg may be in the folder: a failed removal leaves no temporary file behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1);
}

TEST(ExifComment, RemoveExifFromTiffKeepsThePicture)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("remove-tiff");
    REQUIRE_FIXTURE(FixturePath("ExifTool.tif"));
    const std::string path = CopyFixture("ExifTool.tif", folder);
    ASSERT_TRUE(RemoveExif(path));
    CExifFile exif;
    ASSERT_TRUE(exif.Load(path));
    // A TIFF's directories also describe the picture, so the block cannot go as a whole: the maker
    // tag and the EXIF list disappear, tag 273 stays, and the file still loads.
    EXPECT_EQ(exif.FindTag(0, 271).second, nullptr);
    EXPECT_TRUE(exif.exif.empty());
    EXPECT_NE(exif.FindTag(0, 273).second, nullptr);
    EXPECT_EQ(ExiftoolProblems(path), "");
}

}  // namespace
