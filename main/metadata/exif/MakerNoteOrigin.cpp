// Where a maker note stood in the block it was read from and what it points at, and the
// little the writer must know about each maker's offsets to move a note without breaking it.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "framework/StringUtils.h"
#include "framework/TiffTags.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/ByteReader.h"

using namespace exifio;

namespace {

// Directories of the IFD chain that are followed at most.
constexpr int kMaxChain = 256;

// Walks the directories of a TIFF block and notes every byte they, their values and the
// thumbnail occupy; what is left over can only be reached from the maker note.
class BlockWalk
{
public:
    // Offsets handed to this class count from base, the file position of the TIFF header, and
    // limit is the first such offset that no longer belongs to the block.
    BlockWalk(Source& file, int64_t base, uint64_t limit, bool little)
        : m_file(file), m_base(base), m_limit(limit), m_little(little)
    {
    }

    void Walk(uint32_t ifd0)
    {
        // The TIFF header itself takes the first 8 bytes: byte order, magic number and the offset
        // of the first directory.
        Claim(0, 8);
        uint64_t next = ifd0;
        // Only directories after the first count as chained, which is what lets them describe a
        // thumbnail. A link that leads back to a directory already read ends the chain, because
        // Directory returns 0 for it.
        for (int n = 0; next != 0 && n < kMaxChain; ++n) next = Directory(next, 0, n > 0);
    }

    // Claimed stretches, sorted and merged.
    std::vector<std::pair<uint64_t, uint64_t>> Claimed()
    {
        // Sorting by start lets one pass merge the ranges, since a range can then only overlap or
        // touch the last merged one. Ranges are start and end pairs: (0, 8) and (8, 134) touch and
        // become (0, 134).
        std::sort(m_claimed.begin(), m_claimed.end());
        std::vector<std::pair<uint64_t, uint64_t>> merged;
        for (const auto& range : m_claimed) {
            if (!merged.empty() && range.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, range.second);
            else
                merged.push_back(range);
        }
        return merged;
    }

    // Stays -1 until a note is found; CaptureMakerNoteOrigin gives up when it is still negative
    // after the walk.
    int64_t noteOffset = -1;
    uint64_t noteLength = 0;
    // Tag -> offset of its out-of-line value (the thumbnail under 513, the interoperability
    // directory under 40965).
    std::multimap<int, uint32_t> values;

private:
    bool Read(uint64_t at, void* buffer, size_t n)
    {
        return at + n <= m_limit && m_file.Seek(m_base + static_cast<int64_t>(at)) &&
               m_file.Read(buffer, n);
    }

    void Claim(uint64_t at, uint64_t n)
    {
        // A stretch that starts behind the block is dropped and one that runs over its end is cut
        // there, so a damaged length cannot claim more than the block holds.
        if (at >= m_limit || n == 0) return;
        m_claimed.emplace_back(at, std::min(m_limit, at + n));
    }

