// Embedded previews of raw files: the real camera files, and small files built here for each
// layout (CRW heap with a sub-heap, RAF offsets, ORF places, X3F sections), plus damaged ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "testsupport/ImageTestUtil.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvRawPreview.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FileBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testsupport::FixturePath;

std::string WritePreviewFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = testsupport::PrivateHome() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A JPEG of w x h in one colour (0xRRGGBB), made by Qt's independent encoder.
Bytes MakeJpeg(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return Bytes(data.begin(), data.end());
}

void PutPreview16(Bytes& b, uint32_t v, bool little = true)
{
    if (little)
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    else
        b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
}

void PutPreview32(Bytes& b, uint32_t v, bool little = true)
{
    if (little)
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    else
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

void AppendText(Bytes& b, const char* text)
{
    while (*text) b.push_back(uint8_t(*text++));
}

// A CRW file whose JPEG record (type 2007 hex) sits in a sub-heap of type 300A hex, beside an
// inline record and a data record, in the given byte order.
Bytes MakeCrw(const Bytes& jpeg, bool little)
{
    Bytes file;
    AppendText(file, little ? "II" : "MM");
    PutPreview32(file, 26);  // the header length is always little-endian
    AppendText(file, "HEAPCCDR");
    file.resize(26, 0);

    // Sub-heap: the JPEG, then its record table, then the table's offset.
    Bytes sub = jpeg;
    const uint32_t subTable = uint32_t(sub.size());
    PutPreview16(sub, 1, little);
    PutPreview16(sub, 0x2007, little);
    PutPreview32(sub, uint32_t(jpeg.size()), little);
    PutPreview32(sub, 0, little);
    PutPreview32(sub, subTable, little);

    // Main heap: some data, the sub-heap, then the table of three records.
    Bytes heap(16, 0xAB);
    const uint32_t subOffset = uint32_t(heap.size());
    Append(heap, sub);
    const uint32_t table = uint32_t(heap.size());
    PutPreview16(heap, 3, little);
    PutPreview16(heap, 0x5803, little);  // inline value: 8 bytes in the record
    PutPreview32(heap, 0x12345678, little);
    PutPreview32(heap, 0x9ABCDEF0, little);
    PutPreview16(heap, 0x0805, little);  // a data record before the sub-heap
    PutPreview32(heap, 16, little);
    PutPreview32(heap, 0, little);
    PutPreview16(heap, 0x300A, little);
    PutPreview32(heap, uint32_t(sub.size()), little);
    PutPreview32(heap, subOffset, little);
    PutPreview32(heap, table, little);
    Append(file, heap);
    return file;
}

// A RAF file whose JPEG lies at 108, or at the offset stored at 84.
Bytes MakeRaf(const Bytes& jpeg, bool at108)
{
    Bytes file;
    AppendText(file, "FUJIFILMCCD-RAW 0201FF383501");
    file.resize(at108 ? 108 : 300, 0);
    if (!at108) {
        file[84] = 0;
        file[85] = 0;
        file[86] = 0x01;
        file[87] = 0x00;  // 256, big-endian
        file.resize(256, 0);
    }
    Append(file, jpeg);
    return file;
}

// An X3F section of an uncompressed 24-bit picture (red, green, blue in the file) whose rows
// are padded to rowSize bytes (not padded when rowSize is smaller than a row).
Bytes MakeX3fImage(uint32_t columns, uint32_t rows, uint32_t rowSize, uint8_t r, uint8_t g,
                   uint8_t b)
{
    Bytes section;
    AppendText(section, "SECi");
    PutPreview32(section, 0x00020000);
    PutPreview32(section, 2);  // processed picture
    PutPreview32(section, 3);  // uncompressed 24-bit
    PutPreview32(section, columns);
    PutPreview32(section, rows);
    PutPreview32(section, rowSize);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < columns; ++x) section.insert(section.end(), {r, g, b});
        if (rowSize > 3 * columns) section.resize(section.size() + rowSize - 3 * columns, 0xEE);
    }
    return section;
}

