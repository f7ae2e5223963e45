// The EXIF thumbnail: made from a picture, written and read back, and previews found in
// maker notes.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"

using namespace exiftest;

namespace {

// Checks the EXIF thumbnail of CExifFile along its whole path: made from a picture, written to a
// JPEG, read back, found as a preview in maker notes, and refused when its records point past the
// file. Two helpers look at the results: one decodes a single tag of a directory, with 0xFFFFFFFF
// meaning that the tag is absent, the other turns thumbnail bytes into an image. A third counts
// files in the temporary folder, so that leftovers of a failed extraction show up. The maker-note
// blocks are laid out by hand, with offsets that depend on the exact number of directory entries.
uint32_t ThumbnailIntOf(const CExifFile& exif, int ifd, int tag)
{
    const ExifTagRecord* r = exif.FindTag(ifd, tag).second;
    if (r == nullptr) return 0xFFFFFFFF;
    // At most four bytes are decoded, so a SHORT gives its two bytes and a RATIONAL only its
    // numerator: a resolution of 72/1 reads as 72.
    return DecodeInteger(r->data.data(), static_cast<int>(std::min<size_t>(r->data.size(), 4)),
                         exif.littleEndian);
}

std::unique_ptr<CqvImage> Decode(const Bytes& jpeg)
{
    // The loader takes a path, so the bytes pass through a temporary file, which is removed before
    // the image is returned. A failed load comes back as an empty pointer.
    const std::string path = CreateTempFileWithExt(".jpg");
    WriteBytes(path, jpeg);
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> image = loader.Load(path);
    std::filesystem::remove(path);
    return image;
}

size_t TempFileCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(GetTempFolder())) ++n;
    return n;
}

TEST(ExifThumbnail, LargePictureGivesA160PixelThumbnailAndItsRecords)
{
    for (bool little : {true, false}) {
        CExifFile exif;
        exif.littleEndian = little;
        CqvImageColor8 picture(3072, 2304);
        exif.SetThumbnail(&picture);
        ASSERT_TRUE(exif.HasThumbnail());
        EXPECT_EQ(exif.thumbnail.size(), exif.thumbnailSize);
        std::unique_ptr<CqvImage> decoded(Decode(exif.thumbnail));
        ASSERT_TRUE(decoded);
        // FitInto works with the aspect ratio in single precision, which gives 119 rows.
        EXPECT_EQ(decoded->width, 160);
        EXPECT_EQ(decoded->height, 119);
        // Compression, resolution and where the JPEG stands; no pixel sizes, which EXIF does
        // not allow beside a JPEG thumbnail.
        ASSERT_EQ(exif.ifd1.size(), 6u);
        EXPECT_EQ(exif.ifd1[0]->tag, 259);
        EXPECT_EQ(exif.ifd1[0]->type, EXIF_TYPE_SHORT);
        // The raw bytes are compared, because decoding them with the file's own byte order would
        // hide a value stored the wrong way round.
        EXPECT_EQ(exif.ifd1[0]->data, little ? (Bytes{6, 0}) : (Bytes{0, 6}));
        EXPECT_EQ(exif.ifd1[1]->tag, 282);
        // Directory number 2 in FindTag is the list ifd1.
        EXPECT_EQ(ThumbnailIntOf(exif, 2, 282), 72u);
        EXPECT_EQ(ThumbnailIntOf(exif, 2, 296), 2u);
        EXPECT_EQ(exif.FindTag(2, 256).second, nullptr);
        EXPECT_EQ(exif.ifd1[4]->tag, 513);
        EXPECT_EQ(ThumbnailIntOf(exif, 2, 514), exif.thumbnailSize);
    }
}

TEST(ExifThumbnail, SmallGreyPictureKeepsItsSizeInColour)
{
    CExifFile exif;
    CqvImageGray8 grey(100, 80);
    exif.SetThumbnail(&grey);
    std::unique_ptr<CqvImage> decoded(Decode(exif.thumbnail));
    ASSERT_TRUE(decoded);
    // 100 x 80 already fits into the 160-pixel limit and must not be enlarged.
    EXPECT_EQ(decoded->width, 100);
    EXPECT_EQ(decoded->height, 80);
    EXPECT_EQ(decoded->PixelFormat(), QV_PIXEL_COLOR8);
    // The test still owns the grey picture, so converting to colour must leave this object as it
    // was.
    EXPECT_EQ(grey.PixelFormat(), QV_PIXEL_GRAY8);
    EXPECT_TRUE(grey.IsValid());

    exif.SetThumbnail(nullptr);
    EXPECT_FALSE(exif.HasThumbnail());
    EXPECT_TRUE(exif.ifd1.empty());
    EXPECT_TRUE(exif.thumbnail.empty());
}

