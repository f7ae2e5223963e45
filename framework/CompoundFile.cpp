/*
 * Reads streams out of a compound file by loading its tables into vectors once and resolving each
 * read through them. Open loads the allocation table, the directory and the mini-sector table in
 * that order, since the later steps need chains or sizes the earlier ones left in the members.
 * OpenStream copies a stream's checked sector list into a CCompoundStream, and ReadStream turns
 * offsets in it into file offsets, passing through the root entry's mini stream for small streams.
 * A failure inside Open ends in Fail, which drops whatever was loaded. File access ends in ReadAt,
 * which checks the range first.
 */
#include "framework/CompoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "framework/StringUtils.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderTableEntries = 109;
constexpr size_t kEntrySize = 128;
constexpr uint32_t kMiniSectorSize = 64;
// Streams below this size live in mini sectors; a stream of exactly 4096 bytes already uses
// regular ones.
constexpr uint32_t kMiniStreamCutoff = 4096;
// Sector numbers above this one are markers, never sectors.
constexpr uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

// The 32-bit numbers of a table sector, in file order.
void AppendNumbers(const std::vector<uint8_t>& sector, size_t count, std::vector<uint32_t>& out)
{
    platform::ByteReader reader(sector.data(), sector.size());
    for (size_t i = 0; i < count && reader.ok(); ++i) out.push_back(reader.U32());
}

}  // namespace

CCompoundFile::~CCompoundFile() { Close(); }

// Leaves m_error alone, so Fail can close the file and LastError still tells why. A
// CCompoundStream filled earlier holds sector numbers of the file that was open then and must not
// be used with the next one.
void CCompoundFile::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_fileSize = 0;
    m_sectorCount = 0;
    m_fat.clear();
    m_miniFat.clear();
    m_entries.clear();
    m_miniStream = {};
    m_rootChildren.clear();
}

CompoundFileError CCompoundFile::Fail(CompoundFileError error)
{
    Close();
    m_error = error;
    return error;
}

