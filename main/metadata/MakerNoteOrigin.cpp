// Where a maker note stood in the block it was read from and what it points at, and the
// little the writer must know about each maker's offsets to move a note without breaking it.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "framework/StringUtils.h"
#include "main/metadata/ExifFile.h"
#include "main/metadata/ExifFileIo.h"

using namespace exifio;

namespace {

constexpr int kTagExifPointer = 34665;
constexpr int kTagGpsPointer = 34853;
constexpr int kTagInteropPointer = 40965;
constexpr int kTagMakerNote = 37500;
// This number and the next are looked up inside a maker note's own directory, whose numbering is
// separate from that of the TIFF directories above.
constexpr int kTagCanonDataPointer = 0x83;
constexpr int kTagNikonPreviewIfd = 0x11;

// Directories of the IFD chain that are followed at most.
constexpr int kMaxChain = 256;

// Walks the directories of a TIFF block and notes every byte they, their values and the
// thumbnail occupy; what is left over can only be reached from the maker note.
class BlockWalk
{
public:
    // Every position the walk handles counts from base, the first byte of the TIFF header. limit
    // is the length of the block, not a position in the file.
    BlockWalk(FILE* file, int64_t base, uint64_t limit, bool little)
        : m_file(file), m_base(base), m_limit(limit), m_little(little)
    {
    }

    void Walk(uint32_t ifd0)
    {
        // The TIFF header: two bytes of byte order, the number 42 and the four-byte offset of
        // IFD0.
        Claim(0, 8);
        uint64_t next = ifd0;
        // Only directories after IFD0 count as chained, and only those are searched for a
        // thumbnail. The chain ends at a zero link, at a directory that was already visited or
        // cannot be read, or after kMaxChain steps.
        for (int n = 0; next != 0 && n < kMaxChain; ++n) next = Directory(next, 0, n > 0);
    }

    // Claimed stretches, sorted and merged.
    std::vector<std::pair<uint64_t, uint64_t>> Claimed()
    {
        std::sort(m_claimed.begin(), m_claimed.end());
        std::vector<std::pair<uint64_t, uint64_t>> merged;
        for (const auto& range : m_claimed) {
            // The ranges are half-open, so touching ones merge as well: (0,8), (8,40) and (30,50)
            // become (0,50). The gap search in CaptureMakerNoteOrigin relies on this order.
            if (!merged.empty() && range.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, range.second);
            else
                merged.push_back(range);
        }
        return merged;
    }

    // Block offset of the first maker note met in a sub-directory; -1 until one is found.
    int64_t noteOffset = -1;
    uint64_t noteLength = 0;
    // Tag -> offset of its out-of-line value (the thumbnail under 513, the interoperability
    // directory under 40965).
    std::multimap<int, uint32_t> values;

private:
    bool Read(uint64_t at, void* buffer, size_t n)
    {
        // The bound is the block's end, not the file's, so a bad offset in a JPEG cannot pull in
        // bytes from behind the EXIF segment.
        return at + n <= m_limit && Seek(m_file, m_base + static_cast<int64_t>(at)) &&
               ReadExact(m_file, buffer, n);
    }

    void Claim(uint64_t at, uint64_t n)
    {
        // A range that runs over the end is cut there: with a limit of 100, 20 bytes claimed at 90
        // are noted as 90 to 100.
        if (at >= m_limit || n == 0) return;
        m_claimed.emplace_back(at, std::min(m_limit, at + n));
    }

