// Reading EXIF blocks: real camera files (values as exiftool reads them), hand-made blocks
// for the layouts the reader must recognise, and damaged blocks that must read as none.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/image/QvImage.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"

using namespace exiftest;

namespace {

std::string TextOf(const CExifFile& file, int ifd, int tag)
{
    const ExifTagRecord* record = file.FindTag(ifd, tag).second;
    if (record == nullptr) return "<none>";
    return std::string(
        reinterpret_cast<const char*>(record->data.data()),
        strnlen(reinterpret_cast<const char*>(record->data.data()), record->data.size()));
}

// Returns the tag's first integer, or -1 if it is missing or empty. Maker-note values are decoded
// in the note's own byte order, which may differ from the block's. Use it for two-byte or
// four-byte types: whatever is not two bytes wide is read as four.
int IntOf(const CExifFile& file, int ifd, int tag)
{
    const ExifTagRecord* record = file.FindTag(ifd, tag).second;
    if (record == nullptr || record->data.empty()) return -1;
    const bool little = ifd == EXIF_IFD_MAKERNOTE ? file.makerNoteLittleEndian : file.littleEndian;
    return static_cast<int>(
        DecodeInteger(record->data.data(), TiffTypeSize(record->type) == 2 ? 2 : 4, little));
}

// What one camera file must read as. Several fields have a value that switches their check off, so
// a row can leave open what is not known or not of interest.
struct FixtureCase
{
    const char* file;
    const char* make;
    const char* model;
    const char* dateTimeOriginal;
    // -1 is what IntOf gives for a missing tag, so it is a real expectation, as for ExifTool.tif.
    int orientation;
    bool readOnly;
    int makerNoteKind;  // -1: not checked
    // False demands nothing; it does not say that the list must be empty.
    bool makerNoteParsed;
    // 0 skips the check rather than demanding that there is no thumbnail.
    uint32_t thumbnailSize;
};

// Values read by `exiftool -a -G1 -s` once and copied here.
const FixtureCase kFixtures[] = {
    {"Canon.jpg", "Canon", "Canon EOS DIGITAL REBEL", "2003:12:04 06:46:52", 1, false, 0, true, 0},
    {"Casio.jpg", "CASIO", "QV-3000EX", "2000:03:31 10:44:15", 1, false, 0, true, 28},
    {"FujiFilm.jpg", "FUJIFILM", "FinePix2400Zoom", "2001:05:19 18:36:41", 1, false,
     MAKERNOTE_FUJIFILM, true, 28},
    {"GPS.jpg", "FUJIFILM", "FinePixS1Pro", "2002:07:13 15:58:28", 1, false, -1, false, 28},
    {"Nikon.jpg", "NIKON", "E775", "2001:08:01 12:57:23", 1, false, 0, true, 28},
    {"Olympus.jpg", "OLYMPUS OPTICAL CO.,LTD", "C2000Z", "1999:12:06 16:38:40", 1, false,
     MAKERNOTE_OLYMPUS, true, 28},
    {"ExifTool.jpg", "FUJIFILM", "FinePix2400Zoom", "2001:05:19 18:36:41", 1, false, -1, false, 0},
    {"ExifTool.tif", "Canon", "Canon EOS DIGITAL REBEL", "<none>", -1, false, -1, false, 0},
    {"CanonRaw.cr2", "Canon", "Canon EOS 350D DIGITAL", "2005:08:03 18:59:18", 1, true, -1, false,
     0},
    // The model keeps the blanks the camera padded it with (exiftool trims them when showing).
    {"FujiFilm.raf", "FUJIFILM", "FinePix S5Pro  ", "2007:05:22 13:58:30", 1, true, -1, false, 0},
    {"Nikon.nef", "NIKON CORPORATION", "NIKON D70", "2004:06:09 16:02:35", 1, true,
     MAKERNOTE_NIKON_TIFF, true, 0},
    {"Minolta.mrw", "Konica Minolta Camera, Inc.", "DiMAGE A2", "2004:11:18 23:14:58", 1, true, 0,
     true, 0},
};

TEST(ExifFile, ReadsCameraFilesAsExiftoolDoes)
{
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        const std::string path = FixturePath(c.file);
        REQUIRE_FIXTURE(path);
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        EXPECT_EQ(exif.fileName, path);
        EXPECT_EQ(TextOf(exif, 0, 271), c.make);
        EXPECT_EQ(TextOf(exif, 0, 272), c.model);
        EXPECT_EQ(TextOf(exif, 1, 36867), c.dateTimeOriginal);
        EXPECT_EQ(IntOf(exif, 0, 274), c.orientation);
        EXPECT_EQ(exif.IsReadOnly(), c.readOnly);
        // Kind 0 is an expected result, for Canon and Casio among others, so only a negative
        // number can mean "not checked".
        if (c.makerNoteKind >= 0) {
            EXPECT_EQ(exif.makerNoteKind, c.makerNoteKind);
        }
        if (c.makerNoteParsed) {
            EXPECT_FALSE(exif.makerNote.empty());
        }
        if (c.thumbnailSize != 0) {
            EXPECT_EQ(exif.thumbnailSize, c.thumbnailSize);
            EXPECT_EQ(exif.thumbnail.size(), c.thumbnailSize);
        }
    }
}

