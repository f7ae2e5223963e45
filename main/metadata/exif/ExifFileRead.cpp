// Finding and reading the EXIF block of a picture file: JPEG APP1, TIFF, and the raw
// containers that hold a TIFF block (Minolta, Fujifilm, Olympus) or a Canon CIFF heap.
#include <sys/types.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <set>

#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "framework/TiffTags.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/ByteReader.h"

namespace {

// Maker notes and the GPS directory are the only nesting; a deeper one is a crafted loop.
constexpr int kMaxIfdDepth = 4;
// Nested CIFF heaps of real files go two levels deep.
constexpr int kMaxCiffDepth = 8;
// Directories of the IFD chain after IFD0 (pages of a TIFF) that are read at most.
constexpr int kMaxChainLength = 256;
// Caps the copy ParseCiff takes of a text or number record. A longer record is cut, not refused:
// one of 5000 bytes yields its first 768. The embedded thumbnail is exempt and is read at its full
// length.
constexpr size_t kMaxCiffRecordBytes = 768;

// Data shorter than the prefix is simply no match, so a tiny maker note is not read past its end.
bool PrefixNoCase(const std::vector<uint8_t>& data, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (data.size() < n) return false;
    return EqualsNoCase(std::string_view(reinterpret_cast<const char*>(data.data()), n), prefix);
}

// Walks the marker segments of the JPEG that starts at `start` up to its EXIF APP1; base is
// then the position of the TIFF header. False at the start of scan or a broken structure.
bool FindJpegExif(exifio::Source& file, int64_t start, int64_t& base)
{
    uint8_t soi[2];
    if (!file.Seek(start) || !file.Read(soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    // Holds the position of the FF byte of the current marker. Each round seeks to it afresh, so
    // it does not matter how far a name check has read.
    int64_t segment = start + 2;
    for (;;) {
        uint8_t marker[4];
        if (!file.Seek(segment) || !file.Read(marker, 4) || marker[0] != 0xFF) return false;
        if (marker[1] == 0xDA) return false;
        // JPEG segment lengths are big-endian, whatever byte order the TIFF block inside uses.
        const uint32_t length = platform::Load16(marker + 2, false);
        if (marker[1] == 0xE1) {
            uint8_t name[6];
            if (file.Read(name, 6) && std::memcmp(name, "Exif\0\0", 6) == 0) {
                // Two bytes of marker, two of length and six of name precede the TIFF header. An
                // APP1 directly behind the start of image has segment 2, so base becomes 12. An
                // APP1 with another name is stepped over like the other segments.
                base = segment + 10;
                return true;
            }
        }
        // A length below 2 would not move on: such a segment chain is broken.
        if (length < 2) return false;
        // The length counts its own two bytes but not the marker's, hence the extra 2: a segment
        // at 2 with length 16 is followed by one at 20.
        segment += 2 + static_cast<int64_t>(length);
    }
}

bool IsThumbnailDirectory(const ExifTagList& list)
{
    // A directory holding a JPEG thumbnail is the thumbnail's, whatever else it says: some
    // cameras repeat their make, model and date in it.
    if (exifio::FindInList(list, tifftags::kTagJpegInterchangeFormat) != nullptr &&
        exifio::FindInList(list, tifftags::kTagJpegInterchangeFormatLength) != nullptr)
        return true;
    // Without the JPEG pair, one tag outside both ranges makes this an ordinary page. A directory
    // with no entries passes the loop and counts as the thumbnail's.
    for (const auto& record : list) {
        const int tag = record->tag;
        if (!((tag >= tifftags::kTagImageWidth && tag <= tifftags::kTagResolutionUnit) ||
              (tag >= tifftags::kTagJpegInterchangeFormat &&
               tag <= tifftags::kTagReferenceBlackWhite)))
            return false;
    }
    return true;
}

}  // namespace

namespace exifio {

int64_t FileSize(FILE* file)
{
    const off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    // If the old position cannot be restored the size is withheld too, since the caller's next
    // read would come from the wrong place.
    if (fseeko(file, position, SEEK_SET) != 0) return -1;
    return size;
}

bool Seek(FILE* file, int64_t position)
{
    // The sign is tested before the call, so a position computed from broken offsets is refused
    // without moving the file.
    return position >= 0 && fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

int64_t Tell(FILE* file) { return ftello(file); }

bool ReadExact(FILE* file, void* buffer, size_t n)
{
    return n == 0 || fread(buffer, 1, n, file) == n;
}

uint32_t RecordInteger(const ExifTagRecord& record, bool littleEndian)
{
    // The record's type is not consulted; four bytes are decoded as one number. ReadIfdAt stores
    // the whole four-byte field even for shorter values, so this padding serves records built
    // elsewhere, such as the two-byte orientation from ParseCiff. Little-endian 06 00 is padded to
    // 06 00 00 00 and gives 6.
    if (record.data.size() < 4) {
        uint8_t bytes[4] = {};
        std::memcpy(bytes, record.data.data(), record.data.size());
        return DecodeInteger(bytes, 4, littleEndian);
    }
    return DecodeInteger(record.data.data(), 4, littleEndian);
}

const ExifTagRecord* FindInList(const ExifTagList& list, int tag)
{
    // With a repeated tag the first record wins. The list keeps ownership, so the pointer is good
    // only as long as the record stays in the list.
    for (const auto& record : list)
        if (record->tag == tag) return record.get();
    return nullptr;
}

}  // namespace exifio

using namespace exifio;

CExifFile::CExifFile() { Reset(); }

CExifFile::~CExifFile() { Reset(); }

void CExifFile::Reset()
{
    Clear();
    fileName.clear();
    // LocateExif and Load only ever turn this on, and Load returns early when isCiff is set. Both
    // must start false, or one raw file would affect the next file loaded into the same object.
    readOnly = false;
    isCiff = false;
    ciffThumbnailOffset = 0;
    ciffThumbnailSize = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not be bound to do.
    std::vector<uint8_t>().swap(thumbnail);
    thumbnailSize = 0;
    makerNoteOrigin = ExifMakerNoteOrigin();
}

bool CExifFile::SetUpdateDateTime(bool update)
{
    // The former setting is returned so that a caller can change it for a while and put it back.
    const bool previous = updateDateTime;
    updateDateTime = update;
    return previous;
}

bool CExifFile::SetUpdatePixelSize(bool update)
{
    const bool previous = updatePixelSize;
    updatePixelSize = update;
    return previous;
}

// Finds the block, then reads IFD0, the EXIF directory, GPS and the chain of further directories,
// and last decides whether the file may be written. A true result says the block was read, not
// that the file is writable: that is in readOnly. After false the object need not be empty, as
// only a failure in the chain resets it.
bool CExifFile::Load(const std::string& path)
{
    Reset();
    // Every read of the block comes from memory: a JPEG's block, thumbnail included, lies in
    // the first read of the file.
    FileSource f(path);
    if (!f.IsOpen()) return false;
    fileName = path;
    const int64_t fileSize = f.Size();
    if (fileSize < 0) return false;

    int64_t base = 0;
    bool little = littleEndian;
    if (!LocateExif(f, base, little)) return false;
    // ParseCiff has already filled the lists from within LocateExif, and has no TIFF directory for
    // the steps below to follow. The file is read-only by then.
    if (isCiff) return true;
    littleEndian = little;
    makerNoteLittleEndian = little;

    uint32_t next = 0;
    // Relies on LocateExif having left the position at IFD0's entry count. The link behind the
    // entries arrives in next and starts the chain below.
    if (!ReadIfdAt(f, base, little, ifd0, EXIF_IFD0, next, 0)) return false;

    const ExifTagRecord* exifPointer = nullptr;
    // Searched from the back, so the last EXIF pointer wins when the tag is repeated, unlike
    // FindInList.
    for (auto it = ifd0.rbegin(); it != ifd0.rend(); ++it)
        if ((*it)->tag == tifftags::kTagExifIfd) {
            exifPointer = it->get();
            break;
        }
    if (exifPointer != nullptr) {
        uint32_t exifNext = 0;
        if (!f.Seek(base + RecordInteger(*exifPointer, little))) return false;
        // The EXIF directory is expected to stand alone: a link to a further one fails the load
        // just as an unreadable directory does.
        if (!ReadIfdAt(f, base, little, exif, EXIF_IFD_EXIF, exifNext, 0) || exifNext != 0)
            return false;
    }

    ReadGps(f, base, little, 0);

    std::set<uint32_t> visited;
    while (next != 0) {
        // An offset seen before means the chain loops, and would otherwise be read again and
        // again. A directory linking to itself is caught on the second round, when insert reports
        // the duplicate.
        if (!visited.insert(next).second || static_cast<int>(visited.size()) > kMaxChainLength ||
            !f.Seek(base + next)) {
            Reset();
            return false;
        }
        const int number = extraIfdCount;
        // The directory is read into the next free number and taken out again if it proves to be
        // the thumbnail's, which keeps the numbers without gaps. A chain of page, thumbnail, page
        // leaves the two pages at 0 and 1.
        ExifTagList& list = extraIfds[number];
        ClearTagList(list);
        ++extraIfdCount;
        uint32_t link = 0;
        if (!ReadIfdAt(f, base, little, list, EXIF_IFD_EXTRA, link, 0)) {
            Reset();
            return false;
        }
        next = link;
        if (!IsThumbnailDirectory(list)) continue;
        ClearTagList(ifd1);
        ifd1 = std::move(list);
        extraIfds.erase(number);
        --extraIfdCount;
        // A later thumbnail directory replaces an earlier one. The earlier picture goes first, so
        // that a directory without the JPEG pair does not end up with another directory's picture.
        std::vector<uint8_t>().swap(thumbnail);
        thumbnailSize = 0;
        const ExifTagRecord* offsetRecord = FindInList(ifd1, tifftags::kTagJpegInterchangeFormat);
        const ExifTagRecord* lengthRecord =
            FindInList(ifd1, tifftags::kTagJpegInterchangeFormatLength);
        if (offsetRecord == nullptr || lengthRecord == nullptr) continue;
        const uint32_t offset = RecordInteger(*offsetRecord, little);
        const uint32_t length = RecordInteger(*lengthRecord, little);
        if (!f.Seek(base + offset)) {
            Reset();
            return false;
        }
        // A length beyond the whole file cannot be a thumbnail; taking it would only allocate.
        if (length == 0 || static_cast<int64_t>(length) > fileSize) continue;
        thumbnail.assign(length, 0);
        const size_t got = f.ReadSome(thumbnail.data(), length);
        (void)got;  // bytes past the end of the file stay zero
        // The declared length is recorded, not the number of bytes read, so it agrees with the
        // size of the zero-filled buffer.
        thumbnailSize = length;
    }
    CaptureMakerNoteOrigin(f, base, fileSize);

    // The picture loader decides what the file is; for a JPEG whose header lies in the bytes
    // already read, libjpeg's verdict on them is the loader's.
    std::optional<bool> jpeg;
    // For a raw file's name the answer stays unset, and the loader decides from the path instead.
    if (!IsRawFileName(path))
        jpeg = JpegHeaderReads(f.Head().data(), f.Head().size(), f.HeadIsWholeFile());
    int fileFormat = QV_FILE_NONE;
    if (jpeg) {
        // A JPEG start whose header libjpeg refuses gives no format. Loading still succeeds, but
        // the file becomes read-only.
        fileFormat = *jpeg ? QV_FILE_JPEG : QV_FILE_NONE;
    } else {
        CqvImageLoader loader;
        fileFormat = loader.ReadHeader(path).fileFormat;
    }
    // A DNG is built as a TIFF, so the format alone would let it through; its extension keeps it
    // read-only.
    const bool writable = (fileFormat == QV_FILE_JPEG || fileFormat == QV_FILE_TIFF) &&
                          GetFileExtLower(path) != ".dng";
    // A TIFF's further pages (read as the thumbnail directory or the further directories)
    // must be carried into the rewritten file; one that cannot makes the file read-only.
    bool pagesCopyable = true;
    if (fileFormat == QV_FILE_TIFF) {
        if (!ifd1.empty()) pagesCopyable = PageCanBeCopied(ifd1, littleEndian);
        for (const auto& [number, page] : extraIfds)
            pagesCopyable = pagesCopyable && PageCanBeCopied(page, littleEndian);
    }
    readOnly = readOnly || !writable || !pagesCopyable ||
               (fileFormat == QV_FILE_TIFF && HoldsRawData(ifd0, littleEndian));
    return true;
}

bool CExifFile::LocateExif(FILE* file, int64_t& base, bool& little)
{
    // The wrapper moves the caller's own file, so after success that file stands where the Source
    // overload left it, at IFD0's entry count.
    StdioSource source(file);
    return LocateExif(source, base, little);
}

// On success base is the position that the block's offsets count from, little its byte order, and
// the source stands at IFD0's entry count. A CIFF file is the exception: its heap is parsed right
// here, and isCiff tells the caller that no directory follows. readOnly may have been set even
// when the result is false.
bool CExifFile::LocateExif(Source& file, int64_t& base, bool& little)
{
    uint8_t head[8];
    if (!file.Seek(0) || !file.Read(head, 8)) return false;
    const int64_t fileSize = file.Size();
    bool haveMark = false;

    if (head[0] == 0x00 && std::memcmp(head + 1, "MRM", 3) == 0) {
        // Each block has an eight-byte head, whose last four bytes are a big-endian length that
        // leaves the head out. With a first block at 8 of length 24 the next stands at 40; if that
        // is the TTW block, base is 48. Every step moves on by at least 8, so the size check ends
        // the walk.
        int64_t block = 8;
        for (;;) {
            uint8_t blockHead[8];
            if (!file.Seek(block) || !file.Read(blockHead, 8)) return false;
            const uint32_t length = platform::Load32(blockHead + 4, false);
            if (blockHead[0] == 0 && std::memcmp(blockHead + 1, "TTW", 3) == 0) break;
            block += 8 + static_cast<int64_t>(length);
            if (block > fileSize) return false;
        }
        base = block + 8;
        readOnly = true;
    } else if ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M')) {
        base = 0;
        little = head[0] == 'I';
        haveMark = true;
        // Covers bytes 2 to 13 of the file. In a CIFF file these are the four-byte heap offset and
        // then the signature. A TIFF may be too short for this read, which is no error.
        uint8_t more[12];
        if (!file.Seek(2)) return false;
        if (file.Read(more, 12) && std::memcmp(more + 4, "HEAPCCDR", 8) == 0) {
            isCiff = true;
            readOnly = true;
            littleEndian = little;
            makerNoteLittleEndian = little;
            const int64_t start = platform::Load32(more, little);
            // A heap offset at or behind the end of the file still counts as a CIFF file, just one
            // without records.
            if (start >= fileSize) return true;
            ParseCiff(file, start, fileSize - start, 0);
            return true;
        }
        // The probe above moved the position; the magic number must be read from directly behind
        // the byte-order mark.
        if (!file.Seek(2)) return false;
    } else if (head[0] == 0xFF && head[1] == 0xD8) {
        if (!FindJpegExif(file, 0, base)) return false;
    } else {
        uint8_t name[6];
        if (std::memcmp(head, "FUJIFILM", 8) != 0) return false;
        // The six bytes of the name at 114 put the TIFF header at 120.
        if (file.Seek(114) && file.Read(name, 6) && std::memcmp(name, "Exif\0\0", 6) == 0) {
            base = 120;
        } else {
            // Later files place their embedded JPEG elsewhere and give its offset at 84.
            const int64_t jpeg = file.Seek(84) ? file.ReadInteger(4, false) : -1;
            // Rejects both an offset of 0 and the -1 of a failed read. FindJpegExif works from the
            // JPEG's position in the whole file, so base needs no correction.
            if (jpeg <= 0 || !FindJpegExif(file, jpeg, base)) return false;
        }
        readOnly = true;
    }

    // In a container the mark stands at base and has not been read yet. Reading it here also
    // leaves the position at the magic number, where the branch for a plain TIFF already stands.
    if (!haveMark) {
        uint8_t mark[2];
        if (!file.Seek(base) || !file.Read(mark, 2) || mark[0] != mark[1] ||
            (mark[0] != 'I' && mark[0] != 'M'))
            return false;
        little = mark[0] == 'I';
    }
    const int64_t magic = file.ReadInteger(2, little);
    // Blocks with these two magic numbers are laid out like a TIFF for reading, but the file is
    // not to be written.
    if (magic == 0x4F52 || magic == 0x5352)
        readOnly = true;
    else if (magic != 42)
        return false;
    const int64_t ifdOffset = file.ReadInteger(4, little);
    if (ifdOffset < 0) return false;
    // The offset counts from base: with base 12 and an offset of 8, IFD0 is at 20.
    return file.Seek(base + ifdOffset);
}

bool CExifFile::ReadIfd(FILE* file, int64_t base, bool little, ExifTagList& list, int ifd,
                        uint32_t& next)
{
    StdioSource source(file);
    return ReadIfdAt(source, base, little, list, ifd, next, 0);
}

// Reads from the source's current position, which the caller must have set to the entry count.
// Records are appended, so the list should come in empty; on failure it is emptied. A maker note
// inside is handed to ReadMakerNote, which calls back here one level deeper with the makerNote
// list.
bool CExifFile::ReadIfdAt(Source& file, int64_t base, bool little, ExifTagList& list, int ifd,
                          uint32_t& next, int depth)
{
    auto fail = [&list] {
        ClearTagList(list);
        return false;
    };
    const int64_t fileSize = file.Size();
    const int64_t entryCount = file.ReadInteger(2, little);
    if (fileSize < 0 || entryCount < 0 || entryCount > 1000 || depth > kMaxIfdDepth) return fail();

    // Values of one directory do not overlap in real files; a crafted directory repeating a
    // file-sized value would otherwise make the reader allocate many times the file.
    uint64_t budget = 4 * static_cast<uint64_t>(fileSize) + 65536;
    for (int64_t i = 0; i < entryCount; ++i) {
        uint8_t entry[12];
        if (!file.Read(entry, 12)) return fail();
        platform::ByteReader fields(entry, sizeof entry, little);
        const int tag = fields.U16();
        int type = fields.U16();
        uint64_t count = fields.U32();
        const uint32_t valueField = fields.U32();
        if (TiffTypeSize(type) == 0) return fail();
        // Worked out in 64 bits because count can be close to 2^32: 0xFFFFFFFF values of 8 bytes
        // would wrap in 32 bits and could slip past the size checks below.
        uint64_t byteSize = count * static_cast<uint64_t>(TiffTypeSize(type));
        const int64_t afterEntry = file.Tell();

        // The entry only points at a directory, so the record takes that directory's bytes as its
        // value: two of count, twelve per entry and four of link. Two entries make 30 bytes. The
        // count has to be fetched first, and the position put back for the entries that follow.
        if (tag == tifftags::kTagInteropIfd) {
            const int64_t n = file.Seek(base + valueField) ? file.ReadInteger(2, little) : -1;
            if (n < 0 || !file.Seek(afterEntry)) return fail();
            type = EXIF_TYPE_UNDEFINED;
            count = byteSize = 12 * static_cast<uint64_t>(n) + 6;
        }

        std::vector<uint8_t> bytes;
        if (byteSize > 4 || tag == tifftags::kTagInteropIfd) {
            if (byteSize > static_cast<uint64_t>(fileSize) || count > INT32_MAX ||
                byteSize > budget)
                return fail();
            budget -= byteSize;
            bytes.resize(byteSize);
            if (!file.Seek(base + valueField) || !file.Read(bytes.data(), byteSize) ||
                !file.Seek(afterEntry))
                return fail();
        } else {
            // All four bytes of the field are kept even if the value is shorter: a single SHORT
            // leaves two bytes beyond its count. RecordInteger can so decode the field directly,
            // and code that needs the exact length must go by type and count.
            bytes.assign(entry + 8, entry + 12);
        }

        auto record = std::make_unique<ExifTagRecord>(tag, type, ifd, static_cast<int32_t>(count),
                                                      std::move(bytes));
        // A value of up to four bytes sits in the entry itself, so valueField would be no offset
        // to a note. A note tag found inside a maker note is kept as a plain value and not parsed.
        if (tag == tifftags::kTagMakerNote && ifd != EXIF_IFD_MAKERNOTE && byteSize > 4) {
            const int64_t noteStart = base + valueField;
            if (!ReadMakerNote(file, base, little, *record, noteStart, depth)) return fail();
            // The entries are read one after another, and the note's directory has moved the
            // position away.
            if (!file.Seek(afterEntry)) return fail();
            if (record->data.empty()) continue;  // dropped: its directory could not even be reached
        }
        list.push_back(std::move(record));
    }
    const int64_t link = file.ReadInteger(4, little);
    if (link < 0) return fail();
    next = static_cast<uint32_t>(link);
    return true;
}

// Works out the maker-note layout and reads its directory into makerNote. False only for a
// Nikon note with its own TIFF header that is broken, which fails the enclosing directory;
// a note whose directory cannot be read stays an opaque value. Empties record.data when the
// note's directory cannot even be reached (the entry is then dropped).
bool CExifFile::ReadMakerNote(Source& file, int64_t base, bool little, ExifTagRecord& record,
                              int64_t noteStart, int depth)
{
    const std::vector<uint8_t>& data = record.data;
    // These defaults describe a note without a known header: its directory starts at once, in the
    // block's byte order, with offsets counted from the block's base. The branches below change
    // only what differs; the Olympus one keeps the base and skips eight bytes.
    int kind = MAKERNOTE_PLAIN;
    int headerSize = 0;
    int64_t dirBase = base;
    bool noteLittle = little;
    if (PrefixNoCase(data, "OLYMP")) {
        kind = MAKERNOTE_OLYMPUS;
        headerSize = 8;
    } else if (PrefixNoCase(data, "FUJIFILM")) {
        kind = MAKERNOTE_FUJIFILM;
        headerSize = 12;
        dirBase = noteStart;
        noteLittle = true;
    } else if (PrefixNoCase(data, "NIKON")) {
        platform::ByteReader header(data.data(), data.size(), true);
        header.Seek(6);
        const uint32_t version = data.size() >= 8 ? header.U16() : 0;
        // The version is read as little-endian here, before the note's own order is known. Bytes
        // 02 00 read as 2, 00 02 as 512 and 02 10 as 4098.
        if (version == 2 || version == 512 || version == 4098) {
            kind = MAKERNOTE_NIKON_TIFF;
            // The note's TIFF header begins at its byte 10 and is eight bytes long, so the
            // directory is taken to start at 18. For a note at 1000, offsets count from 1010 and
            // the directory is at 1018.
            headerSize = 18;
            dirBase = noteStart + 10;
            if (data.size() < 14 || data[10] != data[11] || (data[10] != 'M' && data[10] != 'I'))
                return false;
            noteLittle = data[10] == 'I';
            header.SetLittleEndian(noteLittle);
            header.Seek(12);
            if (header.U16() != 42) return false;
        } else {
            kind = MAKERNOTE_NIKON_SHORT;
            headerSize = 8;
        }
    }
    makerNoteKind = kind;
    makerNoteHeaderSize = headerSize;
    makerNoteLittleEndian = noteLittle;
    if (!file.Seek(noteStart + headerSize)) {
        std::vector<uint8_t>().swap(record.data);
        return true;
    }
    uint32_t next = 0;
    if (!ReadIfdAt(file, dirBase, noteLittle, makerNote, EXIF_IFD_MAKERNOTE, next, depth + 1)) {
        // The note's bytes remain in the record and its kind stays set; only the header size and
        // the list are cleared. The link read into next is not followed.
        makerNoteHeaderSize = 0;
        ClearTagList(makerNote);
    }
    return true;
}

// IFD0 must have been read before, as it holds the pointer. A missing or broken GPS directory
// leaves the list empty and does not fail the load.
void CExifFile::ReadGps(Source& file, int64_t base, bool little, int depth)
{
    ClearTagList(gps);
    const ExifTagRecord* pointer = FindInList(ifd0, tifftags::kTagGpsIfd);
    if (pointer == nullptr) return;
    uint32_t next = 0;
    if (!file.Seek(base + RecordInteger(*pointer, little)) ||
        !ReadIfdAt(file, base, little, gps, EXIF_IFD_GPS, next, depth + 1))
        ClearTagList(gps);
}

// A heap ends with a four-byte offset to its record table, counted from the heap's own start. For
// a heap at 26 of length 1000 that offset is read at 1022; a value of 900 puts the record count at
// 926 and the first ten-byte record at 928. Broken heaps are left quietly, keeping what was
// collected before. littleEndian must be set already.
void CExifFile::ParseCiff(Source& file, int64_t offset, int64_t length, int depth)
{
    const int64_t fileSize = file.Size();
    if (depth > kMaxCiffDepth || offset < 0 || length < 6 || fileSize < 0 ||
        offset + length > fileSize)
        return;
    const bool little = littleEndian;
    if (!file.Seek(offset + length - 4)) return;
    const int64_t tableOffset = file.ReadInteger(4, little);
    if (tableOffset < 0 || tableOffset + 2 > length || !file.Seek(offset + tableOffset)) return;
    const int64_t recordCount = file.ReadInteger(2, little);
    if (recordCount < 0 || tableOffset + 2 + recordCount * 10 > length) return;

    for (int64_t i = 0; i < recordCount; ++i) {
        const int64_t recordPos = offset + tableOffset + 2 + i * 10;
        uint8_t raw[10];
        if (!file.Seek(recordPos) || !file.Read(raw, 10)) return;
        platform::ByteReader fields(raw, sizeof raw, little);
        uint32_t type = fields.U16();
        std::vector<uint8_t> data;
        uint32_t dataLength = 0;
        uint32_t dataOffset = 0;
        bool inlineData = false;
        // With this bit set, the eight bytes behind the type are the value itself instead of a
        // length and an offset.
        if (type & 0x4000) {
            type &= 0x3FFF;
            inlineData = true;
            data.assign(raw + 2, raw + 10);
            dataLength = 8;
        } else {
            dataLength = fields.U32();
            dataOffset = fields.U32();
            if (static_cast<int64_t>(dataOffset) + dataLength > length)
                continue;  // a record reaching outside its heap is not trusted
        }
        if (type == 0x0032) type = 0x1032;
        // The high byte tells how a record is stored: 0x0800 is text, 0x1000 16-bit numbers,
        // 0x1800 32-bit numbers, and 0x2800 and 0x3000 are nested heaps.
        const uint32_t high = type & 0xFF00;

        if (type == 0x2007 && !inlineData) {
            ciffThumbnailOffset = static_cast<uint32_t>(offset + dataOffset);
            ciffThumbnailSize = static_cast<int32_t>(dataLength);
            // The allocation is bounded, since the record was found to lie within its heap and the
            // heap within the file.
            thumbnail.assign(dataLength, 0);
            if (!file.Seek(offset + dataOffset) || !file.Read(thumbnail.data(), dataLength)) {
                std::vector<uint8_t>().swap(thumbnail);
                ciffThumbnailSize = 0;
                thumbnailSize = 0;
                continue;
            }
            thumbnailSize = dataLength;
            continue;
        }
        if (high == 0x2800 || high == 0x3000) {
            // The nested heap counts its offsets from its own start, so it is given its position
            // in the file. Its records land in the same lists as the parent's.
            if (!inlineData) ParseCiff(file, offset + dataOffset, dataLength, depth + 1);
            continue;
        }
        if (high != 0x0800 && high != 0x1000 && high != 0x1800) continue;
        if (!inlineData) {
            const size_t take = std::min<size_t>(dataLength, kMaxCiffRecordBytes);
            data.resize(take);
            if (!file.Seek(offset + dataOffset) || !file.Read(data.data(), take)) continue;
            dataLength = static_cast<uint32_t>(take);
        }

        // A text ends at its first NUL; the heap pads its fixed-size text fields with whatever
        // the camera's buffer held behind it.
        auto addText = [](ExifTagList& list, int ifd, int tag, const uint8_t* bytes, size_t n) {
            // Empty data may have a null pointer, which strnlen must not be given. The NUL added
            // below is part of the count, so a text of five letters gets a count of 6.
            n = n == 0 ? 0 : strnlen(reinterpret_cast<const char*>(bytes), n);
            std::vector<uint8_t> value(bytes, bytes + n);
            value.push_back(0);
            const auto count = static_cast<int32_t>(value.size());
            list.push_back(std::make_unique<ExifTagRecord>(tag, EXIF_TYPE_ASCII, ifd, count,
                                                           std::move(value)));
        };
        if (high == 0x0800) {
            if (type == 0x0805 || type == 0x080B || type == 0x0810) {
                const int tag = type == 0x0805   ? tifftags::kTagImageDescription
                                : type == 0x080B ? tifftags::kTagSoftware
                                                 : tifftags::kTagArtist;
                addText(ifd0, EXIF_IFD0, tag, data.data(), data.size());
            } else if (type == 0x080A) {
                // Make and model share one record, parted by a NUL. With a five-letter make in 32
                // bytes, the model starts at byte 6 and has up to 26 bytes. Without a NUL there is
                // no model.
                const size_t makeLength =
                    strnlen(reinterpret_cast<const char*>(data.data()), data.size());
                addText(ifd0, EXIF_IFD0, tifftags::kTagMake, data.data(), makeLength);
                if (makeLength + 1 < data.size()) {
                    const size_t rest = data.size() - makeLength - 1;
                    addText(ifd0, EXIF_IFD0, tifftags::kTagModel, data.data() + makeLength + 1,
                            rest);
                }
            }
            continue;
        }
        // Arrays of numbers: whole numbers only, the last one zero-padded.
        const int width = high == 0x1000 ? 2 : 4;
        // Rounds up to a multiple of the width: five bytes become six for 16-bit numbers and eight
        // for 32-bit ones.
        data.resize((data.size() + width - 1) / width * width, 0);
        const size_t numbers = data.size() / width;
        auto number = [&](size_t k) -> uint32_t {
            platform::ByteReader reader(data.data(), data.size(), little);
            reader.Seek(k * width);
            return width == 2 ? reader.U16() : reader.U32();
        };
        if (type == 0x180E && numbers >= 1) {
            // Counts seconds from 1970 and is formatted without any time-zone shift: 86400 gives
            // 1970:01:02 00:00:00. The one time fills all three date tags.
            const time_t seconds = static_cast<time_t>(number(0));
            struct tm utc = {};
            char text[32] = {};
            if (gmtime_r(&seconds, &utc) != nullptr &&
                strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &utc) > 0) {
                const size_t n = std::strlen(text);
                const auto* t = reinterpret_cast<const uint8_t*>(text);
                addText(ifd0, EXIF_IFD0, tifftags::kTagDateTime, t, n);
                addText(exif, EXIF_IFD_EXIF, tifftags::kTagDateTimeOriginal, t, n);
                addText(exif, EXIF_IFD_EXIF, tifftags::kTagDateTimeDigitized, t, n);
            }
        } else if (type == 0x1810 && numbers >= 2) {
            auto addLong = [this](int tag, uint32_t value) {
                std::vector<uint8_t> bytes(4);
                EncodeInteger(bytes.data(), 4, littleEndian, value);
                exif.push_back(std::make_unique<ExifTagRecord>(tag, EXIF_TYPE_LONG, EXIF_IFD_EXIF,
                                                               1, std::move(bytes)));
            };
            // A zero width or height is taken as unknown and gets no entry.
            if (number(0) != 0) addLong(tifftags::kTagPixelXDimension, number(0));
            if (number(1) != 0) addLong(tifftags::kTagPixelYDimension, number(1));
            if (numbers >= 4) {
                const int32_t rotation = static_cast<int32_t>(number(3));
                // Turns degrees into the EXIF orientation code; an angle not listed, 0 included,
                // becomes 1, the upright picture.
                const uint32_t orientation = rotation == 90    ? 6
                                             : rotation == 180 ? 3
                                             : rotation == 270 ? 8
                                                               : 1;
                std::vector<uint8_t> bytes(2);
                EncodeInteger(bytes.data(), 2, littleEndian, orientation);
                ifd0.push_back(std::make_unique<ExifTagRecord>(
                    tifftags::kTagOrientation, EXIF_TYPE_SHORT, EXIF_IFD0, 1, std::move(bytes)));
            }
        }
    }
}
