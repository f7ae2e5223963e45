/*
 * Builds and reads zip archives through libzip. On the writing side, Create opens a temporary
 * file, AddFile and AddBytes only register sources, and Close makes libzip compress and write them
 * through the OnZipOutput callback before the file is committed under its real name. On the
 * reading side, Open or OpenBytes leads to Load, which copies names, sizes and kinds into
 * m_entries; Find, Extract and Read then work with indexes into that list. libzip keeps pointers
 * into the writer's output and buffers and into the reader's memory, so the archive handle is
 * always released before them.
 */
#include "platform/ZipArchive.h"

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"

namespace platform {

// State shared between ZipWriter and the OnZipOutput callback. libzip holds a plain pointer to it,
// so it must stay at one address and outlive the zip handle. The read and write positions are
// separate because libzip seeks them independently; size is the furthest byte written, not the
// current position.
struct ZipWriter::Output
{
    explicit Output(const std::string& path) : file(path, Links::Replace)
    {
        zip_error_init(&error);
    }
    ~Output() { zip_error_fini(&error); }

    AtomicFile file;
    zip_uint64_t readAt = 0;
    zip_uint64_t writeAt = 0;
    zip_uint64_t size = 0;
    // libzip found no entry to write and asked for the file to go.
    bool empty = false;
    zip_error_t error;
};

namespace {

// Callers may pass null when they want no message.
void SetZipError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

std::string ZipOpenErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Folds only ASCII letters, byte by byte and independent of the locale: "README.TXT" equals
// "readme.txt", while UTF-8 letters outside ASCII must match exactly.
bool ZipNamesEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Borrows the two callbacks passed to ZipWriter::Close, so it is valid only during that call.
// Either function may be empty, which is why the handlers test the pointer and the function before
// calling.
struct ZipCloseState
{
    const std::function<void(int)>* progress = nullptr;
    const std::function<bool()>* cancelled = nullptr;
};

void OnZipProgress(zip_t*, double done, void* state)
{
    const auto* s = static_cast<ZipCloseState*>(state);
    // libzip reports a fraction from 0 to 1; the caller gets thousandths, cut off rather than
    // rounded: 0.25 becomes 250.
    if (s->progress && *s->progress) (*s->progress)(static_cast<int>(done * 1000));
}

int OnZipCancel(zip_t*, void* state)
{
    const auto* s = static_cast<ZipCloseState*>(state);
    // A result other than 0 makes zip_close stop with an error, and Close then discards the
    // archive.
    return s->cancelled && *s->cancelled && (*s->cancelled)() ? 1 : 0;
}

constexpr size_t kZipReadChunk = 64 * 1024;

// An archive without entries: only the end of its central directory.
constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};

// Writes the whole range or fails with errno set. pwrite may accept only part, so the loop moves
// data and offset on by what was taken, and it leaves the descriptor's own position alone.
bool WriteAt(int fd, const char* data, zip_uint64_t size, zip_uint64_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno and would otherwise repeat forever; callers turn
            // errno into the message.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        at += static_cast<zip_uint64_t>(n);
        size -= static_cast<zip_uint64_t>(n);
    }
    return true;
}

