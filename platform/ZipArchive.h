// Zip archives written and read through libzip: files and byte strings added under entry names,
// and entries listed and read back in bounded pieces. The reader tells what each entry claims
// to be (its size, a folder, a symbolic link) so that callers can refuse what they must not
// write.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace platform {

// Writes a new archive at a path, as every new output is written: through AtomicFile, into its
// temporary file beside the path (a link at the path gives way to the new file; another user's
// file there keeps its owner, group and mode). Entries are compressed when Close runs, which
// replaces the file at the path only once the archive is complete; Discard (or destruction
// without Close) leaves whatever was at the path untouched.
class ZipWriter
{
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Makes the temporary file; a failure is told in the system's words (a read-only file at
    // the path is refused).
    [[nodiscard]] bool Create(const std::string& path, std::string* error = nullptr);
    // The file's bytes as they are when Close runs.
    [[nodiscard]] bool AddFile(const std::string& entry, const std::string& source);
    [[nodiscard]] bool AddBytes(const std::string& entry, std::string bytes);
    // Writes the archive. progress gets 0..1000 while it does; cancelled, once it says true,
    // stops the writing within a fraction of a second, and Close then fails with nothing
    // written.
    [[nodiscard]] bool Close(const std::function<void(int permille)>& progress = {},
                             const std::function<bool()>& cancelled = {},
                             std::string* error = nullptr);
    void Discard();

    // What libzip's archive is written into: the temporary file's descriptor.
    struct Output;

private:
    zip_t* m_zip = nullptr;
    std::unique_ptr<Output> m_output;
    std::deque<std::string> m_buffers;
};

struct ZipEntryInfo
{
    std::string name;
    uint64_t size = 0;  // uncompressed size as the archive claims it
    bool folder = false;
    bool link = false;  // a symbolic link by its Unix mode
};

// Reads an archive whose central directory is checked on opening.
class ZipReader
{
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    [[nodiscard]] bool Open(const std::string& path, std::string* error = nullptr);
    // An archive held in memory (the bytes are copied).
    [[nodiscard]] bool OpenBytes(const std::string& bytes, std::string* error = nullptr);
    void Close();

    const std::vector<ZipEntryInfo>& Entries() const { return m_entries; }
    // The index of the entry of that name, compared ignoring ASCII case.
    std::optional<size_t> Find(const std::string& name) const;

    // Hands the entry's content to sink piece by piece, never more than its claimed size; a
    // shorter or longer content, a wrong checksum, cancelled or a sink that returns false makes
    // it fail. The caller writes the pieces where it must (through AtomicFile) and throws them
    // away on failure.
    [[nodiscard]] bool Extract(size_t index,
                               const std::function<bool(const char* data, size_t size)>& sink,
                               const std::function<bool()>& cancelled = {},
                               std::string* error = nullptr);
    // The entry's bytes, when its claimed size is at most limit.
    [[nodiscard]] bool Read(size_t index, uint64_t limit, std::string& bytes,
                            std::string* error = nullptr);

private:
    bool Load(std::string* error);
    template <class Sink>
    bool ReadEntry(size_t index, Sink&& sink, const std::function<bool()>& cancelled,
                   std::string* error);

    zip_t* m_zip = nullptr;
    std::string m_memory;
    std::vector<ZipEntryInfo> m_entries;
};

}  // namespace platform
