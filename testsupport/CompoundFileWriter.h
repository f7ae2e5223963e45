// A minimal compound-file writer for tests and fuzz seeds: streams in the root storage, small
// ones (below 4096 bytes) in the mini stream, by the format's rules (sector allocation table
// with its extension sectors when it needs more than the header holds, directory, mini-sector
// table). It tells where it put things, so that tests can break them on purpose. Also builds
// the "Index" and "Data" streams of an old thumbnail archive.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ByteReader.h"

namespace testsupport {

// Lays out a compound file in memory and remembers which sectors it chose. AddStream only collects
// names and bytes; Build then decides which streams are small, sizes the table, hands out
// consecutive sectors and writes header, tables, contents and directory into one buffer. The
// lookups of stream starts, directory entries and extension sectors read what the last Build
// stored, so they have to come after it. The archive functions at the end turn a list of entries
// into two byte streams and pass them through this writer.
class CompoundFileWriter
{
public:
    // Marks an unused table entry, and in directory entries a missing sibling or child.
    static constexpr uint32_t kFree = 0xFFFFFFFF;
    static constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
    static constexpr uint32_t kTableSector = 0xFFFFFFFD;
    static constexpr uint32_t kExtensionSector = 0xFFFFFFFC;

    // Version 3 files have 512-byte sectors, version 4 files 4096-byte sectors.
    explicit CompoundFileWriter(int version = 3) : m_version(version) {}

    // The order of the calls fixes the directory ids: the first stream gets id 1, since the root
    // is 0. A name longer than 31 characters is cut when its entry is written.
    void AddStream(const std::string& name, std::vector<uint8_t> bytes)
    {
        m_streams.push_back({name, std::move(bytes)});
    }

