/*
 * Opens a program file, holds its resources as a tree in memory and writes them back in one of two
 * forms, chosen by whether the file begins with "MZ". Open fills the tree and notes the file
 * offsets that a later commit needs, Update changes the tree alone, and Commit takes the handle
 * and writes the file. A PE image is patched through the open descriptor, while any other program
 * is copied up to its pack offset into a replacement file and given a new pack. FixPeImageSizes
 * stands apart: it opens the file itself, recomputes header sizes and reports by its result alone.
 */
#include "showformat/ResourceUpdater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "showformat/ShowFileIo.h"
#include "platform/AtomicFile.h"
#include "platform/ByteReader.h"

namespace media {

namespace {

using showio::ReadAt;
using showio::WriteAt;

// Kept per thread rather than in the updater, because a failed Open or a call with a null handle
// leaves no object to ask.
thread_local uint32_t t_lastError = 0;

// Field offsets of the PE headers this updater reads and writes.
constexpr uint32_t kPeOffsetField = 60;
constexpr size_t kCoffSize = 20;
constexpr size_t kSectionHeaderSize = 40;
// These four are offsets from the start of the optional header and are the same in PE32 and PE32+,
// so one set serves both.
constexpr size_t kOptSectionAlignment = 32;
constexpr size_t kOptFileAlignment = 36;
constexpr size_t kOptSizeOfImage = 56;
constexpr size_t kOptSizeOfHeaders = 60;
// The resource entry (number 2) of the data directories, in PE32 and PE32+ headers.
constexpr size_t kOptResourceDirSize32 = 96 + 2 * 8 + 4;
// A directory entry is 8 bytes, address first and size after it. The size of entry 2 is thus at 96
// + 16 + 4 = 116 in PE32 and at 112 + 16 + 4 = 132 in PE32+.
constexpr size_t kOptResourceDirSize64 = 112 + 2 * 8 + 4;
constexpr size_t kSecVirtualSize = 8;
constexpr size_t kSecVirtualAddress = 12;
constexpr size_t kSecSizeOfRawData = 16;
constexpr size_t kSecPointerToRawData = 20;

// Returns false so that a bool function can record the code and leave in one statement; Open calls
// it for the code only and returns null itself.
bool Fail(uint32_t code)
{
    t_lastError = code;
    return false;
}

bool ReadU32(int fd, uint64_t offset, uint32_t& value)
{
    uint8_t b[4];
    if (!ReadAt(fd, offset, b, 4)) return false;
    value = platform::Load32(b, true);
    return true;
}

bool WriteU32(int fd, uint64_t offset, uint32_t value)
{
    uint8_t b[4];
    platform::Store32(b, value, true);
    return WriteAt(fd, offset, b, 4);
}

uint32_t Get32(const uint8_t* p, size_t at) { return platform::Load32(p + at, true); }
void Put32(uint8_t* p, size_t at, uint32_t v) { platform::Store32(p + at, v, true); }

// A file shorter than two bytes fails the read and so counts as not PE.
bool StartsWithMz(int fd)
{
    char magic[2];
    return ReadAt(fd, 0, magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

// The places of a PE image's headers, checked against the file.
struct PeHeaders
{
    uint32_t coffOffset = 0;  // just after "PE\0\0"
    uint16_t sectionCount = 0;
    uint16_t optionalSize = 0;
    uint32_t optionalOffset = 0;
    // Found by adding optionalSize to optionalOffset, since the optional header's length differs
    // between images.
    uint32_t sectionsOffset = 0;
    std::vector<uint8_t> sections;  // sectionCount headers of 40 bytes
};

std::optional<PeHeaders> ReadPeHeaders(int fd, uint64_t fileSize)
{
    uint32_t peOffset = 0;
    char signature[4];
    // The sum is made in 64 bits: an offset such as 0xFFFFFFF0 plus 24 would wrap in 32 bits and
    // pass the check against the file size.
    if (!ReadU32(fd, kPeOffsetField, peOffset) || uint64_t(peOffset) + 4 + kCoffSize > fileSize ||
        !ReadAt(fd, peOffset, signature, 4) || std::memcmp(signature, "PE\0\0", 4) != 0) {
        return std::nullopt;
    }
    PeHeaders h;
    h.coffOffset = peOffset + 4;
    uint8_t coff[kCoffSize];
    if (!ReadAt(fd, h.coffOffset, coff, kCoffSize)) return std::nullopt;
    h.sectionCount = platform::Load16(coff + 2, true);
    h.optionalSize = platform::Load16(coff + 16, true);
    h.optionalOffset = h.coffOffset + uint32_t(kCoffSize);
    h.sectionsOffset = h.optionalOffset + h.optionalSize;
    // A 16-bit count keeps the table to 65535 * 40 = 2621400 bytes at most, and it must also fit
    // in the file before memory is taken for it.
    const uint64_t tableSize = uint64_t(h.sectionCount) * kSectionHeaderSize;
    if (h.sectionsOffset + tableSize > fileSize) return std::nullopt;
    h.sections.resize(size_t(tableSize));
    if (!ReadAt(fd, h.sectionsOffset, h.sections.data(), h.sections.size())) return std::nullopt;
    return h;
}

// The tree of the section or pack of size bytes at offset of the file.
std::optional<ResourceTree> ReadTree(int fd, uint64_t offset, uint64_t size,
                                     uint32_t virtualAddress)
{
    // The buffer is as large as the caller says, so the range has to be checked against the file
    // beforehand.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!ReadAt(fd, offset, bytes.data(), bytes.size())) return std::nullopt;
    return LoadResourceTree(bytes, virtualAddress);
}

// A failed fstat gives 0, which makes the bounds check in ReadPeHeaders reject the file.
uint64_t FileSize(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

// An alignment of 0 is treated as 1, avoiding a division by zero. With 4096, 4097 becomes 8192 and
// 4096 stays 4096.
uint32_t RoundUp(uint64_t n, uint32_t alignment)
{
    const uint64_t a = alignment ? alignment : 1;
    return uint32_t((n + a - 1) / a * a);
}

}  // namespace

uint32_t ResourceLastError() { return t_lastError; }

CResourceUpdater::~CResourceUpdater()
{
    if (m_fd >= 0) ::close(m_fd);
}

std::unique_ptr<CResourceUpdater> CResourceUpdater::Open(const std::string& path, bool startEmpty)
{
    std::unique_ptr<CResourceUpdater> u(new CResourceUpdater);
    u->m_path = path;
    // The handle owns the descriptor from here on, so each early return below closes it through
    // the destructor.
    u->m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st;
    if (u->m_fd < 0 || ::fstat(u->m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(kErrorOpenFailed);
        return nullptr;
    }
    const uint64_t fileSize = uint64_t(st.st_size);

    if (!StartsWithMz(u->m_fd)) {
        // A program of our own kind: its resources are the pack at its end, if any.
        auto parts = LocateShowParts(path);
        if (!parts) {
            Fail(kErrorResourceDataNotFound);
            return nullptr;
        }
        // Set even when startEmpty skips the old resources, because CommitPack copies the program
        // up to this offset and puts the new pack there.
        u->m_packOffset = parts->hasPack ? parts->packOffset : parts->programEnd;
        if (parts->hasPack && !startEmpty) {
            auto tree = ReadTree(u->m_fd, parts->packOffset, parts->packSize, 0);
            if (!tree) {
                Fail(kErrorResourceDataNotFound);
                return nullptr;
            }
            u->m_tree = std::move(*tree);
        }
        t_lastError = 0;
        return u;
    }

    auto headers = ReadPeHeaders(u->m_fd, fileSize);
    if (!headers) {
        Fail(kErrorResourceDataNotFound);
        return nullptr;
    }
    u->m_pe = true;
    u->m_coffOffset = headers->coffOffset;
    if (!ReadAt(u->m_fd, u->m_coffOffset, u->m_coff, kCoffSize)) {
        Fail(kErrorResourceDataNotFound);
        return nullptr;
    }
    bool found = false;
    for (uint16_t i = 0; i < headers->sectionCount && !found; ++i) {
        const uint8_t* section = &headers->sections[size_t(i) * kSectionHeaderSize];
        // A section name fills up to eight bytes without a terminator; the ninth byte stays zero
        // and ends the string for strcasecmp.
        char name[9] = {};
        std::memcpy(name, section, 8);
        if (strcasecmp(name, ".rsrc") == 0) {
            found = true;
            std::memcpy(u->m_section, section, kSectionHeaderSize);
            u->m_sectionHeaderOffset = headers->sectionsOffset + uint32_t(i) * kSectionHeaderSize;
        }
    }
    // When no section matched, m_section is still all zeros and both values read as 0.
    const uint32_t rawSize = Get32(u->m_section, kSecSizeOfRawData);
    const uint32_t rawPointer = Get32(u->m_section, kSecPointerToRawData);
    if (!found || rawSize == 0) {
        Fail(kErrorResourceDataNotFound);
        return nullptr;
    }
    if (!startEmpty) {
        if (uint64_t(rawPointer) + rawSize > fileSize) {
            Fail(kErrorResourceDataNotFound);
            return nullptr;
        }
        // Data entries in a PE section hold image addresses, so the loader needs the section's own
        // address to turn them into offsets; a pack uses 0.
        auto tree = ReadTree(u->m_fd, rawPointer, rawSize, Get32(u->m_section, kSecVirtualAddress));
        if (!tree) {
            Fail(kErrorResourceDataNotFound);
            return nullptr;
        }
        u->m_tree = std::move(*tree);
    }
    t_lastError = 0;
    return u;
}

bool CResourceUpdater::Update(CResourceUpdater* handle, const ResourceKey& type,
                              const ResourceKey& name, uint16_t language, const void* data,
                              uint32_t size)
{
    if (!handle) return Fail(kErrorInvalidHandle);
    auto& records = handle->m_tree.records;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (!SameKey(it->type, type) || !SameKey(it->name, name) || it->language != language) {
            continue;
        }
        if (data) {
            // Only the bytes change: the record keeps its place, code page and interned names. A
            // non-null pointer with size 0 leaves an empty resource rather than deleting it.
            it->data.assign(static_cast<const char*>(data), size);
        } else {
            // Erasing invalidates the iterator, so the function must return without going round
            // the loop again.
            records.erase(it);
        }
        t_lastError = 0;
        return true;
    }
    if (data) {
        ResourceRecord record;
        // Interning adds a new name to the tree's list, or takes over the spelling already there,
        // so that records sharing a name agree on it.
        record.type = handle->m_tree.Intern(type);
        record.name = handle->m_tree.Intern(name);
        record.language = language;
        record.data.assign(static_cast<const char*>(data), size);
        records.push_back(std::move(record));
    }
    // Also reached when deleting a record that does not exist, which counts as success.
    t_lastError = 0;
    return true;
}

// Taking the handle by value means the updater is destroyed and its descriptor closed on every
// path, failure and discard included.
bool CResourceUpdater::Commit(std::unique_ptr<CResourceUpdater> handle, bool discard)
{
    if (!handle) return Fail(kErrorInvalidHandle);
    if (discard) {
        t_lastError = 0;
        return true;
    }
    const bool ok = handle->m_pe ? handle->CommitPe() : handle->CommitPack();
    if (ok) t_lastError = 0;
    return ok;
}

bool CResourceUpdater::CommitPe()
{
    const uint16_t sectionCount = platform::Load16(m_coff + 2, true);
    const uint16_t optionalSize = platform::Load16(m_coff + 16, true);
    const uint64_t optionalOffset = uint64_t(m_coffOffset) + kCoffSize;
    // 240 bytes hold a PE32+ optional header with 16 directories (112 + 16 * 8). A longer header
    // is read only that far.
    uint8_t optional[240] = {};
    if (optionalSize < kOptResourceDirSize32 + 4 ||
        !ReadAt(m_fd, optionalOffset, optional, std::min<size_t>(optionalSize, sizeof optional))) {
        return Fail(kErrorOpenFailed);
    }
    const bool pe32Plus = platform::Load16(optional, true) == 0x20B;
    const size_t resourceDirSize = pe32Plus ? kOptResourceDirSize64 : kOptResourceDirSize32;
    // The first check covered the PE32 layout, 120 bytes; PE32+ needs 136, known only once the
    // magic has been read.
    if (optionalSize < resourceDirSize + 4) return Fail(kErrorOpenFailed);
    const uint32_t sectionAlignment = Get32(optional, kOptSectionAlignment);
    const uint32_t fileAlignment = Get32(optional, kOptFileAlignment);
    const uint32_t sizeOfImage = Get32(optional, kOptSizeOfImage);

    const uint32_t virtualAddress = Get32(m_section, kSecVirtualAddress);
    const uint32_t oldVirtualSize = Get32(m_section, kSecVirtualSize);
    const uint32_t oldRawSize = Get32(m_section, kSecSizeOfRawData);
    const uint32_t rawPointer = Get32(m_section, kSecPointerToRawData);
    uint32_t total = 0;
    // Built for the section's present address, as the section does not move. The string is padded
    // to the file alignment, while total is the size without padding.
    const std::string section = BuildResourceSection(m_tree, virtualAddress, fileAlignment,
                                                     uint32_t(std::time(nullptr)), &total);
    const uint32_t rawSize = uint32_t(section.size());

    uint32_t newSizeOfImage;
    if (total >= oldRawSize) {
        // The section may only grow when nothing lies after it, in memory or in the file.
        const uint64_t tableOffset = optionalOffset + optionalSize;
        std::vector<uint8_t> table(size_t(sectionCount) * kSectionHeaderSize);
        if (!ReadAt(m_fd, tableOffset, table.data(), table.size())) return Fail(kErrorOpenFailed);
        for (uint16_t i = 0; i < sectionCount; ++i) {
            const uint8_t* other = &table[size_t(i) * kSectionHeaderSize];
            // The section's own header is in the table too, but its values are equal, not greater,
            // so it never blocks itself.
            if (Get32(other, kSecVirtualAddress) > virtualAddress ||
                Get32(other, kSecPointerToRawData) > rawPointer) {
                return Fail(kErrorSectionCannotGrow);
            }
        }
        // The image grows by the change in virtual size. For example, 0x5000 + 0x1800 - 0x1000 =
        // 0x5800, which an alignment of 0x1000 rounds up to 0x6000.
        newSizeOfImage = RoundUp(uint64_t(sizeOfImage) + total - oldVirtualSize, sectionAlignment);
    } else {
        const uint32_t a = sectionAlignment ? sectionAlignment : 1;
        newSizeOfImage = sizeOfImage / a * a;
    }
    // Nothing has been written before this point, which is why a refusal to grow leaves the file
    // unchanged.
    Put32(m_section, kSecVirtualSize, total);
    Put32(m_section, kSecSizeOfRawData, rawSize);
    if (!WriteAt(m_fd, m_sectionHeaderOffset, m_section, kSectionHeaderSize) ||
        !WriteU32(m_fd, optionalOffset + kOptSizeOfImage, newSizeOfImage) ||
        !WriteU32(m_fd, optionalOffset + resourceDirSize, total) ||
        !WriteAt(m_fd, rawPointer, section.data(), section.size())) {
        return Fail(kErrorOpenFailed);
    }
    return true;
}

bool CResourceUpdater::CommitPack()
{
    // The program with its new pack replaces the file once it is whole, so that a failure or a
    // kill leaves the old file rather than a program with half a pack.
    platform::AtomicFile out(m_path, platform::Links::Replace,
                             platform::AtomicFileOptions{.mode = 0755});
    if (!out.Open()) return Fail(kErrorOpenFailed);
    std::string buffer(1 << 20, '\0');
    // Copies the program in pieces of at most 1 MiB, so 2.5 MiB takes three rounds. Stopping at
    // m_packOffset leaves out the old pack and whatever follows it.
    for (uint64_t done = 0; done < m_packOffset;) {
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), m_packOffset - done));
        if (!ReadAt(m_fd, done, buffer.data(), n) || !out.Write({buffer.data(), n})) {
            return Fail(kErrorOpenFailed);
        }
        done += n;
    }
    // The pack lands exactly after the m_packOffset bytes just copied, so the offset given to
    // BuildPack matches its real place.
    if (!out.Write(BuildPack(m_tree, m_packOffset)) || !out.Commit()) {
        return Fail(kErrorOpenFailed);
    }
    return true;
}

bool FixPeImageSizes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Programs of our own kind carry no header sizes to repair.
    if (!StartsWithMz(fd)) return true;
    const uint64_t fileSize = FileSize(fd);
    auto h = ReadPeHeaders(fd, fileSize);
    // The last section is used below, so there must be one, and the optional header must reach
    // past SizeOfHeaders, the furthest field written.
    if (!h || h->sectionCount == 0 || h->optionalSize < kOptSizeOfHeaders + 4) return false;

