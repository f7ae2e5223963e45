// The old thumbnail archive: named entries in a compound file, each with a file block (the
// thumbnail picture), a data block (the picture's information) and a 32-bit value (the
// picture's size). Read once, when an old catalogue is converted; nothing writes it any more.
//
// The compound file holds two streams: "Index" (header text, entry count, entry records) and
// "Data" (the blocks at the offsets the records give). The file is opened only while an
// operation needs it, unless ForceOpen holds it open; one lock covers every such operation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "framework/CompoundFile.h"

// Why an archive could not be opened.
enum class ArchiveError
{
    None,
    // Not a compound file, or a broken one (CCompoundFile gives the reason).
    NotCompoundFile,
    // A compound file without an "Index" or "Data" stream.
    MissingStream,
    // The index starts with another header text: some other archive.
    WrongHeader,
    // The index is broken: a short read, a wrong marker, a length out of range.
    BrokenIndex,
};

struct CqvArchiveEntry
{
    std::string name;
    int32_t fileOffset = 0;
    int32_t fileLength = 0;
    // Kept as read; nothing uses them.
    uint8_t reserved[8] = {};
    int32_t value = 0;
    int32_t dataLength = 0;
    int32_t dataOffset = 0;
};

class CqvArchiveFile
{
public:
    static constexpr size_t kMaxHeaderLength = 1024;
    // Names in the index are at most this long.
    static constexpr size_t kMaxNameLength = 259;

    // header is the text the index must begin with; one longer than kMaxHeaderLength is a
    // programming error and throws std::length_error.
    explicit CqvArchiveFile(std::string header);
    ~CqvArchiveFile();
    CqvArchiveFile(const CqvArchiveFile&) = delete;
    CqvArchiveFile& operator=(const CqvArchiveFile&) = delete;

    // Reads the index of the archive at path; false (no entries, the reason in LastError) when
    // the file is no such archive. The compound file is closed again afterwards.
    [[nodiscard]] bool Open(const std::string& path);
    ArchiveError LastError() const { return m_error; }
    // Holds the compound file open for the reads that follow, until Close.
    [[nodiscard]] bool ForceOpen();
    // Closes the compound file, forgets the path and all entries.
    void Close();
    // Closes the compound file while no read needs it.
    void Flush();
    // How many times the compound file was opened, since construction.
    int OpenCount() const { return m_openCount; }

    // The value of the entry of that name (names are compared by archive key); 0 when none.
    int32_t FindEntry(const std::string& name) const;
    // Inserts the stored name of every entry.
    void GetEntryNames(std::set<std::string>& names) const;
    // Copies the entry's file block to a new temporary file and returns its path (the caller
    // deletes it); empty when there is no such entry, its block is empty or cannot be read.
    std::string GetFile(const std::string& name);
    // The entry's data block; empty when there is no such entry, its block is empty or cannot
    // be read.
    std::vector<uint8_t> GetData(const std::string& name);

    // The key entries are filed under: the volume key of the name (a key stays a key), lower
    // case.
    static std::string ArchiveKey(const std::string& name);

private:
    // Opens the compound file and the "Data" stream unless they are open; lock held.
    bool OpenFileLocked();
    void FlushLocked();
    const CqvArchiveEntry* Find(const std::string& name) const;
    // Hands the bytes of the data stream at a record's offset and length, checked against the
    // stream, to sink in pieces; false when they cannot be read or sink refuses one.
    bool ReadBlock(int32_t offset, int32_t length,
                   const std::function<bool(std::span<const uint8_t>)>& sink);
    bool ReadIndexLocked();

    std::string m_header;
    std::string m_path;
    std::map<std::string, CqvArchiveEntry> m_entries;
    std::unique_ptr<CCompoundFile> m_file;
    CCompoundStream m_data;
    bool m_dataOpen = false;
    bool m_forced = false;
    int m_openCount = 0;
    ArchiveError m_error = ArchiveError::None;
    std::mutex m_lock;
};
