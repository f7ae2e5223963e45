// Writing EXIF blocks back: round trips through exiftool, picture data left untouched, the
// directories the writer does not rebuild carried over or dropped, TIFF rewriting, and safe
// saving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"

using namespace exiftest;

namespace {

// exiftool's reading of the EXIF and maker-note tags, minus what a rewrite may move.
std::vector<std::string> ExiftoolTags(const std::string& path)
{
    // The option -a keeps repeated tags, -G1 puts the directory in front of each name, so that a
    // tag moved to another directory shows as a change, and -n prints unconverted values.
    std::istringstream lines(Exiftool({"-a", "-G1", "-s", "-n", "-EXIF:all", "-MakerNotes:all",
                                       "-GPS:all", QString::fromStdString(path)}));
    std::vector<std::string> tags;
    for (std::string line; std::getline(lines, line);) {
        // Positions of data inside the block change when it is laid out anew.
        if (line.find("Offset") != std::string::npos ||
            line.find("ThumbnailImage") != std::string::npos ||
            line.find("PreviewImageStart") != std::string::npos)
            continue;
        // The order of the lines is kept, so comparing two lists also notices tags that changed
        // places.
        tags.push_back(line);
    }
    return tags;
}

std::vector<Segment> SegmentsOf(const Bytes& jpeg)
{
    std::vector<Segment> segments;
    Bytes scan;
    SplitJpeg(jpeg, segments, scan);
    return segments;
}

// XMP packets use the marker E1 as well, so the signature has to be checked besides the marker,
// and the length before the signature.
int CountExifSegments(const Bytes& jpeg)
{
    int n = 0;
    for (const Segment& s : SegmentsOf(jpeg))
        if (s.marker == 0xE1 && s.payload.size() >= 6 &&
            std::memcmp(s.payload.data(), "Exif\0\0", 6) == 0)
            ++n;
    return n;
}

TEST(ExifWrite, SavingCameraJpegsKeepsEveryValueAndThePicture)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("roundtrip");
    for (const char* name : {"Canon.jpg", "Casio.jpg", "FujiFilm.jpg", "GPS.jpg", "Nikon.jpg",
                             "Olympus.jpg", "ExifTool.jpg", "IPTC.jpg"}) {
        SCOPED_TRACE(name);
        REQUIRE_FIXTURE(FixturePath(name));
        const std::string path = CopyFixture(name, folder);
        const Bytes before = ReadBytes(path);
        const auto tagsBefore = ExiftoolTags(path);
        const std::string problemsBefore = ExiftoolProblems(path);
        CExifFile exif;
        if (!exif.Load(path)) {
            // Load fails for a picture without EXIF. The file name is then set by hand, because
            // Save takes no path, and a tag is added so that there is something to write.
            EXPECT_EQ(std::string(name), "IPTC.jpg");  // the one without EXIF
            exif.Reset();
            exif.fileName = path;
            exif.SetTextTag(0, 271, "Added");
        }
        // Updating the pixel size would add or change tags of its own, and the comparison before
        // and after could not be exact.
        exif.SetUpdatePixelSize(false);
        ASSERT_TRUE(exif.Save());
        const Bytes after = ReadBytes(path);
        // Equal scan data shows that the picture was carried over and not encoded again.
        EXPECT_EQ(ScanData(after), ScanData(before));
        // No warning beyond those the original already drew.
        EXPECT_EQ(ExiftoolProblems(path), problemsBefore);
        // The new block has to replace the old one, not stand beside it.
        EXPECT_EQ(CountExifSegments(after), 1);
        if (std::string(name) != "IPTC.jpg") {
            const auto tagsAfter = ExiftoolTags(path);
            // This assertion covers order and repetitions too; the loops after it only name the
            // lines that were lost or are new.
            EXPECT_EQ(tagsAfter, tagsBefore);
            for (const auto& t : tagsBefore)
                if (std::find(tagsAfter.begin(), tagsAfter.end(), t) == tagsAfter.end())
                    ADD_FAILURE() << "lost: " << t;
            for (const auto& t : tagsAfter)
                if (std::find(tagsBefore.begin(), tagsBefore.end(), t) == tagsBefore.end())
                    ADD_FAILURE() << "new: " << t;
        } else {
            EXPECT_EQ(ExiftoolValue(path, "Make"), "Added");
        }
        // Every segment but the EXIF one is byte-identical and in its place.
        auto withoutExif = [](std::vector<Segment> s) {
            std::erase_if(s, [](const Segment& x) {
                return x.marker == 0xE1 && x.payload.size() >= 6 &&
                       std::memcmp(x.payload.data(), "Exif\0\0", 6) == 0;
            });
            std::vector<Bytes> out;
            for (auto& x : s) {
                // The marker goes in front of the payload, so one comparison covers the kind of
                // each segment, its content and its place.
                Bytes b{x.marker};
                b.insert(b.end(), x.payload.begin(), x.payload.end());
                out.push_back(b);
            }
            return out;
        };
        EXPECT_EQ(withoutExif(SegmentsOf(after)), withoutExif(SegmentsOf(before)));
    }
}

