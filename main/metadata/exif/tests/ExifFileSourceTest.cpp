// How the reader takes a file in: a block wherever it lies in the file (in the first read,
// across its end, or far behind it) reads the same, and the JPEG verdict taken from the bytes
// in memory is the picture loader's.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/formats/QvImageLoader.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"

using namespace exiftest;

namespace {

std::string WriteTemp(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    const std::string path = folder + "/" + name;
    WriteBytes(path, bytes);
    return path;
}

// Everything a load keeps of a block, as text, so that two loads compare in one go and a
// difference shows where it is.
std::string Contents(const CExifFile& exif)
{
    std::ostringstream out;
    auto list = [&out](const char* name, const ExifTagList& records) {
        out << name << ":";
        for (const auto& r : records) {
            out << " " << r->tag << "/" << r->type << "/" << r->count << "=";
            for (uint8_t b : r->data) out << static_cast<int>(b) << ",";
        }
        out << "\n";
    };
    list("ifd0", exif.ifd0);
    list("exif", exif.exif);
    list("gps", exif.gps);
    list("ifd1", exif.ifd1);
    list("note", exif.makerNote);
    out << "thumbnail " << exif.thumbnailSize << " "
        << std::string(exif.thumbnail.begin(), exif.thumbnail.end()) << "\n";
    out << "readOnly " << exif.IsReadOnly() << " noteKind " << exif.makerNoteKind << " kept "
        << exif.makerNoteOrigin.valid << " " << exif.makerNoteOrigin.offset << " "
        << exif.makerNoteOrigin.unclaimed.size() << "\n";
    return out.str();
}

// The JPEG with `before` bytes of APP15 segments in front of its segments.
Bytes Padded(const Bytes& jpeg, size_t before)
{
    std::vector<Segment> segments;
    Bytes scan;
    if (!SplitJpeg(jpeg, segments, scan)) return {};
    std::vector<Segment> padding;
    while (before >= 4) {
        const size_t n = std::min<size_t>(before, 65000);
        padding.push_back({0xEF, Bytes(n - 4, 0x5A)});
        before -= n;
    }
    segments.insert(segments.begin(), padding.begin(), padding.end());
    return JoinJpeg(segments, scan);
}

// A block with values of every reach: short texts, a comment longer than a read window and a
// thumbnail of 20 KB behind everything.
Bytes BlockWithLargeValues()
{
    Bytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    for (int i = 0; i < 20000; ++i) comment.push_back(static_cast<uint8_t>('a' + i % 26));
    auto build = [&comment](uint32_t thumbnailAt) {
        BlockBuilder b(true);
        b.AddDirectory({b.Ascii(271, "Maker"), b.Ascii(272, "Model"), b.Pointer(34665, 1)});
        b.AddDirectory({b.Ascii(36867, "2024:01:02 03:04:05"),
                        {37510, 7, static_cast<uint32_t>(comment.size()), comment}});
        b.AddDirectory({b.Short(259, 6), b.Long(513, thumbnailAt), b.Long(514, 20000)});
        b.Link(0, 2);
        return b.Build();
    };
    // The thumbnail's offset is a value in its entry: the layout is the same whatever it says.
    Bytes block = build(0);
    block = build(static_cast<uint32_t>(block.size()));
    for (int i = 0; i < 20000; ++i) block.push_back(static_cast<uint8_t>(i * 31));
    return block;
}

}  // namespace

