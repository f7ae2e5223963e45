// The EXIF thumbnail: making one from a picture, rebuilding it from the file, decoding it, and
// finding one in a file (IFD1, Canon raw heap, Olympus and Minolta maker-note previews).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/FileUtils.h"
#include "framework/TiffTags.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/JpegErrorTrap.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/FileContents.h"

using namespace exifio;

namespace {

// Turns a picture into the JPEG thumbnail and IFD1 tags of a CExifFile, and turns thumbnail bytes
// back into a picture. SetThumbnail scales, converts and encodes, while RebuildThumbnail feeds it
// a picture loaded from disk. LoadThumbnail prefers the bytes already held in memory and otherwise
// has a separate CExifFile search the file through ExtractThumbnail. Both reading paths end in
// DecodeJpegBytes, which gives null for empty input, so a failed search needs no separate error
// value.
constexpr int kThumbnailSide = 160;
constexpr int kThumbnailQuality = 75;

// Baseline JPEG of a 24-bit colour picture (pixels in blue, green, red order).
bool EncodeJpeg(const CqvImage& image, int quality, std::vector<uint8_t>& out)
{
    jpeg_compress_struct info;
    JpegErrorTrap trap;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = InstallJpegErrorTrap(trap);
    // libjpeg reports fatal errors by calling a handler that must not return; the trap brings
    // control back here, so a failure in any call below ends in this cleanup and false.
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_compress(&info);
        free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    // The library allocates the output buffer and leaves it to the caller: jpeg_destroy_compress
    // does not release it, hence the free on both exits. Buffer and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    // The defaults are derived from the input colour space, so in_color_space has to be set before
    // this call, and the quality after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop. The
    // const_cast only satisfies its signature; the row is input.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out.assign(buffer, buffer + size);
    free(buffer);
    return true;
}

// Decodes JPEG bytes through a temporary file, which is removed in every case.
std::unique_ptr<CqvImage> DecodeJpegBytes(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size == 0) return nullptr;
    const std::string temp = CreateTempFileWithExt(".jpg");
    if (temp.empty()) return nullptr;
    bool written = false;
    if (FILE* f = fopen(temp.c_str(), "wb")) {
        written = fwrite(bytes, 1, size, f) == size;
        // fclose stands first in the condition so that it runs even after a short write. Its
        // result counts because buffered bytes may fail to reach the disk only at this point.
        written = fclose(f) == 0 && written;
    }
    std::unique_ptr<CqvImage> picture;
    if (written) {
        CqvImageLoader loader;
        picture = loader.Load(temp, false, 0);
    }
    remove(temp.c_str());
    return picture;
}

// length bytes of the file from position; false when the file ends first.
bool ReadSpan(FILE* file, int64_t position, uint32_t length, std::vector<uint8_t>& bytes)
{
    const int64_t size = FileSize(file);
    // The range is checked before the resize, so a corrupt length cannot trigger a huge
    // allocation. In a file of 1000 bytes, position 900 with length 100 passes and length 101 is
    // refused.
    if (length == 0 || size < 0 || position < 0 || position + static_cast<int64_t>(length) > size)
        return false;
    bytes.resize(length);
    return Seek(file, position) && ReadExact(file, bytes.data(), length);
}

}  // namespace

void CExifFile::ClearThumbnail()
{
    ClearTagList(ifd1);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(thumbnail);
    thumbnailSize = 0;
}

