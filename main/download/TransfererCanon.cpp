#include "main/download/TransfererCanon.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/FileHelpers.h"
#include "platform/AtomicFile.h"

namespace {

// The camera layer is shared by every back-end object of the process: it is started when the
// first object finds a factory that gives a usable layer, and ended when the last object goes.
struct SdkState
{
    std::mutex mutex;
    CanonSdkFactory factory;
    std::unique_ptr<ICanonSdk> sdk;
    bool ready = false;
    int instances = 0;
};

SdkState& State()
{
    static SdkState state;
    return state;
}

// The running layer; null when none could be started. The back-end objects use it on the
// download's job or on the window's thread, one at a time: the job waits while the window asks
// for thumbnails.
ICanonSdk* Sdk()
{
    SdkState& state = State();
    std::lock_guard lock(state.mutex);
    return state.ready ? state.sdk.get() : nullptr;
}

// Walks of volumes, folders and items stop here: a camera that never says "no more" must not
// fill the memory.
constexpr int kMaxVolumes = 64;
constexpr int kMaxChildren = 65536;
constexpr int kMaxItems = 200000;
// A camera's own name longer than this is cut.
constexpr size_t kMaxCameraName = 256;
// The pause between two questions to a camera enumeration that answered "not yet".
constexpr auto kCameraRetryPause = std::chrono::milliseconds(20);

// The text of the item's text area that starts at offset: up to its zero byte, or to the end
// of the area when the camera left that out.
std::string AreaText(const CanonItemInfo& info, size_t offset)
{
    if (offset >= info.text.size()) return {};
    const char* begin = info.text.data() + offset;
    const size_t room = info.text.size() - offset;
    const void* zero = std::memchr(begin, '\0', room);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : room;
    return std::string(begin, length);
}

// The first of the further texts that is a drive path ("A:\DCIM\100CANON"): it starts right
// after a zero byte, has at least 7 characters, a colon second and a backslash third. Empty
// when there is none.
std::string DrivePath(const CanonItemInfo& info)
{
    for (size_t zero = 0; zero + 1 < info.text.size(); ++zero) {
        if (info.text[zero] != '\0') continue;
        const std::string text = AreaText(info, zero + 1);
        if (text.size() >= 7 && text[1] == ':' && text[2] == '\\') return text;
    }
    return {};
}

// The item's source on the camera with "/" separators: the folder of its drive path (without
// the drive, and without parts that are empty or climb) and its name. Only the last part of
// the camera's name counts, so a name cannot reach another folder; empty when the name is
// empty, "." or "..".
std::string ItemSource(const CanonItemInfo& info)
{
    std::string name = AreaText(info, 0);
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name.erase(0, separator + 1);
    if (name.empty() || name == "." || name == "..") return {};

    std::string source;
    const std::string drivePath = DrivePath(info);
    size_t start = drivePath.empty() ? std::string::npos : 2;  // after "A:"
    while (start != std::string::npos && start < drivePath.size()) {
        size_t end = drivePath.find_first_of("/\\", start);
        if (end == std::string::npos) end = drivePath.size();
        const std::string part = drivePath.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") source += part + '/';
        start = end + 1;
    }
    return source + name;
}

void* FolderObject(CanonHandle folder)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(folder));
}

CanonHandle FolderHandle(const void* object)
{
    return static_cast<CanonHandle>(reinterpret_cast<uintptr_t>(object));
}

bool HasNoLowerCase(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

void SetCanonSdkFactory(CanonSdkFactory factory)
{
    SdkState& state = State();
    std::lock_guard lock(state.mutex);
    state.factory = std::move(factory);
}

bool IsCanonSdkReady()
{
    SdkState& state = State();
    std::lock_guard lock(state.mutex);
    return state.ready;
}

CTransfererCanon::CTransfererCanon()
{
    SdkState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.ready && state.factory) {
        state.sdk = state.factory();
        state.ready = state.sdk && state.sdk->StartSdk() == kCanonOk;
        if (!state.ready) state.sdk.reset();
    }
    ++state.instances;
}

CTransfererCanon::~CTransfererCanon()
{
    if (sourceHandle != 0) Disconnect(nullptr);
    SdkState& state = State();
    std::lock_guard lock(state.mutex);
    if (--state.instances == 0 && state.sdk) {
        (void)state.sdk->EndSdk();  // nothing is left to do about a layer that fails to end
        state.sdk.reset();
        state.ready = false;
    }
}

