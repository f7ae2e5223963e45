#include "platform/GphotoCamera.h"

#include <gphoto2/gphoto2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/BoundedCall.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The largest thumbnail or sound note taken into memory.
constexpr size_t kMaxCompanionSize = size_t(64) << 20;
// Pause between two tries of a detection or an opening.
constexpr std::chrono::milliseconds kRetryPause{250};

// A libgphoto2 context whose cancel and progress hooks report to the call that runs on it: a
// call on a helper thread (BoundedCallState), or a download on the caller's own thread, whose
// progress goes straight to the caller's function.
struct Context
{
    GPContext* context = nullptr;
    // The helper-thread call running on the context; it stays alive while its helper runs.
    std::atomic<BoundedCallState*> call{nullptr};
    std::string lastError;

    // A download on the caller's thread: its progress function, size, the driver's progress
    // target, a cancel once asked for, and the time without progress it may take.
    const GphotoCamera::Progress* progress = nullptr;
    uint64_t total = 0;
    float target = 0;
    bool direct = false;
    bool cancelled = false;
    bool userCancelled = false;
    std::chrono::milliseconds stall{0};
    Clock::time_point stallDeadline;
    std::chrono::milliseconds interval{0};
    Clock::time_point lastReport;
    bool reported = false;

    Context()
    {
        context = gp_context_new();
        if (!context) return;
        gp_context_set_cancel_func(context, &Context::OnCancel, this);
        gp_context_set_progress_funcs(context, &Context::OnStart, &Context::OnUpdate,
                                      &Context::OnStop, this);
        gp_context_set_error_func(context, &Context::OnError, this);
    }
    ~Context()
    {
        if (context) gp_context_unref(context);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static GPContextFeedback OnCancel(GPContext*, void* data)
    {
        auto* self = static_cast<Context*>(data);
        if (self->direct) {
            if (!self->cancelled && Clock::now() > self->stallDeadline) self->cancelled = true;
            return self->cancelled ? GP_CONTEXT_FEEDBACK_CANCEL : GP_CONTEXT_FEEDBACK_OK;
        }
        const BoundedCallState* call = self->call.load();
        return call && (call->cancel || call->abandoned) ? GP_CONTEXT_FEEDBACK_CANCEL
                                                         : GP_CONTEXT_FEEDBACK_OK;
    }
    static unsigned int OnStart(GPContext*, float target, const char*, void* data)
    {
        auto* self = static_cast<Context*>(data);
        if (self->direct) {
            self->target = target;
            self->stallDeadline = Clock::now() + self->stall;
        } else if (BoundedCallState* call = self->call.load()) {
            call->Touch();
        }
        return 1;
    }
    static void OnUpdate(GPContext*, unsigned int, float current, void* data)
    {
        auto* self = static_cast<Context*>(data);
        if (self->direct) {
            const Clock::time_point now = Clock::now();
            self->stallDeadline = now + self->stall;
            if (self->cancelled || !self->progress || !*self->progress) return;
            if (self->reported && now - self->lastReport < self->interval) return;
            self->reported = true;
            self->lastReport = now;
            uint64_t done = 0;
            if (self->target > 0 && self->total > 0) {
                const double part = std::clamp(double(current / self->target), 0.0, 1.0);
                done = uint64_t(part * double(self->total));
            }
            if ((*self->progress)(done, self->total)) self->cancelled = self->userCancelled = true;
        } else if (BoundedCallState* call = self->call.load()) {
            call->Touch();
        }
    }
    static void OnStop(GPContext*, unsigned int, void*) {}
    static void OnError(GPContext*, const char* text, void* data)
    {
        if (text) static_cast<Context*>(data)->lastError = text;
    }
};

// Runs work with the context on a helper thread while the calling thread waits, at most
// limit (or limit without progress); the context's hooks report to the call. When the bound
// runs out the helper is left to finish on its own (the context's cancel hook asks it to stop
// early) and GP_ERROR_TIMEOUT is returned.
int RunOnHelper(const std::shared_ptr<Context>& context, std::function<int(GPContext*)> work,
                std::chrono::milliseconds limit, Bound bound)
{
    auto state = std::make_shared<BoundedCallState>();
    context->call = state.get();
    auto call = [context, work = std::move(work)] { return work(context->context); };
    int result = GP_ERROR;
    const BoundedOutcome outcome = RunBounded(state, std::move(call), limit, bound, result);
    // A helper that ran out of time may still report to the call; the context is not used
    // again.
    if (outcome == BoundedOutcome::TimedOut) return GP_ERROR_TIMEOUT;
    context->call = nullptr;
    return outcome == BoundedOutcome::NoThread ? GP_ERROR_NO_MEMORY : result;
}

// Failures that a second try may not meet: a port another program holds for a moment, a camera
// still waking up.
bool IsPassingFailure(int result)
{
    switch (result) {
        case GP_ERROR_IO:
        case GP_ERROR_IO_LOCK:
        case GP_ERROR_IO_USB_CLAIM:
        case GP_ERROR_IO_USB_FIND:
        case GP_ERROR_IO_INIT:
        case GP_ERROR_IO_READ:
        case GP_ERROR_IO_WRITE:
        case GP_ERROR_CAMERA_BUSY:
        case GP_ERROR_TIMEOUT:
            return true;
        default:
            return false;
    }
}

std::string ErrorText(const Context& context, int result)
{
    if (!context.lastError.empty()) return context.lastError;
    const char* text = gp_result_as_string(result);
    return text ? text : "libgphoto2 error";
}

std::string Trim(std::string text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The value of a "Key: value" line of a camera summary; empty when there is none.
std::string SummaryValue(const std::string& summary, const std::string& key)
{
    size_t start = 0;
    while (start < summary.size()) {
        size_t end = summary.find('\n', start);
        if (end == std::string::npos) end = summary.size();
        const std::string line = Trim(summary.substr(start, end - start));
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == ':')
            return Trim(line.substr(key.size() + 1));
        start = end + 1;
    }
    return {};
}

// The file's bytes as the kind asks for them.
CameraFileType FileType(GphotoFileKind kind)
{
    switch (kind) {
        case GphotoFileKind::Preview:
            return GP_FILE_TYPE_PREVIEW;
        case GphotoFileKind::Audio:
            return GP_FILE_TYPE_AUDIO;
        case GphotoFileKind::Normal:
        default:
            return GP_FILE_TYPE_NORMAL;
    }
}

bool IsSafeFolder(const std::string& folder)
{
    return !folder.empty() && folder[0] == '/' && folder.size() <= kGphotoMaxPath &&
           folder.find('\0') == std::string::npos;
}

// Names from a CameraList, keeping only those fit to be one name in a folder.
std::vector<std::string> SafeNames(CameraList* list)
{
    std::vector<std::string> names;
    const int count = gp_list_count(list);
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (gp_list_get_name(list, i, &name) < GP_OK || !name) continue;
        const std::string text(name, strnlen(name, kGphotoMaxName + 1));
        if (IsSafeCameraName(text)) names.push_back(text);
    }
    return names;
}

