// The EXIF tag-list container and the byte-order integer codec.
#include "main/metadata/exif/ExifData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Keeps EXIF values as raw bytes in per-directory record lists and converts integers to and from
// either byte order. The setters share one path: RecordToFill finds the tag's first record or
// appends a blank one, then the setter fills in type, count and data. Byte order is applied when a
// value is stored, so changing littleEndian later does not convert records already held. The
// index-based methods reach their lists through TagList, which has no entry for gps or extraIfds;
// Clear empties those two directly.
int TiffTypeSize(int type)
{
    switch (type) {
        case EXIF_TYPE_BYTE:
        case EXIF_TYPE_ASCII:
        case EXIF_TYPE_SBYTE:
        case EXIF_TYPE_UNDEFINED:
            return 1;
        case EXIF_TYPE_SHORT:
        case EXIF_TYPE_SSHORT:
            return 2;
        case EXIF_TYPE_LONG:
        case EXIF_TYPE_SLONG:
        case EXIF_TYPE_FLOAT:
            return 4;
        case EXIF_TYPE_RATIONAL:
        case EXIF_TYPE_SRATIONAL:
        case EXIF_TYPE_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

uint64_t ExifTagRecord::ByteSize() const
{
    // A negative count would turn into a huge unsigned number, so it ends here. The product is
    // 64-bit because 8 bytes times a large count exceeds 32 bits.
    if (count <= 0) return 0;
    return static_cast<uint64_t>(TiffTypeSize(type)) * static_cast<uint64_t>(count);
}

uint32_t DecodeInteger(const uint8_t* bytes, int n, bool littleEndian)
{
    if (bytes == nullptr || n < 1 || n > 4) return 0;
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        // For the bytes 01 02 with n = 2, little-endian shifts by 0 then 8 and gives 0x0201;
        // big-endian shifts by 8 then 0 and gives 0x0102.
        const int shift = littleEndian ? 8 * i : 8 * (n - 1 - i);
        value |= static_cast<uint32_t>(bytes[i]) << shift;
    }
    return value;
}

void EncodeInteger(uint8_t* buffer, int n, bool littleEndian, uint32_t value)
{
    if (buffer == nullptr || n < 1 || n > 4) return;
    for (int i = 0; i < n; ++i) {
        const int shift = littleEndian ? 8 * i : 8 * (n - 1 - i);
        // The cast drops the higher bits: 0x12345 with n = 2 is written little-endian as 45 23.
        buffer[i] = static_cast<uint8_t>(value >> shift);
    }
}

// The result is 64-bit so that four bytes of FF, 4294967295, stay distinct from the failure value
// -1.
int64_t ReadFileInteger(FILE* file, int n, bool littleEndian)
{
    uint8_t bytes[4];
    if (file == nullptr || n < 1 || n > 4 ||
        fread(bytes, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n))
        return -1;
    return DecodeInteger(bytes, n, littleEndian);
}

bool WriteFileBytes(FILE* file, size_t n, const void* bytes)
{
    // Tested before the pointers, since an empty vector may hand over a null data pointer and that
    // still counts as success.
    if (n == 0) return true;
    return file != nullptr && bytes != nullptr && fwrite(bytes, 1, n, file) == n;
}

bool WriteFileInteger(FILE* file, int n, bool littleEndian, uint32_t value)
{
    uint8_t bytes[4] = {};
    // Without this check an n of 0 would reach WriteFileBytes and be reported as written.
    if (n < 1 || n > 4) return false;
    EncodeInteger(bytes, n, littleEndian, value);
    return WriteFileBytes(file, static_cast<size_t>(n), bytes);
}

CExifData::CExifData() { Clear(); }

CExifData::~CExifData() { Clear(); }

ExifTagList* CExifData::TagList(int ifd)
{
    switch (ifd) {
        case EXIF_IFD0:
            return &ifd0;
        case EXIF_IFD_EXIF:
            return &exif;
        case EXIF_IFD1:
            return &ifd1;
        case EXIF_IFD_MAKERNOTE:
            return &makerNote;
        default:
            return nullptr;
    }
}

const ExifTagList* CExifData::TagList(int ifd) const
{
    return const_cast<CExifData*>(this)->TagList(ifd);
}

std::pair<ExifTagList*, ExifTagRecord*> CExifData::FindTag(int ifd, int tag, bool dropData)
{
    ExifTagList* list = TagList(ifd);
    if (list == nullptr) return {nullptr, nullptr};
    for (auto& record : *list) {
        if (record->tag == tag) {
            // Swapping with a temporary releases the storage, which clear() would not do. Type and
            // count keep their old values until the caller sets them.
            if (dropData) std::vector<uint8_t>().swap(record->data);
            return {list, record.get()};
        }
    }
    return {list, nullptr};
}

std::pair<const ExifTagList*, const ExifTagRecord*> CExifData::FindTag(int ifd, int tag) const
{
    auto found = const_cast<CExifData*>(this)->FindTag(ifd, tag, false);
    return {found.first, found.second};
}

namespace {

// The record to fill for a setter: the existing one (data dropped) or a new one appended.
ExifTagRecord* RecordToFill(CExifData& data, int ifd, int tag)
{
    auto [list, record] = data.FindTag(ifd, tag, true);
    if (list == nullptr) return nullptr;
    if (record == nullptr) {
        // Type 0 and count 0 are placeholders for the setter to overwrite. The record lives on the
        // heap, so its pointer stays valid when the list grows.
        list->push_back(std::make_unique<ExifTagRecord>(tag, 0, ifd, 0));
        record = list->back().get();
    }
    return record;
}

}  // namespace

// The old data is released before the new bytes are copied, so bytes must not point into the
// record being replaced.
void CExifData::SetTag(int ifd, int tag, int type, const void* bytes, size_t byteLength)
{
    const int size = TiffTypeSize(type);
    // Leaving before RecordToFill keeps an existing record intact for an unknown type, and keeps
    // zero out of the division below.
    if (size == 0) return;
    ExifTagRecord* record = RecordToFill(*this, ifd, tag);
    if (record == nullptr) return;
    record->type = type;
    // 24 bytes of RATIONAL give a count of 3; the cap keeps the result within the signed field.
    record->count =
        static_cast<int32_t>(std::min<size_t>(byteLength / static_cast<size_t>(size), INT32_MAX));
    const auto* begin = static_cast<const uint8_t*>(bytes);
    record->data.assign(begin, begin + (bytes != nullptr ? byteLength : 0));
}

void CExifData::SetIntegerTag(int ifd, int tag, int size, uint32_t value)
{
    ExifTagRecord* record = RecordToFill(*this, ifd, tag);
    if (record == nullptr) return;
    switch (size) {
        case 1:
            record->type = EXIF_TYPE_BYTE;
            break;
        case 2:
            record->type = EXIF_TYPE_SHORT;
            break;
        case 4:
            record->type = EXIF_TYPE_LONG;
            break;
        default:
            record->type = EXIF_TYPE_UNDEFINED;
            break;
    }
    record->count = 1;
    // Sizes beyond four bytes keep the integer in their first four; a size below 1 holds none.
    record->data.assign(static_cast<size_t>(std::max(size, 0)), 0);
    const bool little = ifd == EXIF_IFD_MAKERNOTE ? makerNoteLittleEndian : littleEndian;
    // A size below 1 makes EncodeInteger return before it touches the empty buffer.
    EncodeInteger(record->data.data(), std::min(size, 4), little, value);
}

void CExifData::SetTextTag(int ifd, int tag, const std::string& text)
{
    ExifTagRecord* record = RecordToFill(*this, ifd, tag);
    if (record == nullptr) return;
    record->type = EXIF_TYPE_ASCII;
    record->count = static_cast<int32_t>(text.size() + 1);
    // The zero fill supplies the terminating NUL, as the copy below stops one byte short: "abc"
    // gives a count of 4.
    record->data.assign(text.size() + 1, 0);
    std::memcpy(record->data.data(), text.data(), text.size());
}

void CExifData::RemoveTag(int ifd, int tag)
{
    ExifTagList* list = TagList(ifd);
    if (list == nullptr) return;
    auto it =
        std::find_if(list->begin(), list->end(), [tag](const auto& r) { return r->tag == tag; });
    // Erasing destroys the record, so pointers to it from FindTag become invalid; the others keep
    // their order.
    if (it != list->end()) list->erase(it);
}

void CExifData::ClearTagList(ExifTagList& list) { list.clear(); }

void CExifData::Clear()
{
    ClearTagList(ifd0);
    ClearTagList(exif);
    ClearTagList(ifd1);
    ClearTagList(makerNote);
    ClearTagList(gps);
    // Runs before extraIfdCount is reset, as the count bounds the loop. Using find avoids creating
    // missing entries; the emptied lists stay in the map.
    for (int i = 0; i < extraIfdCount; ++i) {
        auto it = extraIfds.find(i);
        if (it != extraIfds.end()) ClearTagList(it->second);
    }
    extraIfdCount = 0;
    makerNoteKind = MAKERNOTE_PLAIN;
    makerNoteLittleEndian = littleEndian;
}
