/*
 * Loads the index of a compound file into memory once, then answers name lookups from there and
 * returns to the file just for the blocks. Open fills m_entries through ReadIndexLocked, filed by
 * ArchiveKey; FindEntry, GetFile and GetData look names up through Find, and the last two fetch
 * bytes through ReadBlock. ReadBlock opens the file on demand with OpenFileLocked and closes it
 * again unless it was open before. Methods ending in Locked expect m_lock to be held; the mutex is
 * not recursive, so code holding it must not call Flush, Close, ForceOpen or ReadBlock.
 */
#include "framework/QvArchiveFile.h"

#include <cstdio>
#include <stdexcept>

#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "framework/VolumeKeys.h"
#include "platform/ByteReader.h"

namespace {

// Blocks are copied to the temporary file in pieces of this size.
constexpr size_t kCopyBlock = 4096;

}  // namespace

CqvArchiveFile::CqvArchiveFile(std::string header) : m_header(std::move(header))
{
    // ReadIndexLocked refuses stored headers above the same limit, so a longer text here could
    // never match.
    if (m_header.size() > kMaxHeaderLength) throw std::length_error("archive header too long");
}

CqvArchiveFile::~CqvArchiveFile() { Close(); }

std::string CqvArchiveFile::ArchiveKey(const std::string& name)
{
    return ToLowerCopy(GetVolumeKey(name));
}

// Works in two stages, so a failure at the stream can leave m_file set; callers clean up with
// FlushLocked.
bool CqvArchiveFile::OpenFileLocked()
{
    if (!m_file) {
        m_dataOpen = false;
        auto file = std::make_unique<CCompoundFile>();
        // Counts the attempt, so failed opens are included.
        ++m_openCount;
        if (file->Open(m_path) != CompoundFileError::None) return false;
        m_file = std::move(file);
    }
    if (!m_dataOpen) {
        if (m_file->OpenStream("Data", m_data) != CompoundFileError::None) return false;
        m_dataOpen = true;
    }
    return true;
}

void CqvArchiveFile::FlushLocked()
{
    m_file.reset();
    m_data = {};
    m_dataOpen = false;
    // Closing also ends a hold set by ForceOpen, so later reads open and close the file for
    // themselves again.
    m_forced = false;
}

void CqvArchiveFile::Flush()
{
    std::lock_guard<std::mutex> lock(m_lock);
    FlushLocked();
}

void CqvArchiveFile::Close()
{
    Flush();
    m_path.clear();
    m_entries.clear();
}

bool CqvArchiveFile::Open(const std::string& path)
{
    // Close takes m_lock through Flush, so it has to run before the lock below or it would
    // deadlock.
    Close();
    m_path = path;
    std::lock_guard<std::mutex> lock(m_lock);
    m_error = ArchiveError::None;
    const bool read = ReadIndexLocked();
    FlushLocked();
    // A broken record can follow good ones, so entries filed before the failure are dropped.
    if (!read) m_entries.clear();
    return read;
}

bool CqvArchiveFile::ReadIndexLocked()
{
    auto file = std::make_unique<CCompoundFile>();
    ++m_openCount;
    if (file->Open(m_path) != CompoundFileError::None) {
        m_error = ArchiveError::NotCompoundFile;
        return false;
    }
    CCompoundStream index;
    CCompoundStream data;
    const CompoundFileError indexError = file->OpenStream("Index", index);
    const CompoundFileError dataError = file->OpenStream("Data", data);
    if (indexError != CompoundFileError::None || dataError != CompoundFileError::None) {
        // A missing stream outranks any other failure of the pair, which is why both are opened
        // before either result is judged.
        m_error = indexError == CompoundFileError::NoSuchStream ||
                          dataError == CompoundFileError::NoSuchStream
                      ? ArchiveError::MissingStream
                      : ArchiveError::BrokenIndex;
        return false;
    }
    // The index lies in the file, whose size bounds it.
    std::vector<uint8_t> bytes(index.size);
    if (!file->ReadStream(index, 0, bytes)) {
        m_error = ArchiveError::BrokenIndex;
        return false;
    }

    platform::ByteReader reader(bytes.data(), bytes.size());
    const int32_t headerLength = reader.I32();
    // The sign is tested before the cast, since -1 as size_t would be a huge length.
    if (!reader.ok() || headerLength < 0 || size_t(headerLength) > kMaxHeaderLength) {
        m_error = ArchiveError::WrongHeader;
        return false;
    }
    const std::string_view header = reader.Text(size_t(headerLength));
    if (!reader.ok() || header != m_header) {
        m_error = ArchiveError::WrongHeader;
        return false;
    }
    const int32_t count = reader.I32();
    // The count reserves no memory; one that is too large ends in BrokenIndex when the records run
    // out.
    if (!reader.ok() || count < 0) {
        m_error = ArchiveError::BrokenIndex;
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        CqvArchiveEntry entry;
        // A record takes 34 bytes plus its name: marker 2, name length 4, name, file offset and
        // length 8, reserved 8, value 4, data length and offset 8. A five-byte name makes 39. The
        // data length comes before its offset, the reverse of the file pair.
        if (reader.Text(2) != "qv") {
            m_error = ArchiveError::BrokenIndex;
            return false;
        }
        const int32_t nameLength = reader.I32();
        if (!reader.ok() || nameLength < 0 || size_t(nameLength) > kMaxNameLength) {
            m_error = ArchiveError::BrokenIndex;
            return false;
        }
        entry.name = std::string(reader.Text(size_t(nameLength)));
        entry.fileOffset = reader.I32();
        entry.fileLength = reader.I32();
        const std::span<const uint8_t> reserved = reader.Bytes(sizeof entry.reserved);
        std::copy(reserved.begin(), reserved.end(), entry.reserved);
        entry.value = reader.I32();
        entry.dataLength = reader.I32();
        entry.dataOffset = reader.I32();
        if (!reader.ok()) {
            m_error = ArchiveError::BrokenIndex;
            return false;
        }
        // A later record of the same key replaces an earlier one.
        m_entries[ArchiveKey(entry.name)] = std::move(entry);
    }
    return true;
}