// libgphoto2's list of camera models, loaded once for the process: loading opens every camera
// driver, which costs more than a whole small download. It is only read afterwards; a helper
// thread left behind keeps it alive as long as it needs it.
std::shared_ptr<CameraAbilitiesList> LoadedAbilities(GPContext* gp)
{
    static std::mutex mutex;
    static std::shared_ptr<CameraAbilitiesList> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    if (loaded) return loaded;
    CameraAbilitiesList* list = nullptr;
    if (gp_abilities_list_new(&list) < GP_OK) return nullptr;
    if (gp_abilities_list_load(list, gp) < GP_OK) {
        gp_abilities_list_free(list);
        return nullptr;
    }
    loaded.reset(list, [](CameraAbilitiesList* done) { gp_abilities_list_free(done); });
    return loaded;
}

}  // namespace

bool IsSafeCameraName(const std::string& name)
{
    return !name.empty() && name.size() <= kGphotoMaxName && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string JoinCameraPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == "/") return "/" + name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::vector<GphotoCameraId> ParseExtraCameras(const std::string& text)
{
    std::vector<GphotoCameraId> cameras;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            GphotoCameraId id{Trim(entry.substr(0, equals)), Trim(entry.substr(equals + 1))};
            if (!id.model.empty() && !id.port.empty()) cameras.push_back(std::move(id));
        }
        start = end + 1;
    }
    return cameras;
}

