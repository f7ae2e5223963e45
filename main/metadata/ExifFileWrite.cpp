// Writing an EXIF block into a picture: the block is laid out anew from the tag lists (the
// maker note rebuilt when it was parsed), a JPEG gets it as its APP1 segment and a TIFF is
// rewritten around its strips. Saving goes through a temporary file beside the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>

#include "framework/FileUtils.h"
#include "framework/SystemUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/metadata/ExifFile.h"
#include "main/metadata/ExifFileIo.h"

using namespace exifio;

namespace {

constexpr int kTagExifPointer = 34665;
constexpr int kTagGpsPointer = 34853;
constexpr int kTagInteropPointer = 40965;
constexpr int kTagMakerNote = 37500;
constexpr int kTagStripOffsets = 273;
constexpr int kTagStripByteCounts = 279;
constexpr int kTagThumbnailOffset = 513;
constexpr int kTagThumbnailLength = 514;

// Tags that describe how a TIFF's pixels are stored: a TIFF output takes them from its source
// picture, never from the block (which may come from another picture).
constexpr int kStructureTags[] = {256, 257, 258, 259, 262, 273, 277, 278, 279, 282,
                                  283, 284, 317, 320, 338, 339, 529, 530, 531, 532};

// Pointers to data this writer does not carry over; written back they would point at
// whatever now stands at the old position, so they are left out.
bool IsUncarriedPointer(int tag)
{
    switch (tag) {
        case kTagStripOffsets:
        case kTagStripByteCounts:
        case 288:  // FreeOffsets
        case 289:
        case 324:  // TileOffsets
        case 325:
        case 330:  // SubIFDs
        case 400:  // GlobalParametersIFD
        case kTagThumbnailOffset:
        case kTagThumbnailLength:
            return true;
        default:
            return false;
    }
}

bool IsStructureTag(int tag)
{
    return std::find(std::begin(kStructureTags), std::end(kStructureTags), tag) !=
           std::end(kStructureTags);
}

// One entry as it is written.
struct OutEntry
{
    int tag = 0;
    int type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    // The value field is written as 0 and filled in later (pointers to other directories,
    // the maker note, the thumbnail).
    bool patchLater = false;
    // The value stands among the out-of-line values even when it would fit the field (the
    // interoperability directory, described as one LONG).
    bool forceOutOfLine = false;
};

struct DirectoryLayout
{
    size_t linkPos = 0;
    std::map<int, size_t> fieldPos;  // tag -> position of its value field
    std::map<int, size_t> valuePos;  // tag -> position of its value (field or out of line)
};

void Put(std::vector<uint8_t>& out, size_t pos, int n, bool little, uint32_t value)
{
    EncodeInteger(out.data() + pos, n, little, value);
}

void Append(std::vector<uint8_t>& out, int n, bool little, uint32_t value)
{
    out.resize(out.size() + static_cast<size_t>(n));
    Put(out, out.size() - static_cast<size_t>(n), n, little, value);
}

// The value bytes of a record as its type and count describe them: exactly that many, taken
// from its data and zero-filled when the data is shorter.
std::vector<uint8_t> ValueBytes(const ExifTagRecord& record)
{
    const uint64_t size = record.ByteSize();
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    std::memcpy(bytes.data(), record.data.data(),
                std::min<size_t>(bytes.size(), record.data.size()));
    return bytes;
}

OutEntry FromRecord(const ExifTagRecord& record)
{
    OutEntry entry;
    entry.tag = record.tag;
    entry.type = record.type;
    entry.count = static_cast<uint32_t>(std::max(record.count, 0));
    if (record.ByteSize() <= 4) {
        // Short values keep the bytes of their field as held (left-justified).
        entry.bytes.assign(record.data.begin(),
                           record.data.begin() + std::min<size_t>(4, record.data.size()));
    } else {
        entry.bytes = ValueBytes(record);
    }
    return entry;
}

// Appends a directory (count, entries, link 0, out-of-line values) at the end of out;
// offsets count from origin. Entries are written in ascending tag order, as TIFF readers
// expect. Values whose offset would pass valueLimit are given to `moved` instead (field 0).
DirectoryLayout WriteDirectory(
    std::vector<uint8_t>& out, size_t origin, std::vector<OutEntry> entries, bool little,
    uint64_t valueLimit = UINT32_MAX,
    std::vector<std::pair<size_t, std::vector<uint8_t>>>* moved = nullptr, bool sort = true)
{
    if (sort)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const OutEntry& a, const OutEntry& b) { return a.tag < b.tag; });
    DirectoryLayout layout;
    const size_t start = out.size();
    Append(out, 2, little, static_cast<uint32_t>(entries.size()));
    out.resize(out.size() + 12 * entries.size(), 0);
    layout.linkPos = out.size();
    Append(out, 4, little, 0);

    for (size_t i = 0; i < entries.size(); ++i) {
        const OutEntry& entry = entries[i];
        const size_t pos = start + 2 + 12 * i;
        Put(out, pos, 2, little, static_cast<uint32_t>(entry.tag));
        Put(out, pos + 2, 2, little, static_cast<uint32_t>(entry.type));
        Put(out, pos + 4, 4, little, entry.count);
        layout.fieldPos[entry.tag] = pos + 8;
        if (entry.patchLater) continue;
        if (entry.bytes.size() <= 4 && !entry.forceOutOfLine) {
            std::memcpy(out.data() + pos + 8, entry.bytes.data(), entry.bytes.size());
            layout.valuePos[entry.tag] = pos + 8;
            continue;
        }
        const uint64_t offset = out.size() - origin;
        if (moved != nullptr && offset + entry.bytes.size() > valueLimit) {
            moved->emplace_back(pos + 8, entry.bytes);
            continue;
        }
        Put(out, pos + 8, 4, little, static_cast<uint32_t>(offset));
        layout.valuePos[entry.tag] = out.size();
        out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
    }
    return layout;
}

