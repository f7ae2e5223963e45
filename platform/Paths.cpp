// Program, XDG and temporary folders on Linux.
#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/MachineMark.h"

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
std::string g_workFallbackFolder;

// The prefixes of the work files and folders this program makes in the work folder.
constexpr const char* kWorkPrefixes[] = {"qv", "player-"};
constexpr size_t kWorkRandom = 6;
constexpr size_t kWorkMachine = kMachineMarkLength;

bool OwnerIsGone(long pid)
{
    if (pid <= 0 || pid == long(::getpid())) return false;
    // Any answer but "no such process" keeps the entry: a process we may not signal is alive.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the abandoned entries of ours in folder; see RemoveAbandonedWorkFiles.
int RemoveAbandonedIn(const std::string& folder)
{
    if (folder.empty() || !IsPrivateFolder(folder)) return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        long owner = 0;
        for (const char* prefix : kWorkPrefixes)
            if (owner == 0) owner = WorkNameOwner(name, prefix);
        if (!OwnerIsGone(owner)) continue;
        struct stat info = {};
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            info.st_uid != ::geteuid() || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)))
            continue;
        stale.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : stale) {
        // remove_all takes links inside the tree as links and never follows them.
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (!error) ++removed;
    }
    return removed;
}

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

namespace {

// The name PrivateTempFolder() uses when it can.
std::string PreferredPrivateFolder()
{
    const std::string runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
    struct stat info = {};
    // The runtime folder is the user's own: one of another user's (root's process with the
    // user's environment) is not written into, or the user would find a folder there that is
    // not theirs.
    if (!runtime.empty() && stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == geteuid() && access(runtime.c_str(), W_OK | X_OK) == 0)
        return (runtime == "/" ? std::string() : runtime) + "/lumbra";
    return SystemTempFolder() + "/lumbra-" + std::to_string(geteuid());
}

}  // namespace

namespace {

// The longest folder the instance's socket is made in, with room for its name.
constexpr size_t kMostRunFolderBytes = 72;

// Whether the name PrivateTempFolder() prefers lies in the system's shared temporary folder,
// where any user can make it first.
bool PreferredIsInSharedTemp(const std::string& preferred)
{
    return preferred == SystemTempFolder() + "/lumbra-" + std::to_string(geteuid());
}

// The program's folder in the user's cache (CacheHome()/dravelux/lumbra), made when missing
// (0700); empty when there is none of this user's. Nothing is made in a folder of another
// user's (a process of root with a user's cache).
std::string OwnCacheFolder()
{
    const std::string cache = CacheHome();
    if (cache.empty()) return {};
    const std::string ours = cache + "/dravelux/lumbra";
    // The folders above are ordinary ones of the user's; only what lies in ours is checked.
    for (const std::string& folder : {cache, cache + "/dravelux", ours}) {
        struct stat info = {};
        if (::lstat(folder.c_str(), &info) == 0) continue;
        if (::stat(TextParent(folder).c_str(), &info) != 0 || info.st_uid != ::geteuid()) break;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) break;
    }
    struct stat info = {};
    if (::lstat(ours.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        return ours;
    return {};
}

// The processes that made the per-process folders: each is removed when the process that
// made it ends (not a forked child that ends through exit and that inherited the name).
pid_t g_fallbackMaker = 0;
pid_t g_workFallbackMaker = 0;

void RemoveOwnFallbackFolders()
{
    std::lock_guard lock(g_fallbackMutex);
    const std::pair<std::string*, pid_t*> made[] = {{&g_fallbackFolder, &g_fallbackMaker},
                                                    {&g_workFallbackFolder, &g_workFallbackMaker}};
    for (const auto& [folder, maker] : made) {
        // Only a real folder of ours; remove_all takes links inside it as links.
        if (*maker == ::getpid() && !folder->empty() && IsPrivateFolder(*folder)) {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
            folder->clear();
        }
    }
}

// Called with g_fallbackMutex held when a per-process folder has been made.
void RemoveAtExit(pid_t& maker)
{
    maker = ::getpid();
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(RemoveOwnFallbackFolders); });
}

}  // namespace

std::string PrivateTempFolder()
{
    const std::string preferred = PreferredPrivateFolder();
    if (PathsMakePrivateFolder(preferred)) return preferred;

    // Someone else holds the usual name (another user made it first in the shared temporary
    // folder, or it is unsafe). A folder of the user's own in the cache is next: every process
    // of this user on this machine finds it, as it finds the usual one, so that the instance's
    // socket stays where a second start looks for it. Its name says the machine, for a home
    // shared between machines.
    if (const std::string cache = OwnCacheFolder(); !cache.empty()) {
        const std::string folder = cache + "/run-" + MachineMark();
        // Sockets live there, whose names the system allows 107 bytes.
        if (folder.size() <= kMostRunFolderBytes && PathsMakePrivateFolder(folder)) return folder;
    }
    // Last, a folder only this process can have made, removed when it ends.
    std::lock_guard lock(g_fallbackMutex);
    if (IsPrivateFolder(g_fallbackFolder)) return g_fallbackFolder;
    std::string pattern = SystemTempFolder() + "/lumbra-" + std::to_string(geteuid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    g_fallbackFolder = pattern;
    RemoveAtExit(g_fallbackMaker);
    return g_fallbackFolder;
}

std::string WorkFolder()
{
    // None is made in a folder of another user's (root's process with the user's cache): that
    // user could neither change nor remove it.
    const std::string ours = OwnCacheFolder();
    if (!ours.empty()) {
        const std::string preferred = ours + "/work";
        if (PathsMakePrivateFolder(preferred)) return preferred;

        // Something else holds the name: a folder only we can have made, beside it, removed
        // when this process ends.
        std::lock_guard lock(g_fallbackMutex);
        if (g_workFallbackFolder.rfind(ours + "/work-", 0) == 0 &&
            IsPrivateFolder(g_workFallbackFolder))
            return g_workFallbackFolder;
        std::string pattern = ours + "/work-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            g_workFallbackFolder = pattern;
            RemoveAtExit(g_workFallbackMaker);
            return g_workFallbackFolder;
        }
    }
    return PrivateTempFolder();
}