TEST(ExifWrite, ChangedTagsReadBackThroughExiftoolInBothByteOrders)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("edit");
    for (const char* order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        const std::string path = folder + "/" + order + ".jpg";
        WriteBytes(path, MakeJpeg(40, 24, true));
        // exiftool creates the starting block in the wanted byte order. The GPS and
        // interoperability tags are not edited below and show whether untouched directories
        // survive a save.
        Exiftool({"-q", "-overwrite_original", QString("-ExifByteOrder=") + order, "-Make=Old",
                  "-DateTimeOriginal=2001:01:01 00:00:00", "-GPSLatitude=12.25",
                  "-GPSLatitudeRef=S", "-InteropIndex=R98", QString::fromStdString(path)});
        const Bytes before = ReadBytes(path);
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        exif.SetTextTag(0, 271, "New maker");
        exif.SetOrientation(8);
        exif.SetTextTag(1, 36867, "2008:06:15 14:30:00");
        exif.SetUserComment("Holiday");
        exif.SetUpdateDateTime(true);
        ASSERT_TRUE(exif.Save());
        EXPECT_EQ(ExiftoolProblems(path), "");
        EXPECT_EQ(ExiftoolValue(path, "ExifByteOrder", true), std::string(order));
        EXPECT_EQ(ExiftoolValue(path, "Make"), "New maker");
        EXPECT_EQ(ExiftoolValue(path, "Orientation", true), "8");
        EXPECT_EQ(ExiftoolValue(path, "DateTimeOriginal"), "2008:06:15 14:30:00");
        EXPECT_EQ(ExiftoolValue(path, "UserComment"), "Holiday");
        // The sign comes from the reference S, so a lost reference would turn this into 12.25.
        EXPECT_EQ(ExiftoolValue(path, "GPSLatitude", true), "-12.25");
        EXPECT_EQ(ExiftoolValue(path, "InteropIndex", true), "R98");
        // Updating the pixel size was not switched off here, so the width of the 40 x 24 picture
        // is written.
        EXPECT_EQ(ExiftoolValue(path, "ExifImageWidth"), "40");
        // The time of saving is not known in advance, so only the length of "YYYY:MM:DD HH:MM:SS"
        // is checked.
        EXPECT_EQ(ExiftoolValue(path, "ModifyDate").size(), 19u);
        EXPECT_EQ(ScanData(ReadBytes(path)), ScanData(before));
        CExifFile again;
        ASSERT_TRUE(again.Load(path));
        EXPECT_EQ(again.GetUserComment(), "Holiday");
    }
}