// libzip's view of the archive file: a new, empty archive to be written from the start, with
// every write going into the temporary file's descriptor. The file is only committed once
// zip_close has succeeded.
zip_int64_t OnZipOutput(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* out = static_cast<ZipWriter::Output*>(state);
    const int fd = out->file.Descriptor();
    // Must run straight after the failing system call, as it stores errno in the error that libzip
    // later fetches with ZIP_SOURCE_ERROR.
    const auto failed = [&](int zipError) {
        zip_error_set(&out->error, zipError, errno);
        return zip_int64_t{-1};
    };
    switch (command) {
        case ZIP_SOURCE_OPEN:
            out->readAt = 0;
            return 0;
        // Returning 0 for a read means end of data, in line with the size 0 given by
        // ZIP_SOURCE_STAT. Commit also does nothing here, because ZipWriter::Close puts the
        // finished file in place.
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_COMMIT_WRITE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &out->error);
            if (!stat) return -1;
            zip_stat_init(stat);
            stat->size = 0;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&out->error, data, length);
        case ZIP_SOURCE_SEEK: {
            // The readable length is 0, so only offset 0 is accepted.
            const zip_int64_t at =
                zip_source_seek_compute_offset(out->readAt, 0, data, length, &out->error);
            if (at < 0) return -1;
            out->readAt = static_cast<zip_uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(out->readAt);
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            // Every write starts the file anew; nothing of a rolled back one stays.
            if (::ftruncate(fd, 0) != 0) return failed(ZIP_ER_WRITE);
            // The cursor and size must go back with the truncation, or the next write would leave
            // a hole at the start. A later begin also clears empty, so only a removal that comes
            // last counts in Close.
            out->writeAt = out->size = 0;
            out->empty = command == ZIP_SOURCE_REMOVE;
            return 0;
        case ZIP_SOURCE_WRITE:
            if (!WriteAt(fd, static_cast<const char*>(data), length, out->writeAt))
                return failed(ZIP_ER_WRITE);
            out->writeAt += length;
            // libzip may step back to patch a header. After 100 bytes, a seek to 10 and a write of
            // 4 leave writeAt at 14 and size still at 100.
            out->size = std::max(out->size, out->writeAt);
            return static_cast<zip_int64_t>(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            // Bounded by size: a seek past the last written byte is refused.
            const zip_int64_t at =
                zip_source_seek_compute_offset(out->writeAt, out->size, data, length, &out->error);
            if (at < 0) return -1;
            out->writeAt = static_cast<zip_uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(out->writeAt);
        case ZIP_SOURCE_SUPPORTS:
            // Tells libzip which commands it may send; those not handled above end in the default
            // branch as unsupported.
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            zip_error_set(&out->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

ZipWriter::ZipWriter() = default;

// An archive that was never closed successfully is dropped, not committed.
ZipWriter::~ZipWriter() { Discard(); }

// Starts a new archive and abandons one still in progress. On failure no archive is open, so the
// Add methods and Close return false.
bool ZipWriter::Create(const std::string& path, std::string* error)
{
    Discard();
    m_output = std::make_unique<Output>(path);
    if (!m_output->file.Open()) {
        SetZipError(error, std::strerror(m_output->file.Error()));
        m_output.reset();
        return false;
    }
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t* source = zip_source_function_create(OnZipOutput, m_output.get(), &failure);
    // On success the archive owns the source; on failure it stays ours and is freed below.
    if (source) m_zip = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &failure);
    if (!m_zip) {
        SetZipError(error, zip_error_strerror(&failure));
        // Freeing calls OnZipOutput once more with ZIP_SOURCE_FREE, so m_output has to exist until
        // after this.
        if (source) zip_source_free(source);
        m_output.reset();
    }
    zip_error_fini(&failure);
    return m_zip != nullptr;
}

// Registers the file under the entry name, replacing an entry of the same name. The contents are
// read during Close, so the source file must stay in place and unchanged until then.
bool ZipWriter::AddFile(const std::string& entry, const std::string& source)
{
    if (!m_zip) return false;
    zip_source_t* data = zip_source_file(m_zip, source.c_str(), 0, 0);
    if (!data) return false;
    if (zip_file_add(m_zip, entry.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // zip_file_add takes over the source only when it succeeds.
        zip_source_free(data);
        return false;
    }
    return true;
}

bool ZipWriter::AddBytes(const std::string& entry, std::string bytes)
{
    if (!m_zip) return false;
    // The source reads the bytes when the archive is written: they stay here until then.
    const std::string& kept = m_buffers.emplace_back(std::move(bytes));
    // The last argument 0 tells libzip not to free the memory, which m_buffers owns.
    zip_source_t* data = zip_source_buffer(m_zip, kept.data(), kept.size(), 0);
    if (!data) return false;
    if (zip_file_add(m_zip, entry.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(data);
        return false;
    }
    return true;
}

// Writes the archive and commits it. Whatever the outcome, the writer holds no archive afterwards
// and needs a new Create; without an open archive it returns false and leaves error untouched.
bool ZipWriter::Close(const std::function<void(int)>& progress,
                      const std::function<bool()>& cancelled, std::string* error)
{
    if (!m_zip) return false;
    ZipCloseState state{&progress, &cancelled};
    // The callbacks keep a pointer to the local state. That holds because the handle is gone on
    // every way out: zip_close frees it on success, Discard on failure.
    zip_register_progress_callback_with_state(m_zip, 0.001, OnZipProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(m_zip, OnZipCancel, nullptr, &state);
    if (zip_close(m_zip) != 0) {
        // A failure of the system (a full disk, a folder that may not be written) is told in
        // the system's words; libzip's own prefix ("Seek error") says nothing to the user.
        zip_error_t* failure = zip_get_error(m_zip);
        if (zip_error_system_type(failure) == ZIP_ET_SYS && zip_error_code_system(failure) != 0)
            SetZipError(error, std::strerror(zip_error_code_system(failure)));
        else
            SetZipError(error, zip_strerror(m_zip));
        // Comes after the message is built, since failure points into the archive that this frees.
        Discard();
        return false;
    }
    // zip_close has already freed the handle; clearing it keeps Discard from freeing it twice.
    m_zip = nullptr;
    m_buffers.clear();
    // An archive without entries is still an archive: the file is not left out.
    bool ok =
        !m_output->empty || WriteAt(m_output->file.Descriptor(), kEmptyZip, sizeof(kEmptyZip), 0);
    if (!ok) SetZipError(error, std::strerror(errno));
    // Commit runs only after a complete write; otherwise the reset below drops the temporary file.
    ok = ok && m_output->file.Commit();
    if (!ok && m_output->file.Error() != 0)
        SetZipError(error, std::strerror(m_output->file.Error()));
    m_output.reset();
    return ok;
}

// Can be called in any state. The archive goes first because its sources still refer to m_buffers
// and m_output while it is being freed.
void ZipWriter::Discard()
{
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
    m_buffers.clear();
    // The temporary file goes with it.
    m_output.reset();
}

ZipReader::~ZipReader() { Close(); }

void ZipReader::Close()
{
    // The handle is released before m_memory, which the source made by OpenBytes reads from.
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
    m_entries.clear();
    m_memory.clear();
}

bool ZipReader::Open(const std::string& path, std::string* error)
{
    Close();
    int code = 0;
    // ZIP_CHECKCONS adds stricter consistency checks, so an archive whose headers contradict each
    // other is refused here.
    m_zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip) {
        SetZipError(error, ZipOpenErrorText(code));
        return false;
    }
    return Load(error);
}

bool ZipReader::OpenBytes(const std::string& bytes, std::string* error)
{
    Close();
    // libzip reads from this memory for as long as the archive is open, so a copy is kept and the
    // caller's bytes may go.
    m_memory = bytes;
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t* source = zip_source_buffer_create(m_memory.data(), m_memory.size(), 0, &failure);
    if (source) m_zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &failure);
    if (!m_zip) {
        SetZipError(error, zip_error_strerror(&failure));
        if (source) zip_source_free(source);
        zip_error_fini(&failure);
        m_memory.clear();
        return false;
    }
    zip_error_fini(&failure);
    return Load(error);
}

// Needs an open archive and empty m_entries. Positions in m_entries equal libzip's entry indexes,
// so one unreadable entry fails the whole archive; skipping it would shift those after it.
bool ZipReader::Load(std::string* error)
{
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME)) {
            SetZipError(error, "entry " + std::to_string(i) + " cannot be read");
            Close();
            return false;
        }
        ZipEntryInfo info;
        info.name = stat.name;
        // An entry without a known size counts as 0 bytes, and ReadEntry then refuses any data it
        // yields.
        info.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        info.folder = !info.name.empty() && info.name.back() == '/';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, static_cast<zip_uint64_t>(i), 0, &system,
                                             &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 gives
            // 0xA1FF, octal 120777, a symbolic link.
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            info.link = S_ISLNK(mode);
            info.folder = info.folder || S_ISDIR(mode);
        }
        m_entries.push_back(std::move(info));
    }
    return true;
}