    // Claims one directory and what it points at; returns its link (0 when unreadable).
    uint64_t Directory(uint64_t at, int depth, bool chained)
    {
        uint8_t countBytes[2];
        // Noting each offset before reading it stops directories that link back to one another.
        // The depth limit bounds the recursion through the pointer tags.
        if (depth > 4 || !m_visited.insert(at).second || !Read(at, countBytes, 2)) return 0;
        const uint32_t count = DecodeInteger(countBytes, 2, m_little);
        if (count > 1000) return 0;
        // Twelve bytes for each entry and four for the link. The count was read separately, hence
        // the 2 added for the claim: ten entries take 2 + 120 + 4 = 126 bytes.
        std::vector<uint8_t> entries(12 * static_cast<size_t>(count) + 4);
        if (!Read(at + 2, entries.data(), entries.size())) return 0;
        Claim(at, 2 + entries.size());
        uint32_t thumbnailOffset = 0;
        uint32_t thumbnailLength = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = entries.data() + 12 * i;
            const int tag = static_cast<int>(DecodeInteger(e, 2, m_little));
            const int type = static_cast<int>(DecodeInteger(e + 2, 2, m_little));
            // Multiplied in 64 bits, because a count near the 32-bit limit times the type size
            // would wrap and could pass for a short value.
            const uint64_t size =
                static_cast<uint64_t>(TiffTypeSize(type)) * DecodeInteger(e + 4, 4, m_little);
            const uint32_t field = DecodeInteger(e + 8, 4, m_little);
            // Values of up to four bytes stand in the entry itself, which the directory's claim
            // already covers. For longer ones the field is an offset.
            if (size > 4) {
                Claim(field, size);
                values.emplace(tag, field);
            }
            // A single LONG pointer is only four bytes and so is not recorded by the branch above,
            // although its target has to be found under this tag.
            if (tag == kTagInteropPointer) values.emplace(tag, field);
            if (tag == kTagExifPointer || tag == kTagGpsPointer || tag == kTagInteropPointer)
                Directory(field, depth + 1, false);
            if (tag == kTagMakerNote && depth > 0 && size > 4 && noteOffset < 0) {
                noteOffset = field;
                noteLength = size;
            }
            // Offset and length are only collected here and claimed after the loop, when both
            // entries have been seen.
            if (chained && tag == 513) thumbnailOffset = field;
            if (chained && tag == 514) thumbnailLength = field;
            if (chained && tag == 273) Strips(e, entries.data(), count);
        }
        if (thumbnailOffset != 0) {
            Claim(thumbnailOffset, thumbnailLength);
            values.emplace(513, thumbnailOffset);
        }
        // The link is the last four bytes read. Sub-directories return 0, so whatever follows them
        // is not taken for a part of the chain.
        return chained || depth == 0 ? DecodeInteger(entries.data() + 12 * count, 4, m_little) : 0;
    }

    // The strips of a thumbnail stored as strips: offsets from this entry, lengths from 279.
    void Strips(const uint8_t* offsets, const uint8_t* entries, uint32_t count)
    {
        const uint8_t* lengths = nullptr;
        for (uint32_t i = 0; i < count; ++i)
            if (DecodeInteger(entries + 12 * i, 2, m_little) == 279) lengths = entries + 12 * i;
        // Without the lengths the extent of the strips is unknown, and nothing is claimed.
        if (lengths == nullptr) return;
        auto readValues = [this](const uint8_t* e, std::vector<uint32_t>& out) {
            const int type = static_cast<int>(DecodeInteger(e + 2, 2, m_little));
            // The cap bounds the memory that a damaged count can ask for.
            const uint32_t n = std::min<uint32_t>(DecodeInteger(e + 4, 4, m_little), 4096);
            const int width = type == EXIF_TYPE_SHORT ? 2 : type == EXIF_TYPE_LONG ? 4 : 0;
            if (width == 0) return;
            std::vector<uint8_t> bytes(static_cast<size_t>(width) * n);
            // Two SHORTs or one LONG fit into the entry's field and are taken from there; a longer
            // list is read from the offset the field holds.
            if (bytes.size() <= 4)
                std::copy_n(e + 8, bytes.size(), bytes.begin());
            else if (!Read(DecodeInteger(e + 8, 4, m_little), bytes.data(), bytes.size()))
                return;
            for (uint32_t k = 0; k < n; ++k)
                out.push_back(DecodeInteger(bytes.data() + width * k, width, m_little));
        };
        std::vector<uint32_t> starts;
        std::vector<uint32_t> sizes;
        readValues(offsets, starts);
        readValues(lengths, sizes);
        // Lists of unequal length are paired as far as the shorter one goes; a list that could not
        // be read is empty, so nothing is claimed then.
        for (size_t k = 0; k < std::min(starts.size(), sizes.size()); ++k)
            Claim(starts[k], sizes[k]);
    }