    uint8_t* sections = h->sections.data();
    auto section = [&](size_t i) { return sections + i * kSectionHeaderSize; };
    // Becomes the lowest non-zero raw data pointer, as a section without file data may have
    // pointer 0. Pointers 0x400, 0 and 0x2400 give 0x400.
    uint32_t sizeOfHeaders = 0;
    for (size_t i = 0; i < h->sectionCount; ++i) {
        const uint32_t pointer = Get32(section(i), kSecPointerToRawData);
        if (pointer && (!sizeOfHeaders || pointer < sizeOfHeaders)) sizeOfHeaders = pointer;
    }
    // Each section but the last is stretched to the start of the next: addresses 0x1000 and 0x3000
    // give a virtual size of 0x2000. This relies on the table being in ascending address order.
    for (size_t i = 0; i + 1 < h->sectionCount; ++i) {
        Put32(section(i), kSecVirtualSize,
              Get32(section(i + 1), kSecVirtualAddress) - Get32(section(i), kSecVirtualAddress));
    }
    uint8_t* last = section(h->sectionCount - 1u);
    const uint32_t lastPointer = Get32(last, kSecPointerToRawData);
    // Guards the subtraction below against going under zero and against a result too large for the
    // 32-bit field.
    if (lastPointer > fileSize || fileSize - lastPointer > UINT32_MAX) return false;
    // The last section is taken to run to the end of the file: a size of 0x5000 and a pointer of
    // 0x3800 give 0x1800.
    const uint32_t lastRaw = uint32_t(fileSize - lastPointer);
    Put32(last, kSecSizeOfRawData, lastRaw);
    const uint32_t lastVirtual = Get32(last, kSecVirtualSize);
    // The last section's virtual size is kept as it is, and its raw size stands in when that is 0.
    const uint32_t sizeOfImage =
        Get32(last, kSecVirtualAddress) + (lastVirtual ? lastVirtual : lastRaw);
    // The section changes were made in the copy in memory, so the earlier failure returns leave
    // the file untouched.
    return WriteAt(fd, h->sectionsOffset, sections, h->sections.size()) &&
           WriteU32(fd, uint64_t(h->optionalOffset) + kOptSizeOfHeaders, sizeOfHeaders) &&
           WriteU32(fd, uint64_t(h->optionalOffset) + kOptSizeOfImage, sizeOfImage);
}

}  // namespace media