struct X3fEntry
{
    const char* type;
    Bytes data;
};

Bytes MakeX3f(const std::vector<X3fEntry>& entries)
{
    Bytes file;
    AppendText(file, "FOVb");
    file.resize(64, 0);
    std::vector<uint32_t> offsets;
    for (const auto& entry : entries) {
        offsets.push_back(uint32_t(file.size()));
        Append(file, entry.data);
    }
    const uint32_t directory = uint32_t(file.size());
    AppendText(file, "SECd");
    PutPreview32(file, 0x00020000);
    PutPreview32(file, uint32_t(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        PutPreview32(file, offsets[k]);
        PutPreview32(file, uint32_t(entries[k].data.size()));
        AppendText(file, entries[k].type);
    }
    PutPreview32(file, directory);
    return file;
}

// The colour of the picture's centre as 0xRRGGBB.
uint32_t CentreColour(const CqvImage& image)
{
    const int x = image.width / 2, y = image.height / 2;
    return uint32_t(Channel(image, x, y, 2)) << 16 | uint32_t(Channel(image, x, y, 1)) << 8 |
           uint32_t(Channel(image, x, y, 0));
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 4) return false;
    return true;
}

}  // namespace

TEST(RawPreview, RealCameraFiles)
{
    // The RAF's JPEG preview, whose place is stored at offset 84 (nothing at 108), was cut down
    // to 8 x 8 pixels. The others are cut down further: the CRW's JPEG record holds 29 bytes, the
    // X3F's preview section ends before its rows, the NEF's first TIFF picture has 18 of its bytes;
    // MRW and CR2 have no reader.
    const struct
    {
        const char* name;
        int width;
        int height;
    } cases[] = {
        {"FujiFilm.raf", 8, 8}, {"CanonRaw.crw", 0, 0}, {"Sigma.x3f", 0, 0},
        {"Minolta.mrw", 0, 0},  {"CanonRaw.cr2", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = FixturePath(c.name);
        REQUIRE_FIXTURE(path);
        SCOPED_TRACE(c.name);
        std::unique_ptr<CqvImage> image(LoadRawPreview(path));
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    }
}

TEST(RawPreview, NefPreviewIsTheFirstTiffPicture)
{
    const std::string path = FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(path);
    // Whatever the TIFF loader makes of the cut-down strip, it is the 160 x 106 picture of the
    // first directory or nothing.
    std::unique_ptr<CqvImage> image(LoadRawPreview(path));
    if (image) {
        EXPECT_EQ(image->width, 160);
        EXPECT_EQ(image->height, 106);
    }
}

TEST(RawPreview, CrwJpegInsideASubHeapInEitherByteOrder)
{
    const Bytes jpeg = MakeJpeg(64, 48, 0x3080C0);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        const std::string path = WritePreviewFile("heap.CRW", MakeCrw(jpeg, little));
        std::unique_ptr<CqvImage> image(LoadRawPreview(path));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 64);
        EXPECT_EQ(image->height, 48);
        EXPECT_TRUE(Near(CentreColour(*image), 0x3080C0)) << std::hex << CentreColour(*image);
    }
    // A wrong signature.
    Bytes wrong = MakeCrw(jpeg, true);
    wrong[6] = 'X';
    EXPECT_EQ(LoadRawPreview(WritePreviewFile("wrong.crw", wrong)), nullptr);
}

TEST(RawPreview, CrwHeapThatPointsIntoItselfEnds)
{
    // A sub-heap record that spans its whole parent, so that every level finds it again.
    Bytes file;
    AppendText(file, "II");
    PutPreview32(file, 26);
    AppendText(file, "HEAPCCDR");
    file.resize(26, 0);
    Bytes heap;
    PutPreview16(heap, 40);
    for (int k = 0; k < 40; ++k) {
        PutPreview16(heap, 0x300A);
        PutPreview32(heap, 2 + 40 * 10 + 4);
        PutPreview32(heap, 0);
    }
    PutPreview32(heap, 0);
    Append(file, heap);
    EXPECT_EQ(LoadRawPreview(WritePreviewFile("loop.crw", file)), nullptr);
}