    FILE* m_file;
    int64_t m_base;
    uint64_t m_limit;
    bool m_little;
    // Half-open ranges in block offsets, in the order they were found and possibly overlapping
    // until Claimed() sorts and merges them.
    std::vector<std::pair<uint64_t, uint64_t>> m_claimed;
    std::set<uint64_t> m_visited;
};

bool StartsWith(const std::vector<uint8_t>& bytes, const char* prefix, size_t n)
{
    // The length is passed in because the prefixes contain zero bytes, at which a string
    // comparison would stop.
    return bytes.size() >= n && std::memcmp(bytes.data(), prefix, n) == 0;
}

// The value field of tag in the directory at `at` of bytes, or -1.
int64_t FieldOf(const std::vector<uint8_t>& bytes, size_t at, bool little, int tag)
{
    if (at + 2 > bytes.size()) return -1;
    const size_t count = DecodeInteger(bytes.data() + at, 2, little);
    // A directory cut off by the end of the bytes is searched as far as its entries are whole.
    for (size_t i = 0; i < count && at + 2 + 12 * i + 12 <= bytes.size(); ++i) {
        const uint8_t* e = bytes.data() + at + 2 + 12 * i;
        if (static_cast<int>(DecodeInteger(e, 2, little)) == tag)
            return static_cast<int64_t>(at + 2 + 12 * i + 8);
    }
    return -1;
}

}  // namespace

