#include "main/download/TransfererWIA.h"

#include <QImage>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <set>
#include <utility>

#include "framework/FileUtils.h"
#include "framework/OleDate.h"
#include "framework/StringUtils.h"
#include "main/core/FileHelpers.h"
#include "main/download/TransferPrompts.h"

namespace {

// A hostile or broken camera cannot make the walk endless: folders nest at most this deep.
constexpr int kMaxFolderDepth = 32;
// The largest thumbnail taken from a camera.
constexpr size_t kMaxThumbnailBytes = size_t(16) << 20;
constexpr int kThumbnailSide = 256;

int32_t ItemSize(uint64_t size)
{
    return size > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

// The maker as the camera set-up shows it: without the word "Camera", single blanks only.
std::string CleanMake(std::string make)
{
    ReplaceAll(make, "Camera", "");
    while (make.find("  ") != std::string::npos) ReplaceAll(make, "  ", " ");
    return Trim(make);
}

}  // namespace

CTransfererWIA::CTransfererWIA() = default;

CTransfererWIA::~CTransfererWIA() { Disconnect(nullptr); }

bool CTransfererWIA::Open(const platform::GphotoCameraId& id)
{
    std::string error;
    m_camera = platform::GphotoCamera::Open(id, m_limits, &error);
    if (!m_camera) {
        std::fprintf(stderr, "camera %s at %s: %s\n", id.model.c_str(), id.port.c_str(),
                     error.c_str());
        return false;
    }
    // A camera with one storage shows it as a folder of its own ("/store_00010001"); its files
    // are named below it, as on a card. With several storages the folder tells them apart.
    const std::vector<std::string> roots = m_camera->StorageRoots();
    m_base = roots.size() == 1 ? roots.front() : std::string("/");
    return true;
}

bool CTransfererWIA::Connect()
{
    Disconnect(nullptr);
    const std::vector<platform::GphotoCameraId> cameras = platform::DetectGphotoCameras(m_limits);
    if (cameras.empty()) return false;
    size_t chosen = 0;
    if (cameras.size() > 1 && m_prompts) {
        std::vector<std::string> names;
        for (const platform::GphotoCameraId& id : cameras)
            names.push_back(id.model + " (" + id.port + ")");
        const int answer = m_prompts->ChooseCamera(names);
        if (answer < 0 || static_cast<size_t>(answer) >= cameras.size()) return false;
        chosen = static_cast<size_t>(answer);
    }
    return Open(cameras[chosen]);
}

void CTransfererWIA::Disconnect(TransferItemList* files)
{
    if (files)
        for (TransferItem& item : *files) item.deviceObject = nullptr;
    m_camera.reset();
    m_base = "/";
}

void CTransfererWIA::Walk(const std::string& folder, const std::string& prefix, int depth,
                          TransferItemList& files)
{
    std::vector<platform::GphotoFileInfo> found;
    if (m_camera->ListFiles(folder, found)) {
        for (const platform::GphotoFileInfo& file : found) {
            // A file without a size or a time cannot be told apart from a later one of the
            // same name; the camera is asked again at the next download.
            if (!file.hasSize || file.size == 0 || !file.hasTime) continue;
            TransferItem item;
            item.source = prefix + file.name;
            item.size = ItemSize(file.size);
            item.date = OleDate::FromLocalTime(file.mtime);
            m_entries[item.source] = Entry{folder, file.name, platform::GphotoFileKind::Normal};
            files.push_back(item);
            if (file.hasAudio) {
                std::string base = file.name;
                const size_t dot = base.rfind('.');
                if (dot != std::string::npos && dot > 0) base.erase(dot);
                TransferItem sound = item;
                sound.source = prefix + base + ".WAV";
                sound.size = ItemSize(file.audioSize);
                // A sound note that the camera also shows as a file of its own is listed once.
                if (m_entries.count(sound.source) || sound.source == item.source) continue;
                m_entries[sound.source] = Entry{folder, file.name, platform::GphotoFileKind::Audio};
                files.push_back(sound);
            }
        }
    }
    if (depth >= kMaxFolderDepth) return;
    std::vector<std::string> folders;
    if (!m_camera->ListFolders(folder, folders)) return;
    for (const std::string& name : folders)
        Walk(platform::JoinCameraPath(folder, name), prefix + name + "/", depth + 1, files);
}

bool CTransfererWIA::ListFiles(TransferItemList& files, const std::string& /*root*/)
{
    if (!m_camera) return false;
    m_entries.clear();
    std::vector<std::string> probe;
    // A camera that cannot even show its first folder cannot be read.
    if (!m_camera->ListFolders(m_base, probe)) return false;
    Walk(m_base, std::string(), 0, files);
    return true;
}

bool CTransfererWIA::Locate(const std::string& source, Entry& entry) const
{
    const auto found = m_entries.find(source);
    if (found != m_entries.end()) {
        entry = found->second;
        return true;
    }
    const size_t slash = source.rfind('/');
    entry.name = slash == std::string::npos ? source : source.substr(slash + 1);
    std::string folder = m_base;
    if (slash != std::string::npos) {
        // Every folder part must be a plain name, as the walk made them.
        size_t start = 0;
        while (start < slash) {
            size_t end = source.find('/', start);
            if (end == std::string::npos || end > slash) end = slash;
            const std::string part = source.substr(start, end - start);
            if (!platform::IsSafeCameraName(part)) return false;
            folder = platform::JoinCameraPath(folder, part);
            start = end + 1;
        }
    }
    entry.folder = folder;
    entry.kind = platform::GphotoFileKind::Normal;
    return platform::IsSafeCameraName(entry.name);
}

QImage CTransfererWIA::GetThumbnail(const TransferItem& item)
{
    Entry entry;
    if (!m_camera || !Locate(item.source, entry) || entry.kind != platform::GphotoFileKind::Normal)
        return QImage();
    std::string bytes;
    if (!m_camera->DownloadToMemory(entry.folder, entry.name, platform::GphotoFileKind::Preview,
                                    bytes, kMaxThumbnailBytes))
        return QImage();
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
    if (!image.isNull() && (image.width() > kThumbnailSide || image.height() > kThumbnailSide))
        image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

bool CTransfererWIA::TransferFile(bool move, TransferItemList& files, size_t position)
{
    m_transferError = 0;
    if (position >= files.size()) {
        m_transferError = EINVAL;
        return false;
    }
    const TransferItem& item = files[position];
    Entry entry;
    if (!m_camera || item.destination.empty() || !Locate(item.source, entry)) {
        m_transferError = m_camera ? EINVAL : ENODEV;
        return false;
    }
    int error = 0;
    const bool done = m_camera->Download(
        entry.folder, entry.name, entry.kind, item.destination,
        [this](uint64_t bytes, uint64_t) { return ReportFileProgress(bytes); }, &error, move);
    if (!done) {
        // A cancel is not a failure to tell about: the copy loop ends quietly.
        m_transferError = error == ECANCELED ? 0 : error;
        return false;
    }
    // The file leaves the camera only once its copy is complete in place; a sound note goes
    // with its picture.
    if (move && entry.kind == platform::GphotoFileKind::Normal)
        (void)m_camera->DeleteFile(entry.folder, entry.name);
    return true;
}

void CTransfererWIA::RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed)
{
    // The camera keeps a sound note as a part of its picture's file: the file goes only when
    // every item made of it is in place.
    std::set<std::pair<std::string, std::string>> kept;
    for (const TransferItem& item : files) {
        Entry entry;
        if (!item.transferred && Locate(item.source, entry))
            kept.insert({entry.folder, entry.name});
    }
    std::set<std::pair<std::string, std::string>> removed;
    for (const TransferItem& item : files) {
        if (!item.transferred) continue;
        Entry entry;
        if (!m_camera || !Locate(item.source, entry) || kept.count({entry.folder, entry.name})) {
            failed.push_back(item.source);
            continue;
        }
        const std::pair<std::string, std::string> key{entry.folder, entry.name};
        if (removed.count(key)) continue;
        if (m_camera->DeleteFile(entry.folder, entry.name))
            removed.insert(key);
        else
            failed.push_back(item.source);
    }
}

bool CTransfererWIA::GetCameraModel(std::string& make, std::string& model)
{
    make.clear();
    model.clear();
    Disconnect(nullptr);
    const std::vector<platform::GphotoCameraId> cameras = platform::DetectGphotoCameras(m_limits);
    if (cameras.empty() || !Open(cameras.front())) return false;

    // The pictures know their camera best: the EXIF of the first file.
    TransferItemList files;
    if (ListFiles(files, std::string()) && !files.empty()) {
        Entry entry;
        std::string ext = GetFileExt(files.front().source);
        if (ext.empty() || ext.find('/') != std::string::npos) ext = ".tmp";
        const std::string copy = CreateTempFileWithExt(ext);
        if (!copy.empty() && Locate(files.front().source, entry) &&
            m_camera->Download(entry.folder, entry.name, entry.kind, copy, {}, nullptr, false)) {
            if (ReadCameraModelFromExif(copy, make, model)) {
                make = Trim(make);
                model = Trim(model);
            }
        }
        if (!copy.empty()) std::remove(copy.c_str());
    }
    if (make.empty() && model.empty()) {
        // What the camera tells of itself; a generic driver's maker says nothing, its full
        // model name does.
        make = m_camera->Manufacturer();
        if (EqualsNoCase(make, "Generic")) make = m_camera->Id().model;
        model = m_camera->Model();
        make = CleanMake(make);
    }
    Disconnect(nullptr);
    return true;
}
