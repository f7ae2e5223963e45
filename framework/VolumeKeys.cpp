#include "framework/VolumeKeys.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/StringUtils.h"
#include "platform/Volumes.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long one read of the mount table serves to find the mount point of a path, so that keys
// of files on fixed disks cost no system call. A volume mounted meanwhile is seen after this at
// the latest; reading the clock costs no system call either.
constexpr auto kMountTableLife = std::chrono::seconds(2);

// The type cache, removable or not per mount point from its first look until a reset, and the
// mount table read last. Both are shared by the UI thread and the catalogue's workers.
std::mutex g_mutex;
std::map<std::string, bool> g_removable;
std::vector<platform::Volume> g_volumes;
Clock::time_point g_volumesTaken;
bool g_haveVolumes = false;

bool IsVolumeDigit(char c) { return c >= '0' && c <= '9'; }

// The mounted volumes now, their mount points without trailing separators, so that a mount
// point compares with a path by its text alone.
std::vector<platform::Volume> ReadVolumes()
{
    std::vector<platform::Volume> volumes = platform::MountedVolumes();
    for (platform::Volume& volume : volumes) {
        std::string& mount = volume.mountPoint;
        while (mount.size() > 1 && mount.back() == '/') mount.pop_back();
    }
    return volumes;
}

// The length of mount's text when it is a prefix of path at a '/', else nothing.
std::optional<size_t> PrefixAtSeparator(const std::string& mount, const std::string& path)
{
    if (mount.empty() || mount[0] != '/') return std::nullopt;
    if (mount == "/")
        return path.empty() || path[0] != '/' ? std::nullopt : std::optional<size_t>(0);
    if (path.compare(0, mount.size(), mount) != 0) return std::nullopt;
    if (path.size() > mount.size() && path[mount.size()] != '/') return std::nullopt;
    return mount.size();
}

// The volume holding path: the longest mount point that is a prefix of it at a '/' (a later
// mount on the same point hides an earlier one). Null when none holds it.
const platform::Volume* VolumeOfPath(const std::vector<platform::Volume>& volumes,
                                     const std::string& path)
{
    const platform::Volume* best = nullptr;
    size_t bestLength = 0;
    for (const platform::Volume& volume : volumes) {
        const std::string& mount = volume.mountPoint;
        if (!PrefixAtSeparator(mount, path)) continue;
        if (!best || mount.size() >= bestLength) {
            best = &volume;
            bestLength = mount.size();
        }
    }
    return best;
}

// The mount point of path and whether it is removable, through the type cache.
std::optional<std::pair<std::string, bool>> MountTypeOf(const std::string& path)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_haveVolumes || Clock::now() - g_volumesTaken > kMountTableLife) {
        // Reading the mount table may probe a new device: not under the lock.
        lock.unlock();
        std::vector<platform::Volume> volumes = ReadVolumes();
        lock.lock();
        g_volumes = std::move(volumes);
        g_volumesTaken = Clock::now();
        g_haveVolumes = true;
    }
    const platform::Volume* volume = VolumeOfPath(g_volumes, path);
    if (!volume) return std::nullopt;
    const auto known = g_removable.emplace(volume->mountPoint, volume->removable).first;
    return std::make_pair(volume->mountPoint, known->second);
}

// Where the key's path part starts (after its second colon); npos for a text that is no key.
size_t PathPartOf(const std::string& key)
{
    if (!IsVolumeKey(key)) return std::string::npos;
    return key.find(':', key.find(':') + 1) + 1;
}

}  // namespace

bool IsVolumeKey(const std::string& text)
{
    const size_t first = text.find(':');
    if (first == std::string::npos || text.find(':', first + 1) == std::string::npos) return false;
    for (size_t i = 0; i < first; ++i)
        if (!IsVolumeDigit(text[i])) return false;
    return true;
}

bool IsRemovablePath(const std::string& path)
{
    // Only absolute paths lie on a volume; anything else is never asked about.
    if (path.empty() || path[0] != '/') return false;
    const auto type = MountTypeOf(path);
    return type && type->second;
}

std::string GetVolumeKey(const std::string& path)
{
    if (IsVolumeKey(path)) return path;
    if (path.empty() || path[0] != '/') return path;
    const auto type = MountTypeOf(path);
    if (!type || !type->second) return path;

    // Serial and label are asked anew on removable media: another card may sit there now.
    const std::vector<platform::Volume> volumes = ReadVolumes();
    const platform::Volume* volume = VolumeOfPath(volumes, path);
    // Gone, or a volume whose file system could not be read (no ID known): no key.
    if (!volume || volume->mountPoint != type->first || volume->serialText.empty()) return path;
    if (volume->serial == 0) return {};
    const size_t below = *PrefixAtSeparator(type->first, path);
    std::string rest = path.substr(below);
    if (rest.empty()) rest = "/";
    return std::to_string(volume->serial) + ':' + SanitizeVolumeLabel(volume->label) + ':' + rest;
}

std::string GetDisplayPath(const std::string& location)
{
    return IsVolumeKey(location) ? location.substr(location.find(':') + 1) : location;
}

void ResetVolumeTypeCache()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_removable.clear();
    g_volumes.clear();
    g_haveVolumes = false;
}

std::string GetVolumeId(const std::string& key)
{
    const size_t pathPart = PathPartOf(key);
    return pathPart == std::string::npos ? std::string() : key.substr(0, pathPart - 1);
}

std::string SanitizeVolumeLabel(const std::string& label)
{
    std::string out = label;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ':' || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) c = '_';
    }
    return out;
}

std::string VolumeKeyToPath(const std::string& key)
{
    const size_t pathPart = PathPartOf(key);
    if (pathPart == std::string::npos) return {};
    std::string rest = key.substr(pathPart);
    // Keys of the old thumbnail archive were written with backslashes (":\\DCIM\\..."); keys
    // built here always start with '/', and only there may a backslash be part of a name.
    if (!rest.empty() && rest[0] == '\\') std::replace(rest.begin(), rest.end(), '\\', '/');
    if (rest.empty() || rest[0] != '/') return {};
    // A key from a damaged or crafted catalogue must not name a place outside its volume.
    for (size_t start = 0; start < rest.size();) {
        const size_t end = std::min(rest.find('/', start), rest.size());
        if (rest.compare(start, end - start, "..") == 0 && end - start == 2) return {};
        start = end + 1;
    }
    const std::string id = key.substr(0, pathPart - 1);
    for (const platform::Volume& volume : ReadVolumes()) {
        if (!volume.removable || volume.serialText.empty()) continue;
        if (!EqualsNoCase(std::to_string(volume.serial) + ':' + SanitizeVolumeLabel(volume.label),
                          id))
            continue;
        const std::string& mount = volume.mountPoint;
        if (rest == "/") return mount;
        return mount == "/" ? rest : mount + rest;
    }
    return {};
}