TEST(ExifFile, ReadsTheGpsDirectory)
{
    const std::string path = FixturePath("GPS.jpg");
    REQUIRE_FIXTURE(path);
    CExifFile exif;
    ASSERT_TRUE(exif.Load(path));
    ASSERT_FALSE(exif.gps.empty());
    // GPSLatitude 54 deg 59' 22.80": three RATIONALs.
    const ExifTagRecord* latitude = nullptr;
    for (const auto& r : exif.gps)
        if (r->tag == 2) latitude = r.get();
    ASSERT_NE(latitude, nullptr);
    // Three RATIONALs of eight bytes each. The degrees come first, numerator at 0 and denominator
    // at 4, and this file's block is little-endian.
    ASSERT_EQ(latitude->data.size(), 24u);
    EXPECT_EQ(DecodeInteger(latitude->data.data(), 4, true) /
                  DecodeInteger(latitude->data.data() + 4, 4, true),
              54u);
}

TEST(ExifFile, ReadsTheCanonRawHeap)
{
    const std::string path = FixturePath("CanonRaw.crw");
    REQUIRE_FIXTURE(path);
    CExifFile exif;
    ASSERT_TRUE(exif.Load(path));
    EXPECT_TRUE(exif.isCiff);
    EXPECT_TRUE(exif.IsReadOnly());
    // The heap has no TIFF directories. The reader turns its records into the usual tags, so
    // callers look them up as for any other file, and the single capture time fills all three date
    // tags.
    EXPECT_EQ(TextOf(exif, 0, 271), "Canon");
    EXPECT_EQ(TextOf(exif, 0, 272), "Canon EOS DIGITAL REBEL");
    // The heap's capture time is in seconds since 1970 and shown in UTC.
    EXPECT_EQ(TextOf(exif, 1, 36867), "2003:11:10 17:39:26");
    EXPECT_EQ(TextOf(exif, 1, 36868), "2003:11:10 17:39:26");
    EXPECT_EQ(TextOf(exif, 0, 306), "2003:11:10 17:39:26");
    EXPECT_EQ(IntOf(exif, 0, 274), 1);
}

// Writes the bytes and hands back the path, so that the call can stand inside Load. Using a name
// again overwrites the earlier file.
std::string WriteExifTemp(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    const std::string path = folder + "/" + name;
    WriteBytes(path, bytes);
    return path;
}

TEST(ExifFile, FindsExifBehindAnXmpSegmentAndReportsMissingExif)
{
    const std::string folder = TempFolder("locate");
    BlockBuilder b(true);
    b.AddDirectory({b.Ascii(271, "Maker")});
    std::vector<Segment> segments;
    Bytes scan;
    ASSERT_TRUE(SplitJpeg(JpegWithBlock(b.Build()), segments, scan));
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    Segment xmpSegment{0xE1, Bytes(xmp.begin(), xmp.end())};
    xmpSegment.payload.push_back(0);
    // The XMP segment has the same marker as EXIF and now comes first, so the reader has to look
    // at the payload and go on searching instead of stopping at the first 0xE1.
    segments.insert(segments.begin(), xmpSegment);
    CExifFile exif;
    ASSERT_TRUE(exif.Load(WriteExifTemp(folder, "xmp.jpg", JoinJpeg(segments, scan))));
    EXPECT_EQ(TextOf(exif, 0, 271), "Maker");

    const std::string plain = WriteExifTemp(folder, "plain.jpg", MakeJpeg(16, 8));
    EXPECT_FALSE(exif.Load(plain));
    // A file that opens but has no EXIF keeps its name; one that cannot be opened clears it. So a
    // set name does not mean that a block was loaded.
    EXPECT_EQ(exif.fileName, plain);
    EXPECT_FALSE(exif.Load(folder + "/missing.jpg"));
    EXPECT_TRUE(exif.fileName.empty());
}