TEST(ExifWrite, JpegWithoutExifKeepsEverySegment)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("noexif");
    // A minimal ICC profile: header with the 'acsp' signature and one copyright text tag.
    Bytes icc(156, 0);
    // ICC numbers are big-endian, so each small value goes into the last byte of its four-byte
    // field: the profile size at 0, the tag count at 128, the tag's offset at 136 and its size at
    // 140.
    icc[3] = 156;
    icc[8] = 2;
    std::memcpy(&icc[12], "mntr", 4);
    std::memcpy(&icc[16], "RGB ", 4);
    std::memcpy(&icc[20], "XYZ ", 4);
    std::memcpy(&icc[36], "acsp", 4);
    icc[131] = 1;
    std::memcpy(&icc[132], "cprt", 4);
    icc[139] = 144;
    icc[143] = 10;
    // Ten bytes: the type "text", four reserved zeros, the letter x and the literal's own
    // terminator. They start at 144, behind the 128-byte header, the count and one 12-byte tag
    // entry, and 154 is rounded up to 156.
    std::memcpy(&icc[144], "text\0\0\0\0x", 10);
    // The two numbers after the signature say that this is chunk 1 of 1.
    Segment iccSegment{0xE2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1}};
    iccSegment.payload.insert(iccSegment.payload.end(), icc.begin(), icc.end());
    for (bool jfif : {true, false}) {
        SCOPED_TRACE(jfif ? "JFIF first" : "no JFIF");
        std::vector<Segment> segments;
        Bytes scan;
        ASSERT_TRUE(SplitJpeg(MakeJpeg(24, 16, jfif), segments, scan));
        // A JFIF segment has to stay first, so the profile goes behind it.
        segments.insert(segments.begin() + (jfif ? 1 : 0), iccSegment);
        segments.push_back({0xFE, {'h', 'i'}});
        const std::string path = folder + "/plain.jpg";
        const Bytes before = JoinJpeg(segments, scan);
        WriteBytes(path, before);

        CExifFile exif;
        EXPECT_FALSE(exif.Load(path));
        exif.SetTextTag(0, 271, "Maker");
        exif.SetUserComment("comment");
        ASSERT_TRUE(exif.Save());
        const Bytes after = ReadBytes(path);
        EXPECT_EQ(ScanData(after), ScanData(before));
        std::vector<Segment> out = SegmentsOf(after);
        ASSERT_EQ(out.size(), segments.size() + 1);
        // The new segment belongs directly behind JFIF, or at the very start when there is none,
        // in both cases ahead of the profile.
        const size_t exifAt = jfif ? 1 : 0;
        EXPECT_EQ(out[exifAt].marker, 0xE1);
        // With the new segment taken out, the remaining ones line up index by index with the
        // originals.
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(exifAt));
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(out[i].marker, segments[i].marker);
            EXPECT_EQ(out[i].payload, segments[i].payload);
        }
        EXPECT_EQ(ExiftoolProblems(path), "");
        EXPECT_EQ(ExiftoolValue(path, "Make"), "Maker");
        EXPECT_EQ(ExiftoolValue(path, "ProfileClass", true), "mntr");
        EXPECT_EQ(ExiftoolValue(path, "ExifImageWidth"), "24");
    }
}

TEST(ExifWrite, PointersThatAreNotRebuiltAreDroppedNotLeftDangling)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("pointers");
    BlockBuilder b(true);
    // IFD0 with SubIFDs and a GPS pointer to an unreadable place; a further page with strips.
    const int ifd0 =
        b.AddDirectory({b.Ascii(271, "Maker"), b.Long(330, 4000), b.Long(34853, 60000)});
    // Tags 273 and 279 place strips by offset and length, which mean nothing once the block is
    // laid out anew. Tags 254 and 305 carry their values themselves and can stay.
    const int page =
        b.AddDirectory({b.Long(254, 1), b.Long(273, 7000), b.Long(279, 10), b.Ascii(305, "Pager")});
    b.Link(ifd0, page);
    const std::string path = folder + "/p.jpg";
    WriteBytes(path, JpegWithBlock(b.Build()));
    CExifFile exif;
    // A GPS pointer leading outside the block must not make the whole load fail; its directory
    // just stays empty.
    ASSERT_TRUE(exif.Load(path));
    EXPECT_TRUE(exif.gps.empty());
    ASSERT_TRUE(exif.Save());
    EXPECT_EQ(ExiftoolProblems(path), "");
    EXPECT_EQ(ExiftoolValue(path, "Make"), "Maker");
    EXPECT_EQ(ExiftoolValue(path, "SubIFD:all"), "");
    // Loaded again so that the checks below see what was written and not what was in memory.
    ASSERT_TRUE(exif.Load(path));
    EXPECT_EQ(exif.FindTag(0, 330).second, nullptr);
    EXPECT_EQ(exif.FindTag(0, 34853).second, nullptr);
    ASSERT_EQ(exif.extraIfdCount, 1);
    ASSERT_EQ(exif.extraIfds[0].size(), 2u);  // 254 and 305 stay; the strips go
}

