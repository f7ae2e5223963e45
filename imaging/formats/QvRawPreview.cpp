/*
 * Finds the picture embedded in a camera-raw file and decodes it, with one reader per file
 * extension. The CRW, RAF and ORF readers only locate a JPEG stream and pass the open file,
 * positioned there, to the JPEG loader; NEF goes whole to the TIFF loader, and X3F pixels are
 * copied row by row. Apart from NEF, they read through a CqvRawFile, whose position and byte order
 * affect every number read, so both must be set beforehand. Failure comes back as a null picture.
 */
#include "imaging/formats/QvRawPreview.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvLoader.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/formats/QvLoaderTIFF.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

namespace {

// Wanted width of a decoded JPEG preview: large previews are decoded at a reduced scale.
constexpr int kPreviewWidth = 256;
// Records visited in one CRW heap walk, sub-heaps included: a heap whose records point back
// into itself would otherwise multiply the work at every level.
constexpr int kMaxCrwRecords = 100000;
// Bounds the recursion on the call stack; the record limit alone would still let heaps nest
// thousands of levels deep.
constexpr int kMaxCrwDepth = 16;
// Largest uncompressed X3F preview accepted, in pixels.
constexpr uint64_t kMaxX3fPixels = 64ull * 1000 * 1000;

// A raw file opened read-only, with bounds-checked reads of either byte order.
class CqvRawFile
{
public:
    // The status is taken from the open handle, so type and size belong to the very file being
    // read. Anything but a regular file is closed again, leaving IsOpen false and the size 0.
    explicit CqvRawFile(const std::string& path) : m_file(platform::OpenRegularFile(path))
    {
        struct stat status;
        if (m_file && ::fstat(fileno(m_file), &status) == 0 && S_ISREG(status.st_mode))
            m_size = uint64_t(status.st_size);
        else
            Close();
    }
    ~CqvRawFile() { Close(); }
    CqvRawFile(const CqvRawFile&) = delete;
    CqvRawFile& operator=(const CqvRawFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    FILE* Handle() const { return m_file; }
    uint64_t Size() const { return m_size; }
    void SetLittleEndian(bool little) { m_little = little; }

    // An offset equal to the size is accepted; the next read then fails.
    bool Seek(uint64_t offset)
    {
        return m_file && offset <= m_size && ::fseeko(m_file, off_t(offset), SEEK_SET) == 0;
    }
    // Goes through Seek because a plain fseeko would move past the end of the file without an
    // error.
    bool Skip(uint64_t count)
    {
        const off_t here = m_file ? ::ftello(m_file) : -1;
        return here >= 0 && Seek(uint64_t(here) + count);
    }
    bool Read(void* buffer, size_t count)
    {
        return m_file && std::fread(buffer, 1, count, m_file) == count;
    }
    // Consumes as many bytes as the signature has, so on success the next read starts right behind
    // it.
    bool Expect(const char* signature)
    {
        char buffer[16];
        const size_t n = std::strlen(signature);
        return n <= sizeof buffer && Read(buffer, n) && std::memcmp(buffer, signature, n) == 0;
    }
    bool Read16(uint32_t& value)
    {
        unsigned char b[2];
        if (!Read(b, 2)) return false;
        value = platform::Load16(b, m_little);
        return true;
    }
    bool Read32(uint32_t& value)
    {
        unsigned char b[4];
        if (!Read(b, 4)) return false;
        value = platform::Load32(b, m_little);
        return true;
    }

private:
    void Close()
    {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        m_size = 0;
    }

    FILE* m_file;
    uint64_t m_size = 0;
    bool m_little = true;
};

// Only the start is passed on, so the JPEG loader has to find the end of the stream itself. The
// handle stays owned by the CqvRawFile.
std::unique_ptr<CqvImage> DecodeJpegAt(CqvRawFile& file, uint64_t offset)
{
    if (offset >= file.Size() || !file.Seek(offset)) return nullptr;
    CqvLoaderJPEG jpeg;
    return jpeg.LoadFromFILE(file.Handle(), true, kPreviewWidth);
}

// The offset counts from the start of the file, not of the heap.
struct CrwRecord
{
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The count and the failed flag are shared by all levels of the recursion, so the record limit
// holds for the whole tree and a failure deep down ends every level. Each file needs a fresh
// object.
struct CrwWalk
{
    CqvRawFile& file;
    int records = 0;
    bool failed = false;