bool CTransfererCanon::FindFirstCamera(CanonCameraRecord& camera)
{
    ICanonSdk* sdk = Sdk();
    if (!sdk) return false;
    CanonHandle enumeration = 0;
    if (sdk->BeginCameraEnum(enumeration) != kCanonOk) return false;
    // A camera that is still waking up answers neither with itself nor with the end; it is
    // asked again, but only so often and so long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCameraSeconds);
    bool found = false;
    for (int tries = 0; tries < kCameraTries; ++tries) {
        const CanonResult result = sdk->NextCamera(enumeration, camera);
        if (result == kCanonOk) {
            found = true;
            break;
        }
        if (result == kCanonNoMore || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kCameraRetryPause);
    }
    (void)sdk->EndCameraEnum(enumeration);  // the camera record is already in hand
    if (camera.name.size() > kMaxCameraName) camera.name.resize(kMaxCameraName);
    return found;
}

bool CTransfererCanon::Connect()
{
    ICanonSdk* sdk = Sdk();
    if (!sdk) return false;
    if (sourceHandle != 0) Disconnect(nullptr);
    CanonCameraRecord camera;
    if (!FindFirstCamera(camera)) return false;
    CanonHandle source = 0;
    if (sdk->OpenCamera(camera, source) != kCanonOk || source == 0) return false;
    sourceHandle = source;
    if (sdk->BeginAccess(sourceHandle) == kCanonOk) return true;
    (void)sdk->EndAccess(sourceHandle);
    (void)sdk->CloseCamera(sourceHandle);
    sourceHandle = 0;
    return false;
}

void CTransfererCanon::Disconnect(TransferItemList* /*files*/)
{
    ICanonSdk* sdk = Sdk();
    if (!sdk || sourceHandle == 0) return;
    (void)sdk->EndAccess(sourceHandle);  // access may have ended already after a listing
    // A camera that refuses to close stays known, so that the next Connect tries again.
    if (sdk->CloseCamera(sourceHandle) == kCanonOk) sourceHandle = 0;
}

CanonHandle CTransfererCanon::FindDcimFolder(CanonHandle volume, bool& failed)
{
    ICanonSdk& sdk = *Sdk();
    CanonHandle children = 0;
    if (sdk.BeginChildEnum(volume, children) != kCanonOk) {
        failed = true;
        return 0;
    }
    CanonHandle found = 0;
    for (int count = 0;; ++count) {
        CanonHandle child = 0;
        const CanonResult result =
            count < kMaxChildren ? sdk.NextChild(children, child) : kCanonFailed;
        if (result == kCanonNoMore) break;
        CanonItemInfo info;
        if (result != kCanonOk || sdk.GetItemInfo(child, info) != kCanonOk) {
            failed = true;
            break;
        }
        if (EqualsNoCase(AreaText(info, 0), "DCIM")) {
            found = child;
            break;
        }
    }
    (void)sdk.EndChildEnum(children);  // the answer is known either way
    return failed ? 0 : found;
}

bool CTransfererCanon::ListFiles(TransferItemList& files, const std::string& /*root*/)
{
    ICanonSdk* sdk = Sdk();
    if (!sdk || sourceHandle == 0) return false;
    auto fail = [this] {
        Disconnect(nullptr);
        return false;
    };

    // The first volume with a usable medium and a "DCIM" folder.
    CanonHandle volumes = 0;
    if (sdk->BeginVolumeEnum(sourceHandle, volumes) != kCanonOk) return fail();
    CanonHandle dcim = 0;
    bool failed = false;
    for (int count = 0; !failed && dcim == 0; ++count) {
        CanonHandle volume = 0;
        const CanonResult result =
            count < kMaxVolumes ? sdk->NextVolume(volumes, volume) : kCanonFailed;
        if (result == kCanonNoMore) break;
        CanonVolumeInfo info;
        if (result != kCanonOk || sdk->GetVolumeInfo(volume, info) != kCanonOk) {
            failed = true;
            break;
        }
        if (info.capacity == 0 && info.available == 0) continue;
        dcim = FindDcimFolder(volume, failed);
    }
    if (sdk->EndVolumeEnum(volumes) != kCanonOk) failed = true;
    if (failed || dcim == 0) return fail();

    CanonHandle items = 0;
    if (sdk->BeginItemEnum(dcim, items) != kCanonOk) return fail();
    for (int count = 0;; ++count) {
        CanonHandle handle = 0;
        const CanonResult result = count < kMaxItems ? sdk->NextItem(items, handle) : kCanonFailed;
        if (result == kCanonNoMore) break;
        CanonItemInfo info;
        if (result != kCanonOk || sdk->GetItemInfo(handle, info) != kCanonOk) {
            (void)sdk->EndItemEnum(items);  // the listing fails whatever this gives
            return fail();
        }
        if ((info.flags & (kCanonItemPicture | kCanonItemOther)) == 0) continue;
        TransferItem item;
        item.source = ItemSource(info);
        // A name that could only be written outside its folder is left on the camera.
        if (item.source.empty()) continue;
        item.handle = static_cast<int32_t>(handle);
        item.deviceObject = FolderObject(dcim);
        item.date = OleDate::FromLocalTime(info.time);
        item.size = static_cast<int32_t>(std::min<uint32_t>(info.size, INT32_MAX));
        // The camera's shooting time is better than the file's time when it has one.
        if (sdk->OpenItem(handle) == kCanonOk) {
            CanonHandle properties = 0;
            if (sdk->OpenItemProperties(handle, properties) == kCanonOk) {
                uint32_t seconds = 0;
                if (sdk->ReadItemProperty(handle, kCanonPropertyShootingTime, seconds) == kCanonOk)
                    item.date = OleDate::FromLocalTime(seconds);
                (void)sdk->CloseItemProperties(properties);  // the time is read already
            }
            (void)sdk->CloseItem(handle);
        }
        files.push_back(std::move(item));
    }
    const bool ended = sdk->EndItemEnum(items) == kCanonOk;
    return sdk->EndAccess(sourceHandle) == kCanonOk && ended;
}