TEST(RawPreview, RafJpegAt108OrAtTheStoredOffset)
{
    const Bytes jpeg = MakeJpeg(40, 30, 0xC04020);
    for (bool at108 : {true, false}) {
        SCOPED_TRACE(at108);
        std::unique_ptr<CqvImage> image(
            LoadRawPreview(WritePreviewFile("fuji.raf", MakeRaf(jpeg, at108))));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 40);
        EXPECT_EQ(image->height, 30);
        EXPECT_TRUE(Near(CentreColour(*image), 0xC04020));
    }
    Bytes wrong = MakeRaf(jpeg, true);
    wrong[0] = 'f';
    EXPECT_EQ(LoadRawPreview(WritePreviewFile("wrong.raf", wrong)), nullptr);
}

TEST(RawPreview, OrfJpegAt4096ElseAt5508)
{
    const Bytes jpeg = MakeJpeg(32, 16, 0x20A040);
    Bytes first(4096, 0x11);
    Append(first, jpeg);
    Bytes second(5508, 0x22);
    Append(second, jpeg);
    for (const Bytes& file : {first, second}) {
        std::unique_ptr<CqvImage> image(LoadRawPreview(WritePreviewFile("oly.orf", file)));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 32);
        EXPECT_EQ(image->height, 16);
    }
    EXPECT_EQ(LoadRawPreview(WritePreviewFile("none.orf", Bytes(6000, 0x33))), nullptr);
}

TEST(RawPreview, LargeJpegPreviewsAreDecodedAtReducedScale)
{
    // 1024 wide with a wanted width of 256: a quarter.
    const Bytes jpeg = MakeJpeg(1024, 768, 0x808080);
    std::unique_ptr<CqvImage> image(
        LoadRawPreview(WritePreviewFile("big.raf", MakeRaf(jpeg, true))));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 256);
    EXPECT_EQ(image->height, 192);
}

TEST(RawPreview, X3fTakesTheLastUncompressedImageSection)
{
    Bytes prop;
    AppendText(prop, "SECp");
    prop.resize(40, 0);
    Bytes other;  // a processed picture in another data format
    AppendText(other, "SECi");
    PutPreview32(other, 0x00020000);
    PutPreview32(other, 2);
    PutPreview32(other, 11);
    const std::string path =
        WritePreviewFile("sigma.x3f", MakeX3f({{"PROP", prop},
                                               {"IMA2", MakeX3fImage(5, 4, 16, 200, 100, 50)},
                                               {"IMAG", other},
                                               {"IMA2", MakeX3fImage(7, 3, 24, 10, 20, 30)}}));
    std::unique_ptr<CqvImage> image(LoadRawPreview(path));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 7);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    // Blue, green, red in memory: the file's red 10, green 20, blue 30, row padding skipped.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(Channel(*image, x, y, 0), 30);
            EXPECT_EQ(Channel(*image, x, y, 1), 20);
            EXPECT_EQ(Channel(*image, x, y, 2), 10);
        }

    // A row size smaller than the row, and rows that the file does not hold, both fail.
    const std::string shortRows =
        WritePreviewFile("short.x3f", MakeX3f({{"IMA2", MakeX3fImage(7, 3, 20, 1, 2, 3)}}));
    EXPECT_EQ(LoadRawPreview(shortRows), nullptr);
    Bytes cut = MakeX3fImage(7, 3, 24, 1, 2, 3);
    cut[20] = 0xE8;  // 1000 rows
    cut[21] = 0x03;
    EXPECT_EQ(LoadRawPreview(WritePreviewFile("cut.x3f", MakeX3f({{"IMAG", cut}}))), nullptr);
}