std::vector<GphotoCameraId> DetectGphotoCameras(const GphotoLimits& limits)
{
    auto found = std::make_shared<std::vector<GphotoCameraId>>();
    auto context = std::make_shared<Context>();
    if (context->context) {
        const Clock::time_point end = Clock::now() + limits.openTime;
        const int tries = std::max(1, limits.tries);
        auto work = [found, tries, end](GPContext* gp) {
            int result = GP_ERROR;
            for (int attempt = 0; attempt < tries; ++attempt) {
                // The ports are read anew each time: they are the devices plugged in now.
                const std::shared_ptr<CameraAbilitiesList> abilities = LoadedAbilities(gp);
                if (!abilities) return GP_ERROR_MODEL_NOT_FOUND;
                GPPortInfoList* ports = nullptr;
                CameraList* list = nullptr;
                if (gp_list_new(&list) < GP_OK) return GP_ERROR_NO_MEMORY;
                result = gp_port_info_list_new(&ports);
                if (result >= GP_OK) result = gp_port_info_list_load(ports);
                if (result >= GP_OK)
                    result = gp_abilities_list_detect(abilities.get(), ports, list, gp);
                if (ports) gp_port_info_list_free(ports);
                if (result >= GP_OK) {
                    const int count = gp_list_count(list);
                    for (int i = 0; i < count; ++i) {
                        const char* model = nullptr;
                        const char* port = nullptr;
                        if (gp_list_get_name(list, i, &model) < GP_OK ||
                            gp_list_get_value(list, i, &port) < GP_OK || !model || !port)
                            continue;
                        GphotoCameraId id{model, port};
                        // Cards and cameras that mount as a drive are the mass-storage
                        // download's.
                        if (id.port.rfind("disk:", 0) == 0) continue;
                        if (std::find(found->begin(), found->end(), id) == found->end())
                            found->push_back(std::move(id));
                    }
                }
                gp_list_free(list);
                if (result >= GP_OK || !IsPassingFailure(result)) break;
                if (Clock::now() + kRetryPause >= end) break;
                std::this_thread::sleep_for(kRetryPause);
            }
            return result;
        };
        if (RunOnHelper(context, work, limits.openTime, Bound::Total) < GP_OK) found->clear();
    }
    std::vector<GphotoCameraId> cameras = *found;
    if (const char* extra = std::getenv("LUMBRA_GPHOTO_CAMERAS"); extra && *extra)
        for (GphotoCameraId& id : ParseExtraCameras(extra))
            if (std::find(cameras.begin(), cameras.end(), id) == cameras.end())
                cameras.push_back(std::move(id));
    return cameras;
}

// The open camera with its context. The helper thread of a call that ran out of time holds it
// too, and closes the camera when that call finally returns.
struct GphotoCamera::Session
{
    std::shared_ptr<Context> context = std::make_shared<Context>();
    // Held by every call, and by the helper thread until it returns.
    std::shared_ptr<Camera*> camera =
        std::shared_ptr<Camera*>(new Camera*(nullptr), [](Camera** c) {
            if (*c) {
                gp_camera_exit(*c, nullptr);
                gp_camera_unref(*c);
            }
            delete c;
        });
    GphotoCameraId id;
    GphotoLimits limits;
    std::string manufacturer;
    std::string model;
    std::string lastError;
    // Set when a call ran out of time: the camera no longer answers, and every later call
    // fails at once.
    bool dead = false;
    // Set while a call runs: a window kept painting during the wait must not start a second
    // call on the same camera.
    bool busy = false;

    // Whether a call may start now; lastError says why not.
    bool Ready()
    {
        if (dead || !*camera || !context->context) {
            lastError = "the camera does not answer";
            return false;
        }
        if (busy) {
            lastError = "the camera is busy";
            return false;
        }
        context->lastError.clear();
        return true;
    }

