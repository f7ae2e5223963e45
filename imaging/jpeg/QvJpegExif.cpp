// EXIF picture-size tags inside an APP1 block, read and written in place with every offset
// checked against the block.
#include "imaging/jpeg/QvJpegExif.h"

#include <algorithm>
#include <cstring>

#include "framework/TiffTags.h"
#include "platform/ByteReader.h"

namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t kTiffStart = sizeof(kExifHeader);
constexpr size_t kEntrySize = tifftags::kIfdEntrySize;

// The TIFF structure after the EXIF header, in its own byte order; every access is checked.
class CTiffView
{
public:
    CTiffView(uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Open()
    {
        if (m_size < 8) return false;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_little = true;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_little = false;
        else
            return false;
        return Get16(2) == 42;
    }

    bool Fits(uint64_t offset, uint64_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }

    // Numbers at an offset into the block; 0 for any that does not lie inside it.
    uint16_t Get16(size_t at) const
    {
        platform::ByteReader r(m_data, m_size, m_little);
        return r.Seek(at) ? r.U16() : 0;
    }
    uint32_t Get32(size_t at) const
    {
        platform::ByteReader r(m_data, m_size, m_little);
        return r.Seek(at) ? r.U32() : 0;
    }
    // Writes go to entries whose place the caller has already checked with Entries.
    void Put16(size_t at, uint16_t v) { platform::Store16(m_data + at, v, m_little); }
    void Put32(size_t at, uint32_t v) { platform::Store32(m_data + at, v, m_little); }

    // Offset of the first entry of the IFD at ifd and its entry count; false when it does not
    // fit the block.
    bool Entries(uint32_t ifd, size_t& first, uint16_t& count) const
    {
        if (!Fits(ifd, 2)) return false;
        count = Get16(ifd);
        first = size_t(ifd) + 2;
        return Fits(first, uint64_t(count) * kEntrySize);
    }

    // The offset of the directory that follows IFD0 (IFD1), or 0.
    uint32_t NextIfd() const
    {
        size_t first = 0;
        uint16_t count = 0;
        if (!Entries(Get32(4), first, count)) return 0;
        const size_t link = first + size_t(count) * kEntrySize;
        return Fits(link, 4) ? Get32(link) : 0;
    }

    size_t Size() const { return m_size; }

    // The offset of the EXIF sub-IFD named by IFD0, or 0.
    uint32_t ExifIfd() const
    {
        size_t first = 0;
        uint16_t count = 0;
        if (!Entries(Get32(4), first, count)) return 0;
        for (uint16_t i = 0; i < count; ++i) {
            const size_t entry = first + size_t(i) * kEntrySize;
            if (Get16(entry) != tifftags::kTagExifIfd) continue;
            const uint16_t type = Get16(entry + 2);
            if ((type != tifftags::kTypeLong && type != tifftags::kTypeIfd) ||
                Get32(entry + 4) != 1)
                return 0;
            return Get32(entry + 8);
        }
        return 0;
    }

private:
    uint8_t* m_data;
    size_t m_size;
    bool m_little = true;
};

// Calls visit(view, entry offset, tag) for both dimension tags of the EXIF sub-IFD that hold one
// SHORT or LONG value.
template <class Visit>
bool VisitDimensions(uint8_t* data, size_t size, Visit visit)
{
    if (!IsExifBlock(data, size)) return false;
    CTiffView view(data + kTiffStart, size - kTiffStart);
    if (!view.Open()) return false;
    const uint32_t exif = view.ExifIfd();
    size_t first = 0;
    uint16_t count = 0;
    if (exif == 0 || !view.Entries(exif, first, count)) return false;
    bool any = false;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t entry = first + size_t(i) * kEntrySize;
        const uint16_t tag = view.Get16(entry);
        if (tag != tifftags::kTagPixelXDimension && tag != tifftags::kTagPixelYDimension) continue;
        const uint16_t type = view.Get16(entry + 2);
        if ((type != tifftags::kTypeShort && type != tifftags::kTypeLong) ||
            view.Get32(entry + 4) != 1)
            continue;
        visit(view, entry, tag);
        any = true;
    }
    return any;
}

// Writes one SHORT or LONG value into the entry's own 4-byte field, left-justified; a SHORT
// that cannot hold the value becomes a LONG.
void PutCount1(CTiffView& view, size_t entry, uint32_t value)
{
    if (view.Get16(entry + 2) == tifftags::kTypeShort && value <= 0xFFFF) {
        view.Put16(entry + 8, uint16_t(value));
        view.Put16(entry + 10, 0);
    } else {
        view.Put16(entry + 2, tifftags::kTypeLong);
        view.Put32(entry + 8, value);
    }
}

bool HoldsOneNumber(const CTiffView& view, size_t entry)
{
    const uint16_t type = view.Get16(entry + 2);
    return (type == tifftags::kTypeShort || type == tifftags::kTypeLong) &&
           view.Get32(entry + 4) == 1;
}

}  // namespace

bool IsExifBlock(const uint8_t* data, size_t size)
{
    return data && size >= kTiffStart + 8 && std::memcmp(data, kExifHeader, kTiffStart) == 0;
}

bool UpdateExifPictureSize(std::vector<uint8_t>& app1, uint32_t width, uint32_t height)
{
    return VisitDimensions(
        app1.data(), app1.size(), [&](CTiffView& view, size_t entry, uint16_t tag) {
            PutCount1(view, entry, tag == tifftags::kTagPixelXDimension ? width : height);
        });
}