std::string WorkNamePattern(const std::string& prefix)
{
    return prefix + std::to_string(::getpid()) + "-" + MachineMark() + "-" +
           std::string(kWorkRandom, 'X');
}

long WorkNameOwner(const std::string& name, const std::string& prefix)
{
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    size_t at = prefix.size();
    long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 1'000'000'000)
        pid = pid * 10 + (name[at++] - '0');
    if (at == prefix.size() || pid <= 0 || pid >= 1'000'000'000) return 0;
    // Only this machine's process numbers mean anything here.
    if (name.compare(at, kWorkMachine + 2, "-" + MachineMark() + "-") != 0) return 0;
    at += kWorkMachine + 1;
    if (name.size() < at + 1 + kWorkRandom) return 0;
    for (size_t i = at + 1; i < at + 1 + kWorkRandom; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
    }
    const size_t rest = at + 1 + kWorkRandom;
    if (rest < name.size() && name[rest] != '.') return 0;
    return pid;
}

int RemoveAbandonedWorkFiles()
{
    const std::string work = WorkFolder();
    int removed = RemoveAbandonedIn(work);
    const std::string runtime = PrivateTempFolder();
    if (runtime != work) removed += RemoveAbandonedIn(runtime);
    return removed;
}

namespace {

// The owner of path, or of its nearest folder that exists when it does not (yet): whoever
// owns that folder owns what is made in it. 0 (root) when nothing of the path exists.
uid_t OwnerOfPlace(std::string path)
{
    struct stat info = {};
    while (!path.empty() && path != "/") {
        if (::stat(path.c_str(), &info) == 0) return info.st_uid;
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) break;
        path = path.substr(0, slash);
    }
    return 0;
}

}  // namespace

std::string AnotherUsersFolder()
{
    if (::geteuid() != 0) return {};
    // The folders this process would write in: the home, and the XDG base folders where they
    // are set apart from it (sudo --preserve-env or su -m with root's home but the user's XDG
    // variables). The first that another user owns is the one told.
    if (const std::string home = HomeFolder(); !home.empty() && OwnerOfPlace(home) != 0)
        return home;
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const std::string folder = AbsoluteFromEnv(name);
        if (!folder.empty() && OwnerOfPlace(folder) != 0) return folder;
    }
    return {};
}

std::string LeaveAnotherUsersHome()
{
    const std::string foreign = AnotherUsersFolder();
    if (foreign.empty()) return {};
    const std::string home = HomeFolder();
    struct stat info = {};
    // A home of root's own stays; only the XDG folders of the other user are left.
    if (foreign == home) {
        std::string rootHome = "/root";
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
        passwd entry{};
        passwd* result = nullptr;
        while (getpwuid_r(0, &entry, buffer.data(), buffer.size(), &result) == ERANGE)
            buffer.resize(buffer.size() * 2);
        if (result && result->pw_dir && result->pw_dir[0] == '/')
            rootHome = WithoutTrailingSlashes(result->pw_dir);
        if (rootHome == home) return {};
        // The display lets in whoever shows its cookie, which is usually kept in the home.
        const std::string cookie = home + "/.Xauthority";
        if (!std::getenv("XAUTHORITY") && ::access(cookie.c_str(), R_OK) == 0)
            ::setenv("XAUTHORITY", cookie.c_str(), 1);
        ::setenv("HOME", rootHome.c_str(), 1);
    }
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::unsetenv(name);
    const std::string runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty() && (::stat(runtime.c_str(), &info) != 0 || info.st_uid != 0))
        ::unsetenv("XDG_RUNTIME_DIR");
    return foreign;
}

std::vector<std::string> OwnFilesOfAnotherUser()
{
    std::vector<std::string> found;
    if (::geteuid() == 0) return found;
    std::vector<std::string> candidates;
    if (const std::string config = ConfigHome(); !config.empty())
        candidates.insert(candidates.end(), {config + "/dravelux", config + "/dravelux/registry",
                                             config + "/dravelux/registry/HKCU.reg",
                                             config + "/autostart/lumbra.desktop"});
    if (const std::string data = DataHome(); !data.empty()) {
        candidates.insert(candidates.end(), {data + "/dravelux", data + "/dravelux/lumbra"});
        // The desktop entries the program writes for the user are all named lumbra*.desktop.
        std::error_code error;
        for (std::filesystem::directory_iterator it(data + "/applications", error), end;
             !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("lumbra", 0) == 0 && it->path().extension() == ".desktop")
                candidates.push_back(it->path().string());
        }
    }
    if (const std::string cache = CacheHome(); !cache.empty())
        candidates.insert(candidates.end(), {cache + "/dravelux", cache + "/dravelux/lumbra",
                                             cache + "/dravelux/lumbra/work"});
    // The folder of the instance's socket and lock in the user's runtime folder: held by
    // another user, every start would run as an instance of its own. The same name in the
    // shared temporary folder (no runtime folder: ssh, su, cron) is anyone's to make first, so
    // one of another user's there says nothing of this home: another folder is used instead.
    if (const std::string preferred = PreferredPrivateFolder(); !PreferredIsInSharedTemp(preferred))
        candidates.push_back(preferred);
    for (const std::string& path : candidates) {
        struct stat info = {};
        if (::lstat(path.c_str(), &info) == 0 && info.st_uid != ::geteuid()) found.push_back(path);
    }
    return found;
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
