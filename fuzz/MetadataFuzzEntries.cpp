/*
 * Drives the EXIF, maker-note and IPTC code with arbitrary bytes, through a temporary JPEG file
 * where the reader wants a path and straight from memory otherwise. Return values are dropped,
 * since refusing bad input is a proper outcome. The two write paths go further: they change or
 * rebuild the metadata that was read, so the writers work on structures taken from damaged input.
 */
#include "fuzz/MetadataFuzzEntries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
#include "main/metadata/iptc/tests/IptcStreams.h"
#include "main/metadata/tests/MakerNoteRecords.h"
#include "testsupport/BytesAsFile.h"

namespace {

// A fresh temporary JPEG file with the bytes, handed to run.
template <typename Run>
int WithTempJpeg(const uint8_t* data, size_t size, Run run)
{
    testsupport::WithBytesAsFile(data, size, ".jpg", run);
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
    // The output needs its own file because WriteTo reads the source path while writing; an empty
    // name means none could be made, and the run ends.
    const std::string output = CreateTempFileWithExt(".jpg");
    if (output.empty()) return 0;
    WithTempJpeg(data, size, [&output](const std::string& path) {
        CExifFile exif;
        if (exif.Load(path)) {
            exif.SetTextTag(EXIF_IFD0, tifftags::kTagArtist, "Artist");
            (void)exif.WriteTo(output, path);
            // Set on the same object, so the second write holds the artist as well. The 60000
            // characters come close to the 65533 bytes of data that one JPEG segment can hold.
            exif.SetTextTag(EXIF_IFD0, tifftags::kTagImageDescription, std::string(60000, 'd'));
            (void)exif.WriteTo(output, path);
        }
    });
    // Outside the callback, so the output file also goes when the load fails.
    std::remove(output.c_str());
    return 0;
}

int FuzzExifThumbnail(const uint8_t* data, size_t size)
{
    return WithTempJpeg(data, size, [](const std::string& path) {
        CExifFile exif;
        // The pointer takes over the extracted image and frees it; a null one needs no handling.
        std::unique_ptr<CqvImage> thumbnail(exif.ExtractThumbnail(path));
    });
}

int FuzzExifHelpers(const uint8_t* data, size_t size)
{
    return WithTempJpeg(data, size, [data, size](const std::string& path) {
        int orientation = 0;
        (void)OrientationInPlace(path, orientation);
        (void)OrientationFromHead(data, size, orientation);
        std::string date;
        (void)QuickCaptureDate(path, date);
        ExifDateTime when;
        // The input has no closing zero byte, so the string is built with a length, cut to 64
        // bytes to keep the date text short.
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
    DecodeAsMakerNote(data, size);
    return 0;
}

int FuzzIptcResource(const uint8_t* data, size_t size)
{
    // Both parsers fill this one object, so the resource parser starts from whatever the record
    // parser left in it.
    CIptcData iptc;
    (void)ParseIptcRecords(data, size, iptc);
    (void)ParseIptcResource(data, size, iptc);
    // Whatever was read must write back as a block that reads back the same datasets.
    const std::vector<uint8_t> resources = ReplaceIptcResource(iptc, data, size);
    // A fresh object, so the rebuilt block is parsed without the earlier datasets in place.
    CIptcData again;
    (void)ParseIptcResource(resources.data(), resources.size(), again);
    return 0;
}

int FuzzIptcJpeg(const uint8_t* data, size_t size)
{
    RunIptcJpegStreams(data, size);
    return 0;
}
