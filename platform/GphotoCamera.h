// Cameras that are not a drive, through libgphoto2: finding the connected cameras, opening one,
// walking its folders and files, downloading a file into place and deleting it. Every call that
// waits on a device is bounded in time (and detection and opening in tries), and every name the
// camera gives is checked before it reaches a path.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A camera as libgphoto2 names it: its model in libgphoto2's list ("Canon EOS 350D",
// "Directory Browse") and its port ("usb:001,004", "disk:/tmp/cam").
struct GphotoCameraId
{
    std::string model;
    std::string port;

    bool operator==(const GphotoCameraId&) const = default;
};

// How long and how often a device is asked before it counts as absent.
struct GphotoLimits
{
    // Tries of a detection or an opening that fails for a passing reason (a busy port).
    int tries = 3;
    // For all tries of a detection or an opening together.
    std::chrono::milliseconds openTime{15000};
    // For one listing, information or delete call; for a download, the longest time without
    // progress.
    std::chrono::milliseconds callTime{30000};
    // A download's progress is reported at most this often: each report may repaint a window.
    std::chrono::milliseconds progressInterval{40};
};

// One file of a camera folder.
struct GphotoFileInfo
{
    std::string name;
    bool hasSize = false;
    uint64_t size = 0;
    bool hasTime = false;
    int64_t mtime = 0;     // seconds since the epoch, as the camera gives it
    std::string mimeType;  // "image/jpeg", "audio/wav"; empty when unknown
    // A sound note the camera keeps attached to the file (GphotoFileKind::Audio).
    bool hasAudio = false;
    uint64_t audioSize = 0;
};

// What of a file is downloaded.
enum class GphotoFileKind
{
    Normal,   // the file itself
    Preview,  // the camera's thumbnail of it
    Audio     // a sound note the camera keeps with it
};

// The longest name (in bytes) and path the layer accepts from a camera.
inline constexpr size_t kGphotoMaxName = 255;
inline constexpr size_t kGphotoMaxPath = 1024;

// Whether a name from a camera can be one file or folder name in a folder: not empty, not "."
// or "..", no '/' and no NUL, at most kGphotoMaxName bytes.
bool IsSafeCameraName(const std::string& name);

// The cameras connected now, in libgphoto2's order: its automatic detection (cameras on "disk:"
// ports are cards that the mass-storage download reads as folders, and are left out), then the
// entries of the environment variable LUMBRA_GPHOTO_CAMERAS ("model=port" separated by ';'),
// which reach cameras the detection cannot find, such as libgphoto2's directory camera. A
// detection that does not answer within the limits gives the extra cameras alone.
std::vector<GphotoCameraId> DetectGphotoCameras(const GphotoLimits& limits = {});

// The entries of a LUMBRA_GPHOTO_CAMERAS text; malformed entries are left out.
std::vector<GphotoCameraId> ParseExtraCameras(const std::string& text);

class GphotoCamera
{
public:
    // Byte progress of a download (done of total, total 0 when unknown); true cancels it.
    using Progress = std::function<bool(uint64_t done, uint64_t total)>;

    // Opens the camera; null when libgphoto2 does not know the model or port, the camera does
    // not answer within the limits, or it refuses. error receives libgphoto2's reason.
    static std::unique_ptr<GphotoCamera> Open(const GphotoCameraId& id,
                                              const GphotoLimits& limits = {},
                                              std::string* error = nullptr);
    ~GphotoCamera();
    GphotoCamera(const GphotoCamera&) = delete;
    GphotoCamera& operator=(const GphotoCamera&) = delete;

    const GphotoCameraId& Id() const;
    // The maker and model: from the camera's own summary when it gives them (PTP cameras),
    // else from libgphoto2's model name ("Canon:PowerShot S45" or "Canon PowerShot S45" give
    // "Canon" and the rest; a single word is the model with an empty maker).
    std::string Manufacturer() const;
    std::string Model() const;
    // The folders where the camera's storages begin ("/store_00010001"); "/" when the camera
    // tells none.
    std::vector<std::string> StorageRoots();

    // The sub-folders of folder ("/" or "/DCIM"); false when the camera cannot list it. Names
    // that are not safe (IsSafeCameraName) are left out.
    bool ListFolders(const std::string& folder, std::vector<std::string>& names);
    // The files of folder with what the camera tells of them; false when it cannot list it.
    bool ListFiles(const std::string& folder, std::vector<GphotoFileInfo>& files);

    // Downloads what kind names of the file into target: the bytes go to a hidden temporary
    // file beside target, which becomes target only when complete; on failure or cancel
    // nothing is left. errorNumber receives an errno value when the system gave one (ECANCELED
    // for a cancel, ETIMEDOUT when the camera stopped answering). syncToDisk waits for the
    // bytes to reach the disk before the rename: for a copy whose original is deleted next.
    bool Download(const std::string& folder, const std::string& name, GphotoFileKind kind,
                  const std::string& target, const Progress& progress = {},
                  int* errorNumber = nullptr, bool syncToDisk = true);
    // Downloads into memory, at most limit bytes; false when larger or unavailable.
    bool DownloadToMemory(const std::string& folder, const std::string& name, GphotoFileKind kind,
                          std::string& bytes, size_t limit);
    bool DeleteFile(const std::string& folder, const std::string& name);

    // libgphoto2's text for the last failure.
    const std::string& LastError() const;

    struct Session;

private:
    explicit GphotoCamera(std::shared_ptr<Session> session);
    std::shared_ptr<Session> m_session;
};

// A folder and a name joined as libgphoto2 paths are ("/" + name at the root).
std::string JoinCameraPath(const std::string& folder, const std::string& name);

}  // namespace platform