TEST(ExifThumbnail, RebuiltThumbnailIsWrittenAndReadBack)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("thumb");
    const std::string path = folder + "/p.jpg";
    WriteBytes(path, MakeJpeg(400, 300, true));
    CExifFile exif;
    // Load reports false because the JPEG has no EXIF, yet the object keeps the path:
    // RebuildThumbnail and Save below work on it without being given one.
    EXPECT_FALSE(exif.Load(path));
    // With false a thumbnail that is not there is not created; only true adds one.
    exif.RebuildThumbnail(false);
    EXPECT_FALSE(exif.HasThumbnail());
    exif.RebuildThumbnail(true);
    ASSERT_TRUE(exif.HasThumbnail());
    const Bytes thumbnail = exif.thumbnail;
    ASSERT_TRUE(exif.Save());
    EXPECT_EQ(ExiftoolProblems(path), "");
    EXPECT_EQ(ExiftoolValue(path, "ThumbnailLength"), std::to_string(thumbnail.size()));
    CExifFile again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(again.thumbnail, thumbnail);
    std::unique_ptr<CqvImage> shown(again.LoadThumbnail(path));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, 160);
    EXPECT_EQ(shown->height, 119);  // FitInto rounds the ratio to single precision
    CExifFile fresh;
    std::unique_ptr<CqvImage> extracted(fresh.ExtractThumbnail(path));
    ASSERT_TRUE(extracted);
    EXPECT_EQ(extracted->width, 160);
    // Extracting reads the file without loading it into the object.
    EXPECT_TRUE(fresh.fileName.empty());

    // Cleared thumbnail: the next save writes no IFD1.
    again.ClearThumbnail();
    ASSERT_TRUE(again.Save());
    ASSERT_TRUE(again.Load(path));
    EXPECT_TRUE(again.ifd1.empty());
    EXPECT_FALSE(again.HasThumbnail());
}

// A block whose EXIF maker note carries a preview JPEG.
Bytes BlockWithNotePreview(const Bytes& preview, bool minolta)
{
    BlockBuilder b(true);
    b.AddDirectory({b.Pointer(34665, 1)});
    // IFD0 (1 entry) at 8 ends at 26; EXIF (1 entry) at 26 ends at 44: the note is at 44.
    const uint32_t noteAt = 44;
    Bytes note;
    const uint32_t header = minolta ? 0 : 8;
    if (!minolta) note = {'O', 'L', 'Y', 'M', 'P', 0, 1, 0};
    const uint32_t entries = minolta ? 2 : 1;
    // The value follows the entry count, the 12-byte entries and the 4-byte link: 44 + 8 + 2 + 12
    // + 4 = 70 with the Olympus header, 44 + 0 + 2 + 24 + 4 = 74 for Minolta. Another entry in
    // IFD0 or EXIF would shift noteAt and break both.
    const uint32_t valueAt = noteAt + header + 2 + 12 * entries + 4;
    auto add = [&note](const Bytes& more) { note.insert(note.end(), more.begin(), more.end()); };
    add(b.U16(entries));
    // A complete entry in little-endian bytes: tag 0, type 7, count 4, and the four value bytes in
    // place of an offset.
    if (minolta) add({0, 0, 7, 0, 4, 0, 0, 0, 'M', 'L', 'T', '0'});
    add(b.U16(minolta ? 129 : 256));
    add(b.U16(7));
    add(b.U32(static_cast<uint32_t>(preview.size())));
    add(b.U32(valueAt));
    add(b.U32(0));
    add(preview);
    b.AddDirectory({{37500, 7, static_cast<uint32_t>(note.size()), note}});
    return b.Build();
}

TEST(ExifThumbnail, MakerNotePreviewsAreFound)
{
    const std::string folder = TempFolder("preview");
    std::vector<Segment> s;
    Bytes scan;
    const Bytes preview = MakeJpeg(48, 32, false);
    for (bool minolta : {false, true}) {
        SCOPED_TRACE(minolta ? "Minolta" : "Olympus");
        Bytes stored = preview;
        // A JPEG starts with FF D8, so the reader has to restore the first byte before the preview
        // can be decoded.
        if (minolta) stored[0] = 0x00;  // as Minolta stores it
        const std::string path = folder + "/n.jpg";
        WriteBytes(path, JpegWithBlock(BlockWithNotePreview(stored, minolta)));
        CExifFile exif;
        std::unique_ptr<CqvImage> image(exif.LoadThumbnail(path));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 48);
        EXPECT_EQ(image->height, 32);
    }
}

TEST(ExifThumbnail, ThumbnailRunningPastTheFileGivesNothingAndLeavesNoFile)
{
    const std::string folder = TempFolder("pastend");
    BlockBuilder b(true);
    const int ifd0 = b.AddDirectory({b.Ascii(271, "M")});
    // The thumbnail claims 100000 bytes from offset 60, far more than this small file holds.
    const int ifd1 = b.AddDirectory({b.Short(259, 6), b.Long(513, 60), b.Long(514, 100000)});
    b.Link(ifd0, ifd1);
    const std::string path = folder + "/t.jpg";
    WriteBytes(path, JpegWithBlock(b.Build()));
    // Counted after the test's own folder and file exist, so that these do not pass for leftovers.
    const size_t before = TempFileCount();
    CExifFile exif;
    EXPECT_EQ(exif.ExtractThumbnail(path), nullptr);
    EXPECT_EQ(exif.LoadThumbnail(path), nullptr);
    EXPECT_EQ(TempFileCount(), before);
    EXPECT_EQ(exif.ExtractThumbnail(folder + "/missing.jpg"), nullptr);
}

}  // namespace