    // Claims one directory and what it points at; returns its link (0 when unreadable).
    uint64_t Directory(uint64_t at, int depth, bool chained)
    {
        uint8_t countBytes[2];
        // The visited set breaks loops between directories, and the depth limit bounds the
        // recursion through nested sub-directories.
        if (depth > 4 || !m_visited.insert(at).second || !Read(at, countBytes, 2)) return 0;
        const uint32_t count = platform::Load16(countBytes, m_little);
        if (count > 1000) return 0;
        // Twelve bytes for each entry plus the 4-byte link. With 10 entries that is 124 bytes, and
        // 126 are claimed with the count. A directory whose link lies outside the limit counts as
        // unreadable as a whole and claims nothing.
        std::vector<uint8_t> entries(12 * static_cast<size_t>(count) + 4);
        if (!Read(at + 2, entries.data(), entries.size())) return 0;
        Claim(at, 2 + entries.size());
        uint32_t thumbnailOffset = 0;
        uint32_t thumbnailLength = 0;
        platform::ByteReader reader(entries.data(), entries.size(), m_little);
        // The reader takes exactly 12 bytes in each round, so it stays in step with e and stands
        // on the link to the next directory when the loop ends.
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = entries.data() + 12 * i;
            const int tag = reader.U16();
            const int type = reader.U16();
            // Computed in 64 bits, because a damaged count times the element size would overflow
            // 32.
            const uint64_t size = static_cast<uint64_t>(TiffTypeSize(type)) * reader.U32();
            const uint32_t field = reader.U32();
            // A value of up to 4 bytes sits in the entry itself; a longer one lies at the offset
            // in the field. Three rationals take 24 bytes and are claimed at that offset.
            if (size > 4) {
                Claim(field, size);
                values.emplace(tag, field);
            }
            // The pointer is a single 4-byte value, so the test above does not record it. It is
            // kept here because KeepValuesInPlace looks up old positions by tag.
            if (tag == tifftags::kTagInteropIfd) values.emplace(tag, field);
            if (tag == tifftags::kTagExifIfd || tag == tifftags::kTagGpsIfd ||
                tag == tifftags::kTagInteropIfd)
                Directory(field, depth + 1, false);
            // Only a note in a sub-directory counts, not one in the main chain, and the first one
            // found wins. A note of 4 bytes or less sits inside its entry and has no offset to
            // keep.
            if (tag == tifftags::kTagMakerNote && depth > 0 && size > 4 && noteOffset < 0) {
                noteOffset = field;
                noteLength = size;
            }
            // Offset and length are only collected here, as both must be known before the
            // thumbnail can be claimed after the loop.
            if (chained && tag == tifftags::kTagJpegInterchangeFormat) thumbnailOffset = field;
            if (chained && tag == tifftags::kTagJpegInterchangeFormatLength)
                thumbnailLength = field;
            if (chained && tag == tifftags::kTagStripOffsets) Strips(e, entries.data(), count);
        }
        if (thumbnailOffset != 0) {
            Claim(thumbnailOffset, thumbnailLength);
            values.emplace(tifftags::kTagJpegInterchangeFormat, thumbnailOffset);
        }
        // The link to the next directory follows the entries.
        return chained || depth == 0 ? reader.U32() : 0;
    }

    // The strips of a thumbnail stored as strips: offsets from this entry, lengths from the
    // StripByteCounts entry.
    void Strips(const uint8_t* offsets, const uint8_t* entries, uint32_t count)
    {
        // The whole directory is searched, because the lengths entry normally follows the offsets
        // entry that the caller has just reached.
        const uint8_t* lengths = nullptr;
        for (uint32_t i = 0; i < count; ++i)
            if (platform::Load16(entries + 12 * i, m_little) == tifftags::kTagStripByteCounts)
                lengths = entries + 12 * i;
        if (lengths == nullptr) return;
        auto readValues = [this](const uint8_t* e, std::vector<uint32_t>& out) {
            platform::ByteReader entry(e, 12, m_little);
            entry.Skip(2);  // the tag
            const int type = entry.U16();
            // The cap keeps a damaged count from asking for a huge buffer; strips beyond it are
            // not claimed.
            const uint32_t n = std::min<uint32_t>(entry.U32(), 4096);
            const int width = type == EXIF_TYPE_SHORT ? 2 : type == EXIF_TYPE_LONG ? 4 : 0;
            if (width == 0) return;
            std::vector<uint8_t> bytes(static_cast<size_t>(width) * n);
            // Up to 4 bytes are held in the entry from its byte 8 on: one LONG or two SHORTs. More
            // lie at the offset in that field. When they cannot be read the list stays empty, and
            // no strip is claimed.
            if (bytes.size() <= 4)
                std::copy_n(e + 8, bytes.size(), bytes.begin());
            else if (!Read(entry.U32(), bytes.data(), bytes.size()))
                return;
            platform::ByteReader items(bytes.data(), bytes.size(), m_little);
            for (uint32_t k = 0; k < n; ++k) out.push_back(width == 2 ? items.U16() : items.U32());
        };
        std::vector<uint32_t> starts;
        std::vector<uint32_t> sizes;
        readValues(offsets, starts);
        readValues(lengths, sizes);
        // Offsets and lengths pair up by index; surplus items in the longer list have no partner
        // and are ignored.
        for (size_t k = 0; k < std::min(starts.size(), sizes.size()); ++k)
            Claim(starts[k], sizes[k]);
    }