    // Runs work with the camera on a helper thread under the session's bounds; a libgphoto2
    // result (lastError set on failure).
    int Run(std::function<int(Camera*, GPContext*)> work, Bound bound)
    {
        if (!Ready()) return GP_ERROR_CAMERA_BUSY;
        busy = true;
        auto held = camera;
        const int result = RunOnHelper(
            context, [held, work = std::move(work)](GPContext* gp) { return work(*held, gp); },
            limits.callTime, bound);
        busy = false;
        if (result == GP_ERROR_TIMEOUT) {
            // The helper still runs and may still write the context's error text.
            dead = true;
            lastError = "the camera did not answer in time";
        } else if (result < GP_OK) {
            lastError = ErrorText(*context, result);
        }
        return result;
    }

    // Runs a download on the caller's own thread, so that its progress function (which may
    // keep a window alive and offer Cancel) is called as the bytes arrive. The driver is asked
    // to stop when that function asks for it, or when it shows no progress for the call time.
    int RunHere(const std::function<int(Camera*, GPContext*)>& work, uint64_t total,
                const Progress* progress)
    {
        if (!Ready()) return GP_ERROR_CAMERA_BUSY;
        busy = true;
        context->direct = true;
        context->cancelled = false;
        context->userCancelled = false;
        context->progress = progress;
        context->total = total;
        context->target = 0;
        context->stall = limits.callTime;
        context->interval = limits.progressInterval;
        context->reported = false;
        context->stallDeadline = Clock::now() + limits.callTime;
        int result = work(*camera, context->context);
        // A file the user gave up on is given up even when the driver finished it meanwhile.
        if (context->cancelled)
            result = context->userCancelled ? GP_ERROR_CANCEL : GP_ERROR_TIMEOUT;
        context->direct = false;
        context->progress = nullptr;
        busy = false;
        if (result < GP_OK) lastError = ErrorText(*context, result);
        return result;
    }
};

GphotoCamera::GphotoCamera(std::shared_ptr<Session> session) : m_session(std::move(session)) {}

GphotoCamera::~GphotoCamera() = default;