QImage CTransfererCanon::GetThumbnail(const TransferItem& item)
{
    ICanonSdk* sdk = Sdk();
    if (!sdk || sourceHandle == 0) return {};
    const std::string temp = GetTempFilePath();
    if (temp.empty()) return {};
    bool saved = false;
    if (sdk->BeginAccess(sourceHandle) == kCanonOk) {
        const auto handle = static_cast<CanonHandle>(item.handle);
        if (sdk->OpenItem(handle) == kCanonOk) {
            CanonHandle data = 0;
            saved = sdk->GetThumbnailData(handle, data) == kCanonOk &&
                    sdk->SaveDataToFile(data, temp, {}) == kCanonOk;
            if (sdk->CloseItem(handle) != kCanonOk) saved = false;
        }
        if (sdk->EndAccess(sourceHandle) != kCanonOk) saved = false;
    }
    QImage image;
    if (saved) {
        CqvImageLoader loader;
        if (std::unique_ptr<CqvImage> picture = loader.Load(temp)) image = ToQImage(*picture);
    }
    ::unlink(temp.c_str());
    return image;
}

bool CTransfererCanon::Transfer(CTransferHistory* history, bool move, bool overwrite,
                                TransferItemList& files)
{
    if (sourceHandle == 0) return false;
    return ITransferer::Transfer(history, move, overwrite, files);
}

