// Program, XDG and temporary folders on Linux.
#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The text of an environment variable when it is an absolute path, else empty.
std::string AbsoluteFromEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return WithoutTrailingSlashes(value);
}

// The folder above path by text: the part before the last '/', "/" for a top-level entry.
std::string TextParent(const std::string& path)
{
    const std::string trimmed = WithoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}

std::string XdgFolder(const char* variable, const char* defaultBelowHome)
{
    std::string folder = AbsoluteFromEnv(variable);
    if (!folder.empty()) return folder;
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    return (home == "/" ? std::string() : home) + "/" + defaultBelowHome;
}

std::string FromQt(const QString& text) { return WithoutTrailingSlashes(text.toStdString()); }

// Creates path (mode 0700) when it is missing and answers whether it may hold private files.
bool PathsMakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateFolder(path);
}

std::mutex g_fallbackMutex;
std::string g_fallbackFolder;

}  // namespace

std::string ProgramPath()
{
    static const std::string path = [] {
        std::vector<char> buffer(256);
        for (;;) {
            const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (length < 0) return std::string();
            if (static_cast<size_t>(length) < buffer.size())
                return std::string(buffer.data(), static_cast<size_t>(length));
            // The link may have been cut to the buffer: try again with more room.
            buffer.resize(buffer.size() * 2);
        }
    }();
    return path;
}

std::string ProgramFolder() { return TextParent(ProgramPath()); }

std::string HomeFolder()
{
    std::string home = AbsoluteFromEnv("HOME");
    if (!home.empty()) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (result && result->pw_dir && result->pw_dir[0] == '/')
        return WithoutTrailingSlashes(result->pw_dir);
    return {};
}

std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string CacheHome() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string UserDataFolder()
{
    const std::string data = DataHome();
    if (data.empty()) return {};
    return data + "/dravelux/lumbra";
}

std::string ShareFolder()
{
    const std::string prefix = TextParent(ProgramFolder());
    if (prefix.empty()) return {};
    return (prefix == "/" ? std::string() : prefix) + "/share/lumbra";
}

bool IsBuildTree()
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) return false;
    struct stat info = {};
    return stat((folder + "/../CMakeCache.txt").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string SystemTempFolder()
{
    std::string folder = AbsoluteFromEnv("TMPDIR");
    return folder.empty() ? std::string("/tmp") : folder;
}

bool IsPrivateFolder(const std::string& path)
{
    struct stat info = {};
    // lstat on the path without trailing '/' (which would resolve a link): a symlink planted in
    // place of the folder must not be taken for it.
    const std::string folder = WithoutTrailingSlashes(path);
    if (folder.empty() || lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string PrivateTempFolder()
{
    std::string preferred;
    const std::string runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
    struct stat info = {};
    if (!runtime.empty() && stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        access(runtime.c_str(), W_OK | X_OK) == 0)
        preferred = (runtime == "/" ? std::string() : runtime) + "/lumbra";
    else
        preferred = SystemTempFolder() + "/lumbra-" + std::to_string(geteuid());
    if (PathsMakePrivateFolder(preferred)) return preferred;

    // Someone else holds the usual name (or it is unsafe): use a folder only we can have made.
    std::lock_guard lock(g_fallbackMutex);
    if (IsPrivateFolder(g_fallbackFolder)) return g_fallbackFolder;
    std::string pattern = SystemTempFolder() + "/lumbra-" + std::to_string(geteuid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    g_fallbackFolder = pattern;
    return g_fallbackFolder;
}

std::string PicturesFolder()
{
    return FromQt(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

std::string DocumentsFolder()
{
    return FromQt(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

std::string DesktopFolder()
{
    return FromQt(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

std::string MusicFolder()
{
    return FromQt(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
}

std::string VideosFolder()
{
    return FromQt(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

}  // namespace platform