// Reverses each element of a value for the other byte order (RATIONALs as two LONGs).
void SwapElements(ExifTagRecord& record)
{
    int width = TiffTypeSize(record.type);
    if (record.type == EXIF_TYPE_RATIONAL || record.type == EXIF_TYPE_SRATIONAL) width = 4;
    if (width <= 1) return;
    const size_t bytes = std::min<size_t>(record.data.size(), record.ByteSize());
    for (size_t i = 0; i + static_cast<size_t>(width) <= bytes; i += static_cast<size_t>(width))
        std::reverse(record.data.begin() + static_cast<std::ptrdiff_t>(i),
                     record.data.begin() + static_cast<std::ptrdiff_t>(i) + width);
}

// Integer element i of a SHORT or LONG array record.
bool ElementAt(const ExifTagRecord& record, size_t i, bool little, uint32_t& value)
{
    const int width = TiffTypeSize(record.type);
    if (record.type != EXIF_TYPE_SHORT && record.type != EXIF_TYPE_LONG) return false;
    const size_t at = i * static_cast<size_t>(width);
    if (at + static_cast<size_t>(width) > record.data.size()) return false;
    value = DecodeInteger(record.data.data() + at, width, little);
    return true;
}

// Whether an interoperability directory held as opaque bytes can be written back as it is:
// every value must stand in its entry, since offsets inside it are not adjusted.
bool InteropIsSelfContained(const ExifTagRecord& record, bool little)
{
    const auto& d = record.data;
    if (d.size() < 6) return false;
    const size_t n = DecodeInteger(d.data(), 2, little);
    if (d.size() < 12 * n + 6) return false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = d.data() + 2 + 12 * i;
        const uint64_t size =
            static_cast<uint64_t>(TiffTypeSize(static_cast<int>(DecodeInteger(e + 2, 2, little)))) *
            DecodeInteger(e + 4, 4, little);
        if (size > 4) return false;
    }
    return true;
}

bool CopyRange(FILE* source, FILE* target, int64_t from, int64_t to)
{
    if (to < from || !Seek(source, from)) return false;
    return CopyFileBytes(source, target, static_cast<uint64_t>(to - from));
}

std::string NowExifText()
{
    const time_t now = time(nullptr);
    struct tm local = {};
    char text[32] = {};
    if (localtime_r(&now, &local) == nullptr ||
        strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) == 0)
        return {};
    return text;
}

}  // namespace

bool CExifFile::WriteTo(const std::string& outputPath, const std::string& sourcePath)
{
    const bool ok = WriteToImpl(outputPath, sourcePath);
    if (!ok && !outputPath.empty()) unlink(outputPath.c_str());
    return ok;
}