bool CTransfererCanon::TransferFile(bool move, TransferItemList& files, size_t position)
{
    ICanonSdk* sdk = Sdk();
    if (!sdk || sourceHandle == 0) return false;
    if (position >= files.size() || files[position].destination.empty()) {
        m_transferError = EINVAL;
        return false;
    }
    const TransferItem& item = files[position];
    const std::string& destination = item.destination;
    // Companions follow the case of the picture's own extension.
    const bool upper = !GetFileExt(destination).empty() && HasNoLowerCase(GetFileExt(destination));
    const std::string soundExt = upper ? ".WAV" : ".wav";
    const std::string thumbnailExt = upper ? ".THM" : ".thm";
    bool raw = IsRawFile(item.source) || IsRawFile(destination);

    const auto handle = static_cast<CanonHandle>(item.handle);
    if (sdk->BeginAccess(sourceHandle) != kCanonOk || sdk->OpenItem(handle) != kCanonOk)
        return false;

    const uint64_t size = item.size > 0 ? static_cast<uint64_t>(item.size) : 0;
    // The picture moves the bar by its percentage; its companions leave the bar where it is
    // but still let the user cancel.
    const CanonProgress pictureProgress = [this, size](uint32_t percent, uint32_t kind) {
        if (kind != kCanonProgressMessage) return kCanonOk;
        const uint64_t done = size * std::min<uint32_t>(percent, 100) / 100;
        return ReportFileProgress(done) ? kCanonCancel : kCanonOk;
    };
    const CanonProgress companionProgress = [this, size](uint32_t, uint32_t kind) {
        if (kind != kCanonProgressMessage) return kCanonOk;
        return ReportFileProgress(size) ? kCanonCancel : kCanonOk;
    };

    // Every file of the item goes into a temporary file beside its target, and all of them are
    // put in place only once the camera gave everything: a failure or a Cancel leaves nothing.
    std::vector<std::unique_ptr<platform::AtomicFile>> pending;
    auto save = [&](CanonHandle data, const std::string& target, const CanonProgress& progress) {
        platform::AtomicFileOptions options;
        // The copy loop has asked before replacing the picture, and its companions go with it.
        options.replaceReadOnly = true;
        auto file =
            std::make_unique<platform::AtomicFile>(target, platform::Links::Replace, options);
        if (!file->Open()) {
            m_transferError = file->Error();
            return false;
        }
        const bool saved = sdk->SaveDataToFile(data, file->TemporaryPath(), progress) == kCanonOk;
        if (!saved || FileCancelled()) return false;  // the temporary file goes with file
        pending.push_back(std::move(file));
        return true;
    };
    auto fail = [&] {
        pending.clear();               // removes the temporary files
        (void)sdk->CloseItem(handle);  // the file has failed already
        return false;
    };

    bool hasPicture = false;
    CanonHandle data = 0;
    if (sdk->GetPictureData(handle, data) == kCanonOk) {
        if (!save(data, destination, pictureProgress)) return fail();
        hasPicture = true;
    } else if (sdk->GetOtherData(handle, data) == kCanonOk) {
        if (!save(data, destination, pictureProgress)) return fail();
        hasPicture = true;
        raw = true;  // a movie keeps its thumbnail beside it like a raw picture
    }
    if (raw && sdk->GetThumbnailData(handle, data) == kCanonOk) {
        std::string thumbnail = destination;
        ChangeFileExt(thumbnail, thumbnailExt);
        if (!save(data, thumbnail, companionProgress)) return fail();
    }
    if (sdk->GetSoundData(handle, data) == kCanonOk) {
        std::string sound = destination;
        ChangeFileExt(sound, soundExt);
        if (!save(data, sound, companionProgress)) return fail();
    }
    if (sdk->CloseItem(handle) != kCanonOk) {
        pending.clear();
        return false;
    }

    // Companions first and the picture last: the copy loop counts the file as copied when the
    // picture is in place, so it must not be there before its companions.
    std::vector<std::string> placed;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (!(*it)->Commit()) {
            m_transferError = (*it)->Error();
            for (const std::string& path : placed) ::unlink(path.c_str());
            pending.clear();
            return false;
        }
        placed.push_back((*it)->Target());
    }

    // Without a picture nothing of the item is here, so it stays on the camera.
    if (move && hasPicture) (void)sdk->DeleteItem(FolderHandle(item.deviceObject), handle);
    return true;
}

void CTransfererCanon::RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed)
{
    ICanonSdk* sdk = Sdk();
    const bool access = sdk && sourceHandle != 0 && sdk->BeginAccess(sourceHandle) == kCanonOk;
    for (const TransferItem& item : files) {
        if (!item.transferred) continue;
        if (!access || sdk->DeleteItem(FolderHandle(item.deviceObject),
                                       static_cast<CanonHandle>(item.handle)) != kCanonOk)
            failed.push_back(item.source);
    }
    if (access) (void)sdk->EndAccess(sourceHandle);
}

bool CTransfererCanon::GetCameraModel(std::string& make, std::string& model)
{
    make.clear();
    model.clear();
    if (!Sdk()) return false;
    CanonCameraRecord camera;
    if (!FindFirstCamera(camera)) return false;
    make = "Canon";
    model = camera.name;
    if (model.find('#') == std::string::npos) return true;

    // A camera known to the layer only by a family name ("PowerShot #1"): its first picture
    // says which one it is.
    if (Connect()) {
        TransferItemList files;
        if (ListFiles(files, std::string()) && !files.empty()) {
            // The copy keeps the picture's extension, so that a raw file is read as one.
            const std::string ext = GetFileExt(files.front().source);
            const std::string temp = CreateTempFileWithExt(ext.empty() ? ".tmp" : ext);
            if (!temp.empty()) {
                TransferItemList first{files.front()};
                first.front().destination = temp;
                // The copy is ours, not the user's: no progress, no history.
                ITransferPrompts* prompts = m_prompts;
                m_prompts = nullptr;
                const bool copied =
                    Transfer(nullptr, false, true, first) && first.front().transferred;
                m_prompts = prompts;
                // Without EXIF the layer's own name stays.
                if (copied) (void)ReadCameraModelFromExif(temp, make, model);
                for (const char* companion : {"", ".thm", ".THM", ".wav", ".WAV"}) {
                    std::string path = temp;
                    if (*companion) ChangeFileExt(path, companion);
                    ::unlink(path.c_str());
                }
            }
        }
        Disconnect(nullptr);
    }
    return true;
}