    std::vector<uint8_t> Build()
    {
        const uint32_t ss = SectorSize();
        // A table entry takes 4 bytes, so a sector holds 128 entries in version 3 and 1024 in
        // version 4.
        const uint32_t perSector = ss / 4;
        // Small streams go to the mini stream, in 64-byte mini sectors.
        std::vector<uint8_t> mini;
        std::vector<uint32_t> miniTable;
        for (Stream& s : m_streams) {
            // An empty stream is not small either: it gets no sector at all and its start becomes
            // kEndOfChain.
            s.mini = !s.bytes.empty() && s.bytes.size() < 4096;
            if (!s.mini) continue;
            s.start = uint32_t(mini.size() / 64);
            // A first stream of 100 bytes takes (100 + 63) / 64 = 2 mini sectors: its table
            // entries are 1 and kEndOfChain, the mini stream is padded to 128 bytes, and the next
            // small stream starts at mini sector 2.
            const uint32_t count = uint32_t((s.bytes.size() + 63) / 64);
            for (uint32_t i = 0; i < count; ++i)
                miniTable.push_back(i + 1 < count ? s.start + i + 1 : kEndOfChain);
            mini.insert(mini.end(), s.bytes.begin(), s.bytes.end());
            // The padding keeps mini.size() a multiple of 64, which the division that gives the
            // next stream's start relies on.
            mini.resize(size_t(miniTable.size()) * 64, 0);
        }

        // One 128-byte entry for each stream and one more for the root.
        const uint32_t directorySectors = Ceil(uint32_t(m_streams.size() + 1) * 128, ss);
        const uint32_t miniTableSectors = Ceil(uint32_t(miniTable.size()) * 4, ss);
        const uint32_t miniStreamSectors = Ceil(uint32_t(mini.size()), ss);
        uint32_t dataSectors = directorySectors + miniTableSectors + miniStreamSectors;
        for (const Stream& s : m_streams)
            if (!s.mini) dataSectors += Ceil(uint32_t(s.bytes.size()), ss);
        // The table covers itself and its extension sectors too.
        uint32_t tableSectors = 0, extensionSectors = 0;
        // Adding table sectors can itself call for more of them, so the counts are worked out
        // again until they stay the same. With 128 data sectors in version 3 the first pass needs
        // 1, the second Ceil(129, 128) = 2, and the third Ceil(130, 128) = 2 ends the loop.
        for (;;) {
            const uint32_t needed = Ceil(dataSectors + tableSectors + extensionSectors, perSector);
            // The header has room for 109 table sector numbers. An extension sector holds
            // perSector - 1 of them, because its last entry links to the next extension sector.
            const uint32_t extension = needed > 109 ? Ceil(needed - 109, perSector - 1) : 0;
            if (needed == tableSectors && extension == extensionSectors) break;
            tableSectors = needed;
            extensionSectors = extension;
        }

        // Sectors in order: table, extension, directory, mini table, mini stream, streams.
        const uint32_t total = tableSectors + extensionSectors + dataSectors;
        // Entries past the last sector of the file keep kFree.
        std::vector<uint32_t> fat(size_t(tableSectors) * perSector, kFree);
        uint32_t next = 0;
        for (uint32_t i = 0; i < tableSectors; ++i) fat[next++] = kTableSector;
        m_firstExtension = extensionSectors ? next : kEndOfChain;
        for (uint32_t i = 0; i < extensionSectors; ++i) fat[next++] = kExtensionSector;
        // Takes the next count sectors as one consecutive chain and returns the first, or
        // kEndOfChain for none. The calls below must add up to dataSectors, from which the table
        // and the file were sized.
        const auto chain = [&](uint32_t count) {
            const uint32_t first = count ? next : kEndOfChain;
            for (uint32_t i = 0; i < count; ++i, ++next)
                fat[next] = i + 1 < count ? next + 1 : kEndOfChain;
            return first;
        };
        m_firstDirectory = chain(directorySectors);
        m_firstMiniTable = chain(miniTableSectors);
        m_miniStreamStart = chain(miniStreamSectors);
        for (Stream& s : m_streams)
            if (!s.mini) s.start = chain(Ceil(uint32_t(s.bytes.size()), ss));

        // One sector more than the total, because the header fills the first one. The zeros also
        // serve as padding behind contents that end inside a sector.
        std::vector<uint8_t> file(size_t(total + 1) * ss, 0);
        // Has to come before the loop below: it sets all 109 table slots of the header to kFree,
        // and the loop then fills the used ones.
        WriteHeader(file, tableSectors, extensionSectors, directorySectors, miniTableSectors);
        for (uint32_t i = 0; i < tableSectors; ++i) {
            if (i < 109) Put32(file, 76 + 4 * i, i);
        }
        // The table starts at sector 0, so the index of a table sector is also its sector number.
        // In version 3 the second extension sector begins with 109 + 127 = 236.
        for (uint32_t e = 0; e < extensionSectors; ++e) {
            const size_t at = Offset(m_firstExtension + e);
            for (uint32_t k = 0; k < perSector - 1; ++k) {
                const uint32_t index = 109 + e * (perSector - 1) + k;
                Put32(file, at + 4 * k, index < tableSectors ? index : kFree);
            }
            Put32(file, at + 4 * (perSector - 1),
                  e + 1 < extensionSectors ? m_firstExtension + e + 1 : kEndOfChain);
        }
        for (size_t i = 0; i < fat.size(); ++i)
            Put32(file, Offset(uint32_t(i / perSector)) + 4 * (i % perSector), fat[i]);
        for (size_t i = 0; i < size_t(miniTableSectors) * perSector; ++i)
            Put32(file, Offset(m_firstMiniTable + uint32_t(i / perSector)) + 4 * (i % perSector),
                  i < miniTable.size() ? miniTable[i] : kFree);
        // Without small streams m_miniStreamStart is kEndOfChain, whose offset lies far outside
        // the buffer.
        if (!mini.empty())
            std::copy(mini.begin(), mini.end(), file.begin() + long(Offset(m_miniStreamStart)));
        for (const Stream& s : m_streams)
            if (!s.mini && !s.bytes.empty())
                std::copy(s.bytes.begin(), s.bytes.end(), file.begin() + long(Offset(s.start)));
        WriteDirectory(file, uint32_t(mini.size()), directorySectors);
        return file;
    }

    // Any version other than 4 gets 512-byte sectors.
    uint32_t SectorSize() const { return m_version == 4 ? 4096 : 512; }
    // File offset of a sector.
    size_t Offset(uint32_t sector) const { return size_t(sector + 1) * SectorSize(); }
    // File offset of the table entry that follows sector.
    size_t TableEntryOffset(uint32_t sector) const
    {
        // Works without reading the table because its sectors come first in the file. In version 3
        // the entry of sector 130 is entry 2 of table sector 1, at 1024 + 8 = 1032.
        const uint32_t perSector = SectorSize() / 4;
        return Offset(sector / perSector) + 4 * (sector % perSector);
    }
    // File offset of directory entry id (0 is the root).
    size_t DirectoryEntryOffset(uint32_t id) const { return Offset(m_firstDirectory) + 128 * id; }
    // The directory id and first (mini) sector of a stream.
    uint32_t StreamId(const std::string& name) const { return uint32_t(IndexOf(name) + 1); }
    // For a small stream this counts 64-byte mini sectors inside the mini stream, so it may be
    // passed to Offset only when StreamIsMini is false.
    uint32_t StreamStart(const std::string& name) const { return m_streams[IndexOf(name)].start; }
    bool StreamIsMini(const std::string& name) const { return m_streams[IndexOf(name)].mini; }
    uint32_t FirstDirectorySector() const { return m_firstDirectory; }
    // Stays kEndOfChain when the table fits into the header's 109 slots.
    uint32_t FirstExtensionSector() const { return m_firstExtension; }