bool CExifFile::WriteToImpl(const std::string& outputPath, const std::string& sourcePath)
{
    const std::string source = sourcePath.empty() ? fileName : sourcePath;
    if (source.empty() || outputPath.empty() || SamePath(source, outputPath)) return false;

    // 1. The source must be a JPEG or TIFF picture by content.
    CqvImageHeader sourceHeader;
    {
        CqvImageLoader loader;
        sourceHeader = loader.ReadHeader(source);
    }
    const bool isJpeg = sourceHeader.fileFormat == QV_FILE_JPEG;
    const bool isTiff = sourceHeader.fileFormat == QV_FILE_TIFF;
    if (!isJpeg && !isTiff) return false;

    FilePtr in(fopen(source.c_str(), "rb"));
    if (!in) return false;
    FilePtr out(fopen(outputPath.c_str(), "w+b"));
    if (!out) return false;
    FILE* src = in.get();
    FILE* dst = out.get();
    const int64_t sourceSize = FileSize(src);
    if (sourceSize < 0) return false;

    // 3. Where the source's block stands; a scratch object keeps this one's state intact.
    CExifFile scratch;
    int64_t sourceBase = 0;
    bool sourceLittle = littleEndian;
    const bool sourceHasBlock =
        scratch.LocateExif(src, sourceBase, sourceLittle) && !scratch.isCiff;
    if (isTiff && !sourceHasBlock) return false;

    // 4. Everything in front of the block.
    int64_t restFrom = 0;  // where the copy of the source resumes after the block (JPEG)
    if (isJpeg) {
        uint8_t soi[2];
        if (!Seek(src, 0) || !ReadExact(src, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
            return false;
        if (sourceHasBlock) {
            uint8_t lengthBytes[2];
            if (!Seek(src, sourceBase - 8) || !ReadExact(src, lengthBytes, 2)) return false;
            restFrom = sourceBase - 8 + DecodeInteger(lengthBytes, 2, false);
            if (!CopyRange(src, dst, 0, sourceBase - 10)) return false;
        } else {
            // No EXIF yet: every segment stays. The new APP1 goes behind a leading JFIF APP0
            // (which must stay first) or else right after the start of image.
            int64_t insertAt = 2;
            uint8_t first[4];
            if (Seek(src, 2) && ReadExact(src, first, 4) && first[0] == 0xFF && first[1] == 0xE0)
                insertAt = 4 + DecodeInteger(first + 2, 2, false);
            if (insertAt > sourceSize) return false;
            if (!CopyRange(src, dst, 0, insertAt)) return false;
            restFrom = insertAt;
        }
        static const uint8_t app1[] = {0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x', 'i', 'f', 0, 0};
        if (!WriteFileBytes(dst, sizeof app1, app1)) return false;
    }
    const int64_t outBase = Tell(dst);
    if (outBase < 0) return false;
    const bool little = littleEndian;

    // 6. A TIFF keeps its own image structure, converted to the block's byte order.
    std::vector<uint32_t> stripSourceOffsets;
    std::vector<uint32_t> stripByteCounts;
    uint32_t bitsPerSample = 8;
    uint32_t compression = 1;
    if (isTiff) {
        ExifTagList sourceIfd0;
        uint32_t next = 0;
        if (!scratch.ReadIfd(src, sourceBase, sourceLittle, sourceIfd0, EXIF_IFD0, next))
            return false;
        for (int tag : kStructureTags)
            while (FindTag(EXIF_IFD0, tag).second != nullptr) RemoveTag(EXIF_IFD0, tag);
        for (auto& record : sourceIfd0) {
            if (!IsStructureTag(record->tag)) continue;
            if (sourceLittle != little) SwapElements(*record);
            record->ifd = EXIF_IFD0;
            ifd0.push_back(std::move(record));
        }
        std::stable_sort(ifd0.begin(), ifd0.end(),
                         [](const auto& a, const auto& b) { return a->tag < b->tag; });
        const ExifTagRecord* offsets = FindInList(ifd0, kTagStripOffsets);
        const ExifTagRecord* counts = FindInList(ifd0, kTagStripByteCounts);
        if (offsets == nullptr || counts == nullptr || offsets->count <= 0 ||
            counts->count != offsets->count)
            return false;
        for (int32_t i = 0; i < offsets->count; ++i) {
            uint32_t offset = 0;
            uint32_t count = 0;
            if (!ElementAt(*offsets, static_cast<size_t>(i), little, offset) ||
                !ElementAt(*counts, static_cast<size_t>(i), little, count))
                return false;
            stripSourceOffsets.push_back(offset);
            stripByteCounts.push_back(count);
        }
        if (const ExifTagRecord* bps = FindInList(ifd0, 258); bps != nullptr)
            ElementAt(*bps, 0, little, bitsPerSample);
        if (const ExifTagRecord* c = FindInList(ifd0, 259); c != nullptr)
            ElementAt(*c, 0, little, compression);
        if (sourceLittle != little && bitsPerSample > 8 &&
            (bitsPerSample != 16 || compression != 1))
            return false;  // samples that cannot be converted by swapping bytes in place
    }

    // 7, 8, 10: the tags the writer keeps up to date.
    if (!exif.empty()) SetIntegerTag(EXIF_IFD0, kTagExifPointer, 4, 0);
    if (updateDateTime) SetTextTag(EXIF_IFD0, 306, NowExifText());
    if (!exif.empty() && updatePixelSize) {
        SetIntegerTag(EXIF_IFD_EXIF, 40962, 4, static_cast<uint32_t>(sourceHeader.width));
        SetIntegerTag(EXIF_IFD_EXIF, 40963, 4, static_cast<uint32_t>(sourceHeader.height));
    }

    std::vector<uint8_t> block;
    block.reserve(65536);
    block.insert(block.end(), {static_cast<uint8_t>(little ? 'I' : 'M'),
                               static_cast<uint8_t>(little ? 'I' : 'M')});
    Append(block, 2, little, 42);
    Append(block, 4, little, 8);

    // 9. IFD0.
    std::vector<OutEntry> entries;
    for (const auto& record : ifd0) {
        if (record->tag == kTagExifPointer && exif.empty()) continue;
        if (record->tag == kTagGpsPointer && gps.empty()) continue;
        // A TIFF's own strips are copied below; every other pointer would dangle.
        const bool ownStrips =
            isTiff && (record->tag == kTagStripOffsets || record->tag == kTagStripByteCounts);
        if (IsUncarriedPointer(record->tag) && !ownStrips) continue;
        OutEntry entry = FromRecord(*record);
        if (record->tag == kTagExifPointer || record->tag == kTagGpsPointer) {
            entry.type = EXIF_TYPE_LONG;
            entry.count = 1;
            entry.patchLater = true;
        }
        if (isTiff && record->tag == kTagStripOffsets) {
            // LONG offsets, filled in once the strips have been copied.
            entry.type = EXIF_TYPE_LONG;
            entry.bytes.assign(4 * stripSourceOffsets.size(), 0);
            entry.forceOutOfLine = stripSourceOffsets.size() > 1;
        }
        entries.push_back(std::move(entry));
    }
    const DirectoryLayout ifd0Layout = WriteDirectory(block, 0, std::move(entries), little);
    size_t previousLink = ifd0Layout.linkPos;

    // 10, 11. EXIF directory and maker note.
    std::vector<std::pair<size_t, std::vector<uint8_t>>> moved;
    int64_t makerNoteStart = -1;
    if (!exif.empty()) {
        Put(block, ifd0Layout.fieldPos.at(kTagExifPointer), 4, little,
            static_cast<uint32_t>(block.size()));
        const ExifTagRecord* note = nullptr;
        entries.clear();
        for (const auto& record : exif) {
            if (record->tag == kTagInteropPointer && !InteropIsSelfContained(*record, little))
                continue;
            if (record->tag == kTagMakerNote) {
                if (note != nullptr) continue;  // a second maker note has nowhere to point
                note = record.get();
            }
            OutEntry entry = FromRecord(*record);
            if (record->tag == kTagInteropPointer) {
                entry.type = EXIF_TYPE_LONG;
                entry.count = 1;
                entry.bytes = record->data;
                // Its own link would point into the old block.
                std::fill(entry.bytes.end() - 4, entry.bytes.end(), 0);
                entry.forceOutOfLine = true;
            }
            if (record->tag == kTagMakerNote) entry.patchLater = true;
            entries.push_back(std::move(entry));
        }
        const DirectoryLayout exifLayout = WriteDirectory(block, 0, std::move(entries), little);
        if (note != nullptr) {
            makerNoteStart = static_cast<int64_t>(block.size());
            const size_t fieldPos = exifLayout.fieldPos.at(kTagMakerNote);
            Put(block, fieldPos, 4, little, static_cast<uint32_t>(block.size()));
            const size_t noteBegin = block.size();
            if (!makerNote.empty() && makerNoteKind != MAKERNOTE_NIKON_TIFF &&
                static_cast<size_t>(std::max(makerNoteHeaderSize, 0)) <= note->data.size()) {
                block.insert(block.end(), note->data.begin(),
                             note->data.begin() + makerNoteHeaderSize);
                entries.clear();
                for (const auto& record : makerNote) entries.push_back(FromRecord(*record));
                const size_t origin = makerNoteKind == MAKERNOTE_FUJIFILM ? noteBegin : 0;
                WriteDirectory(block, origin, std::move(entries), makerNoteLittleEndian, 65535,
                               &moved, false);
            } else {
                block.insert(block.end(), note->data.begin(), note->data.end());
            }
            // The entry keeps the length the note was read with; a shorter rebuilt note is
            // padded so that the bytes it claims are its own, unless values had to move out
            // of the segment, when the padding would only take their room.
            const size_t unit = static_cast<size_t>(TiffTypeSize(note->type));
            const size_t claimed = static_cast<size_t>(note->ByteSize());
            size_t written = block.size() - noteBegin;
            if (moved.empty()) written = std::max(written, claimed);
            written = (written + unit - 1) / unit * unit;
            block.resize(noteBegin + written, 0);
            Put(block, fieldPos - 4, 4, little, static_cast<uint32_t>(written / unit));
        }
    }

    // The GPS directory, carried over with its values laid out anew.
    if (!gps.empty() && ifd0Layout.fieldPos.count(kTagGpsPointer) != 0) {
        Put(block, ifd0Layout.fieldPos.at(kTagGpsPointer), 4, little,
            static_cast<uint32_t>(block.size()));
        entries.clear();
        for (const auto& record : gps)
            if (!IsUncarriedPointer(record->tag)) entries.push_back(FromRecord(*record));
        WriteDirectory(block, 0, std::move(entries), little);
    }

    // 12. IFD1 and the thumbnail.
    if (!ifd1.empty()) {
        Put(block, previousLink, 4, little, static_cast<uint32_t>(block.size()));
        entries.clear();
        for (const auto& record : ifd1) {
            if (record->tag == kTagStripOffsets || record->tag == kTagStripByteCounts ||
                record->tag == 324 || record->tag == 325)
                continue;
            OutEntry entry = FromRecord(*record);
            if (record->tag == kTagThumbnailOffset) {
                entry.type = EXIF_TYPE_LONG;
                entry.count = 1;
                entry.patchLater = true;
            }
            if (record->tag == kTagThumbnailLength) {
                entry.type = EXIF_TYPE_LONG;
                entry.count = 1;
                entry.bytes.assign(4, 0);
                EncodeInteger(entry.bytes.data(), 4, little, thumbnailSize);
            }
            entries.push_back(std::move(entry));
        }
        const DirectoryLayout ifd1Layout = WriteDirectory(block, 0, std::move(entries), little);
        previousLink = ifd1Layout.linkPos;
        if (ifd1Layout.fieldPos.count(kTagThumbnailOffset) != 0) {
            Put(block, ifd1Layout.fieldPos.at(kTagThumbnailOffset), 4, little,
                static_cast<uint32_t>(block.size()));
            block.insert(block.end(), thumbnail.begin(),
                         thumbnail.begin() + std::min<size_t>(thumbnailSize, thumbnail.size()));
        }
    }

    // 13. Further directories of the chain.
    for (int i = 0; i < extraIfdCount; ++i) {
        auto it = extraIfds.find(i);
        if (it == extraIfds.end()) continue;
        Put(block, previousLink, 4, little, static_cast<uint32_t>(block.size()));
        entries.clear();
        for (const auto& record : it->second)
            if (!IsUncarriedPointer(record->tag) && record->tag != kTagExifPointer &&
                record->tag != kTagGpsPointer)
                entries.push_back(FromRecord(*record));
        previousLink = WriteDirectory(block, 0, std::move(entries), little).linkPos;
    }

    // 14. JPEG: the APP1 length, then the rest of the source.
    if (isJpeg) {
        const size_t segmentLength = block.size() + 8;
        if (segmentLength > 65535) return false;
        if (!WriteFileBytes(dst, block.size(), block.data()) || !Seek(dst, outBase - 8) ||
            !WriteFileInteger(dst, 2, false, static_cast<uint32_t>(segmentLength)) ||
            fseeko(dst, 0, SEEK_END) != 0)
            return false;
        if (restFrom > sourceSize || !CopyRange(src, dst, restFrom, sourceSize)) return false;
    }

    // 15. TIFF: the block, then every strip behind it.
    if (isTiff) {
        if (!WriteFileBytes(dst, block.size(), block.data())) return false;
        const auto offsetsAt = ifd0Layout.valuePos.find(kTagStripOffsets);
        const auto countsAt = ifd0Layout.valuePos.find(kTagStripByteCounts);
        if (offsetsAt == ifd0Layout.valuePos.end() || countsAt == ifd0Layout.valuePos.end())
            return false;
        int64_t position = Tell(dst);
        static const uint8_t zeros[8] = {};
        if (position < 0 ||
            !WriteFileBytes(dst, static_cast<size_t>((8 - position % 8) % 8), zeros))
            return false;
        std::vector<uint8_t> strip;
        std::vector<uint8_t> newOffsets;
        for (size_t i = 0; i < stripSourceOffsets.size(); ++i) {
            const uint32_t length = stripByteCounts[i];
            if (static_cast<int64_t>(stripSourceOffsets[i]) + length > sourceSize) return false;
            position = Tell(dst);
            if (position < 0 || position - outBase > UINT32_MAX) return false;
            strip.resize(length);
            if (!Seek(src, stripSourceOffsets[i]) || !ReadExact(src, strip.data(), length))
                return false;
            if (sourceLittle != little && bitsPerSample == 16) {
                if (length % 2 != 0) return false;
                for (size_t k = 0; k + 1 < strip.size(); k += 2) std::swap(strip[k], strip[k + 1]);
            }
            if (!WriteFileBytes(dst, strip.size(), strip.data())) return false;
            newOffsets.resize(newOffsets.size() + 4);
            EncodeInteger(newOffsets.data() + newOffsets.size() - 4, 4, little,
                          static_cast<uint32_t>(position - outBase));
        }
        if (!Seek(dst, outBase + static_cast<int64_t>(offsetsAt->second)) ||
            !WriteFileBytes(dst, newOffsets.size(), newOffsets.data()) ||
            fseeko(dst, 0, SEEK_END) != 0)
            return false;
    }

    // 16. Maker-note values that did not fit in front of 64 KB go behind the picture.
    for (const auto& [fieldPos, bytes] : moved) {
        const int64_t position = Tell(dst);
        const int64_t origin =
            makerNoteKind == MAKERNOTE_FUJIFILM ? outBase + makerNoteStart : outBase;
        if (position < 0 || position - origin > UINT32_MAX ||
            !WriteFileBytes(dst, bytes.size(), bytes.data()) ||
            !Seek(dst, outBase + static_cast<int64_t>(fieldPos)) ||
            !WriteFileInteger(dst, 4, makerNoteLittleEndian,
                              static_cast<uint32_t>(position - origin)) ||
            fseeko(dst, 0, SEEK_END) != 0)
            return false;
    }

    // 17. The result must read back as a picture of the source's size.
    in.reset();
    if (fflush(dst) != 0 || fsync(fileno(dst)) != 0) return false;
    FILE* raw = out.release();
    if (fclose(raw) != 0) return false;
    CqvImageLoader loader;
    const CqvImageHeader outputHeader = loader.ReadHeader(outputPath);
    return outputHeader.width == sourceHeader.width && outputHeader.height == sourceHeader.height;
}

namespace exifio {

std::string CreateTempBeside(const std::string& target)
{
    struct stat status = {};
    if (target.empty() || stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    // A write-protected picture stays as it is, even for a user who could replace it.
    if ((status.st_mode & S_IWUSR) == 0 || access(target.c_str(), W_OK) != 0) return {};
    const std::string name = GetFileFolder(target) + "." + GetFileName(target) + ".XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    fchmod(fd, status.st_mode & 07777);
    close(fd);
    return pattern.data();
}

bool ReplaceWith(const std::string& temp, const std::string& target)
{
    if (rename(temp.c_str(), target.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

}  // namespace exifio

// Replaces target by the picture source with this block: written beside the target under a
// temporary name and renamed over it only when complete, so that the picture is never lost.
bool CExifFile::ReplaceThrough(const std::string& target, const std::string& source)
{
    const std::string temp = CreateTempBeside(target);
    if (temp.empty()) return false;
    if (!WriteTo(temp, source)) {
        unlink(temp.c_str());
        return false;
    }
    return ReplaceWith(temp, target);
}

bool CExifFile::Save() { return ReplaceThrough(fileName, fileName); }

bool CExifFile::SaveTo(const std::string& path) { return ReplaceThrough(path, path); }