    Source& m_file;
    int64_t m_base;
    uint64_t m_limit;
    bool m_little;
    // Start and end offsets in the order they were found; they may overlap until Claimed sorts and
    // merges them.
    std::vector<std::pair<uint64_t, uint64_t>> m_claimed;
    std::set<uint64_t> m_visited;
};

bool StartsWith(const std::vector<uint8_t>& bytes, const char* prefix, size_t n)
{
    // Compares n bytes rather than a C string, so a prefix may contain and end in a zero byte that
    // must match too.
    return bytes.size() >= n && std::memcmp(bytes.data(), prefix, n) == 0;
}

// The value field of tag in the directory at `at` of bytes, or -1.
int64_t FieldOf(const std::vector<uint8_t>& bytes, size_t at, bool little, int tag)
{
    platform::ByteReader reader(bytes.data(), bytes.size(), little);
    reader.Seek(at);
    const size_t count = reader.U16();
    // The count is not trusted alone: the search also ends when fewer than 12 bytes remain.
    for (size_t i = 0; i < count && reader.Remaining() >= 12; ++i) {
        const size_t entry = reader.Position();
        // The field follows tag, type and count, 8 bytes into the entry. For a directory at 0, the
        // second entry starts at 14 and its field is at 22.
        if (reader.U16() == tag) return static_cast<int64_t>(entry + 8);
        reader.Skip(10);
    }
    return -1;
}

}  // namespace

