// Paths, temporary files and folder trees on Linux.
#include "framework/FileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "framework/StringUtils.h"
#include "platform/Paths.h"

namespace {

// Bounds the names MakeUniquePath tests, the given path included.
constexpr int kUniquePathTries = 100;

// Follows links, so a link counts as what it points to and a dangling one as nothing. With
// wantDirectory false anything but a directory passes, devices and pipes included.
bool StatIs(const std::string& path, bool wantDirectory)
{
    struct stat info = {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) == wantDirectory;
}

// Position just after the last separator of path, or 0.
size_t NameStart(const std::string& path)
{
    // For "/a/b.jpg" the last separator is at index 2, so the result is 3. A path ending in a
    // separator gives its full length, meaning an empty name.
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) return i;
    }
    return 0;
}

// Creates a file from a mkostemps pattern whose suffix is the last suffixLength bytes.
std::string CreateFromPattern(std::string pattern, size_t suffixLength)
{
    // mkostemps writes the chosen name into pattern itself, which is why the pattern is taken by
    // value and returned. The file stays behind, empty, after the descriptor is closed.
    const int fd = mkostemps(pattern.data(), static_cast<int>(suffixLength), O_CLOEXEC);
    if (fd < 0) return {};
    close(fd);
    return pattern;
}

// Removes every entry of the open directory dirFd (which it closes), never following a link.
// False when any entry stayed.
bool EmptyDirectory(int dirFd)
{
    // From here the stream owns dirFd and closedir closes it; only when fdopendir fails must it be
    // closed by hand.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info = {};
        // Entries are looked up relative to the open directory, not by path, so renaming a parent
        // folder meanwhile cannot lead the deletion elsewhere. An entry that fails is noted and
        // skipped, and the rest are still removed.
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW: should the entry be swapped for a link meanwhile, it is not entered.
            const int child =
                openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The order matters: a directory can be removed only once it is empty, and
            // EmptyDirectory has closed child by then. Each level of nesting keeps one descriptor
            // open.
            if (child < 0 || !EmptyDirectory(child) ||
                unlinkat(dirfd(dir), entry->d_name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(dirfd(dir), entry->d_name, 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

bool FileExists(const std::string& path) { return StatIs(path, false); }

bool DirectoryExists(const std::string& path) { return StatIs(path, true); }

bool PathExists(const std::string& path)
{
    struct stat info = {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::optional<FileFacts> GetFileFacts(const std::string& path)
{
    struct stat info = {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return std::nullopt;
    // The time is in whole seconds, so two changes within the same second that keep the size give
    // equal facts.
    return FileFacts{int64_t(info.st_size), int64_t(info.st_mtim.tv_sec)};
}

std::string GetModulePath() { return platform::ProgramPath(); }

std::string GetModuleFolder() { return platform::ProgramFolder(); }

// For a non-empty path, folder, baseName and ext joined give the path again; folder keeps its
// trailing separator, ext its point, and drive is empty. An empty path leaves the outputs as they
// were, so the callers here pass fresh strings.
void SplitPath(const std::string& path, std::string& drive, std::string& folder,
               std::string& baseName, std::string& ext)
{
    if (path.empty()) return;
    const size_t nameStart = NameStart(path);
    const size_t point = path.rfind('.');
    // A point counts only inside the name: "/a.b/c" has no extension. The last one wins, so
    // "x.tar.gz" gives ".gz", and ".profile" is all extension with an empty base name.
    const size_t extStart =
        (point != std::string::npos && point >= nameStart) ? point : path.size();
    drive.clear();
    folder = path.substr(0, nameStart);
    baseName = path.substr(nameStart, extStart - nameStart);
    ext = path.substr(extStart);
}

std::string GetFileName(const std::string& path) { return path.substr(NameStart(path)); }

std::string GetFileBaseName(const std::string& path)
{
    std::string drive, folder, baseName, ext;
    SplitPath(path, drive, folder, baseName, ext);
    return baseName;
}

std::string GetFileExt(const std::string& path)
{
    std::string drive, folder, baseName, ext;
    SplitPath(path, drive, folder, baseName, ext);
    return ext;
}

std::string GetFileExtLower(const std::string& path) { return ToLowerCopy(GetFileExt(path)); }

std::string GetFileFolder(const std::string& path) { return path.substr(0, NameStart(path)); }

// The result keeps its trailing separator: "/a/b/" is first cut to "/a/b" and then gives "/a/".
// Without the first cut, the folder itself would come back.
std::string GetParentFolder(const std::string& folder)
{
    std::string path = folder;
    RemoveBackslash(path);
    // The root has no name to cut off: its parent is itself.
    if (IsRoot(path)) return path;
    return GetFileFolder(path);
}

void ChangeFileExt(std::string& path, const std::string& ext)
{
    std::string drive, folder, baseName, oldExt;
    SplitPath(path, drive, folder, baseName, oldExt);
    path = drive + folder + baseName;
    // "png" and ".png" give the same result. An empty ext leaves a bare point at the end: "a.jpg"
    // becomes "a.".
    if (ext.empty() || ext.front() != '.') path += '.';
    path += ext;
}

void AppendBackslash(std::string& path)
{
    if (!EndsWithSeparator(path)) path += kNativeSeparator;
}

void RemoveBackslash(std::string& path) { path = WithoutTrailingSeparator(path); }

std::string GetWindowsFolder()
{
    // Worked out at the first call and kept for the life of the process, an empty result too.
    static const std::string folder = [] {
        std::string data = platform::DataHome();
        if (data.empty()) return std::string();
        return JoinPath(data, "dravelux/");
    }();
    return folder;
}

std::string GetSpecialFolder(int csidl)
{
    switch (csidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY:
            return platform::DesktopFolder();
        case CSIDL_PERSONAL:
            return platform::DocumentsFolder();
        case CSIDL_MYMUSIC:
            return platform::MusicFolder();
        case CSIDL_MYVIDEO:
            return platform::VideosFolder();
        case CSIDL_MYPICTURES:
            return platform::PicturesFolder();
        // The program keeps one data folder per user (below XDG_DATA_HOME), so every kind of
        // application-data folder leads there.
        case CSIDL_APPDATA:
        case CSIDL_LOCAL_APPDATA:
        case CSIDL_COMMON_APPDATA:
            return platform::DataHome();
        case CSIDL_WINDOWS: {
            // A copy, because GetWindowsFolder returns its text with a trailing separator that is
            // cut here.
            std::string folder = GetWindowsFolder();
            RemoveBackslash(folder);
            return folder;
        }
        case CSIDL_PROGRAM_FILES: {
            // The installation prefix: the folder above the program's bin folder.
            const std::string bin = platform::ProgramFolder();
            return bin.empty() ? std::string() : ParentOf(bin);
        }
        default:
            return {};
    }
}

std::string GetShellFolder(const std::string& name)
{
    struct Mapping
    {
        const char* name;
        int csidl;
    };
    static constexpr Mapping kFolders[] = {
        {"My Pictures", CSIDL_MYPICTURES},
        {"Personal", CSIDL_PERSONAL},
        {"Desktop", CSIDL_DESKTOPDIRECTORY},
        {"AppData", CSIDL_APPDATA},
        {"Local AppData", CSIDL_LOCAL_APPDATA},
        {"My Music", CSIDL_MYMUSIC},
        {"My Video", CSIDL_MYVIDEO},
    };
    for (const Mapping& folder : kFolders) {
        // Names are matched without regard to case; one that is not in the table gives an empty
        // string.
        if (EqualsNoCase(name, folder.name)) return GetSpecialFolder(folder.csidl);
    }
    return {};
}

std::string GetTempFolder()
{
    std::string folder = platform::WorkFolder();
    // An empty folder means there is none and must stay empty: callers test for that, and a
    // separator alone would name the root.
    if (!folder.empty()) AppendBackslash(folder);
    return folder;
}

std::string GetTempFilePath() { return CreateTempFileWithExt(".tmp"); }

std::string CreateTempFileWithExt(const std::string& ext)
{
    const std::string folder = GetTempFolder();
    // A separator in ext would lead out of the temporary folder, and a null byte would end the C
    // string early, so that the suffix length no longer matched.
    if (folder.empty() || ext.find(kNativeSeparator) != std::string::npos ||
        ext.find('\0') != std::string::npos)
        return {};
    std::string suffix = ext;
    // The point is part of the length passed on: "jpg" becomes ".jpg" with length 4. mkostemps
    // needs its six X's directly before that suffix.
    if (suffix.empty() || suffix.front() != '.') suffix.insert(suffix.begin(), '.');
    // mkostemps picks the name and creates the file in one step (O_EXCL, mode 0600), trying a
    // bounded number of names, so no other process can slip in between.
    return CreateFromPattern(folder + platform::WorkNamePattern("qv") + suffix, suffix.size());
}

std::string CreateTempFolder()
{
    const std::string folder = GetTempFolder();
    if (folder.empty()) return {};
    std::string pattern = folder + platform::WorkNamePattern("qv");
    // mkdtemp fills in the name and creates the folder, open to its owner only. The path returned
    // has no trailing separator.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Tests the path itself first, then "b_tmp.jpg", "b_tmp_tmp.jpg" and so on for "b.jpg". The name
// is only found free, not reserved, so another process may still take it before the caller creates
// the file.
std::string MakeUniquePath(const std::string& path)
{
    std::string drive, folder, baseName, ext;
    SplitPath(path, drive, folder, baseName, ext);
    std::string candidate = path;
    for (int tries = 0; tries < kUniquePathTries; ++tries) {
        struct stat info = {};
        // lstat: a dangling symlink holds its name too, and writing through it would land
        // wherever it points.
        if (lstat(candidate.c_str(), &info) != 0)
            return errno == ENOENT ? candidate : std::string();
        baseName += "_tmp";
        candidate = drive + folder + baseName + ext;
    }
    return {};
}

bool CreateFolderTree(const std::string& folder)
{
    std::string path = folder;
    if (path.size() > 1 && path.back() == kNativeSeparator) path.pop_back();
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        errno = EEXIST;
        return false;
    }
    const size_t slash = path.rfind(kNativeSeparator);
    // Parents are made first: "/a/b" recurses to "/a", where the slash at index 0 ends the
    // recursion, since the root needs no creating. A relative name without a slash ends it too.
    if (slash != std::string::npos && slash >= 1 && !CreateFolderTree(path.substr(0, slash)))
        return false;
    if (mkdir(path.c_str(), 0777) == 0) return true;
    // Another process may have made it meanwhile.
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DeleteFolderTree(const std::string& folder)
{
    std::string path = folder;
    // Without the trailing '/', since "link/" would make the kernel follow the link.
    while (path.size() > 1 && path.back() == kNativeSeparator) path.pop_back();
    if (path.empty() || IsRoot(path)) return false;
    // O_NOFOLLOW makes the open fail when the folder itself is a link, so the tree it points to is
    // left alone.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // Its result is not needed: rmdir refuses a directory that still holds an entry, so the return
    // value reports leftovers as well.
    EmptyDirectory(fd);
    return rmdir(path.c_str()) == 0;
}