bool CCompoundFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const
{
    // The offset is compared first, so the subtraction cannot wrap, and no sum of offset and size
    // is formed that could overflow.
    if (m_fd < 0 || offset > m_fileSize || out.size() > m_fileSize - offset) return false;
    size_t done = 0;
    while (done < out.size()) {
        // pread may deliver less than asked, so the loop goes on from what has arrived. It takes
        // its own offset and leaves the descriptor's position alone.
        const ssize_t got =
            ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early, for instance because it shrank after its size was
        // taken.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool CCompoundFile::ReadSector(uint32_t sector, std::vector<uint8_t>& out) const
{
    out.resize(m_sectorSize);
    // Sector 0 starts after the header's sector, hence the plus one; widening to 64 bits first
    // keeps high sector numbers from wrapping. A last sector held only in part passes the count
    // but is refused by ReadAt, because a whole sector is asked for.
    return sector < m_sectorCount &&
           ReadAt((uint64_t(sector) + 1) * m_sectorSize, std::span<uint8_t>(out));
}

bool CCompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start,
                          std::vector<uint32_t>& chain)
{
    chain.clear();
    // A sector met twice means the chain loops: refused, never followed round.
    std::vector<bool> seen(table.size());
    // With the table {2, end, 1}, start 0 gives the chain 0, 2, 1. A start that is itself the end
    // marker gives an empty chain and true, so callers that need at least one sector must check
    // for that.
    for (uint32_t sector = start; sector != kEndOfChain; sector = table[sector]) {
        if (sector >= table.size() || seen[sector]) return false;
        seen[sector] = true;
        chain.push_back(sector);
    }
    return true;
}

CompoundFileError CCompoundFile::Open(const std::string& path)
{
    Close();
    m_error = CompoundFileError::None;
    m_fd = platform::OpenRegularFileDescriptor(path, O_RDONLY);
    struct stat status
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0) return Fail(CompoundFileError::CannotRead);
    m_fileSize = static_cast<uint64_t>(status.st_size);

    uint8_t header[kHeaderSize];
    // Tested before reading, so that a file too short for a header is reported as no compound file
    // and not as a read error.
    if (m_fileSize < kHeaderSize) return Fail(CompoundFileError::NotCompoundFile);
    if (!ReadAt(0, header)) return Fail(CompoundFileError::CannotRead);
    platform::ByteReader reader(header, sizeof header);
    if (!std::equal(std::begin(kSignature), std::end(kSignature), reader.Bytes(8).begin()))
        return Fail(CompoundFileError::NotCompoundFile);
    reader.Skip(16 + 2);  // class id, minor version
    const uint16_t major = reader.U16();
    const uint16_t byteOrder = reader.U16();
    const uint16_t sectorShift = reader.U16();
    const uint16_t miniSectorShift = reader.U16();
    reader.Seek(56);
    const uint32_t cutoff = reader.U32();
    // The later code relies on these values: sectors are 512 or 4096 bytes, and the fixed
    // mini-sector size and cutoff must agree with the header, 1 << 6 being 64.
    if (!((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)) ||
        byteOrder != 0xFFFE || miniSectorShift != 6 || cutoff != kMiniStreamCutoff)
        return Fail(CompoundFileError::NotCompoundFile);
    m_sectorSize = 1u << sectorShift;
    // The header fills the first sector; every sector after it that the file holds, the last
    // one perhaps in part, can be named.
    const uint64_t sectors = m_fileSize <= m_sectorSize
                                 ? 0
                                 : (m_fileSize - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    // A file of 2000 bytes with 512-byte sectors gives (2000 - 512 + 511) / 512 = 3 sectors, the
    // third in part. The cap keeps marker values from ever counting as sector numbers.
    m_sectorCount = static_cast<uint32_t>(std::min<uint64_t>(sectors, kLastRegularSector + 1ull));

    CompoundFileError error = ReadAllocationTable(std::span<const uint8_t>(header, sizeof header));
    if (error != CompoundFileError::None) return Fail(error);
    reader.Seek(48);
    const uint32_t firstDirectorySector = reader.U32();
    if ((error = ReadDirectory(firstDirectorySector)) != CompoundFileError::None)
        return Fail(error);
    reader.Seek(60);
    const uint32_t firstMiniTableSector = reader.U32();
    if ((error = ReadMiniTable(firstMiniTableSector)) != CompoundFileError::None)
        return Fail(error);
    return CompoundFileError::None;
}

CompoundFileError CCompoundFile::ReadAllocationTable(std::span<const uint8_t> header)
{
    platform::ByteReader reader(header);
    reader.Seek(44);
    const uint32_t tableSectors = reader.U32();
    reader.Seek(68);
    uint32_t extension = reader.U32();
    const uint32_t extensionSectors = reader.U32();
    // The count comes from the file, so it is bounded before it sizes a vector or drives a loop: a
    // table cannot have more sectors than the file.
    if (tableSectors > m_sectorCount) return CompoundFileError::BadAllocationTable;

    // Where the table's sectors lie: the first 109 in the header, the rest in a chain of
    // extension sectors, each ending with the number of the next.
    std::vector<uint32_t> tableAt;
    // The header's list starts at byte 76 and runs to its end: (512 - 76) / 4 = 109 numbers.
    AppendNumbers(std::vector<uint8_t>(header.begin() + 76, header.end()),
                  std::min<size_t>(tableSectors, kHeaderTableEntries), tableAt);
    // One number per extension sector is the link to the next: 127 table sectors are listed in 512
    // bytes, 1023 in 4096.
    const size_t perExtension = m_sectorSize / 4 - 1;
    std::vector<bool> seen(m_sectorCount);
    std::vector<uint8_t> sector;
    // For 300 table sectors of 512 bytes, the header lists 109, the first extension sector 127 and
    // the second the remaining 64. The link read from the last extension sector is not examined,
    // because the loop ends before using it.
    for (uint32_t walked = 0; tableAt.size() < tableSectors; ++walked) {
        if (walked >= extensionSectors || extension >= m_sectorCount || seen[extension] ||
            !ReadSector(extension, sector))
            return CompoundFileError::BadAllocationTable;
        seen[extension] = true;
        AppendNumbers(sector, std::min<size_t>(perExtension, tableSectors - tableAt.size()),
                      tableAt);
        extension = platform::Load32(sector.data() + perExtension * 4, true);
    }

    m_fat.reserve(size_t(tableSectors) * (m_sectorSize / 4));
    for (const uint32_t at : tableAt) {
        if (!ReadSector(at, sector)) return CompoundFileError::BadAllocationTable;
        AppendNumbers(sector, m_sectorSize / 4, m_fat);
    }
    // Entries for sectors the file does not hold can only lead out of it.
    if (m_fat.size() > m_sectorCount) m_fat.resize(m_sectorCount);
    return CompoundFileError::None;
}

CompoundFileError CCompoundFile::ReadDirectory(uint32_t firstSector)
{
    std::vector<uint32_t> chain;
    // An empty chain is refused here because the root entry is taken from the front of m_entries
    // below.
    if (!Chain(m_fat, firstSector, chain) || chain.empty()) return CompoundFileError::BadDirectory;
    std::vector<uint8_t> sector;
    for (const uint32_t at : chain) {
        if (!ReadSector(at, sector)) return CompoundFileError::BadDirectory;
        // Every slot is stored, used or not: the sibling and child links are indices counted over
        // all slots, so skipping one would shift the rest.
        for (size_t offset = 0; offset + kEntrySize <= sector.size(); offset += kEntrySize) {
            platform::ByteReader reader(sector.data() + offset, kEntrySize);
            const std::span<const uint8_t> nameBytes = reader.Bytes(64);
            // The length is in bytes and comes from the file, so it is capped at the 64 bytes of
            // the name field. The loop below ignores an odd last byte and stops at the terminating
            // zero.
            const size_t nameLength = std::min<size_t>(reader.U16(), 64);
            Entry entry;
            entry.type = reader.U8();
            reader.Skip(1);  // colour of the sibling tree
            entry.left = reader.U32();
            entry.right = reader.U32();
            entry.child = reader.U32();
            reader.Seek(116);
            entry.start = reader.U32();
            entry.size = reader.U64();
            // Files of 512-byte sectors keep only 32 bits of the size; some writers leave
            // garbage in the rest.
            if (m_sectorSize == 512) entry.size &= 0xFFFFFFFFu;
            std::u16string name;
            for (size_t i = 0; i + 1 < nameLength; i += 2) {
                const char16_t c = char16_t(nameBytes[i] | nameBytes[i + 1] << 8);
                if (c == 0) break;
                name += c;
            }
            entry.name = BstrToString(name);
            m_entries.push_back(std::move(entry));
        }
    }
    // The reference stays valid because m_entries does not grow after this point.
    const Entry& root = m_entries.front();
    if (root.type != kTypeRoot) return CompoundFileError::BadDirectory;

    // The root's children form a tree of siblings; every link must name an entry, once.
    std::vector<bool> seen(m_entries.size());
    // The explicit stack keeps a degenerate, list-like tree from deepening the call stack. Only
    // left and right links are followed, so the contents of nested storages stay out of
    // m_rootChildren.
    std::vector<uint32_t> pending{root.child};
    while (!pending.empty()) {
        const uint32_t id = pending.back();
        pending.pop_back();
        if (id == kNoStream) continue;
        // Entry 0 is the root itself and cannot be its own child.
        if (id == 0 || id >= m_entries.size() || seen[id]) return CompoundFileError::BadDirectory;
        seen[id] = true;
        m_rootChildren.push_back(id);
        pending.push_back(m_entries[id].left);
        pending.push_back(m_entries[id].right);
    }

    // The mini stream: where the mini sectors of small streams lie.
    if (root.size > 0) {
        if (!Chain(m_fat, root.start, m_miniStream.sectors))
            return CompoundFileError::BadAllocationTable;
        // Three sectors of 512 bytes hold 1536 bytes, so a size of 1537 is refused. This bound
        // also keeps the rounding in ReadMiniTable from overflowing.
        if (root.size > uint64_t(m_miniStream.sectors.size()) * m_sectorSize)
            return CompoundFileError::BadStream;
        m_miniStream.size = root.size;
    }
    return CompoundFileError::None;
}

CompoundFileError CCompoundFile::ReadMiniTable(uint32_t firstSector)
{
    if (firstSector == kEndOfChain) return CompoundFileError::None;
    std::vector<uint32_t> chain;
    if (!Chain(m_fat, firstSector, chain)) return CompoundFileError::BadAllocationTable;
    std::vector<uint8_t> sector;
    for (const uint32_t at : chain) {
        if (!ReadSector(at, sector)) return CompoundFileError::BadAllocationTable;
        AppendNumbers(sector, m_sectorSize / 4, m_miniFat);
    }
    // Mini sectors past the mini stream's end do not exist.
    const uint64_t miniSectors = (m_miniStream.size + kMiniSectorSize - 1) / kMiniSectorSize;
    if (m_miniFat.size() > miniSectors) m_miniFat.resize(miniSectors);
    return CompoundFileError::None;
}

// The order is that of the tree walk, not alphabetical. Storages are left out, and the list is
// empty when no file is open.
std::vector<std::string> CCompoundFile::StreamNames() const
{
    std::vector<std::string> names;
    for (const uint32_t id : m_rootChildren)
        if (m_entries[id].type == kTypeStream) names.push_back(m_entries[id].name);
    return names;
}

CompoundFileError CCompoundFile::OpenStream(const std::string& name, CCompoundStream& stream)
{
    stream = {};
    if (!IsOpen()) return CompoundFileError::CannotRead;
    const auto found = std::find_if(m_rootChildren.begin(), m_rootChildren.end(), [&](uint32_t id) {
        return m_entries[id].type == kTypeStream && EqualsNoCase(m_entries[id].name, name);
    });
    if (found == m_rootChildren.end()) return CompoundFileError::NoSuchStream;
    const Entry& entry = m_entries[*found];
    // An empty stream has no sectors, so its start number is not looked at.
    if (entry.size == 0) return CompoundFileError::None;
    stream.mini = entry.size < kMiniStreamCutoff;
    const uint32_t unit = stream.mini ? kMiniSectorSize : m_sectorSize;
    if (!Chain(stream.mini ? m_miniFat : m_fat, entry.start, stream.sectors)) {
        stream = {};
        return CompoundFileError::BadAllocationTable;
    }
    // A chain longer than the size needs is accepted; only one too short is refused.
    if (entry.size > uint64_t(stream.sectors.size()) * unit) {
        stream = {};
        return CompoundFileError::BadStream;
    }
    stream.size = entry.size;
    return CompoundFileError::None;
}

bool CCompoundFile::ReadStream(const CCompoundStream& stream, uint64_t offset,
                               std::span<uint8_t> out) const
{
    if (offset > stream.size || out.size() > stream.size - offset) return false;
    const uint32_t unit = stream.mini ? kMiniSectorSize : m_sectorSize;
    size_t done = 0;
    while (done < out.size()) {
        // Take offset 100 of a small stream, with 512-byte sectors: index 1, 36 bytes within. If
        // that mini sector is number 9, the place is 9 * 64 + 36 = 612 in the mini stream, which
        // the nested call resolves to its second sector, byte 100.
        const uint64_t position = offset + done;
        const uint64_t index = position / unit;
        const uint32_t within = static_cast<uint32_t>(position % unit);
        if (index >= stream.sectors.size()) return false;
        const size_t piece = std::min<size_t>(unit - within, out.size() - done);
        const std::span<uint8_t> part = out.subspan(done, piece);
        const uint64_t at = uint64_t(stream.sectors[index]) * unit + within;
        // The nested call goes one level deep, as m_miniStream never has its mini flag set. The
        // added sector size steps over the header.
        if (!(stream.mini ? ReadStream(m_miniStream, at, part) : ReadAt(at + m_sectorSize, part)))
            return false;
        done += piece;
    }
    return true;
}