std::unique_ptr<GphotoCamera> GphotoCamera::Open(const GphotoCameraId& id,
                                                 const GphotoLimits& limits, std::string* error)
{
    auto session = std::make_shared<Session>();
    session->id = id;
    session->limits = limits;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<GphotoCamera>();
    };
    if (!session->context->context) return fail("no libgphoto2 context");
    if (id.model.empty() || id.port.empty() || id.model.size() > kGphotoMaxPath ||
        id.port.size() > kGphotoMaxPath)
        return fail("no camera model or port");

    struct Opened
    {
        std::string abilitiesModel;
        std::string summary;
        std::string error;
    };
    auto opened = std::make_shared<Opened>();
    auto held = session->camera;
    const Clock::time_point end = Clock::now() + limits.openTime;
    const int tries = std::max(1, limits.tries);
    auto work = [id, held, opened, tries, end](GPContext* gp) {
        const std::shared_ptr<CameraAbilitiesList> abilitiesList = LoadedAbilities(gp);
        GPPortInfoList* ports = nullptr;
        int result = abilitiesList ? GP_OK : GP_ERROR_MODEL_NOT_FOUND;
        const int model =
            result >= GP_OK ? gp_abilities_list_lookup_model(abilitiesList.get(), id.model.c_str())
                            : -1;
        CameraAbilities abilities{};
        if (model < 0 ||
            gp_abilities_list_get_abilities(abilitiesList.get(), model, &abilities) < GP_OK) {
            opened->error = "libgphoto2 knows no camera model \"" + id.model + "\"";
            return GP_ERROR_MODEL_NOT_FOUND;
        }

        GPPortInfo port{};
        result = gp_port_info_list_new(&ports);
        if (result >= GP_OK) result = gp_port_info_list_load(ports);
        const int portIndex =
            result >= GP_OK ? gp_port_info_list_lookup_path(ports, id.port.c_str()) : -1;
        if (portIndex < 0 || gp_port_info_list_get_info(ports, portIndex, &port) < GP_OK) {
            opened->error = "libgphoto2 knows no port \"" + id.port + "\"";
            if (ports) gp_port_info_list_free(ports);
            return GP_ERROR_UNKNOWN_PORT;
        }

        for (int attempt = 0; attempt < tries; ++attempt) {
            Camera* camera = nullptr;
            result = gp_camera_new(&camera);
            if (result >= GP_OK) result = gp_camera_set_abilities(camera, abilities);
            if (result >= GP_OK) result = gp_camera_set_port_info(camera, port);
            if (result >= GP_OK) result = gp_camera_init(camera, gp);
            if (result >= GP_OK) {
                *held = camera;
                break;
            }
            if (camera) gp_camera_unref(camera);
            if (!IsPassingFailure(result) || gp_context_cancel(gp) == GP_CONTEXT_FEEDBACK_CANCEL)
                break;
            if (Clock::now() + kRetryPause >= end) break;
            std::this_thread::sleep_for(kRetryPause);
        }
        // The port list owns the port information the camera was given a copy of.
        gp_port_info_list_free(ports);
        if (result < GP_OK) return result;
        opened->abilitiesModel = abilities.model;
        CameraText summary{};
        if (gp_camera_get_summary(*held, &summary, gp) >= GP_OK)
            opened->summary.assign(summary.text, strnlen(summary.text, sizeof summary.text));
        return GP_OK;
    };
    const int result = RunOnHelper(session->context, work, limits.openTime, Bound::Total);
    if (result < GP_OK) {
        if (result == GP_ERROR_TIMEOUT) return fail("the camera did not answer in time");
        return fail(!opened->error.empty() ? opened->error : ErrorText(*session->context, result));
    }

    // The camera's own words first (PTP cameras tell their maker and model); else libgphoto2's
    // model name, "Maker:Model" or "Maker Model".
    session->manufacturer = SummaryValue(opened->summary, "Manufacturer");
    session->model = SummaryValue(opened->summary, "Model");
    if (session->manufacturer.empty() || session->model.empty()) {
        const std::string& name = opened->abilitiesModel;
        size_t split = name.find(':');
        if (split == std::string::npos) split = name.find(' ');
        if (split == std::string::npos) {
            session->manufacturer.clear();
            session->model = name;
        } else {
            session->manufacturer = Trim(name.substr(0, split));
            session->model = Trim(name.substr(split + 1));
        }
    }
    return std::unique_ptr<GphotoCamera>(new GphotoCamera(std::move(session)));
}

const GphotoCameraId& GphotoCamera::Id() const { return m_session->id; }

std::string GphotoCamera::Manufacturer() const { return m_session->manufacturer; }

std::string GphotoCamera::Model() const { return m_session->model; }

const std::string& GphotoCamera::LastError() const { return m_session->lastError; }

std::vector<std::string> GphotoCamera::StorageRoots()
{
    auto roots = std::make_shared<std::vector<std::string>>();
    const int result = m_session->Run(
        [roots](Camera* camera, GPContext* gp) {
            CameraStorageInformation* storages = nullptr;
            int count = 0;
            const int status = gp_camera_get_storageinfo(camera, &storages, &count, gp);
            if (status < GP_OK) return status;
            for (int i = 0; i < count && storages; ++i) {
                if (!(storages[i].fields & GP_STORAGEINFO_BASE)) continue;
                const std::string base(storages[i].basedir,
                                       strnlen(storages[i].basedir, sizeof storages[i].basedir));
                if (IsSafeFolder(base) && base.find("/..") == std::string::npos)
                    roots->push_back(base);
            }
            std::free(storages);
            return GP_OK;
        },
        Bound::Total);
    if (result < GP_OK || roots->empty()) return {"/"};
    return *roots;
}