bool UpdateExifForReencodedPicture(uint8_t* app1, size_t size, uint32_t width, uint32_t height)
{
    if (!IsExifBlock(app1, size)) return false;
    bool any = VisitDimensions(app1, size, [&](CTiffView& view, size_t entry, uint16_t tag) {
        PutCount1(view, entry, tag == tifftags::kTagPixelXDimension ? width : height);
    });
    CTiffView view(app1 + kTiffStart, size - kTiffStart);
    size_t first = 0;
    uint16_t count = 0;
    if (!view.Open() || !view.Entries(view.Get32(4), first, count)) return any;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t entry = first + size_t(i) * kEntrySize;
        const uint16_t tag = view.Get16(entry);
        if (tag != tifftags::kTagImageWidth && tag != tifftags::kTagImageLength &&
            tag != tifftags::kTagOrientation)
            continue;
        if (!HoldsOneNumber(view, entry)) continue;
        if (tag == tifftags::kTagOrientation) {
            // Orientation is a SHORT; a LONG one is kept a LONG.
            if (view.Get16(entry + 2) == tifftags::kTypeShort) {
                view.Put16(entry + 8, 1);
                view.Put16(entry + 10, 0);
            } else {
                view.Put32(entry + 8, 1);
            }
        } else {
            PutCount1(view, entry, tag == tifftags::kTagImageWidth ? width : height);
        }
        any = true;
    }
    return any;
}

bool ReadExifPictureSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    // The walk only reads; the copy keeps the caller's buffer const.
    std::vector<uint8_t> copy(data, data + (data ? size : 0));
    return VisitDimensions(copy.data(), copy.size(),
                           [&](CTiffView& view, size_t entry, uint16_t tag) {
                               const uint32_t value = view.Get16(entry + 2) == tifftags::kTypeShort
                                                          ? view.Get16(entry + 8)
                                                          : view.Get32(entry + 8);
                               (tag == tifftags::kTagPixelXDimension ? width : height) = value;
                           });
}

namespace {

// The entries of IFD1 that hold the thumbnail's offset and length (one LONG or SHORT each).
struct ThumbnailEntries
{
    size_t offsetEntry = 0;
    size_t lengthEntry = 0;
    uint32_t offset = 0;  // from the start of the TIFF structure
    uint32_t length = 0;
};

bool FindThumbnailEntries(const CTiffView& view, ThumbnailEntries& found)
{
    const uint32_t ifd1 = view.NextIfd();
    size_t first = 0;
    uint16_t count = 0;
    if (ifd1 == 0 || !view.Entries(ifd1, first, count)) return false;
    bool haveOffset = false, haveLength = false;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t entry = first + size_t(i) * kEntrySize;
        const uint16_t tag = view.Get16(entry);
        if (tag != tifftags::kTagJpegInterchangeFormat &&
            tag != tifftags::kTagJpegInterchangeFormatLength)
            continue;
        if (!HoldsOneNumber(view, entry)) return false;
        const uint32_t value = view.Get16(entry + 2) == tifftags::kTypeShort
                                   ? view.Get16(entry + 8)
                                   : view.Get32(entry + 8);
        if (tag == tifftags::kTagJpegInterchangeFormat) {
            found.offsetEntry = entry, found.offset = value, haveOffset = true;
        } else {
            found.lengthEntry = entry, found.length = value, haveLength = true;
        }
    }
    return haveOffset && haveLength && found.length > 0 && view.Fits(found.offset, found.length);
}

}  // namespace

bool FindExifThumbnail(const uint8_t* app1, size_t size, size_t& offset, size_t& length)
{
    if (!IsExifBlock(app1, size)) return false;
    // The view only reads here.
    CTiffView view(const_cast<uint8_t*>(app1) + kTiffStart, size - kTiffStart);
    ThumbnailEntries entries;
    if (!view.Open() || !FindThumbnailEntries(view, entries)) return false;
    offset = kTiffStart + entries.offset;
    length = entries.length;
    return true;
}

bool ReplaceExifThumbnail(std::vector<uint8_t>& app1, const std::vector<uint8_t>& thumbnail,
                          size_t maxSize)
{
    if (thumbnail.empty() || !IsExifBlock(app1.data(), app1.size())) return false;
    ThumbnailEntries entries;
    {
        CTiffView view(app1.data() + kTiffStart, app1.size() - kTiffStart);
        if (!view.Open() || !FindThumbnailEntries(view, entries)) return false;
    }
    const size_t tiffSize = app1.size() - kTiffStart;
    const bool endsBlock = size_t(entries.offset) + entries.length == tiffSize;
    std::vector<uint8_t> result = app1;
    uint32_t newOffset = entries.offset;
    if (endsBlock) {
        result.resize(kTiffStart + entries.offset);
    } else if (thumbnail.size() <= entries.length) {
        std::fill_n(result.begin() + std::ptrdiff_t(kTiffStart + entries.offset), entries.length,
                    uint8_t(0));
    } else {
        // Behind the end, on an even offset as TIFF values are.
        if (result.size() % 2 != kTiffStart % 2) result.push_back(0);
        newOffset = uint32_t(result.size() - kTiffStart);
    }
    if (size_t(newOffset) + kTiffStart + thumbnail.size() > maxSize) return false;
    if (result.size() < kTiffStart + newOffset + thumbnail.size())
        result.resize(kTiffStart + newOffset + thumbnail.size());
    std::copy(thumbnail.begin(), thumbnail.end(),
              result.begin() + std::ptrdiff_t(kTiffStart + newOffset));
    CTiffView view(result.data() + kTiffStart, result.size() - kTiffStart);
    if (!view.Open()) return false;
    PutCount1(view, entries.offsetEntry, newOffset);
    PutCount1(view, entries.lengthEntry, uint32_t(thumbnail.size()));
    app1.swap(result);
    return true;
}