bool CqvArchiveFile::ForceOpen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_path.empty() || !OpenFileLocked()) {
        // Also drops a file that opened without its "Data" stream, so a failed call leaves nothing
        // open.
        FlushLocked();
        return false;
    }
    m_forced = true;
    return true;
}

// The pointer refers into m_entries and dies with the next Open or Close.
const CqvArchiveEntry* CqvArchiveFile::Find(const std::string& name) const
{
    const auto found = m_entries.find(ArchiveKey(name));
    return found == m_entries.end() ? nullptr : &found->second;
}

int32_t CqvArchiveFile::FindEntry(const std::string& name) const
{
    const CqvArchiveEntry* entry = Find(name);
    // A stored value of 0 looks the same as a missing entry.
    return entry ? entry->value : 0;
}

void CqvArchiveFile::GetEntryNames(std::set<std::string>& names) const
{
    for (const auto& [key, entry] : m_entries) names.insert(entry.name);
}

bool CqvArchiveFile::ReadBlock(int32_t offset, int32_t length,
                               const std::function<bool(std::span<const uint8_t>)>& sink)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const bool wasOpen = m_file != nullptr;
    // Testing the offset first keeps the subtraction from wrapping. With a stream of 100 bytes,
    // offset 90 and length 20, 20 exceeds the remaining 10 and the read is refused.
    bool read = OpenFileLocked() && offset >= 0 && length >= 0 && uint64_t(offset) <= m_data.size &&
                uint64_t(length) <= m_data.size - uint64_t(offset);
    uint8_t piece[kCopyBlock];
    // A length of 10000 gives pieces of 4096, 4096 and 1808 bytes; a length of 0 never calls sink.
    // The sink runs with m_lock held.
    for (size_t done = 0; read && done < size_t(length); done += kCopyBlock) {
        const std::span<uint8_t> part(piece, std::min(kCopyBlock, size_t(length) - done));
        read = m_file->ReadStream(m_data, uint64_t(offset) + done, part) && sink(part);
    }
    if (!wasOpen && !m_forced) FlushLocked();
    return read;
}

std::string CqvArchiveFile::GetFile(const std::string& name)
{
    const CqvArchiveEntry* entry = Find(name);
    if (!entry || entry->fileLength < 1) return {};
    const std::string path = GetTempFilePath();
    if (path.empty()) return {};
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written =
        file &&
        ReadBlock(entry->fileOffset, entry->fileLength, [file](std::span<const uint8_t> part) {
            return std::fwrite(part.data(), 1, part.size(), file) == part.size();
        });
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
    if (file && std::fclose(file) != 0) written = false;
    if (!written) {
        std::remove(path.c_str());
        return {};
    }
    return path;
}

std::vector<uint8_t> CqvArchiveFile::GetData(const std::string& name)
{
    const CqvArchiveEntry* entry = Find(name);
    std::vector<uint8_t> block;
    if (!entry || entry->dataLength < 1) return block;
    // The stream's size bounds the length before anything is kept.
    if (!ReadBlock(entry->dataOffset, entry->dataLength, [&block](std::span<const uint8_t> part) {
            block.insert(block.end(), part.begin(), part.end());
            return true;
        }))
        return {};
    return block;
}