TEST(RawPreview, OtherExtensionsHaveNoReader)
{
    const Bytes raf = MakeRaf(MakeJpeg(16, 16, 0), true);
    for (const char* name : {"fuji.dng", "fuji.cr2", "fuji.jpg", "fuji"})
        EXPECT_EQ(LoadRawPreview(WritePreviewFile(name, raf)), nullptr) << name;
    EXPECT_EQ(LoadRawPreview("/nonexistent/x.raf"), nullptr);
}

namespace {

// The bytes under each raw extension, whatever format they hold.
void PreviewUnderEveryName(const uint8_t* data, size_t size)
{
    for (const char* ext : {".crw", ".raf", ".orf", ".nef", ".x3f"})
        WithBytesAsFile(data, size, ext, [](const std::string& path) {
            std::unique_ptr<CqvImage> preview(LoadRawPreview(path));
        });
}

}  // namespace

TEST(RawPreview, TruncatedAndGarbledFilesNeverCrash)
{
    // Each file is read under its own extension; the fuzzing entry, which tries all five
    // readers, runs on a stride of the same inputs.
    const auto preview = [](const char* ext, const Bytes& bytes, size_t length) {
        const std::string path = WritePreviewFile(
            std::string("fuzz") + ext, Bytes(bytes.begin(), bytes.begin() + long(length)));
        // Only that reading ends without a crash counts: the picture, if any, goes at once.
        (void)LoadRawPreview(path);
    };
    const Bytes jpeg = MakeJpeg(24, 16, 0x405060);
    Bytes prop;
    AppendText(prop, "SECp");
    Bytes orf(4096, 0x11);
    Append(orf, jpeg);
    const struct
    {
        const char* ext;
        Bytes bytes;
    } built[] = {
        {".crw", MakeCrw(jpeg, true)},
        {".crw", MakeCrw(jpeg, false)},
        {".raf", MakeRaf(jpeg, false)},
        {".orf", orf},
        {".x3f", MakeX3f({{"PROP", prop}, {"IMA2", MakeX3fImage(3, 2, 12, 1, 2, 3)}})},
    };
    for (const auto& file : built) {
        SCOPED_TRACE(file.ext);
        for (size_t length = file.ext == std::string(".orf") ? 4000 : 0;
             length <= file.bytes.size(); ++length) {
            preview(file.ext, file.bytes, length);
            if (length % 17 == 0) PreviewUnderEveryName(file.bytes.data(), length);
        }
        for (size_t at = 0; at + 4 <= file.bytes.size(); at += 3) {
            Bytes garbled = file.bytes;
            for (size_t k = 0; k < 4; ++k) garbled[at + k] = (at / 3) % 2 ? 0xFF : 0x00;
            preview(file.ext, garbled, garbled.size());
        }
    }
    // The real files: every truncation of the CRW (its record table is at the end) and of the
    // X3F, the Fuji file through its JPEG's first segments, then strides.
    const struct
    {
        const char* name;
        const char* ext;
        size_t everyUpTo;
        size_t stride;
    } real[] = {
        {"CanonRaw.crw", ".crw", SIZE_MAX, 1},
        {"Sigma.x3f", ".x3f", SIZE_MAX, 1},
        {"FujiFilm.raf", ".raf", 400, 97},
        {"Nikon.nef", ".nef", 0, 13},
    };
    for (const auto& file : real) {
        const std::string path = FixturePath(file.name);
        if (::access(path.c_str(), R_OK) != 0) continue;
        SCOPED_TRACE(file.name);
        const Bytes bytes = testsupport::ReadFileBytes(path);
        for (size_t length = 0; length <= bytes.size();
             length += length < file.everyUpTo ? 1 : file.stride)
            preview(file.ext, bytes, length);
    }
}