namespace exifio {

bool MakerNoteIsSelfRelative(const std::vector<uint8_t>& note, int kind)
{
    // These makers count every offset of their note from a header of the note itself.
    return kind == MAKERNOTE_NIKON_TIFF || kind == MAKERNOTE_FUJIFILM ||
           StartsWith(note, "OLYMPUS\0", 8) || StartsWith(note, "OM SYSTEM\0", 10) ||
           StartsWith(note, "Apple iOS\0", 10);
}

MakerNotePointer MakerNotePointerOf(const CExifData& block, int tag)
{
    // The make is cut at its first zero byte and lowered for the searches below. Without tag 271
    // it stays empty, and only the kind of the note decides.
    std::string make;
    if (const ExifTagRecord* record = FindInList(block.ifd0, 271); record != nullptr)
        make = ToLowerCopy(std::string(record->data.begin(),
                                       std::find(record->data.begin(), record->data.end(), 0)));
    MakerNotePointer pointer;
    if (block.makerNoteKind == MAKERNOTE_OLYMPUS || ContainsString(make, "olympus")) {
        // Equipment, camera settings, raw development, image processing, focus and raw
        // information directories; the preview picture.
        if ((tag >= 0x2010 && tag <= 0x2050) || tag == 0x3000) pointer.kind = pointer.Directory;
        if (tag == 0x0088) pointer = {MakerNotePointer::DataStart, 0x0089};
    } else if (ContainsString(make, "minolta") || ContainsString(make, "konica")) {
        if (tag == 0x0088) pointer = {MakerNotePointer::DataStart, 0x0089};
    } else if (block.makerNoteKind == MAKERNOTE_NIKON_SHORT || ContainsString(make, "nikon")) {
        // The preview directory, whose own entries point at the preview picture.
        if (tag == kTagNikonPreviewIfd) pointer.kind = pointer.Unfollowable;
    } else if (ContainsString(make, "canon")) {
        // Decision data somewhere in the file, of a length nothing gives.
        if (tag == kTagCanonDataPointer) pointer.kind = pointer.Unfollowable;
    }
    return pointer;
}

int64_t CanonPointerField(const ExifMakerNoteOrigin& origin)
{
    // The search starts at byte 0 of the note, which is the directory only in a plain note without
    // a header.
    if (origin.kind != MAKERNOTE_PLAIN || origin.headerSize != 0) return -1;
    return FieldOf(origin.bytes, 0, origin.littleEndian, kTagCanonDataPointer);
}

bool OriginBytes(const ExifMakerNoteOrigin& origin, uint64_t from, uint64_t to,
                 std::vector<uint8_t>& out)
{
    // The kept block is preferred since it also reaches data outside the note. It is filled for
    // JPEGs only; otherwise just the note's own bytes can be served. from must not lie behind to.
    if (to <= origin.block.size()) {
        out.assign(origin.block.begin() + static_cast<std::ptrdiff_t>(from),
                   origin.block.begin() + static_cast<std::ptrdiff_t>(to));
        return true;
    }
    if (from < origin.offset || to > origin.offset + origin.bytes.size()) return false;
    out.assign(origin.bytes.begin() + static_cast<std::ptrdiff_t>(from - origin.offset),
               origin.bytes.begin() + static_cast<std::ptrdiff_t>(to - origin.offset));
    return true;
}

int64_t NikonPreviewEnd(const ExifMakerNoteOrigin& origin, int64_t& pointerField)
{
    // Set apart from the result: a field found together with a result of -1 means that the note
    // has a preview pointer whose directory could not be read.
    pointerField = -1;
    const std::vector<uint8_t>& note = origin.bytes;
    // Eighteen bytes are the ten of the maker's header and the eight of the TIFF header inside the
    // note, from which the note's offsets count.
    if (origin.kind != MAKERNOTE_NIKON_TIFF || note.size() < 18) return -1;
    const bool little = note[10] == 'I';
    const size_t ifd = 10 + static_cast<size_t>(DecodeInteger(note.data() + 14, 4, little));
    pointerField = FieldOf(note, ifd, little, kTagNikonPreviewIfd);
    if (pointerField < 0) return -1;
    // The preview directory and its picture may lie behind the note: read them from the
    // block as it was.
    const uint64_t sub = 10 + DecodeInteger(note.data() + pointerField, 4, little);
    std::vector<uint8_t> directory;
    if (!OriginBytes(origin, origin.offset + sub, origin.offset + sub + 2, directory)) return -1;
    const uint64_t count = DecodeInteger(directory.data(), 2, little);
    if (count > 100 || !OriginBytes(origin, origin.offset + sub,
                                    origin.offset + sub + 2 + 12 * count + 4, directory))
        return -1;
    // Like sub, this counts from the start of the note, while the stored offsets count from its
    // byte 10. A picture at stored offset 2000 with 500 bytes ends at 10 + 2000 + 500 = 2510.
    uint64_t end = sub + directory.size();
    const int64_t start = FieldOf(directory, 0, little, 0x201);
    const int64_t length = FieldOf(directory, 0, little, 0x202);
    if (start >= 0 && length >= 0)
        end = std::max<uint64_t>(
            end, 10 + static_cast<uint64_t>(DecodeInteger(directory.data() + start, 4, little)) +
                     DecodeInteger(directory.data() + length, 4, little));
    return static_cast<int64_t>(end);
}

}  // namespace exifio