TEST(ExifWrite, MakerNoteValuesBeyond64KMoveBehindThePicture)
{
    const std::string folder = TempFolder("bignote");
    BlockBuilder b(true);
    Bytes big(4000);
    // A changing pattern makes a shifted or shortened copy differ from the original, which a block
    // of equal bytes would not show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13);
    // A plain maker-note directory (kind 0) with one large value; offsets count from the
    // block's base, so the note is built where the builder will put it: after 58000 bytes of
    // description in IFD0's data.
    const std::string description(58000, 'd');
    BlockBuilder probe(true);
    const int ifd0 = b.AddDirectory({b.Ascii(270, description), b.Pointer(34665, 1)});
    (void)ifd0;
    // Directory layout: IFD0 (2 entries, 30 bytes) at 8, EXIF (1 entry, 18 bytes) at 38; data
    // at 56.
    const uint32_t noteAt = 56 + static_cast<uint32_t>(description.size() + 1);
    // The note is a count, one entry and a link, 2 + 12 + 4 = 18 bytes, so its value starts at
    // noteAt + 18. With noteAt = 56 + 58001 = 58057 that is 58075.
    Bytes note = b.U16(1);
    const Bytes entry = {0x01, 0x00, 7, 0, 0xA0, 0x0F, 0, 0};  // tag 1, UNDEFINED, count 4000
    note.insert(note.end(), entry.begin(), entry.end());
    const Bytes valueOffset = b.U32(noteAt + 18);
    note.insert(note.end(), valueOffset.begin(), valueOffset.end());
    note.insert(note.end(), 4, 0);
    note.insert(note.end(), big.begin(), big.end());
    b.AddDirectory({{37500, 7, static_cast<uint32_t>(note.size()), note}});
    const Bytes block = b.Build();
    // A segment's length field has 16 bits and counts itself as well as the six bytes of the EXIF
    // signature, hence the 8.
    ASSERT_LT(block.size() + 8, 65536u);
    const std::string path = folder + "/n.jpg";
    WriteBytes(path, JpegWithBlock(block));
    CExifFile exif;
    ASSERT_TRUE(exif.Load(path));
    ASSERT_EQ(exif.makerNote.size(), 1u);
    ASSERT_EQ(exif.makerNote[0]->data, big);
    // A longer description pushes the note's value past 64 KB.
    exif.SetTextTag(0, 270, std::string(62500, 'e'));
    // The new description alone ends at 56 + 62501 = 62557. The note's 18 + 4000 bytes would then
    // reach 66575, more than one segment can hold.
    ASSERT_TRUE(exif.Save());
    const Bytes after = ReadBytes(path);
    CExifFile again;
    ASSERT_TRUE(again.Load(path));
    ASSERT_EQ(again.makerNote.size(), 1u);
    EXPECT_EQ(again.makerNote[0]->data, big);
    // The value now stands behind the end of the picture data.
    const auto eoi = std::search(after.begin(), after.end(), big.begin(), big.end());
    ASSERT_NE(eoi, after.end());
    // The search returns the first match, so this also fails if a copy of the value was left
    // inside the block.
    EXPECT_EQ(eoi - after.begin(), static_cast<std::ptrdiff_t>(after.size() - big.size()));
}