bool GphotoCamera::ListFolders(const std::string& folder, std::vector<std::string>& names)
{
    if (!IsSafeFolder(folder)) return false;
    auto found = std::make_shared<std::vector<std::string>>();
    const int result = m_session->Run(
        [folder, found](Camera* camera, GPContext* gp) {
            CameraList* list = nullptr;
            int status = gp_list_new(&list);
            if (status < GP_OK) return status;
            status = gp_camera_folder_list_folders(camera, folder.c_str(), list, gp);
            if (status >= GP_OK) *found = SafeNames(list);
            gp_list_free(list);
            return status;
        },
        Bound::Stall);
    if (result < GP_OK) return false;
    names = std::move(*found);
    return true;
}

bool GphotoCamera::ListFiles(const std::string& folder, std::vector<GphotoFileInfo>& files)
{
    if (!IsSafeFolder(folder)) return false;
    auto found = std::make_shared<std::vector<GphotoFileInfo>>();
    auto context = m_session->context;
    const int result = m_session->Run(
        [folder, found, context](Camera* camera, GPContext* gp) {
            CameraList* list = nullptr;
            int status = gp_list_new(&list);
            if (status < GP_OK) return status;
            status = gp_camera_folder_list_files(camera, folder.c_str(), list, gp);
            const std::vector<std::string> names =
                status >= GP_OK ? SafeNames(list) : std::vector<std::string>();
            gp_list_free(list);
            for (const std::string& name : names) {
                if (gp_context_cancel(gp) == GP_CONTEXT_FEEDBACK_CANCEL) return GP_ERROR_CANCEL;
                GphotoFileInfo file;
                file.name = name;
                CameraFileInfo info{};
                if (gp_camera_file_get_info(camera, folder.c_str(), name.c_str(), &info, gp) >=
                    GP_OK) {
                    if (info.file.fields & GP_FILE_INFO_SIZE) {
                        file.hasSize = true;
                        file.size = info.file.size;
                    }
                    if (info.file.fields & GP_FILE_INFO_MTIME) {
                        file.hasTime = true;
                        file.mtime = static_cast<int64_t>(info.file.mtime);
                    }
                    if (info.file.fields & GP_FILE_INFO_TYPE)
                        file.mimeType.assign(info.file.type,
                                             strnlen(info.file.type, sizeof info.file.type));
                    if ((info.audio.fields & GP_FILE_INFO_SIZE) && info.audio.size > 0) {
                        file.hasAudio = true;
                        file.audioSize = info.audio.size;
                    }
                }
                found->push_back(std::move(file));
                // A long folder is progress too: the bound is on silence, not on its length.
                if (BoundedCallState* call = context->call.load()) call->Touch();
            }
            return status;
        },
        Bound::Stall);
    if (result < GP_OK) return false;
    files = std::move(*found);
    return true;
}

