#include "main/download/serial/CameraFolders.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "main/download/serial/Eph.h"

namespace {

// Camera registers of the folder tree.
constexpr int kRegFrameCount = 10;
constexpr int kRegSubFolder = 83;   // count of sub-folders; select one; clear the selection
constexpr int kRegFolderName = 84;  // change into a named folder; name of the selected one

// One camera at a time per process, as the protocol layer's own state: whether the camera has
// folders, the trace settings and the last error seen.
std::atomic<bool> g_folderMode{false};
std::atomic<bool> g_verbose{false};
std::atomic<bool> g_quiet{false};

std::mutex g_stateMutex;
CameraTraceSink g_sink;
int g_lastErrorCode = 0;
std::string g_lastErrorText;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The first-folder test of camera_init_folders: stops the walk in the first folder below the
// root that holds frames, so that a camera that lists only its current folder shows them.
int FirstFolderWithFrames(eph_iob* session, const std::string& path)
{
    long frames = 0;
    if (eph_getint(session, kRegFrameCount, &frames) != 0) return -1;
    if (frames == 0) return 0;
    if (path.size() >= 2) return 1;
    if (!camera_trace_quiet())
        camera_trace(true, "Buggy camera: nonempty root folder \"%s\", skip over\n", path.c_str());
    return 0;
}

}  // namespace

void camera_set_trace_sink(CameraTraceSink sink)
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    g_sink = std::move(sink);
}

void camera_set_trace_flags(bool verbose, bool quiet)
{
    g_verbose = verbose;
    g_quiet = quiet;
}

bool camera_trace_verbose() { return g_verbose; }
bool camera_trace_quiet() { return g_quiet; }

void camera_trace(bool error, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) return;
    const std::string text(buffer);
    CameraTraceSink sink;
    {
        std::lock_guard<std::mutex> lock(g_stateMutex);
        sink = g_sink;
    }
    if (sink) {
        sink(error, text);
        return;
    }
    std::FILE* stream = error ? stderr : stdout;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

void si_error_callback(int code, const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(g_stateMutex);
        g_lastErrorCode = code;
        g_lastErrorText = text;
    }
    // A time-out is the usual answer of a camera that is slow or switched off; it is worth a
    // line only while tracing.
    if (code == EPH_ERR_TIMEOUT && !camera_trace_verbose()) return;
    camera_trace(true, "Error %d: %s\n", code, text.c_str());
}

int si_last_error_code()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    return g_lastErrorCode;
}

std::string si_last_error_text()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    return g_lastErrorText;
}

void si_reset_last_error()
{
    std::lock_guard<std::mutex> lock(g_stateMutex);
    g_lastErrorCode = 0;
    g_lastErrorText.clear();
}

bool camera_folder_mode() { return g_folderMode; }
void camera_reset_folder_mode() { g_folderMode = false; }

std::string camera_folder_name(const uint8_t* data, size_t length)
{
    std::string name;
    for (size_t i = 0; data && i < length && data[i] != 0; ++i) name += static_cast<char>(data[i]);
    if (name.size() > kCameraMaxFolderName) name.resize(kCameraMaxFolderName);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // The name becomes one component of a path on the camera and of a folder on the disk: a
    // separator, a control character or a step up would lead somewhere else.
    for (char c : name)
        if (IsSeparator(c) || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    if (name == "." || name == "..") return {};
    return name;
}

int camera_chdir(eph_iob* session, const std::string& path)
{
    if (!g_folderMode) {
        camera_trace(true, "no folders on this model\n");
        return -1;
    }
    // A longer path could only be followed cut short, into another folder.
    if (path.size() > kCameraMaxPath) {
        camera_trace(true, "could not chdir to \"%s\"\n", path.c_str());
        return -1;
    }
    if (!path.empty() && IsSeparator(path[0])) {
        const uint8_t root = '\\';
        if (eph_setvar(session, kRegFolderName, &root, 1) != 0) {
            camera_trace(true, "could not chdir to \"\\\"\n");
            return -1;
        }
    }
    size_t start = 0;
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (end > start) {
            const std::string component = path.substr(start, end - start);
            if (eph_setvar(session, kRegFolderName,
                           reinterpret_cast<const uint8_t*>(component.data()),
                           component.size()) != 0) {
                camera_trace(true, "could not chdir to \"%s\"\n", component.c_str());
                return -1;
            }
        }
        start = end + 1;
    }
    return 0;
}

int camera_descend(eph_iob* session, int depth, const std::string& path,
                   const CameraFolderFunction& function)
{
    if (!g_folderMode) return function(session, path);
    if (depth > kCameraMaxDepth) {
        camera_trace(true, "cannot be that deep (%d), error!\n", depth);
        return -1;
    }
    if (camera_chdir(session, path) != 0) {
        camera_trace(true, "chdir to \"%s\" failed\n", path.c_str());
        return -1;
    }
    if (const int result = function(session, path); result != 0) return result;

    long count = 0;
    if (eph_getint(session, kRegSubFolder, &count) != 0) count = 0;
    if (count <= 0) return 0;
    if (count > kCameraMaxSubFolders) count = kCameraMaxSubFolders;

    for (long i = 1; i <= count; ++i) {
        // A camera that claims thousands of folders is walked until the user gives up.
        if (eph_cancelled(session)) return -1;
        // Results are not checked: a camera that cannot name the folder gives an empty name,
        // which is passed over below.
        (void)eph_setint(session, kRegSubFolder, i);
        std::vector<uint8_t> buffer;
        buffer.reserve(2048);
        size_t size = 0;
        std::string name;
        if (eph_getvar(session, kRegFolderName, &buffer, &size) == 0)
            name = camera_folder_name(buffer.data(), std::min(size, buffer.size()));
        if (name.empty()) {
            camera_trace(true, "no usable name for folder %ld of \"%s\", skipped\n", i,
                         path.c_str());
            continue;
        }
        std::string child = path;
        if (child.empty() || !IsSeparator(child.back())) child += '\\';
        child += name;
        if (const int result = camera_descend(session, depth + 1, child, function); result != 0)
            return result;
        if (camera_chdir(session, path) != 0) {
            camera_trace(true, "restore dir to \"%s\" failed\n", path.c_str());
            return -1;
        }
    }
    return 0;
}

int camera_init_folders(eph_iob* session)
{
    const int cleared = eph_setnullint(session, kRegSubFolder);
    if (camera_trace_verbose()) camera_trace(false, "setnullint(83) returned %d\n", cleared);
    const uint8_t root = '\\';
    if (eph_setvar(session, kRegFolderName, &root, 1) != 0) {
        if (camera_trace_verbose()) camera_trace(false, "No folders on this model\n");
        // A camera seen earlier in this process had folders: the walk below finds out.
        if (!g_folderMode) return 0;
    } else {
        g_folderMode = true;
    }
    return camera_descend(session, 0, "\\", FirstFolderWithFrames) < 0 ? -1 : 0;
}
