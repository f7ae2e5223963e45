/*
 * Keeps a map from paths below the output folder to the device, inode, size and modification time
 * each file had when it was recorded, and stores it there as a text list with one line per file.
 * Load empties the map before filling it, so it has to come before the first Add of a run;
 * MarkComplete then flags what Add collected, and Save writes out the entries that still match the
 * disk. Ownership is decided anew from the disk at each question, under the one mutex that guards
 * the map and the list of additions. The free functions at the end write gallery files through
 * platform::AtomicFile and report failures as errno values.
 */
#include "main/publishing/GalleryManifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "main/core/FileHelpers.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

namespace {

// Load compares the whole first line with this text, so changing it makes lists written earlier
// unreadable.
constexpr const char* kHeader = "lumbra gallery files 1";
// A list larger than this was not written by a gallery.
constexpr std::streamoff kMaxListBytes = 64 << 20;

// Control characters, the blank and "%" as "%xx", so that every name is one word of a line.
std::string Escape(const std::string& name)
{
    // The loop variable is unsigned so that bytes from 0x80 up stay above the blank and pass
    // through unchanged. For example "my pic%.jpg" becomes "my%20pic%25.jpg".
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : name) {
        if (c <= 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& text, std::string& name)
{
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        // Both digits must exist: in "a%2" the "%" is at 1 and 1 + 2 reaches the size 3, so the
        // name is refused, while "a%20" passes and yields a blank.
        if (i + 2 >= text.size()) return false;
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// A path below the output folder: pieces separated by single "/", none empty, "." or "..",
// and not the list itself.
bool IsInsidePath(const std::string& relative)
{
    // Only the list at the top of the output folder is excluded; a file of the same name in a
    // sub-folder is accepted.
    if (relative.empty() || relative == CGalleryManifest::kFileName) return false;
    size_t start = 0;
    for (;;) {
        const size_t end = relative.find('/', start);
        const std::string piece =
            relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty piece covers a leading, trailing or doubled "/". A NUL can come out of "%00" in
        // the list and would cut the path short in the system calls, making them act on another
        // file than the one checked.
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string::npos)
            return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

std::string ParentOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace

CGalleryManifest::CGalleryManifest(const std::string& target) : m_target(target)
{
    // The trailing separator lets Relative compare plain prefixes: with "/out/" a file in
    // "/output" does not match.
    AppendBackslash(m_target);
}

bool CGalleryManifest::Read(const std::string& path, Identity& identity)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a symbolic link put in a written file's place is not a
    // regular file and is never taken for the gallery's.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<int64_t>(info.st_size);
    identity.seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    identity.nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    return true;
}

std::string CGalleryManifest::Relative(const std::string& path) const
{
    if (path.size() <= m_target.size() || path.compare(0, m_target.size(), m_target) != 0)
        return {};
    const std::string relative = path.substr(m_target.size());
    return IsInsidePath(relative) ? relative : std::string();
}

bool CGalleryManifest::Load(std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_added.clear();
    const std::string path = Path();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing list is the normal state of a new folder and leaves the map empty. The second
        // test covers a stream that failed to open without leaving ENOENT in errno.
        if (errno == ENOENT || !FileExists(path)) return true;
        if (error)
            *error = FormatResString(IDS_GALLERY_LIST_UNREADABLE, path,
                                     std::string(std::strerror(errno)));
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0);
    // tellg gives -1 when the length cannot be found. A list of exactly the limit is still read.
    if (length < 0 || length > kMaxListBytes) {
        if (error)
            *error = FormatResString(IDS_GALLERY_LIST_UNREADABLE, path,
                                     std::string(std::strerror(EFBIG)));
        return false;
    }
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        if (error)
            *error = FormatResString(IDS_GALLERY_LIST_UNREADABLE, path,
                                     std::string(std::strerror(EINVAL)));
        return false;
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry entry;
        Identity& id = entry.identity;
        int complete = 0;
        std::string escaped, relative;
        // The name comes last and is a single word thanks to Escape, so extraction by blanks finds
        // its end. The order has to match the line built in Save.
        if (!(fields >> id.device >> id.inode >> id.size >> id.seconds >> id.nanoseconds >>
              complete >> escaped))
            continue;
        // The path is checked after unescaping, because "%2e%2e/x" only shows its ".." then. If a
        // path appears on several lines, the last one wins.
        if (!Unescape(escaped, relative) || !IsInsidePath(relative)) continue;
        entry.complete = complete == 1;
        m_entries[relative] = entry;
    }
    return true;
}

bool CGalleryManifest::Save(std::string* error)
{
    std::string text = std::string(kHeader) + "\n";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto entry = m_entries.begin(); entry != m_entries.end();) {
            // Entries whose file was changed, replaced or deleted leave the map here as well as
            // the written list, so saving also changes what later calls see.
            if (!OwnsLocked(entry->first)) {
                entry = m_entries.erase(entry);
                continue;
            }
            const Identity& id = entry->second.identity;
            text += std::to_string(id.device) + " " + std::to_string(id.inode) + " " +
                    std::to_string(id.size) + " " + std::to_string(id.seconds) + " " +
                    std::to_string(id.nanoseconds) + " " + (entry->second.complete ? "1" : "0") +
                    " " + Escape(entry->first) + "\n";
            ++entry;
        }
        // With no entries left and no list on disk, none is created; an existing list is rewritten
        // with its header alone.
        if (m_entries.empty() && !FileExists(Path())) return true;
    }
    // The lock is released by now: the text is a snapshot, and threads calling Add need not wait
    // for the disk.
    int reason = 0;
    if (WriteGalleryFile(Path(), text, reason)) return true;
    if (error) *error = GalleryWriteError(Path(), reason);
    return false;
}