TEST(ExifFile, ChainDirectoryOfThumbnailTagsBecomesIfd1)
{
    const std::string folder = TempFolder("chain");
    for (bool little : {true, false}) {
        BlockBuilder b(little);
        const int ifd0 = b.AddDirectory({b.Ascii(271, "M")});
        const int page = b.AddDirectory({b.Long(254, 1), b.Long(256, 8)});
        // The directory is known by its tags, not by its place: it comes third, behind the page.
        // Taking the second directory as IFD1 would swap the two. The zero offset and length do
        // not keep it from being recognised.
        const int thumb = b.AddDirectory(
            {b.Long(256, 8), b.Long(257, 8), b.Short(259, 6), b.Long(513, 0), b.Long(514, 0)});
        b.Link(ifd0, page);
        b.Link(page, thumb);
        CExifFile exif;
        ASSERT_TRUE(exif.Load(WriteExifTemp(folder, "c.jpg", JpegWithBlock(b.Build()))));
        EXPECT_EQ(exif.littleEndian, little);
        // The page in the middle of the chain is kept as an extra directory with both its tags,
        // and the thumbnail directory is not counted among the extras.
        EXPECT_EQ(exif.extraIfdCount, 1);
        ASSERT_EQ(exif.extraIfds[0].size(), 2u);
        EXPECT_EQ(exif.extraIfds[0][0]->tag, 254);
        EXPECT_EQ(exif.ifd1.size(), 5u);
    }
}

TEST(ExifFile, ReadsTheNikonMakerNoteWithItsOwnHeader)
{
    const std::string folder = TempFolder("nikon");
    // Maker note: "nikon" in any case, version 02 00, 2 zero bytes, then a big-endian TIFF
    // header whose offsets count from maker-note offset 10.
    Bytes note = {'n', 'I', 'k', 'O', 'n', 0, 0x02, 0x00, 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8};
    // Directory at maker-note offset 18: one ASCII entry of 6 bytes out of line at 8 + 18.
    const Bytes dir = {0, 1, 0, 4, 0, 2, 0, 0, 0, 6, 0, 0, 0, 26, 0, 0, 0, 0};
    note.insert(note.end(), dir.begin(), dir.end());
    // The directory takes 2 + 12 + 4 = 18 bytes from note offset 18, so this text starts at 36.
    // Counted from the inner header at 10 that is 26, the offset stored in the entry. Changing the
    // prefix or the number of entries means working these numbers out again.
    const std::string value = "ABCDE";
    note.insert(note.end(), value.begin(), value.end());
    note.push_back(0);
    BlockBuilder b(true);
    const int ifd0 = b.AddDirectory({b.Pointer(34665, 1)});
    b.AddDirectory({{37500, 7, static_cast<uint32_t>(note.size()), note}});
    (void)ifd0;
    CExifFile exif;
    ASSERT_TRUE(exif.Load(WriteExifTemp(folder, "n.jpg", JpegWithBlock(b.Build()))));
    EXPECT_EQ(exif.makerNoteKind, MAKERNOTE_NIKON_TIFF);
    // Ten bytes of prefix and the eight bytes of the inner TIFF header.
    EXPECT_EQ(exif.makerNoteHeaderSize, 18);
    // The block around the note is little-endian; the "MM" of the inner header must decide for the
    // note alone.
    EXPECT_FALSE(exif.makerNoteLittleEndian);
    ASSERT_EQ(exif.makerNote.size(), 1u);
    EXPECT_EQ(TextOf(exif, 3, 4), "ABCDE");

    // A broken inner header fails the EXIF directory and so the whole read.
    note[13] = 0x2B;
    BlockBuilder bad(true);
    bad.AddDirectory({bad.Pointer(34665, 1)});
    bad.AddDirectory({{37500, 7, static_cast<uint32_t>(note.size()), note}});
    // Byte 13 is the low half of the inner 0x002A. The block around the note is intact, so the
    // refusal can come only from the note.
    EXPECT_FALSE(exif.Load(WriteExifTemp(folder, "bad.jpg", JpegWithBlock(bad.Build()))));
}