    // The four bytes from at on must lie inside file, which is never enlarged here.
    static void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value)
    {
        platform::Store32(file.data() + at, value, true);
    }

private:
    struct Stream
    {
        std::string name;
        std::vector<uint8_t> bytes;
        bool mini = false;
        // Counted in mini sectors when mini is set, in file sectors otherwise; Build sets both
        // anew each time.
        uint32_t start = kEndOfChain;
    };

    // Divides rounding up: 513 bytes in units of 512 give 2, and 0 gives 0. The sum value + unit -
    // 1 must fit into 32 bits.
    static uint32_t Ceil(uint32_t value, uint32_t unit) { return (value + unit - 1) / unit; }

    size_t IndexOf(const std::string& name) const
    {
        // When two streams share a name, the one added first is found.
        for (size_t i = 0; i < m_streams.size(); ++i)
            if (m_streams[i].name == name) return i;
        return 0;
    }

    void WriteHeader(std::vector<uint8_t>& file, uint32_t tableSectors, uint32_t extensionSectors,
                     uint32_t directorySectors, uint32_t miniTableSectors) const
    {
        const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::copy(std::begin(signature), std::end(signature), file.begin());
        uint8_t* p = file.data();
        platform::Store16(p + 24, 0x3E, true);
        platform::Store16(p + 26, uint16_t(m_version), true);
        platform::Store16(p + 28, 0xFFFE, true);
        // Sector sizes are stored as powers of two: 9 for 512 and 12 for 4096, in step with
        // SectorSize(). The 6 below stands for the 64-byte mini sectors.
        platform::Store16(p + 30, m_version == 4 ? 12 : 9, true);
        platform::Store16(p + 32, 6, true);
        // The format keeps this count at zero in version 3.
        platform::Store32(p + 40, m_version == 4 ? directorySectors : 0, true);
        platform::Store32(p + 44, tableSectors, true);
        platform::Store32(p + 48, m_firstDirectory, true);
        // The size below which a stream is small; it must equal the limit Build uses, or a reader
        // would look for a stream in the wrong place.
        platform::Store32(p + 56, 4096, true);
        platform::Store32(p + 60, miniTableSectors ? m_firstMiniTable : kEndOfChain, true);
        platform::Store32(p + 64, miniTableSectors, true);
        platform::Store32(p + 68, m_firstExtension, true);
        platform::Store32(p + 72, extensionSectors, true);
        // The slots end at 76 + 4 * 109 = 512, the end of a version 3 header sector.
        for (int i = 0; i < 109; ++i) platform::Store32(p + 76 + 4 * i, kFree, true);
    }

    // The root's children as a balanced tree, ordered as the format orders names: shorter
    // first, then by upper-case text.
    uint32_t Tree(const std::vector<uint32_t>& ids, size_t from, size_t to,
                  std::vector<std::pair<uint32_t, uint32_t>>& links) const
    {
        // An empty range becomes a missing link, which also ends the recursion.
        if (from >= to) return kFree;
        const size_t middle = (from + to) / 2;
        // links is indexed by directory id, not by position in the sorted list, and holds the left
        // and right sibling.
        links[ids[middle]] = {Tree(ids, from, middle, links), Tree(ids, middle + 1, to, links)};
        return ids[middle];
    }

    void WriteEntry(std::vector<uint8_t>& file, uint32_t id, const std::string& name, uint8_t type,
                    uint32_t left, uint32_t right, uint32_t child, uint32_t start,
                    uint64_t size) const
    {
        uint8_t* p = file.data() + DirectoryEntryOffset(id);
        // Each byte becomes one 16-bit unit; going through uint8_t keeps bytes above 127 from
        // being sign-extended. The name field is 64 bytes, so 31 units leave room for the
        // terminator, which is already zero in the buffer.
        for (size_t i = 0; i < name.size() && i < 31; ++i)
            platform::Store16(p + 2 * i, uint8_t(name[i]), true);
        // The length is in bytes and includes the terminator: "Root Entry" gives 2 * (10 + 1) =
        // 22, an unused entry 0.
        platform::Store16(
            p + 64, uint16_t(name.empty() ? 0 : 2 * (std::min<size_t>(name.size(), 31) + 1)), true);
        p[66] = type;
        p[67] = 1;  // black
        platform::Store32(p + 68, left, true);
        platform::Store32(p + 72, right, true);
        platform::Store32(p + 76, child, true);
        platform::Store32(p + 116, start, true);
        platform::Store64(p + 120, size, true);
    }