void CGalleryManifest::Add(const std::string& path, bool complete)
{
    const std::string relative = Relative(path);
    Entry entry;
    entry.complete = complete;
    // The identity is read from the disk at this moment, so the file must already be finished
    // under its final name; a later write or replacement would end its ownership. The read happens
    // before locking, which keeps the mutex free of that wait.
    if (relative.empty() || !Read(path, entry.identity)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[relative] = entry;
    if (!complete) m_added.push_back(relative);
}

void CGalleryManifest::MarkComplete()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& relative : m_added) {
        const auto found = m_entries.find(relative);
        // An added entry may have been dropped since by Save or RemoveOwnedIn, so a missing one is
        // skipped rather than created.
        if (found != m_entries.end()) found->second.complete = true;
    }
    m_added.clear();
}

bool CGalleryManifest::OwnsLocked(const std::string& relative) const
{
    // The caller must hold m_mutex. It is not recursive, so the methods that already hold it call
    // this one and not Owns.
    const auto found = m_entries.find(relative);
    Identity now;
    // A file reached through a linked folder lies elsewhere, whatever its name in the list.
    return found != m_entries.end() && Read(m_target + relative, now) &&
           now == found->second.identity &&
           GalleryLinkedFolder(m_target, ParentOf(relative)).empty();
}

bool CGalleryManifest::Owns(const std::string& path) const
{
    const std::string relative = Relative(path);
    std::lock_guard<std::mutex> lock(m_mutex);
    return !relative.empty() && OwnsLocked(relative);
}

bool CGalleryManifest::RemoveOwnedIn(const std::string& folder, std::string* error)
{
    std::string below = folder;
    AppendBackslash(below);
    std::string parent;
    // The output folder itself is represented by an empty parent, the value ParentOf gives for
    // "a.jpg". Relative also returns empty for a folder outside, so the two cases have to be told
    // apart here; outside, nothing is deleted and the call succeeds.
    if (below != m_target) {
        parent = Relative(below.substr(0, below.size() - 1));
        if (parent.empty()) return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (ParentOf(entry->first) != parent) {
            ++entry;
            continue;
        }
        // Ownership is checked right before unlinking. A file that is not owned skips the unlink
        // and only loses its entry, and one that vanished in between counts as deleted.
        if (OwnsLocked(entry->first) && ::unlink((m_target + entry->first).c_str()) != 0 &&
            errno != ENOENT) {
            if (error)
                *error = FormatResString(IDS_GALLERY_EMPTY_FAILED, m_target + entry->first,
                                         std::string(std::strerror(errno)));
            // The entry that failed and those after it stay in the map, while the files deleted
            // before it have already lost theirs.
            return false;
        }
        entry = m_entries.erase(entry);
    }
    return true;
}

