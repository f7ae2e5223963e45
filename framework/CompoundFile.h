// A reader of compound files (structured storage: a small file system of storages and streams
// inside one file, in 512- or 4096-byte sectors chained by a sector allocation table), as the
// old thumbnail archive is kept in. Read-only, and bounds-checked throughout: every sector
// chain, table, directory entry and stream size is checked against the file, chains that loop
// are found, and a malformed file is refused with a reason, never read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class CompoundFileError
{
    None,
    // The file could not be opened or read (see errno); or a read fell short of the file.
    CannotRead,
    // No compound-file signature, or a header whose fields no compound file has.
    NotCompoundFile,
    // The allocation tables (sector table, its extension, the mini-sector table) are broken:
    // a sector outside the file, a chain that loops or ends where it may not.
    BadAllocationTable,
    // The directory is broken: no root entry, a sibling tree that loops or points outside.
    BadDirectory,
    // A stream claims more bytes than its sector chain holds.
    BadStream,
    // No stream of that name in the root storage.
    NoSuchStream,
};

// One stream found in the root storage, ready to be read.
struct CCompoundStream
{
    uint64_t size = 0;
    // The stream's sectors in order, mini sectors for a small stream.
    std::vector<uint32_t> sectors;
    bool mini = false;
};

class CCompoundFile
{
public:
    CCompoundFile() = default;
    ~CCompoundFile();
    CCompoundFile(const CCompoundFile&) = delete;
    CCompoundFile& operator=(const CCompoundFile&) = delete;

    // Opens the file and reads its header, allocation tables and directory; closes a file open
    // before. The failure is also kept in LastError.
    [[nodiscard]] CompoundFileError Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    CompoundFileError LastError() const { return m_error; }

    // The names of the streams in the root storage, as UTF-8.
    std::vector<std::string> StreamNames() const;
    // Finds a stream of the root storage by name (compared ignoring ASCII case, as the format
    // does) and checks its chain against its size.
    [[nodiscard]] CompoundFileError OpenStream(const std::string& name, CCompoundStream& stream);
    // Reads out.size() bytes at offset of the stream; false (nothing promised of out) when
    // they lie beyond the stream's end or the file cannot be read there.
    [[nodiscard]] bool ReadStream(const CCompoundStream& stream, uint64_t offset,
                                  std::span<uint8_t> out) const;

private:
    struct Entry
    {
        std::string name;
        uint8_t type = 0;
        uint32_t left = 0;
        uint32_t right = 0;
        uint32_t child = 0;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    CompoundFileError Fail(CompoundFileError error);
    bool ReadAt(uint64_t offset, std::span<uint8_t> out) const;
    bool ReadSector(uint32_t sector, std::vector<uint8_t>& out) const;
    CompoundFileError ReadAllocationTable(std::span<const uint8_t> header);
    CompoundFileError ReadDirectory(uint32_t firstSector);
    CompoundFileError ReadMiniTable(uint32_t firstSector);
    // The chain from start through table; false when it leaves the table or loops.
    static bool Chain(const std::vector<uint32_t>& table, uint32_t start,
                      std::vector<uint32_t>& chain);

    int m_fd = -1;
    uint64_t m_fileSize = 0;
    uint32_t m_sectorSize = 512;
    // The sectors the file holds, whole or (the last one) in part.
    uint32_t m_sectorCount = 0;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::vector<Entry> m_entries;
    // The root entry's stream, where the mini sectors of small streams lie.
    CCompoundStream m_miniStream;
    // Indices of the root storage's children.
    std::vector<uint32_t> m_rootChildren;
    CompoundFileError m_error = CompoundFileError::None;
};