TEST(ExifWrite, UnparsedMakerNoteIsCopiedByteForByte)
{
    const std::string folder = TempFolder("opaque");
    const Bytes note = {'X', 'Y', 'Z', 0, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7};
    BlockBuilder b(false);
    b.AddDirectory({b.Pointer(34665, 1)});
    b.AddDirectory({{37500, 7, static_cast<uint32_t>(note.size()), note},
                    b.Ascii(36867, "2008:06:15 14:30:00")});
    const std::string path = folder + "/o.jpg";
    WriteBytes(path, JpegWithBlock(b.Build()));
    CExifFile exif;
    ASSERT_TRUE(exif.Load(path));
    // An empty list shows that no directory was read from the note, so Save has only the raw bytes
    // of tag 37500 to work from.
    EXPECT_TRUE(exif.makerNote.empty());
    ASSERT_TRUE(exif.Save());
    ASSERT_TRUE(exif.Load(path));
    const ExifTagRecord* record = exif.FindTag(1, 37500).second;
    ASSERT_NE(record, nullptr);
    // The length of 13 is odd, so padding counted as part of the note would show here.
    EXPECT_EQ(record->count, static_cast<int32_t>(note.size()));
    EXPECT_EQ(record->data, note);
}

}  // namespace

// libtiff's type names clash with the EXIF type names, so these live in their own file.
void WriteTiff16(const std::string& path, bool bigEndian, int width, int height);
std::vector<uint16_t> ReadTiff16(const std::string& path);

namespace {

TEST(ExifWrite, TiffIsRewrittenAroundItsStripsInTheBlocksByteOrder)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("tiff");
    const std::string tiff = folder + "/t.tif";
    WriteTiff16(tiff, false, 7, 8);
    const std::vector<uint16_t> pixels = ReadTiff16(tiff);
    ASSERT_EQ(pixels.size(), 7u * 8 * 3);

    // A big-endian block from another picture.
    BlockBuilder b(false);
    // Width, compression and the SubIFDs pointer describe the other picture. Taken over into the
    // TIFF, they would make its strips unreadable or point at foreign data.
    b.AddDirectory({b.Ascii(271, "Other"), b.Short(256, 4000), b.Short(259, 6), b.Long(330, 4000),
                    b.Pointer(34665, 1)});
    b.AddDirectory({b.Ascii(36867, "2008:06:15 14:30:00")});
    const std::string jpeg = folder + "/j.jpg";
    WriteBytes(jpeg, JpegWithBlock(b.Build()));
    CExifFile exif;
    ASSERT_TRUE(exif.Load(jpeg));
    ASSERT_TRUE(exif.SaveTo(tiff));

    const Bytes written = ReadBytes(tiff);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[0], 'M');
    // The file changes from little- to big-endian, so the 16-bit samples have to be swapped along
    // with the directories: 0x0102 left as it was would read as 0x0201.
    EXPECT_EQ(ReadTiff16(tiff), pixels);
    CExifFile back;
    ASSERT_TRUE(back.Load(tiff));
    EXPECT_FALSE(back.littleEndian);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.FindTag(0, 271).second->data.data())),
              "Other");
    EXPECT_EQ(DecodeInteger(back.FindTag(0, 256).second->data.data(), 2, false), 7u);
    // Structure tags come from the TIFF itself, not from the block's source picture.
    EXPECT_EQ(DecodeInteger(back.FindTag(0, 259).second->data.data(), 2, false), 1u);
    // The EXIF pixel width follows the TIFF being written, 7 columns, even though the block came
    // from elsewhere.
    EXPECT_EQ(DecodeInteger(back.FindTag(1, 40962).second->data.data(), 4, false), 7u);
    EXPECT_EQ(back.FindTag(0, 330).second, nullptr);  // the other picture's SubIFDs
    EXPECT_EQ(ExiftoolProblems(tiff), "");
    EXPECT_EQ(ExiftoolValue(tiff, "DateTimeOriginal"), "2008:06:15 14:30:00");
}