std::vector<std::string> CGalleryManifest::OwnedFiles(bool completeOnly) const
{
    std::vector<std::string> files;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The map is sorted by relative path, which gives the result its byte order.
    for (const auto& entry : m_entries)
        if ((entry.second.complete || !completeOnly) && OwnsLocked(entry.first))
            files.push_back(m_target + entry.first);
    return files;
}

std::string GalleryWriteError(const std::string& path, int error)
{
    return FormatResString(IDS_GALLERY_WRITE_FAILED, path,
                           std::string(std::strerror(error != 0 ? error : EIO)));
}

bool WriteGalleryFile(const std::string& path, const std::string& bytes, int& error)
{
    platform::AtomicFile file(path, platform::Links::Replace);
    if (file.Open() && file.Write(bytes) && file.Commit()) return true;
    // The fallbacks make sure a failure never reports 0.
    error = file.Error() != 0 ? file.Error() : (errno != 0 ? errno : EIO);
    return false;
}

bool SaveGalleryJpeg(CqvSaverJPEG& saver, const CqvImage* image, const std::string& path,
                     int& error)
{
    platform::AtomicFile file(path, platform::Links::Replace);
    errno = 0;
    if (!file.Open()) {
        error = file.Error() != 0 ? file.Error() : EIO;
        return false;
    }
    // Cleared so that a value found after SaveInto stems from that call, and copied at once
    // because Commit may overwrite errno.
    errno = 0;
    const bool saved = saver.SaveInto(image, file);
    const int saveErrno = errno;
    if (saved && file.Commit()) return true;
    error = file.Error() != 0 ? file.Error() : (saveErrno != 0 ? saveErrno : EIO);
    file.Discard();
    return false;
}

bool CopyGalleryFile(const std::string& source, const std::string& target, int& error)
{
    const int in = platform::OpenRegularFileDescriptor(source, O_RDONLY);
    if (in < 0) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    platform::AtomicFile file(target, platform::Links::Replace);
    // From here on 0 means no failure so far: the loop leaves it at 0 only on reaching the end of
    // the source, and only then is the target committed. A partial copy is discarded.
    error = 0;
    if (!file.Open()) {
        error = file.Error() != 0 ? file.Error() : EIO;
        ::close(in);
        return false;
    }
    std::string buffer(size_t(1) << 20, '\0');
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // A signal interrupted the read before any data arrived, so it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0) break;
        if (!file.Write(std::string_view(buffer.data(), static_cast<size_t>(got)))) {
            error = file.Error() != 0 ? file.Error() : EIO;
            break;
        }
    }
    ::close(in);
    if (error == 0 && file.Commit()) return true;
    if (error == 0) error = file.Error() != 0 ? file.Error() : EIO;
    file.Discard();
    return false;
}

bool GalleryPathTaken(const std::string& path)
{
    struct stat info
    {
    };
    // The result is false whenever lstat fails, whatever the reason.
    return ::lstat(path.c_str(), &info) == 0;
}

std::string GalleryLinkedFolder(const std::string& base, const std::string& relative)
{
    std::string path = base;
    RemoveBackslash(path);
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        // Empty pieces from doubled "/" are skipped. For base "/out" and "a/b" the loop looks at
        // "/out/a", then "/out/a/b", and never at "/out" itself.
        if (end > start) {
            path += "/" + relative.substr(start, end - start);
            struct stat info
            {
            };
            // Below a folder that does not exist yet there can be no link, so the walk ends with
            // none found.
            if (::lstat(path.c_str(), &info) != 0) return {};
            if (S_ISLNK(info.st_mode)) return path;
        }
        start = end + 1;
    }
    return {};
}
