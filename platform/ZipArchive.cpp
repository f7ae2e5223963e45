#include "platform/ZipArchive.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

void SetZipError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

std::string ZipOpenErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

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

struct ZipCloseState
{
    const std::function<void(int)>* progress = nullptr;
    const std::function<bool()>* cancelled = nullptr;
};

void OnZipProgress(zip_t*, double done, void* state)
{
    const auto* s = static_cast<ZipCloseState*>(state);
    if (s->progress && *s->progress) (*s->progress)(static_cast<int>(done * 1000));
}

int OnZipCancel(zip_t*, void* state)
{
    const auto* s = static_cast<ZipCloseState*>(state);
    return s->cancelled && *s->cancelled && (*s->cancelled)() ? 1 : 0;
}

constexpr size_t kZipReadChunk = 64 * 1024;

}  // namespace

ZipWriter::~ZipWriter() { Discard(); }

bool ZipWriter::Create(const std::string& path, std::string* error)
{
    Discard();
    int code = 0;
    m_zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_zip) SetZipError(error, ZipOpenErrorText(code));
    return m_zip != nullptr;
}

bool ZipWriter::AddFile(const std::string& entry, const std::string& source)
{
    if (!m_zip) return false;
    zip_source_t* data = zip_source_file(m_zip, source.c_str(), 0, 0);
    if (!data) return false;
    if (zip_file_add(m_zip, entry.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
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
    zip_source_t* data = zip_source_buffer(m_zip, kept.data(), kept.size(), 0);
    if (!data) return false;
    if (zip_file_add(m_zip, entry.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(data);
        return false;
    }
    return true;
}

bool ZipWriter::Close(const std::function<void(int)>& progress,
                      const std::function<bool()>& cancelled, std::string* error)
{
    if (!m_zip) return false;
    ZipCloseState state{&progress, &cancelled};
    zip_register_progress_callback_with_state(m_zip, 0.001, OnZipProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(m_zip, OnZipCancel, nullptr, &state);
    if (zip_close(m_zip) == 0) {
        m_zip = nullptr;
        m_buffers.clear();
        return true;
    }
    // A failure of the system (a full disk, a folder that may not be written) is told in the
    // system's words; libzip's own prefix ("Seek error") says nothing to the user.
    zip_error_t* failure = zip_get_error(m_zip);
    if (zip_error_system_type(failure) == ZIP_ET_SYS && zip_error_code_system(failure) != 0)
        SetZipError(error, std::strerror(zip_error_code_system(failure)));
    else
        SetZipError(error, zip_strerror(m_zip));
    Discard();
    return false;
}

void ZipWriter::Discard()
{
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
    m_buffers.clear();
}

ZipReader::~ZipReader() { Close(); }

void ZipReader::Close()
{
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
    m_entries.clear();
    m_memory.clear();
}

bool ZipReader::Open(const std::string& path, std::string* error)
{
    Close();
    int code = 0;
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
        info.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        info.folder = !info.name.empty() && info.name.back() == '/';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, static_cast<zip_uint64_t>(i), 0, &system,
                                             &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            info.link = S_ISLNK(mode);
            info.folder = info.folder || S_ISDIR(mode);
        }
        m_entries.push_back(std::move(info));
    }
    return true;
}

std::optional<size_t> ZipReader::Find(const std::string& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (ZipNamesEqual(m_entries[i].name, name)) return i;
    return std::nullopt;
}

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
    if (ok && total != claimed) {
        SetZipError(error, "entry shorter than it claims");
        ok = false;
    }
    return ok;
}

bool ZipReader::Extract(size_t index, const std::string& target,
                        const std::function<bool()>& cancelled, std::string* error)
{
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetZipError(error, target + ": " + std::strerror(errno));
        return false;
    }
    bool ok = ReadEntry(
        index,
        [fd](const char* data, size_t size) {
            while (size > 0) {
                const ssize_t written = ::write(fd, data, size);
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) return false;
                data += written;
                size -= static_cast<size_t>(written);
            }
            return true;
        },
        cancelled, error);
    if (::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(target.c_str());
    return ok;
}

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