TEST(ExifFileSource, BlockReadsTheSameWhereverItLies)
{
    const std::string folder = TempFolder("source");
    std::vector<std::pair<std::string, Bytes>> pictures = {
        {"made", JpegWithBlock(BlockWithLargeValues())}};
    for (const char* name : {"Canon.jpg", "Nikon.jpg", "Olympus.jpg", "FujiFilm.jpg"}) {
        const std::string path = FixturePath(name);
        REQUIRE_FIXTURE(path);
        pictures.emplace_back(name, ReadBytes(path));
    }
    const size_t head = exifio::FileSource::kHeadBytes;
    // At the start; starting just before the end of the first read; far behind it.
    const size_t placements[] = {0, head - 600, head - 40, 3 * head};
    for (const auto& [name, jpeg] : pictures) {
        CExifFile reference;
        ASSERT_TRUE(reference.Load(WriteTemp(folder, "start.jpg", jpeg))) << name;
        const std::string expected = Contents(reference);
        for (size_t before : placements) {
            SCOPED_TRACE(name + " behind " + std::to_string(before) + " bytes");
            CExifFile exif;
            ASSERT_TRUE(exif.Load(WriteTemp(folder, "moved.jpg", Padded(jpeg, before))));
            EXPECT_EQ(Contents(exif), expected);
            EXPECT_EQ(exif.GetUserComment(), reference.GetUserComment());
        }
    }
}

TEST(ExifFileSource, JpegVerdictFromMemoryIsTheLoaders)
{
    const std::string folder = TempFolder("verdict");
    BlockBuilder block(false);
    block.AddDirectory({block.Ascii(271, "Maker")});
    std::vector<Bytes> jpegs = {MakeJpeg(16, 8), MakeJpeg(24, 16, false, 1),
                                JpegWithBlock(block.Build(), true)};
    if (const std::string canon = FixturePath("Canon.jpg"); std::filesystem::exists(canon))
        jpegs.push_back(ReadBytes(canon));
    // Damage: the frame header's marker gone, a marker byte broken, the header cut short.
    const Bytes good = MakeJpeg(16, 8);
    std::vector<Segment> segments;
    Bytes scan;
    ASSERT_TRUE(SplitJpeg(good, segments, scan));
    std::vector<Segment> noFrame;
    for (const Segment& s : segments)
        if (s.marker != 0xC0) noFrame.push_back(s);
    jpegs.push_back(JoinJpeg(noFrame, scan));
    // The marker behind the JFIF segment.
    Bytes brokenMarker = good;
    brokenMarker[4 + segments.front().payload.size() + 2] = 0x00;
    jpegs.push_back(brokenMarker);

    CqvImageLoader loader;
    for (size_t j = 0; j < jpegs.size(); ++j) {
        const Bytes& jpeg = jpegs[j];
        // Every length up to the end of the header and a little beyond, as whole files and as
        // the start of the whole picture.
        const size_t scanSize = ScanData(jpeg).size();
        const size_t header = std::min(jpeg.size(), jpeg.size() - scanSize + 20);
        const bool wholeVerdict =
            loader.ReadHeader(WriteTemp(folder, "whole.jpg", jpeg)).fileFormat == QV_FILE_JPEG;
        const size_t step = std::max<size_t>(3, header / 60);
        for (size_t n = 3; n <= jpeg.size(); n = n < header ? n + step : jpeg.size() + 1) {
            SCOPED_TRACE("picture " + std::to_string(j) + ", " + std::to_string(n) + " bytes");
            const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(n));
            const bool fileVerdict =
                loader.ReadHeader(WriteTemp(folder, "cut.jpg", cut)).fileFormat == QV_FILE_JPEG;
            EXPECT_EQ(exifio::JpegHeaderReads(cut.data(), cut.size(), true), fileVerdict);
            const std::optional<bool> fromStart = exifio::JpegHeaderReads(cut.data(), n, false);
            if (fromStart) {
                EXPECT_EQ(*fromStart, wholeVerdict);
            }
        }
        // A start that holds the whole header answers.
        if (scanSize > 20) {
            EXPECT_EQ(exifio::JpegHeaderReads(jpeg.data(), header, false), wholeVerdict);
        }
    }
    // Content the JPEG reader does not take is left to the loader.
    const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    EXPECT_EQ(exifio::JpegHeaderReads(tiff.data(), tiff.size(), true), std::nullopt);
}
