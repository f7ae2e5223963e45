#include "players/engine/PlayerTempFolder.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Paths.h"

namespace players {

namespace {

constexpr char kPrefix[] = "player-";

// The process number in a folder name "player-<pid>-XXXXXX"; 0 when the name is not one of ours.
pid_t OwnerOf(const std::string& name)
{
    const size_t prefix = sizeof kPrefix - 1;
    if (name.compare(0, prefix, kPrefix) != 0) return 0;
    size_t at = prefix;
    long long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 1'000'000'000)
        pid = pid * 10 + (name[at++] - '0');
    // mkdtemp's six characters follow the dash.
    if (at == prefix || at >= name.size() || name[at] != '-' || name.size() - at - 1 != 6) return 0;
    return pid > 0 && pid < 1'000'000'000 ? pid_t(pid) : 0;
}

}  // namespace

void CPlayerTempFolder::SweepStale()
{
    const std::string base = platform::PrivateTempFolder();
    if (base.empty()) return;
    DIR* folder = ::opendir(base.c_str());
    if (!folder) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const pid_t owner = OwnerOf(name);
        if (owner == 0 || owner == ::getpid()) continue;
        // A player that still runs (or any process that now has its number) keeps its folder.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info = {};
        const std::string path = base + "/" + name;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        stale.push_back(path);
    }
    ::closedir(folder);
    for (const std::string& path : stale) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

CPlayerTempFolder::~CPlayerTempFolder() { Clear(); }

std::string CPlayerTempFolder::Write(std::string_view bytes, const std::string& extension,
                                     std::string* error)
{
    if (m_folder.empty()) {
        const std::string base = platform::PrivateTempFolder();
        if (base.empty()) {
            if (error) *error = "no private temporary folder can be had";
            return {};
        }
        // The process number in the name lets a later player remove the folder of one that was
        // killed before it could.
        std::string pattern = base + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            if (error)
                *error = "cannot make a temporary folder in " + base + ": " + strerror(errno);
            return {};
        }
        m_folder = pattern;
    }
    // The extension comes from the show: only its letters and digits make the name, so that
    // nothing in it can lead out of the folder.
    std::string suffix = ".";
    for (char c : extension)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            suffix.push_back(c);
    const std::string path = m_folder + "/item" + std::to_string(++m_counter) + suffix;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(bytes.data(), std::streamsize(bytes.size())) || !file.flush()) {
        if (error) *error = "cannot write " + path + ": " + strerror(errno);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return {};
    }
    return path;
}

void CPlayerTempFolder::Clear()
{
    if (m_folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
}

}  // namespace players