// Ignores ASCII case and returns the first match when several names are equal. The index stays
// valid until the reader is closed or opened again.
std::optional<size_t> ZipReader::Find(const std::string& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (ZipNamesEqual(m_entries[i].name, name)) return i;
    return std::nullopt;
}

// Passes the unpacked data to sink in chunks of at most 64 KiB and succeeds only if the total
// equals the listed size. With 100000 bytes listed, full chunks would be 65536 and 34464, then 0
// ends the loop. A failure can come after sink has taken data, so the caller must drop partial
// output. A bad index returns false without a message.
template <class Sink>
bool ZipReader::ReadEntry(size_t index, Sink&& sink, const std::function<bool()>& cancelled,
                          std::string* error)
{
    if (!m_zip || index >= m_entries.size()) return false;
    zip_file_t* file = zip_fopen_index(m_zip, index, 0);
    if (!file) {
        SetZipError(error, zip_strerror(m_zip));
        return false;
    }
    const uint64_t claimed = m_entries[index].size;
    uint64_t total = 0;
    std::string buffer(kZipReadChunk, '\0');
    bool ok = true;
    for (;;) {
        // Asked before each chunk, the first included.
        if (cancelled && cancelled()) {
            SetZipError(error, "cancelled");
            ok = false;
            break;
        }
        const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) {
            SetZipError(error, zip_file_strerror(file));
            ok = false;
            break;
        }
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        // Never more than the entry claimed, whatever its data says.
        if (total > claimed || !sink(buffer.data(), static_cast<size_t>(got))) {
            SetZipError(error, total > claimed ? "entry longer than it claims" : "write failed");
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    // Data that ends early is an error too, so a cut-off entry does not pass as complete.
    if (ok && total != claimed) {
        SetZipError(error, "entry shorter than it claims");
        ok = false;
    }
    return ok;
}

bool ZipReader::Extract(size_t index, const std::function<bool(const char*, size_t)>& sink,
                        const std::function<bool()>& cancelled, std::string* error)
{
    return ReadEntry(index, sink, cancelled, error);
}

// Reads an entry into memory, at most limit bytes; a size equal to limit is allowed. The listed
// size is checked first, and ReadEntry stops data that exceeds it, so both together keep the
// bound. After a failure bytes may hold a partial entry.
bool ZipReader::Read(size_t index, uint64_t limit, std::string& bytes, std::string* error)
{
    bytes.clear();
    if (index >= m_entries.size()) return false;
    if (m_entries[index].size > limit) {
        SetZipError(error, "entry too large");
        return false;
    }
    return ReadEntry(
        index,
        [&bytes](const char* data, size_t size) {
            bytes.append(data, size);
            return true;
        },
        {}, error);
}

}  // namespace platform
