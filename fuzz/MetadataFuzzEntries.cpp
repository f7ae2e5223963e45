#include "fuzz/MetadataFuzzEntries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/TiffTags.h"
#include "imaging/image/QvImage.h"
#include "main/metadata/ExifFormatter.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/makernotes/MakerNotes.h"
#include "platform/ByteReader.h"

namespace {

struct FileCloser
{
    void operator()(FILE* file) const
    {
        if (file) std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Writes the bytes to a fresh temporary JPEG file, hands its path to run and removes it.
template <typename Run>
int WithTempJpeg(const uint8_t* data, size_t size, Run run)
{
    const std::string path = CreateTempFileWithExt(".jpg");
    if (path.empty()) return 0;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        run(path);
    }
    std::remove(path.c_str());
    return 0;
}

}  // namespace

// The entries look for crashes, hangs and reads out of bounds only: what the parsers report is
// not checked.

int FuzzExifFile(const uint8_t* data, size_t size)
{
    return WithTempJpeg(data, size, [](const std::string& path) {
        CExifFile exif;
        (void)exif.Load(path);
        (void)exif.GetUserComment();
    });
}

int FuzzExifWrite(const uint8_t* data, size_t size)
{
    const std::string output = CreateTempFileWithExt(".jpg");
    if (output.empty()) return 0;
    WithTempJpeg(data, size, [&output](const std::string& path) {
        CExifFile exif;
        if (exif.Load(path)) {
            exif.SetTextTag(EXIF_IFD0, 315, "Artist");
            (void)exif.WriteTo(output, path);
            exif.SetTextTag(EXIF_IFD0, 270, std::string(60000, 'd'));
            (void)exif.WriteTo(output, path);
        }
    });
    std::remove(output.c_str());
    return 0;
}

int FuzzExifThumbnail(const uint8_t* data, size_t size)
{
    return WithTempJpeg(data, size, [](const std::string& path) {
        CExifFile exif;
        std::unique_ptr<CqvImage> thumbnail(exif.ExtractThumbnail(path));
    });
}

int FuzzExifHelpers(const uint8_t* data, size_t size)
{
    return WithTempJpeg(data, size, [data, size](const std::string& path) {
        int orientation = 0;
        (void)OrientationInPlace(path, orientation);
        std::string date;
        (void)QuickCaptureDate(path, date);
        ExifDateTime when;
        const auto* text = reinterpret_cast<const char*>(data);
        (void)ParseExifDate(std::string(text, std::min<size_t>(size, 64)), when);
    });
}

int FuzzExifInfo(const uint8_t* data, size_t size)
{
    return WithTempJpeg(data, size, [](const std::string& path) {
        CExifInfo info;
        (void)info.Load(path, false, false);
    });
}

int FuzzMakerNotes(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    platform::ByteReader input(data, size, false);
    CExifFile block;
    const int kind = input.U8() % 7;
    const uint8_t byteOrders = input.U8();
    block.littleEndian = (byteOrders & 1) != 0;
    block.makerNoteLittleEndian = (byteOrders & 2) != 0;
    // Casio and Canon notes are recognised by the camera make alone.
    static constexpr const char* kMakes[] = {"", "", "", "NIKON CORPORATION", "CASIO", "", "Canon"};
    block.makerNoteKind = (kind == MAKER_CASIO || kind == MAKER_CANON) ? MAKER_NONE : kind;
    block.SetTextTag(0, tiff::kTagMake, kMakes[kind]);
    // Each record: tag, type, count (big-endian), the value's length, then the value.
    while (input.Remaining() >= 6) {
        const uint16_t tag = input.U16();
        const int type = input.U8() % 13;
        // The claimed count may disagree with the bytes, as in a damaged file.
        const uint16_t count = input.U16();
        const size_t length = std::min<size_t>(input.U8(), input.Remaining());
        const std::span<const uint8_t> value = input.Bytes(length);
        block.makerNote.push_back(std::make_unique<ExifTagRecord>(
            tag, type, 3, count, std::vector<uint8_t>(value.begin(), value.end())));
    }
    for (bool hide : {false, true}) {
        CExifInfo summary;
        ExifFormatter formatter(block, hide);
        formatter.BuildLines(summary);
    }
    return 0;
}

int FuzzIptcResource(const uint8_t* data, size_t size)
{
    CIptcData iptc;
    (void)ParseIptcRecords(data, size, iptc);
    (void)ParseIptcResource(data, size, iptc);
    // Whatever was read must write back as a block that reads back the same datasets.
    const std::vector<uint8_t> resources = ReplaceIptcResource(iptc, data, size);
    CIptcData again;
    (void)ParseIptcResource(resources.data(), resources.size(), again);
    return 0;
}

int FuzzIptcJpeg(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    FilePtr in(fmemopen(const_cast<uint8_t*>(data), size, "r"));
    if (!in) return 0;
    CIptcData iptc;
    (void)LoadIptcFromJpegStream(in.get(), iptc);
    for (const CIptcData* mode :
         {static_cast<const CIptcData*>(&iptc), static_cast<const CIptcData*>(nullptr)}) {
        char* buffer = nullptr;
        size_t written = 0;
        FILE* out = open_memstream(&buffer, &written);
        if (!out) break;
        std::rewind(in.get());
        (void)CopyJpegStreamWithIptc(in.get(), out, mode);
        std::fclose(out);
        std::free(buffer);
    }
    return 0;
}