namespace exifio {

// Decided by the note's kind or by its opening bytes. PlanMovedNote copies a note read from a file
// only when this holds; otherwise it drops one it cannot rebuild, since offsets counted from the
// block would point at other bytes after a move.
bool MakerNoteIsSelfRelative(const std::vector<uint8_t>& note, int kind)
{
    // These makers count every offset of their note from a header of the note itself.
    return kind == MAKERNOTE_NIKON_TIFF || kind == MAKERNOTE_FUJIFILM ||
           StartsWith(note, "OLYMPUS\0", 8) || StartsWith(note, "OM SYSTEM\0", 10) ||
           StartsWith(note, "Apple iOS\0", 10);
}

MakerNotePointer MakerNotePointerOf(const CExifData& block, int tag)
{
    // The same tag number means different things to different makers, so the make from the first
    // directory helps choose the branch. It is cut at its first zero byte and lower-cased before
    // the search.
    std::string make;
    if (const ExifTagRecord* record = FindInList(block.ifd0, tifftags::kTagMake); record != nullptr)
        make = ToLowerCopy(std::string(record->data.begin(),
                                       std::find(record->data.begin(), record->data.end(), 0)));
    MakerNotePointer pointer;
    if (block.makerNoteKind == MAKERNOTE_OLYMPUS || ContainsString(make, "olympus")) {
        // Equipment, camera settings, raw development, image processing, focus and raw
        // information directories; the preview picture.
        if ((tag >= 0x2010 && tag <= 0x2050) || tag == 0x3000) pointer.kind = pointer.Directory;
        // The value is where the data starts, and tag 0x0089 holds its length; WriteRebuiltNote
        // needs both to carry the data along.
        if (tag == 0x0088) pointer = {MakerNotePointer::DataStart, 0x0089};
    } else if (ContainsString(make, "minolta") || ContainsString(make, "konica")) {
        if (tag == 0x0088) pointer = {MakerNotePointer::DataStart, 0x0089};
    } else if (block.makerNoteKind == MAKERNOTE_NIKON_SHORT || ContainsString(make, "nikon")) {
        // The preview directory, whose own entries point at the preview picture.
        if (tag == tifftags::kTagNikonPreviewIfd) pointer.kind = pointer.Unfollowable;
    } else if (ContainsString(make, "canon")) {
        // Decision data somewhere in the file, of a length nothing gives.
        if (tag == tifftags::kTagCanonDataPointer) pointer.kind = pointer.Unfollowable;
    }
    return pointer;
}

int64_t CanonPointerField(const ExifMakerNoteOrigin& origin)
{
    // Without a header the directory starts at the note's first byte, so the search can begin at
    // 0. The result is a position inside the note, to which PlaceNoteAtItsOffset adds the note's
    // own offset.
    if (origin.kind != MAKERNOTE_PLAIN || origin.headerSize != 0) return -1;
    return FieldOf(origin.bytes, 0, origin.littleEndian, tifftags::kTagCanonDataPointer);
}

bool OriginBytes(const ExifMakerNoteOrigin& origin, uint64_t from, uint64_t to,
                 std::vector<uint8_t>& out)
{
    // Both ends count from the block's base, and from must not exceed to. The saved block is tried
    // first; it is filled only for a JPEG, so for other files just the note's own bytes can
    // answer.
    if (to <= origin.block.size()) {
        out.assign(origin.block.begin() + static_cast<std::ptrdiff_t>(from),
                   origin.block.begin() + static_cast<std::ptrdiff_t>(to));
        return true;
    }
    // With a note of 200 bytes at offset 500 and no saved block, 520 to 540 gives its bytes 20 to
    // 40, while 690 to 710 fails and leaves out untouched.
    if (from < origin.offset || to > origin.offset + origin.bytes.size()) return false;
    out.assign(origin.bytes.begin() + static_cast<std::ptrdiff_t>(from - origin.offset),
               origin.bytes.begin() + static_cast<std::ptrdiff_t>(to - origin.offset));
    return true;
}

int64_t NikonPreviewEnd(const ExifMakerNoteOrigin& origin, int64_t& pointerField)
{
    // The two results tell three cases apart. A negative pointerField means there is no preview
    // pointer. A valid pointerField with -1 returned means the preview directory cannot be read,
    // and PlanMovedNote then zeroes the pointer. Otherwise the return value is the length, from
    // the note's start, that must move together.
    pointerField = -1;
    const std::vector<uint8_t>& note = origin.bytes;
    // A 10-byte maker header is followed by a TIFF header of its own, with the byte order at 10
    // and the directory offset at 14 to 17, hence at least 18 bytes.
    if (origin.kind != MAKERNOTE_NIKON_TIFF || note.size() < 18) return -1;
    const bool little = note[10] == 'I';
    platform::ByteReader noteReader(note.data(), note.size(), little);
    noteReader.Seek(14);
    // Offsets count from the inner TIFF header, so 10 is added to get a position in the note: an
    // offset of 8 puts the directory at 18.
    const size_t ifd = 10 + static_cast<size_t>(noteReader.U32());
    pointerField = FieldOf(note, ifd, little, tifftags::kTagNikonPreviewIfd);
    if (pointerField < 0) return -1;
    // The preview directory and its picture may lie behind the note: read them from the
    // block as it was.
    noteReader.Seek(static_cast<size_t>(pointerField));
    const uint64_t sub = 10 + static_cast<uint64_t>(noteReader.U32());
    std::vector<uint8_t> directory;
    // The count is fetched first, because it gives the size of the second, full read of count,
    // entries and link.
    if (!OriginBytes(origin, origin.offset + sub, origin.offset + sub + 2, directory)) return -1;
    const uint64_t count = platform::ByteReader(directory.data(), directory.size(), little).U16();
    if (count > 100 || !OriginBytes(origin, origin.offset + sub,
                                    origin.offset + sub + 2 + 12 * count + 4, directory))
        return -1;
    uint64_t end = sub + directory.size();
    const int64_t start = FieldOf(directory, 0, little, 0x201);
    const int64_t length = FieldOf(directory, 0, little, 0x202);
    if (start >= 0 && length >= 0) {
        platform::ByteReader fields(directory.data(), directory.size(), little);
        fields.Seek(static_cast<size_t>(start));
        const uint64_t pictureStart = fields.U32();
        fields.Seek(static_cast<size_t>(length));
        // The picture's start also counts from the inner header: start 2000 and length 5000 give
        // an end of 7010. The maximum keeps the directory included when the picture lies before
        // it. Whether those bytes are still held is for the caller to find out through
        // OriginBytes.
        end = std::max<uint64_t>(end, 10 + pictureStart + fields.U32());
    }
    return static_cast<int64_t>(end);
}

}  // namespace exifio