TEST(ExifWrite, CameraTiffRoundTrip)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("tifffixture");
    REQUIRE_FIXTURE(FixturePath("ExifTool.tif"));
    const std::string path = CopyFixture("ExifTool.tif", folder);
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> before(loader.Load(path));
    ASSERT_TRUE(before);
    const auto tagsBefore = ExiftoolTags(path);
    CExifFile exif;
    ASSERT_TRUE(exif.Load(path));
    exif.SetUpdatePixelSize(false);
    ASSERT_TRUE(exif.Save());
    std::unique_ptr<CqvImage> after(loader.Load(path));
    ASSERT_TRUE(after);
    // The sizes must agree before the loop, which reads rows of both images by the dimensions of
    // the first.
    ASSERT_EQ(after->width, before->width);
    ASSERT_EQ(after->height, before->height);
    // Comparing row by row over width times bytes per pixel leaves out any padding at the end of a
    // row.
    for (int y = 0; y < before->height; ++y)
        ASSERT_EQ(std::memcmp(before->Row(y), after->Row(y),
                              static_cast<size_t>(before->width * before->BytesPerPixel())),
                  0);
    EXPECT_EQ(ExiftoolProblems(path), "");
    EXPECT_EQ(ExiftoolTags(path), tagsBefore);
}

TEST(ExifWrite, FailuresLeaveThePictureAndNoFiles)
{
    const std::string folder = TempFolder("failures");
    const std::string path = folder + "/p.jpg";
    WriteBytes(path, JpegWithBlock([] {
                   BlockBuilder b(true);
                   b.AddDirectory({b.Ascii(271, "Maker")});
                   return b.Build();
               }()));
    const Bytes original = ReadBytes(path);
    CExifFile exif;
    ASSERT_TRUE(exif.Load(path));
    exif.SetTextTag(0, 271, "Changed");

    // The folder stays writable, so replacing the file by renaming would still work; Save has to
    // respect the mode of the file itself.
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(exif.Save());
    // Writable again, so that the next failure comes from the size of the block and not from the
    // mode.
    chmod(path.c_str(), 0644);
    EXPECT_EQ(ReadBytes(path), original);

    // A block too large for one APP1 segment.
    exif.SetTextTag(0, 270, std::string(70000, 'x'));
    // 70000 bytes of text exceed the 65535 that a segment's length field can express.
    EXPECT_FALSE(exif.Save());
    EXPECT_EQ(ReadBytes(path), original);
    // Without the oversized text the block fits again, and the failures below have only their own
    // causes.
    exif.RemoveTag(0, 270);

    // Sources that are not JPEG or TIFF pictures.
    const std::string text = folder + "/t.jpg";
    WriteBytes(text, Bytes{'n', 'o', 't'});
    // The second argument names the file the picture is taken from; three bytes of text hold
    // neither a JPEG nor a TIFF.
    EXPECT_FALSE(exif.WriteTo(folder + "/out.jpg", text));
    EXPECT_FALSE(exif.SaveTo(text));
    EXPECT_FALSE(std::filesystem::exists(folder + "/out.jpg"));
    EXPECT_FALSE(exif.WriteTo(folder + "/out.jpg", folder + "/missing.jpg"));

    // The source itself as the output, under its own name, through a linked folder or with
    // "/./": refused, and the picture is not removed as a failed output would be.
    std::filesystem::create_directory_symlink(folder, folder + "-link");
    for (const std::string& same : {path, folder + "-link/p.jpg", folder + "/./p.jpg"}) {
        // Comparing path strings would catch only the first of the three names. If the output were
        // opened first, the source would be emptied before it is read.
        EXPECT_FALSE(exif.WriteTo(same, path)) << same;
        EXPECT_EQ(ReadBytes(path), original) << same;
    }
    // This removes the link and not the folder behind it, which is still counted below.
    std::filesystem::remove(folder + "-link");

    CExifFile empty;
    EXPECT_FALSE(empty.Save());
    EXPECT_FALSE(empty.WriteTo(folder + "/out.jpg", ""));

    // Nothing but the two pictures remains.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
    // The two are p.jpg and t.jpg. The link stood beside the folder and not in it, so a higher
    // number means that a failed save or write left a file behind.
    EXPECT_EQ(files, 2);
}

}  // namespace