void CExifFile::SetThumbnail(const CqvImage* picture)
{
    // The old thumbnail goes first, so every early return below leaves the block with no thumbnail
    // rather than an outdated one.
    ClearThumbnail();
    if (picture == nullptr || !picture->IsValid()) return;
    std::unique_ptr<CqvImage> scaled;
    // Points at whichever picture is current: the caller's, the scaled one or the converted one.
    // The two owners live until the function ends, so the pointer stays valid through the
    // encoding.
    const CqvImage* source = picture;
    // Small pictures are not enlarged: 160 x 120 is used as it is, while a width of 161 is scaled.
    if (picture->width > kThumbnailSide || picture->height > kThumbnailSide) {
        scaled = picture->FitInto(kThumbnailSide, true, QV_RESIZE_BICUBIC);
        if (!scaled) return;
        source = scaled.get();
    }
    std::unique_ptr<CqvImage> colour;
    // EncodeJpeg takes three bytes per pixel, so other formats are converted first. Doing this
    // after the scaling means fewer pixels to convert.
    if (source->PixelFormat() != QV_PIXEL_COLOR8) {
        colour = std::make_unique<CqvImageColor8>(*source);
        if (!colour->IsValid()) return;
        source = colour.get();
    }
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(*source, kThumbnailQuality, jpeg) || jpeg.empty()) return;
    thumbnail = std::move(jpeg);
    thumbnailSize = static_cast<uint32_t>(thumbnail.size());
    // What EXIF readers require of a JPEG thumbnail's directory: its compression and
    // resolution; pixel sizes are not allowed there (the JPEG holds them).
    SetIntegerTag(EXIF_IFD1, tifftags::kTagCompression, 2, 6);
    // One rational, 72/1, as numerator then denominator in the block's own byte order; with the
    // unit 2 below it reads as 72 pixels per inch.
    uint8_t resolution[8];
    EncodeInteger(resolution, 4, littleEndian, 72);
    EncodeInteger(resolution + 4, 4, littleEndian, 1);
    SetTag(EXIF_IFD1, tifftags::kTagXResolution, EXIF_TYPE_RATIONAL, resolution, sizeof resolution);
    SetTag(EXIF_IFD1, tifftags::kTagYResolution, EXIF_TYPE_RATIONAL, resolution, sizeof resolution);
    SetIntegerTag(EXIF_IFD1, tifftags::kTagResolutionUnit, 2, 2);
    SetIntegerTag(EXIF_IFD1, tifftags::kTagJpegInterchangeFormat, 4, 0);
    SetIntegerTag(EXIF_IFD1, tifftags::kTagJpegInterchangeFormatLength, 4, thumbnailSize);
}

void CExifFile::RebuildThumbnail(bool force, const std::string& path)
{
    // Without force, only a block that already has a thumbnail gets a new one. If the picture
    // fails to load, the existing thumbnail stays.
    if (thumbnail.empty() && !force) return;
    CqvImageLoader loader;
    const std::unique_ptr<CqvImage> picture = loader.Load(path.empty() ? fileName : path, false, 0);
    if (picture) SetThumbnail(picture.get());
}

std::unique_ptr<CqvImage> CExifFile::LoadThumbnail(const std::string& path)
{
    // A file whose block cannot be read is not this block's file afterwards: the search
    // below takes over.
    if (path != fileName) (void)Load(path);
    if (path != fileName || thumbnail.empty()) {
        // ExtractThumbnail resets the object it runs on, so the search uses a temporary one and
        // leaves this block's tags alone.
        CExifFile other;
        return other.ExtractThumbnail(path);
    }
    return DecodeJpegBytes(thumbnail.data(), thumbnail.size());
}