void CExifFile::CaptureMakerNoteOrigin(Source& file, int64_t base, int64_t fileSize)
{
    // Cleared first, and the new origin is built in a local and moved in as the last step, so an
    // early return leaves no half-filled origin behind.
    makerNoteOrigin = ExifMakerNoteOrigin();
    const ExifTagRecord* note = FindInList(exif, tifftags::kTagMakerNote);
    if (note == nullptr || fileSize <= base) return;

    ExifMakerNoteOrigin origin;
    uint64_t limit = static_cast<uint64_t>(fileSize - base);
    uint8_t head[10];
    // In a JPEG, 10 bytes stand before the TIFF header: the APP1 marker, a 2-byte length and the
    // 6-byte Exif signature.
    if (base >= 10 && file.Seek(base - 10) && file.Read(head, 10) && head[0] == 0xFF &&
        head[1] == 0xE1 && std::memcmp(head + 4, "Exif\0\0", 6) == 0) {
        // Segment lengths are big-endian whatever the block's byte order. The length counts itself
        // and the signature, so 16 is the least that leaves room for the 8-byte TIFF header.
        const uint32_t length = platform::Load16(head + 2, false);
        if (length < 16) return;
        origin.fromJpeg = true;
        // The length field starts at base - 8. With base 12 and length 1000 the segment ends at
        // 1004 and the block holds 992 bytes.
        origin.segmentEnd = base - 8 + length;
        limit = std::min<uint64_t>(limit, length - 8);
    }
    uint8_t start[4];
    if (!file.Seek(base + 4) || !file.Read(start, 4)) return;
    BlockWalk walk(file, base, limit, littleEndian);
    walk.Walk(platform::Load32(start, littleEndian));
    // The walk must have met the same note that the loaded record holds; a different length means
    // its offset cannot be relied on.
    if (walk.noteOffset < 0 || walk.noteLength != note->data.size() || walk.noteOffset > UINT32_MAX)
        return;
    // Equal length is not enough: the bytes at that offset are read again and compared, which also
    // rules out a note changed since it was loaded.
    std::vector<uint8_t> check(note->data.size());
    if (!file.Seek(base + walk.noteOffset) || !file.Read(check.data(), check.size()) ||
        check != note->data)
        return;

    origin.offset = static_cast<uint32_t>(walk.noteOffset);
    origin.bytes = note->data;
    // Copies the records themselves, so later edits to makerNote leave this snapshot alone for
    // MakerNoteUnchanged to compare with.
    for (const auto& record : makerNote) origin.directory.push_back(*record);
    origin.kind = makerNoteKind;
    origin.headerSize = makerNoteHeaderSize;
    origin.littleEndian = makerNoteLittleEndian;
    origin.path = fileName;
    // Only a JPEG's block is bounded by its segment; a TIFF's stretches between directories
    // are its pictures, which its own writer moves.
    if (origin.fromJpeg) {
        origin.block.resize(static_cast<size_t>(limit));
        if (!file.Seek(base) || !file.Read(origin.block.data(), origin.block.size())) return;
        uint64_t at = 0;
        // The gaps between claimed ranges are stored as offset and length. Claims of 0 to 200 and
        // 300 to 400 in a block of 500 leave (200, 100) and (400, 100). PlaceNoteAtItsOffset puts
        // these bytes back, as the note may point into them.
        for (const auto& [from, to] : walk.Claimed()) {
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
    const ExifTagRecord* note = FindInList(exif, tifftags::kTagMakerNote);
    // Both forms of the note are compared, the raw bytes here and the decoded records below, so an
    // edit to either one is noticed.
    if (!origin.valid || note == nullptr || note->data != origin.bytes ||
        note->ByteSize() != origin.bytes.size() || makerNoteKind != origin.kind ||
        makerNoteHeaderSize != origin.headerSize || makerNoteLittleEndian != origin.littleEndian ||
        makerNote.size() != origin.directory.size())
        return false;
    // Records are compared by position, so a changed order counts as a change too. The equal sizes
    // checked above keep the index valid in both lists.
    for (size_t i = 0; i < makerNote.size(); ++i) {
        const ExifTagRecord& now = *makerNote[i];
        const ExifTagRecord& then = origin.directory[i];
        if (now.tag != then.tag || now.type != then.type || now.count != then.count ||
            now.data != then.data)
            return false;
    }
    return true;
}