TEST(ExifFile, KeepsTheInteroperabilityDirectoryWhole)
{
    const std::string folder = TempFolder("interop");
    BlockBuilder b(true);
    b.AddDirectory({b.Pointer(34665, 1)});
    b.AddDirectory({b.Pointer(40965, 2)});
    // Both values are four bytes long and fit into their entries, so the directory has no data
    // outside itself.
    b.AddDirectory({{1, 2, 4, {'R', '9', '8', 0}}, {2, 7, 4, {'0', '1', '0', '0'}}});
    CExifFile exif;
    ASSERT_TRUE(exif.Load(WriteExifTemp(folder, "i.jpg", JpegWithBlock(b.Build()))));
    const ExifTagRecord* interop = exif.FindTag(1, 40965).second;
    ASSERT_NE(interop, nullptr);
    EXPECT_EQ(interop->type, EXIF_TYPE_UNDEFINED);
    // Two entries of 12 bytes, the two-byte entry count and the four-byte link make 30. The
    // pointer tag now carries the directory itself as bytes instead of an offset.
    EXPECT_EQ(interop->count, 12 * 2 + 6);
    EXPECT_EQ(interop->data.size(), 30u);
}

// Damaged blocks: each must read as no block, without crashing or hanging.
TEST(ExifFile, DamagedBlocksReadAsNone)
{
    const std::string folder = TempFolder("damaged");
    BlockBuilder good(true);
    good.AddDirectory({good.Ascii(271, "A long maker name"), good.Pointer(34665, 1)});
    good.AddDirectory({good.Ascii(36867, "2008:06:15 14:30:00")});
    const Bytes block = good.Build();

    // Gives a copy of the good block with some bytes overwritten, so each case has just its own
    // damage. The block does not grow, so the position plus the new bytes must stay inside it.
    auto patched = [&](size_t at, Bytes bytes) {
        Bytes b = block;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // IFD0 at 8: count 2; entry 0 at 10, entry 1 at 22, link at 34; EXIF directory at 38.
    struct Case
    {
        const char* name;
        Bytes block;
    };
    // Some values sit at a limit on purpose. Type 13 is the first beyond the known ones.
    // 0xFFFFFFFF rationals of eight bytes come to 0x7FFFFFFF8, which does not fit into 32 bits, so
    // a size check done in that width would see a wrong number. 0x03E9 claims 1001 entries where
    // the block has two.
    const Case cases[] = {
        {"truncated block", Bytes(block.begin(), block.begin() + 20)},
        {"bad magic", patched(2, {0x2B, 0})},
        {"mixed byte-order mark", patched(0, {'I', 'M'})},
        {"IFD0 past the end", patched(4, {0xF0, 0xFF, 0, 0})},
        {"too many entries", patched(8, {0xE9, 0x03})},
        {"unknown type", patched(12, {13, 0})},
        {"value past the end", patched(18, {0xF0, 0xFF, 0xFF, 0x7F})},
        {"count larger than the file", patched(14, {0xFF, 0xFF, 0xFF, 0x0F})},
        {"huge count of rationals", patched(10, {0x0E, 0x01, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"EXIF pointer past the end", patched(30, {0xFF, 0xFF, 0, 0})},
        {"EXIF directory with a link", patched(38 + 2 + 12, {1, 0, 0, 0})},
        {"IFD0 links to itself", patched(34, {8, 0, 0, 0})},
        {"chain loops", patched(38 + 2 + 12, {0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.block;
        // The table entry for this case writes zeros over a link that is already zero, so it holds
        // the undamaged block. The loop needs two changes and is made here.
        if (std::string(c.name) == "chain loops") {
            // IFD0 links to the EXIF directory, whose link is 0 — fine; make it link back.
            bytes = patched(34, {38, 0, 0, 0});
            // 38 + 2 + 12 = 52 is the link behind the EXIF directory's only entry. Set to 8 it
            // leads back to IFD0, so the chain runs 8, 38, 8 and would not end for a reader that
            // just follows links.
            bytes[38 + 2 + 12] = 8;
        }
        const std::string path = WriteExifTemp(folder, "d.jpg", JpegWithBlock(bytes));
        CExifFile exif;
        EXPECT_FALSE(exif.Load(path));
        (void)exif.GetUserComment();
        // The thumbnail search runs over the same damage.
        CExifFile thumbnailReader;
        // The caller owns the returned image, hence the unique_ptr, and null is fine. Nothing is
        // checked here but that the search comes to an end.
        const std::unique_ptr<CqvImage> thumbnail(thumbnailReader.ExtractThumbnail(path));
    }
    // Broken segment structures and containers.
    const Bytes jpeg = JpegWithBlock(block);
    // The second has a segment length of 0, less than the two bytes the length field itself takes.
    // In the fourth, 16 header bytes plus the length 0xFFFFFFF0 make exactly 2^32, which is 0 in
    // 32-bit arithmetic and would pass a careless end check.
    const Bytes others[] = {
        Bytes{0xFF, 0xD8, 0xFF},
        Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xE1},
        Bytes{0xFF, 0xD8, 0x00, 0xE1, 0x00, 0x10},
        Bytes{0x00, 'M', 'R', 'M', 0, 0, 0, 8, 0, 'P', 'R', 'D', 0xFF, 0xFF, 0xFF, 0xF0},
        Bytes{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 1, 2, 3},
        Bytes{'I', 'I', 0x1A, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 0, 0},
        Bytes(jpeg.begin(), jpeg.begin() + 30),
    };
    for (const Bytes& bytes : others) {
        const std::string path = WriteExifTemp(folder, "o.jpg", bytes);
        CExifFile exif;
        const bool loaded = exif.Load(path);
        if (loaded) {
            EXPECT_TRUE(exif.isCiff);  // an empty heap still marks a Canon raw file
        }
        (void)exif.GetUserComment();
    }
}

TEST(ExifFile, CanonRawHeapThatContainsItselfEnds)
{
    const std::string folder = TempFolder("ciff");
    // Heap at 26 of length 26: a table at heap offset 0 with one record, a nested heap (type
    // 0x300A) whose data is the heap itself.
    Bytes file = {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
    file.resize(26, 0);
    // The record reads as count 1, type 0x300A, length 26, offset 0, and the last four bytes put
    // the table at 0. The nested heap is thus the same 26 bytes with the same record in it, and
    // the reader must limit its descent itself, since the data never ends it.
    const Bytes heap = {1, 0, 0x0A, 0x30, 26, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0,    0,    0,  0, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), heap.begin(), heap.end());
    const std::string path = WriteExifTemp(folder, "loop.crw", file);
    CExifFile exif;
    // The self-reference does not make the load fail: the heap header alone marks the file as a
    // Canon raw.
    EXPECT_TRUE(exif.Load(path));
    EXPECT_TRUE(exif.isCiff);
}

TEST(ExifFile, ReadsBlocksWrittenByExiftoolInBothByteOrders)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("exiftool");
    for (const char* order : {"II", "MM"}) {
        SCOPED_TRACE(order);
        // The picture starts without EXIF, so exiftool creates the block in the order asked for.
        // One file per order keeps the two runs apart.
        const std::string path =
            WriteExifTemp(folder, std::string(order) + ".jpg", MakeJpeg(32, 16, true));
        Exiftool({"-q", "-overwrite_original", "-n", QString("-ExifByteOrder=") + order,
                  "-Make=Dravelux", "-Model=Test One", "-Orientation=6",
                  "-DateTimeOriginal=2008:06:15 14:30:00", "-ExposureTime=0.008",
                  "-UserComment=Holiday", "-GPSLatitude=54.5", "-GPSLatitudeRef=N",
                  QString::fromStdString(path)});
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        EXPECT_EQ(exif.littleEndian, std::string(order) == "II");
        EXPECT_EQ(TextOf(exif, 0, 271), "Dravelux");
        EXPECT_EQ(TextOf(exif, 0, 272), "Test One");
        EXPECT_EQ(IntOf(exif, 0, 274), 6);
        EXPECT_EQ(TextOf(exif, 1, 36867), "2008:06:15 14:30:00");
        const ExifTagRecord* exposure = exif.FindTag(1, 33434).second;
        ASSERT_NE(exposure, nullptr);
        // 0.008 is stored as the fraction 1/125: the numerator in the first four bytes, the
        // denominator in the next four.
        EXPECT_EQ(DecodeInteger(exposure->data.data(), 4, exif.littleEndian), 1u);
        EXPECT_EQ(DecodeInteger(exposure->data.data() + 4, 4, exif.littleEndian), 125u);
        EXPECT_EQ(exif.GetUserComment(), "Holiday");
        EXPECT_FALSE(exif.gps.empty());
        EXPECT_FALSE(exif.IsReadOnly());
    }
}

TEST(ExifFile, WriteOptionsReturnTheirPreviousValue)
{
    CExifFile exif;
    // The returned values also show the defaults: updating the pixel size starts switched on,
    // updating the date switched off.
    EXPECT_TRUE(exif.SetUpdatePixelSize(false));
    EXPECT_FALSE(exif.SetUpdatePixelSize(true));
    EXPECT_FALSE(exif.SetUpdateDateTime(true));
    // Reset leaves the write options alone, so the date option set above is still on. An object
    // used for several files carries its options along.
    exif.Reset();
    EXPECT_TRUE(exif.updateDateTime);
}

}  // namespace