bool GphotoCamera::Download(const std::string& folder, const std::string& name, GphotoFileKind kind,
                            const std::string& target, const Progress& progress, int* errorNumber,
                            bool syncToDisk)
{
    auto failed = [errorNumber](int error) {
        if (errorNumber) *errorNumber = error;
        errno = error;
        return false;
    };
    if (!IsSafeFolder(folder) || !IsSafeCameraName(name) || target.empty()) return failed(EINVAL);
    if (kind != GphotoFileKind::Normal) {
        // libgphoto2 keeps thumbnails in its cache, with the file they were downloaded into:
        // they come through memory, so that the cache holds no descriptor of ours.
        std::string bytes;
        if (!DownloadToMemory(folder, name, kind, bytes, kMaxCompanionSize)) return failed(EIO);
        AtomicFileOptions options;
        options.syncToDisk = syncToDisk;
        if (!WriteFileAtomically(target, bytes, Links::Replace, options))
            return failed(errno != 0 ? errno : EIO);
        return true;
    }

    AtomicFileOptions options;
    options.syncToDisk = syncToDisk;
    AtomicFile file(target, Links::Replace, options);
    if (!file.Open()) return failed(errno != 0 ? errno : EIO);
    // libgphoto2 closes the descriptor it is given; ours stays open for the commit.
    // Whoever ends up holding the duplicate last closes it, unless libgphoto2 took it over.
    const std::shared_ptr<int> descriptor(new int(file.DuplicateDescriptor()), [](int* fd) {
        if (*fd >= 0) ::close(*fd);
        delete fd;
    });
    if (*descriptor < 0) return failed(errno != 0 ? errno : EIO);

    struct Download
    {
        uint64_t expected = 0;
        bool sizeKnown = false;
    };
    auto download = std::make_shared<Download>();
    const CameraFileType type = FileType(kind);
    // The size first, so that progress is in bytes and a short file is caught.
    // libgphoto2 keeps what the listing told, so this is asked on the caller's own thread.
    auto info = std::make_shared<CameraFileInfo>();
    if (kind == GphotoFileKind::Normal &&
        m_session->RunHere(
            [folder, name, info](Camera* camera, GPContext* gp) {
                return gp_camera_file_get_info(camera, folder.c_str(), name.c_str(), info.get(),
                                               gp);
            },
            0, nullptr) >= GP_OK &&
        (info->file.fields & GP_FILE_INFO_SIZE)) {
        download->sizeKnown = true;
        download->expected = info->file.size;
    }
    if (m_session->dead) {
        file.Discard();
        return failed(ETIMEDOUT);
    }
    const int result = m_session->RunHere(
        [folder, name, type, descriptor](Camera* camera, GPContext* gp) {
            CameraFile* cameraFile = nullptr;
            int status = gp_file_new_from_fd(&cameraFile, *descriptor);
            if (status < GP_OK) return status;
            *descriptor = -1;
            status = gp_camera_file_get(camera, folder.c_str(), name.c_str(), type, cameraFile, gp);
            // The camera's file system may keep a reference (it caches thumbnails).
            gp_file_unref(cameraFile);
            return status;
        },
        download->expected, &progress);
    if (result < GP_OK) {
        file.Discard();
        if (result == GP_ERROR_CANCEL) return failed(ECANCELED);
        if (result == GP_ERROR_TIMEOUT) return failed(ETIMEDOUT);
        return failed(EIO);
    }
    struct stat written
    {
    };
    if (::fstat(file.Descriptor(), &written) != 0) {
        const int error = errno;
        file.Discard();
        return failed(error);
    }
    // A camera that stopped early must not leave a short file under the picture's name.
    if (download->sizeKnown && uint64_t(written.st_size) != download->expected) {
        file.Discard();
        m_session->lastError = "the camera sent a file of the wrong size";
        return failed(EIO);
    }
    if (!file.Commit()) return failed(file.Error() != 0 ? file.Error() : EIO);
    return true;
}

bool GphotoCamera::DownloadToMemory(const std::string& folder, const std::string& name,
                                    GphotoFileKind kind, std::string& bytes, size_t limit)
{
    if (!IsSafeFolder(folder) || !IsSafeCameraName(name)) return false;
    auto data = std::make_shared<std::string>();
    const CameraFileType type = FileType(kind);
    const int result = m_session->Run(
        [folder, name, type, data, limit](Camera* camera, GPContext* gp) {
            CameraFile* cameraFile = nullptr;
            int status = gp_file_new(&cameraFile);
            if (status < GP_OK) return status;
            status = gp_camera_file_get(camera, folder.c_str(), name.c_str(), type, cameraFile, gp);
            const char* raw = nullptr;
            unsigned long size = 0;
            if (status >= GP_OK) status = gp_file_get_data_and_size(cameraFile, &raw, &size);
            if (status >= GP_OK) {
                if (!raw || size == 0 || size > limit)
                    status = GP_ERROR_CORRUPTED_DATA;
                else
                    data->assign(raw, size);
            }
            // The camera's file system may keep a reference (it caches thumbnails).
            gp_file_unref(cameraFile);
            return status;
        },
        Bound::Stall);
    if (result < GP_OK) return false;
    bytes = std::move(*data);
    return true;
}

bool GphotoCamera::DeleteFile(const std::string& folder, const std::string& name)
{
    if (!IsSafeFolder(folder) || !IsSafeCameraName(name)) return false;
    return m_session->Run(
               [folder, name](Camera* camera, GPContext* gp) {
                   return gp_camera_file_delete(camera, folder.c_str(), name.c_str(), gp);
               },
               Bound::Total) >= GP_OK;
}

}  // namespace platform