std::unique_ptr<CqvImage> CExifFile::ExtractThumbnail(const std::string& path)
{
    // Leaves this object empty on every return, whether or not a preview was found; the
    // directories serve only as working storage for the search.
    Reset();
    std::vector<uint8_t> jpeg;
    {
        FilePtr file(platform::OpenRegularFile(path));
        int64_t base = 0;
        bool little = littleEndian;
        if (!file || !LocateExif(file.get(), base, little)) {
            Reset();
            return nullptr;
        }
        FILE* f = file.get();
        littleEndian = little;
        makerNoteLittleEndian = little;
        auto found = [&]() -> bool {
            if (isCiff)
                return ciffThumbnailOffset != 0 && ciffThumbnailSize > 0 &&
                       ReadSpan(f, ciffThumbnailOffset, static_cast<uint32_t>(ciffThumbnailSize),
                                jpeg);
            uint32_t next = 0;
            if (!ReadIfd(f, base, little, ifd0, EXIF_IFD0, next)) return false;
            // The link is relative to base, and 0 means there is no IFD1. An IFD1 lacking either
            // the offset or the length falls through to the maker note, but one that has both
            // decides the result, even when its span cannot be read.
            if (next != 0) {
                uint32_t unused = 0;
                if (!Seek(f, base + next) || !ReadIfd(f, base, little, ifd1, EXIF_IFD1, unused))
                    return false;
                const ExifTagRecord* offset = FindInList(ifd1, tifftags::kTagJpegInterchangeFormat);
                const ExifTagRecord* length =
                    FindInList(ifd1, tifftags::kTagJpegInterchangeFormatLength);
                if (offset != nullptr && length != nullptr)
                    return ReadSpan(f, base + RecordInteger(*offset, little),
                                    RecordInteger(*length, little), jpeg);
            }
            const ExifTagRecord* pointer = FindInList(ifd0, tifftags::kTagExifIfd);
            uint32_t unused = 0;
            if (pointer == nullptr || !Seek(f, base + RecordInteger(*pointer, little)) ||
                !ReadIfd(f, base, little, exif, EXIF_IFD_EXIF, unused))
                return false;
            const ExifTagRecord* note = FindInList(exif, tifftags::kTagMakerNote);
            // The minimum size keeps the six-byte comparison within the data. The NUL is part of
            // the signature, so a note beginning "OLYMPUS" does not match.
            if (note == nullptr || note->data.size() < 8) return false;
            if (std::memcmp(note->data.data(), "OLYMP\0", 6) == 0) {
                const ExifTagRecord* preview = FindInList(makerNote, 256);
                // A record may hold fewer bytes than its declared size, and copying that size
                // would then run past the end of the data.
                if (preview == nullptr || preview->data.size() < preview->ByteSize()) return false;
                jpeg.assign(
                    preview->data.begin(),
                    preview->data.begin() + static_cast<std::ptrdiff_t>(preview->ByteSize()));
                return !jpeg.empty();
            }
            if (makerNote.empty()) return false;
            const ExifTagRecord& first = *makerNote.front();
            if (first.tag != 0 || first.count != 4 || first.data.size() < 4 ||
                std::memcmp(first.data.data(), "MLT0", 4) != 0)
                return false;
            uint32_t previewOffset = 0;
            uint32_t previewLength = 0;
            // The preview is either embedded in tag 129 or located by tags 136 and 137, whichever
            // is complete first in list order. The latter two may come in either order and are
            // read as big-endian whatever the file's byte order.
            for (const auto& record : makerNote) {
                if (record->tag == 129) {
                    if (record->data.size() < record->ByteSize() || record->ByteSize() == 0)
                        return false;
                    jpeg.assign(
                        record->data.begin(),
                        record->data.begin() + static_cast<std::ptrdiff_t>(record->ByteSize()));
                    break;
                }
                if (record->tag == 136) previewOffset = RecordInteger(*record, false);
                if (record->tag == 137) previewLength = RecordInteger(*record, false);
                if (previewOffset != 0 && previewLength != 0) {
                    if (!ReadSpan(f, base + previewOffset, previewLength, jpeg)) return false;
                    break;
                }
            }
            if (jpeg.empty()) return false;
            // Minolta stores its preview with a zero in place of the first marker byte.
            jpeg[0] = 0xFF;
            return true;
        }();
        // ReadSpan resizes the vector before reading, so a failed read can leave bytes that must
        // not reach the decoder.
        if (!found) jpeg.clear();
    }
    Reset();
    return DecodeJpegBytes(jpeg.data(), jpeg.size());
}