    // The embedded JPEG record of the heap or of one of its sub-heaps; a zero record when
    // there is none, and failed set when the heap cannot be read.
    CrwRecord Walk(uint64_t heapOffset, uint64_t heapLength, int depth)
    {
        // The last four bytes of a heap give the start of its record table, relative to the heap;
        // the table is a 2-byte count followed by 10-byte records. For a heap at 26 of length
        // 1000, the start is read at 1022; if it is 900, the count lies at 926 and the first
        // record at 928.
        const uint64_t heapEnd = heapOffset + heapLength;
        uint32_t tableStart = 0, count = 0;
        if (depth > kMaxCrwDepth || heapLength < 6 || heapEnd > file.Size() ||
            !file.Seek(heapEnd - 4) || !file.Read32(tableStart) ||
            uint64_t(tableStart) + 2 > heapLength || !file.Seek(heapOffset + tableStart) ||
            !file.Read16(count)) {
            failed = true;
            return {};
        }
        for (uint64_t t = heapOffset + tableStart + 2; count > 0; --count, t += 10) {
            if (++records > kMaxCrwRecords || t + 10 > heapEnd) {
                failed = true;
                return {};
            }
            uint32_t type = 0, length = 0, offset = 0;
            // The walk of a sub-heap moves the file position, so each record is sought anew.
            if (!file.Seek(t) || !file.Read16(type)) {
                failed = true;
                return {};
            }
            // Values of 8 bytes or less sit in the record itself: neither a heap nor a picture.
            if (type & 0x4000) continue;
            if (!file.Read32(length) || !file.Read32(offset)) {
                failed = true;
                return {};
            }
            const uint64_t absolute = heapOffset + offset;
            // The high byte tells sub-heaps from data: 0x2807 gives 0x28 and is descended into.
            const uint32_t kind = type >> 8;
            if (kind == 0x28 || kind == 0x30) {
                // A sub-heap reaching past its parent is passed over without failing the walk. One
                // that covers its parent exactly still gets through, and the depth limit ends that
                // recursion.
                if (uint64_t(offset) + length > heapLength) continue;
                CrwRecord found = Walk(absolute, length, depth + 1);
                if (failed) return {};
                if (found.offset != 0 && found.length != 0) return found;
            } else if (type == 0x2007) {
                return CrwRecord{absolute, length};
            }
        }
        return {};
    }
};

std::unique_ptr<CqvImage> LoadCrwPreview(const std::string& path)
{
    CqvRawFile file(path);
    if (!file.IsOpen()) return nullptr;
    uint32_t order = 0, headerLength = 0;
    file.SetLittleEndian(true);
    if (!file.Read16(order) || !file.Read32(headerLength) || !file.Expect("HEAPCCDR"))
        return nullptr;
    // Applies to the heap reads that follow; the header length has already been read as
    // little-endian.
    file.SetLittleEndian(order == 0x4949);
    if (headerLength >= file.Size()) return nullptr;
    CrwWalk walk{file};
    const CrwRecord jpeg = walk.Walk(headerLength, file.Size() - headerLength, 0);
    if (walk.failed || jpeg.offset == 0 || jpeg.length == 0) return nullptr;
    return DecodeJpegAt(file, jpeg.offset);
}

std::unique_ptr<CqvImage> LoadRafPreview(const std::string& path)
{
    CqvRawFile file(path);
    if (!file.IsOpen() || !file.Expect("FUJIFILM")) return nullptr;
    if (std::unique_ptr<CqvImage> image = DecodeJpegAt(file, 108)) return image;
    uint32_t offset = 0;
    file.SetLittleEndian(false);
    // The first attempt has moved the file position, so the offset field is sought absolutely; it
    // is read as big-endian.
    if (!file.Seek(84) || !file.Read32(offset)) return nullptr;
    return DecodeJpegAt(file, offset);
}

std::unique_ptr<CqvImage> LoadOrfPreview(const std::string& path)
{
    CqvRawFile file(path);
    if (!file.IsOpen()) return nullptr;
    if (std::unique_ptr<CqvImage> image = DecodeJpegAt(file, 4096)) return image;
    return DecodeJpegAt(file, 5508);
}

// The TIFF loader ignores both hints, so the preview width does not shrink this picture.
std::unique_ptr<CqvImage> LoadNefPreview(const std::string& path)
{
    CqvLoaderTIFF tiff;
    return tiff.Load(path, true, kPreviewWidth);
}

// An X3F value; all bits set counts as a failed read.
bool ReadX3f(CqvRawFile& file, uint32_t& value)
{
    return file.Read32(value) && value != 0xFFFFFFFFu;
}

// The uncompressed 24-bit picture of an image section, null when the section holds another
// kind; failed is set when the section cannot be read.
std::unique_ptr<CqvImage> ReadX3fSection(CqvRawFile& file, uint32_t offset, bool& failed)
{
    uint32_t version = 0, type = 0, format = 0, columns = 0, rows = 0, rowSize = 0;
    // The flag is raised before each step that can fail and lowered before each return that merely
    // means another kind of section, so the caller can tell the two null results apart.
    failed = true;
    if (!file.Seek(offset) || !file.Expect("SECi") || !ReadX3f(file, version) ||
        !ReadX3f(file, type))
        return nullptr;
    failed = false;
    if (type != 2) return nullptr;
    failed = true;
    if (!ReadX3f(file, format)) return nullptr;
    failed = false;
    if (format != 3) return nullptr;
    failed = true;
    if (!ReadX3f(file, columns) || !ReadX3f(file, rows) || !ReadX3f(file, rowSize)) return nullptr;
    // Computed in 64 bits, since three times a 32-bit column count can overflow. The pixel limit
    // below also keeps columns and rows small enough for the casts to int.
    const uint64_t rowBytes = 3ull * columns;
    if (columns == 0 || rows == 0 || rowSize < rowBytes ||
        uint64_t(columns) * rows > kMaxX3fPixels ||
        uint64_t(rowSize) * (rows - 1) + rowBytes > file.Size())
        return nullptr;
    std::unique_ptr<CqvImage> picture =
        CreateImage(QV_PIXEL_COLOR8, int(columns), int(rows), false);
    if (!picture || !picture->IsValid()) return nullptr;
    for (uint32_t y = 0; y < rows; ++y) {
        if (!file.Read(picture->Row(int(y)), size_t(rowBytes))) return nullptr;
        // Rows may be padded: with 100 columns and a row size of 304, 300 bytes are read and 4
        // skipped.
        if (rowSize != rowBytes && !file.Skip(rowSize - rowBytes)) return nullptr;
    }
    // The file holds red, green, blue.
    picture->SwapRB();
    failed = false;
    return picture;
}

std::unique_ptr<CqvImage> LoadX3fPreview(const std::string& path)
{
    CqvRawFile file(path);
    file.SetLittleEndian(true);
    uint32_t directory = 0, version = 0, count = 0;
    // The last four bytes of the file hold the offset of the section directory.
    if (!file.IsOpen() || file.Size() < 4 || !file.Seek(file.Size() - 4) ||
        !ReadX3f(file, directory) || !file.Seek(directory) || !file.Expect("SECd") ||
        !ReadX3f(file, version) || !ReadX3f(file, count))
        return nullptr;
    // Directory entries take 12 bytes each. The successful seek has shown that the directory
    // offset is within the file, so the subtraction cannot wrap.
    if (uint64_t(count) * 12 > file.Size() - directory) return nullptr;
    // Offsets are gathered before any section is read, because reading a section moves the file
    // position away from the directory.
    std::vector<uint32_t> sections;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t offset = 0, length = 0;
        char type[4];
        if (!ReadX3f(file, offset) || !ReadX3f(file, length) || !file.Read(type, 4)) return nullptr;
        if (std::memcmp(type, "IMAG", 4) == 0 || std::memcmp(type, "IMA2", 4) == 0)
            sections.push_back(offset);
    }
    std::unique_ptr<CqvImage> result;
    for (uint32_t offset : sections) {
        bool failed = false;
        std::unique_ptr<CqvImage> picture = ReadX3fSection(file, offset, failed);
        // One unreadable section discards a picture already found in an earlier one.
        if (failed) return nullptr;
        // The last usable section wins; sections of another kind leave the earlier picture in
        // place.
        if (picture) result = std::move(picture);
    }
    return result;
}

}  // namespace

std::unique_ptr<CqvImage> LoadRawPreview(const std::string& path)
{
    // Keeps the promise never to throw, for instance when memory runs out; open files are closed
    // by their destructors on the way here.
    try {
        const std::string ext = GetFileExtLower(path);
        if (ext == ".crw") return LoadCrwPreview(path);
        if (ext == ".nef") return LoadNefPreview(path);
        if (ext == ".raf") return LoadRafPreview(path);
        if (ext == ".orf") return LoadOrfPreview(path);
        if (ext == ".x3f") return LoadX3fPreview(path);
    } catch (...) {
    }
    return nullptr;
}