void CExifFile::CaptureMakerNoteOrigin(FILE* file, int64_t base, int64_t fileSize)
{
    // Reset first, so that every early return below leaves an empty origin and not that of a file
    // read before.
    makerNoteOrigin = ExifMakerNoteOrigin();
    const ExifTagRecord* note = FindInList(exif, kTagMakerNote);
    if (note == nullptr || fileSize <= base) return;

    ExifMakerNoteOrigin origin;
    uint64_t limit = static_cast<uint64_t>(fileSize - base);
    uint8_t head[10];
    // In a JPEG the block follows ten bytes of segment head: the marker FF E1, a two-byte length
    // and "Exif" with two zero bytes.
    if (base >= 10 && Seek(file, base - 10) && ReadExact(file, head, 10) && head[0] == 0xFF &&
        head[1] == 0xE1 && std::memcmp(head + 4, "Exif\0\0", 6) == 0) {
        const uint32_t length = DecodeInteger(head + 2, 2, false);
        // The length counts itself and the "Exif" mark, eight bytes together, so 16 is the least
        // that leaves room for a TIFF header.
        if (length < 16) return;
        origin.fromJpeg = true;
        // The length field stands at base - 8 and counts from there. A length of 1000 puts the
        // segment's end at base + 992, and the block is 992 bytes long.
        origin.segmentEnd = base - 8 + length;
        limit = std::min<uint64_t>(limit, length - 8);
    }
    uint8_t start[4];
    if (!Seek(file, base + 4) || !ReadExact(file, start, 4)) return;
    BlockWalk walk(file, base, limit, littleEndian);
    walk.Walk(DecodeInteger(start, 4, littleEndian));
    if (walk.noteOffset < 0 || walk.noteLength != note->data.size() || walk.noteOffset > UINT32_MAX)
        return;
    // The walk may have met another note than the one held in memory, so the offset is believed
    // only when the bytes there are the same.
    std::vector<uint8_t> check(note->data.size());
    if (!Seek(file, base + walk.noteOffset) || !ReadExact(file, check.data(), check.size()) ||
        check != note->data)
        return;

    origin.offset = static_cast<uint32_t>(walk.noteOffset);
    origin.bytes = note->data;
    // The records are copied, not shared, so that later edits of makerNote show up against them in
    // MakerNoteUnchanged.
    for (const auto& record : makerNote) origin.directory.push_back(*record);
    origin.kind = makerNoteKind;
    origin.headerSize = makerNoteHeaderSize;
    origin.littleEndian = makerNoteLittleEndian;
    origin.path = fileName;
    // Only a JPEG's block is bounded by its segment; a TIFF's stretches between directories
    // are its pictures, which its own writer moves.
    if (origin.fromJpeg) {
        origin.block.resize(static_cast<size_t>(limit));
        if (!Seek(file, base) || !ReadExact(file, origin.block.data(), origin.block.size())) return;
        uint64_t at = 0;
        for (const auto& [from, to] : walk.Claimed()) {
            // Unclaimed stretches are pairs of offset and length, unlike the from and to of the
            // claims. Claims (0,8) and (20,50) with a limit of 60 give (8,12) and (50,10).
            if (from > at) origin.unclaimed.emplace_back(at, from - at);
            at = std::max(at, to);
        }
        if (at < limit) origin.unclaimed.emplace_back(at, limit - at);
        origin.values = std::move(walk.values);
    }
    origin.valid = true;
    makerNoteOrigin = std::move(origin);
}

bool CExifFile::MakerNoteUnchanged() const
{
    const ExifMakerNoteOrigin& origin = makerNoteOrigin;
    const ExifTagRecord* note = FindInList(exif, kTagMakerNote);
    // ByteSize is compared besides the data, because a record's count or type can change while its
    // bytes stay the same.
    if (!origin.valid || note == nullptr || note->data != origin.bytes ||
        note->ByteSize() != origin.bytes.size() || makerNoteKind != origin.kind ||
        makerNoteHeaderSize != origin.headerSize || makerNoteLittleEndian != origin.littleEndian ||
        makerNote.size() != origin.directory.size())
        return false;
    // Records are compared position by position, so a changed order counts as a change just like
    // an edited value.
    for (size_t i = 0; i < makerNote.size(); ++i) {
        const ExifTagRecord& now = *makerNote[i];
        const ExifTagRecord& then = origin.directory[i];
        if (now.tag != then.tag || now.type != then.type || now.count != then.count ||
            now.data != then.data)
            return false;
    }
    return true;
}