    void WriteDirectory(std::vector<uint8_t>& file, uint32_t miniSize,
                        uint32_t directorySectors) const
    {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < m_streams.size(); ++i) ids.push_back(i + 1);
        // Readers may search the tree by name, so its order has to follow the format's comparison
        // and not the order of adding.
        std::sort(ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) {
            const std::string& x = m_streams[a - 1].name;
            const std::string& y = m_streams[b - 1].name;
            if (x.size() != y.size()) return x.size() < y.size();
            return std::lexicographical_compare(
                x.begin(), x.end(), y.begin(), y.end(),
                [](char c, char d) { return std::toupper(c) < std::toupper(d); });
        });
        // Slot 0 belongs to the root and stays unlinked. For "Index" (id 1) and "Data" (id 2) the
        // sorted ids are 2, 1: the middle one, id 1, becomes the top, with id 2 as its left
        // sibling.
        std::vector<std::pair<uint32_t, uint32_t>> links(ids.size() + 1, {kFree, kFree});
        const uint32_t top = Tree(ids, 0, ids.size(), links);
        // The root entry's start and size describe the mini stream, which has no entry of its own.
        WriteEntry(file, 0, "Root Entry", 5, kFree, kFree, top,
                   miniSize ? m_miniStreamStart : kEndOfChain, miniSize);
        for (uint32_t id = 1; id <= m_streams.size(); ++id) {
            const Stream& s = m_streams[id - 1];
            WriteEntry(file, id, s.name, 2, links[id].first, links[id].second, kFree,
                       s.bytes.empty() ? kEndOfChain : s.start, s.bytes.size());
        }
        // The unused slots of the last directory sector need explicit kFree links, since zeros
        // would point at the root. Two streams in version 3 use 3 of 4 slots, so id 3 is written
        // blank.
        const uint32_t entrySlots = directorySectors * (SectorSize() / 128);
        for (uint32_t id = uint32_t(m_streams.size()) + 1; id < entrySlots; ++id)
            WriteEntry(file, id, "", 0, kFree, kFree, kFree, 0, 0);
    }

    int m_version;
    std::vector<Stream> m_streams;
    uint32_t m_firstDirectory = kEndOfChain;
    uint32_t m_firstMiniTable = kEndOfChain;
    uint32_t m_miniStreamStart = kEndOfChain;
    uint32_t m_firstExtension = kEndOfChain;
};

// One entry of an old thumbnail archive.
struct ArchiveEntrySpec
{
    std::string name;
    // This and the following block both end up in the "Data" stream; the index records an offset
    // and a size for each.
    std::vector<uint8_t> file;
    std::vector<uint8_t> data;
    int32_t value = 0;
};

// The "Index" and "Data" streams of an old thumbnail archive with these entries.
inline void BuildArchiveStreams(const std::string& header,
                                const std::vector<ArchiveEntrySpec>& entries,
                                std::vector<uint8_t>& index, std::vector<uint8_t>& data)
{
    const auto put32 = [&index](uint32_t value) {
        uint8_t bytes[4];
        platform::Store32(bytes, value, true);
        index.insert(index.end(), bytes, bytes + 4);
    };
    // The offsets below are taken from data.size(), so both streams must start empty whatever the
    // caller passed in.
    index.clear();
    data.clear();
    put32(uint32_t(header.size()));
    index.insert(index.end(), header.begin(), header.end());
    put32(uint32_t(entries.size()));
    for (const ArchiveEntrySpec& e : entries) {
        index.push_back('q');
        index.push_back('v');
        put32(uint32_t(e.name.size()));
        index.insert(index.end(), e.name.begin(), e.name.end());
        // The offset is recorded before the bytes are appended. With a file of 10 bytes and data
        // of 20, the first entry records offsets 0 and 10, and the second entry's file starts at
        // 30.
        put32(uint32_t(data.size()));
        put32(uint32_t(e.file.size()));
        data.insert(data.end(), e.file.begin(), e.file.end());
        // The same eight bytes, 0xA0 to 0xA7, for each entry.
        for (int i = 0; i < 8; ++i) index.push_back(uint8_t(0xA0 + i));
        put32(uint32_t(e.value));
        put32(uint32_t(e.data.size()));
        put32(uint32_t(data.size()));
        data.insert(data.end(), e.data.begin(), e.data.end());
    }
}

// A whole archive file's bytes.
inline std::vector<uint8_t> BuildArchive(const std::string& header,
                                         const std::vector<ArchiveEntrySpec>& entries,
                                         int version = 3)
{
    std::vector<uint8_t> index, data;
    BuildArchiveStreams(header, entries, index, data);
    CompoundFileWriter writer(version);
    // "Index" gets directory id 1 and "Data" id 2. The index holds at least its two 4-byte counts,
    // while "Data" is empty when no entry brings bytes. Each goes to the mini stream or to sectors
    // of its own by its size.
    writer.AddStream("Index", index);
    writer.AddStream("Data", data);
    return writer.Build();
}

}  // namespace testsupport
