/*
 * Presents cameras reached through libgphoto2 as the handle-based calls of ICanonSdk. Detection
 * fills m_known with the cameras found, OpenCamera turns one of those records into a live camera
 * in m_cameras, and listing its storage creates nodes in m_nodes that remember camera, folder and
 * name. Each Begin call takes its whole list at once into m_enumerations, and the Next calls only
 * step through it. A file node must be opened before MakeData gives a data handle for it, which
 * SaveDataToFile then writes to disc. Closing an item drops its data, and closing a camera drops
 * its nodes and their data.
 */
#include "main/download/CanonSdkGphoto.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "framework/FileTypes.h"
#include "framework/StringUtils.h"
#include "main/core/FileHelpers.h"
#include "platform/AtomicFile.h"

namespace {

// A hostile or broken camera cannot make a walk endless.
constexpr int kCanonSdkGphotoMaxFolderDepth = 32;
// The largest thumbnail taken into memory.
constexpr size_t kCanonSdkGphotoMaxThumbnailBytes = size_t(16) << 20;

bool StartsWithCanon(const std::string& model)
{
    return model.size() >= 5 && EqualsNoCase(model.substr(0, 5), "Canon");
}

// The camera's name as the Canon layer gives it: libgphoto2's "Canon:PowerShot S45" reads
// "Canon PowerShot S45".
std::string RecordName(const std::string& model)
{
    // "Canon:PowerShot S45" has its colon at index 5, so the text from index 6 on is the model. A
    // bare "Canon:" is exactly 6 characters long and is returned unchanged.
    if (model.size() > 6 && model[5] == ':') return "Canon " + Trim(model.substr(6));
    return model;
}

// Sizes and times are 64-bit here but 32-bit in the interface. A 5 GiB file reports 4294967295
// bytes, where a plain cast would wrap round to 1 GiB.
uint32_t Clamp32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : uint32_t(value); }

// The MIME type counts when it begins with "video/" (rfind at position 0 is a prefix test);
// otherwise the file name decides, which covers files listed without a useful type. GetItemInfo,
// GetPictureData and GetOtherData all rely on this one test.
bool IsMovieFile(const platform::GphotoFileInfo& file)
{
    return file.mimeType.rfind("video/", 0) == 0 || IsVideoFile(file.name);
}

bool IsPictureFile(const platform::GphotoFileInfo& file)
{
    return file.mimeType.rfind("image/", 0) == 0 || IsImageFile(file.name);
}

// Hands out the next entry of an enumeration's list (list names its handles or its cameras).
template <class Enumerations, class List, class Entry>
CanonResult TakeNext(Enumerations& enumerations, CanonHandle enumeration, List list, Entry& entry)
{
    // An unknown or ended enumeration is a failure, while a finished one keeps answering
    // kCanonNoMore until its End call. With two entries, next goes 0, 1, 2 and the third call
    // finds 2 >= 2. Entry is left untouched unless kCanonOk is returned.
    const auto found = enumerations.find(enumeration);
    if (found == enumerations.end()) return kCanonFailed;
    auto& taken = found->second;
    if (taken.next >= (taken.*list).size()) return kCanonNoMore;
    entry = (taken.*list)[taken.next++];
    return kCanonOk;
}

}  // namespace

CCanonSdkGphoto::CCanonSdkGphoto() = default;

CCanonSdkGphoto::~CCanonSdkGphoto() = default;

CanonResult CCanonSdkGphoto::StartSdk() { return kCanonOk; }

// Drops all enumerations, data, nodes and open cameras, so every handle given out before becomes
// unknown. m_known is kept, so a camera record from an earlier enumeration can still be looked up
// by OpenCamera.
CanonResult CCanonSdkGphoto::EndSdk()
{
    m_enumerations.clear();
    m_data.clear();
    m_nodes.clear();
    m_cameras.clear();
    return kCanonOk;
}

platform::GphotoCamera* CCanonSdkGphoto::Camera(CanonHandle source)
{
    const auto found = m_cameras.find(source);
    return found == m_cameras.end() ? nullptr : found->second.get();
}

// The pointer leads into m_nodes and is good only while that node exists; CloseCamera erases the
// nodes of its camera. Null stands for an unknown handle.
const CCanonSdkGphoto::Node* CCanonSdkGphoto::FindNode(CanonHandle handle) const
{
    const auto found = m_nodes.find(handle);
    return found == m_nodes.end() ? nullptr : &found->second;
}

// Nodes are not matched against existing ones: listing the same folder twice gives its files new
// handles, and both sets stay valid until the camera is closed.
CanonHandle CCanonSdkGphoto::AddNode(Node node)
{
    const CanonHandle handle = NewHandle();
    m_nodes.emplace(handle, std::move(node));
    return handle;
}

CanonHandle CCanonSdkGphoto::AddFileNode(CanonHandle source, const std::string& folder,
                                         const platform::GphotoFileInfo& file)
{
    Node node;
    node.kind = Node::Kind::File;
    node.source = source;
    node.folder = folder;
    node.name = file.name;
    node.file = file;
    return AddNode(std::move(node));
}

// A volume's folder is already its full path, while folders and files store their parent's path
// and their own name, such as "/DCIM" and "100CANON".
std::string CCanonSdkGphoto::NodePath(const Node& node)
{
    return node.kind == Node::Kind::Volume ? node.folder
                                           : platform::JoinCameraPath(node.folder, node.name);
}

// An empty list still makes a valid enumeration, which the caller must end; its first Next call
// gives kCanonNoMore.
CanonResult CCanonSdkGphoto::Enumerate(std::vector<CanonHandle> handles, CanonHandle& enumeration)
{
    enumeration = NewHandle();
    m_enumerations[enumeration].handles = std::move(handles);
    return kCanonOk;
}

CanonResult CCanonSdkGphoto::Next(CanonHandle enumeration, CanonHandle& handle)
{
    return TakeNext(m_enumerations, enumeration, &Enumeration::handles, handle);
}

// Serves every kind of enumeration, since they share one map. Ending the same handle twice gives
// kCanonFailed the second time.
CanonResult CCanonSdkGphoto::End(CanonHandle enumeration)
{
    return m_enumerations.erase(enumeration) ? kCanonOk : kCanonFailed;
}

CanonResult CCanonSdkGphoto::BeginCameraEnum(CanonHandle& enumeration)
{
    std::vector<CanonCameraRecord> cameras;
    for (const platform::GphotoCameraId& id : platform::DetectGphotoCameras(m_limits)) {
        if (!StartsWithCanon(id.model)) continue;
        // The address, model and port joined by "=", is the key under which OpenCamera finds the
        // id again. The id keeps the model as detected, because the record's name may have been
        // rewritten and would not do for opening.
        CanonCameraRecord record{RecordName(id.model), id.model + "=" + id.port};
        m_known[record.address] = id;
        cameras.push_back(std::move(record));
    }
    // Without a Canon camera no enumeration is made and the output handle stays as it was, so
    // there is nothing to end.
    if (cameras.empty()) return kCanonNoCamera;
    enumeration = NewHandle();
    m_enumerations[enumeration].cameras = std::move(cameras);
    return kCanonOk;
}

CanonResult CCanonSdkGphoto::NextCamera(CanonHandle enumeration, CanonCameraRecord& camera)
{
    return TakeNext(m_enumerations, enumeration, &Enumeration::cameras, camera);
}

CanonResult CCanonSdkGphoto::EndCameraEnum(CanonHandle enumeration) { return End(enumeration); }

CanonResult CCanonSdkGphoto::OpenCamera(const CanonCameraRecord& camera, CanonHandle& source)
{
    const auto known = m_known.find(camera.address);
    if (known == m_known.end()) return kCanonFailed;
    // A copy, because the second attempt below shortens the model and the entry in m_known must
    // keep the detected one for later opens.
    platform::GphotoCameraId id = known->second;
    std::unique_ptr<platform::GphotoCamera> opened = platform::GphotoCamera::Open(id, m_limits);
    // A camera named "Canon:<model>" for libgphoto2's own model (a test's directory camera).
    if (!opened && id.model.size() > 6 && id.model[5] == ':') {
        id.model = Trim(id.model.substr(6));
        opened = platform::GphotoCamera::Open(id, m_limits);
    }
    if (!opened) return kCanonFailed;
    source = NewHandle();
    m_cameras[source] = std::move(opened);
    return kCanonOk;
}

CanonResult CCanonSdkGphoto::CloseCamera(CanonHandle source)
{
    if (!m_cameras.erase(source)) return kCanonFailed;
    // Everything that came from the camera goes with it.
    std::erase_if(m_nodes, [source](const auto& entry) { return entry.second.source == source; });
    // Must follow the erasing of the nodes: data knows only its item, so a missing node is what
    // marks it as belonging to the closed camera. Enumerations stay until their End call, though
    // the handles they still give out no longer find a node.
    std::erase_if(m_data, [this](const auto& entry) { return !m_nodes.count(entry.second.item); });
    return kCanonOk;
}

// Access needs no preparation here; the call only confirms that the camera is open.
CanonResult CCanonSdkGphoto::BeginAccess(CanonHandle source)
{
    return Camera(source) ? kCanonOk : kCanonFailed;
}

CanonResult CCanonSdkGphoto::EndAccess(CanonHandle source)
{
    return Camera(source) ? kCanonOk : kCanonFailed;
}

CanonResult CCanonSdkGphoto::BeginVolumeEnum(CanonHandle source, CanonHandle& enumeration)
{
    platform::GphotoCamera* camera = Camera(source);
    if (!camera) return kCanonFailed;
    std::vector<CanonHandle> volumes;
    for (const std::string& root : camera->StorageRoots()) {
        Node node;
        node.kind = Node::Kind::Volume;
        node.source = source;
        node.folder = root;
        volumes.push_back(AddNode(std::move(node)));
    }
    return Enumerate(std::move(volumes), enumeration);
}

CanonResult CCanonSdkGphoto::NextVolume(CanonHandle enumeration, CanonHandle& volume)
{
    return Next(enumeration, volume);
}

CanonResult CCanonSdkGphoto::EndVolumeEnum(CanonHandle enumeration) { return End(enumeration); }

CanonResult CCanonSdkGphoto::GetVolumeInfo(CanonHandle volume, CanonVolumeInfo& info)
{
    const Node* node = FindNode(volume);
    if (!node || node->kind != Node::Kind::Volume) return kCanonFailed;
    // libgphoto2 tells no capacity of every camera: a storage that can be read counts as a
    // volume with a medium, one that cannot as an empty slot.
    platform::GphotoCamera* camera = Camera(node->source);
    std::vector<std::string> folders;
    const bool readable = camera && camera->ListFolders(node->folder, folders);
    // The 1 is only a mark for "has a medium", not a measured size; 0 in both values is how the
    // interface describes a volume without one.
    info.capacity = readable ? 1 : 0;
    info.available = readable ? 1 : 0;
    return kCanonOk;
}

CanonResult CCanonSdkGphoto::BeginChildEnum(CanonHandle parent, CanonHandle& enumeration)
{
    const Node* node = FindNode(parent);
    if (!node || node->kind == Node::Kind::File) return kCanonFailed;
    // Source and path are copied out first, so the node pointer is no longer needed once AddNode
    // starts inserting into m_nodes.
    const CanonHandle source = node->source;
    const std::string folder = NodePath(*node);
    platform::GphotoCamera* camera = Camera(source);
    std::vector<std::string> folders;
    std::vector<platform::GphotoFileInfo> files;
    // Both listings must succeed before any node is made, so a failure leaves no half-built list
    // behind.
    if (!camera || !camera->ListFolders(folder, folders) || !camera->ListFiles(folder, files))
        return kCanonFailed;
    std::vector<CanonHandle> children;
    for (const std::string& name : folders) {
        Node child;
        child.kind = Node::Kind::Folder;
        child.source = source;
        child.folder = folder;
        child.name = name;
        children.push_back(AddNode(std::move(child)));
    }
    for (const platform::GphotoFileInfo& file : files)
        children.push_back(AddFileNode(source, folder, file));
    return Enumerate(std::move(children), enumeration);
}

CanonResult CCanonSdkGphoto::NextChild(CanonHandle enumeration, CanonHandle& child)
{
    return Next(enumeration, child);
}

CanonResult CCanonSdkGphoto::EndChildEnum(CanonHandle enumeration) { return End(enumeration); }

// Adds a folder's files first, then walks its sub-folders. A folder that cannot be listed adds
// nothing and the walk goes on, unlike BeginChildEnum, which fails. The camera must be open, as
// BeginItemEnum has checked, because the pointer is used without a test.
void CCanonSdkGphoto::CollectFiles(CanonHandle source, const std::string& folder, int depth,
                                   std::vector<CanonHandle>& items)
{
    platform::GphotoCamera* camera = Camera(source);
    std::vector<platform::GphotoFileInfo> files;
    if (camera->ListFiles(folder, files))
        for (const platform::GphotoFileInfo& file : files)
            items.push_back(AddFileNode(source, folder, file));
    std::vector<std::string> folders;
    // The starting folder has depth 0. A folder at depth 32 still contributes its files, but its
    // sub-folders are not entered.
    if (depth >= kCanonSdkGphotoMaxFolderDepth || !camera->ListFolders(folder, folders)) return;
    for (const std::string& name : folders)
        CollectFiles(source, platform::JoinCameraPath(folder, name), depth + 1, items);
}

CanonResult CCanonSdkGphoto::BeginItemEnum(CanonHandle folder, CanonHandle& enumeration)
{
    const Node* node = FindNode(folder);
    if (!node || node->kind == Node::Kind::File || !Camera(node->source)) return kCanonFailed;
    const CanonHandle source = node->source;
    std::vector<CanonHandle> items;
    CollectFiles(source, NodePath(*node), 0, items);
    return Enumerate(std::move(items), enumeration);
}

CanonResult CCanonSdkGphoto::NextItem(CanonHandle enumeration, CanonHandle& item)
{
    return Next(enumeration, item);
}

CanonResult CCanonSdkGphoto::EndItemEnum(CanonHandle enumeration) { return End(enumeration); }

CanonResult CCanonSdkGphoto::GetItemInfo(CanonHandle item, CanonItemInfo& info)
{
    const Node* node = FindNode(item);
    if (!node) return kCanonFailed;
    info = CanonItemInfo{};
    // Volumes and folders carry no flags, time or size. A volume's name is empty, since
    // BeginVolumeEnum fills in only its folder.
    if (node->kind != Node::Kind::File) {
        info.SetTexts(node->name);
        return kCanonOk;
    }
    const platform::GphotoFileInfo& file = node->file;
    // Only files with a size are offered; the others cannot be told apart later.
    if (file.hasSize && file.size > 0) {
        // The movie test comes first, so a file typed "video/" whose name looks like a picture's
        // is flagged as a movie, in step with GetPictureData and GetOtherData.
        if (IsMovieFile(file))
            info.flags = kCanonItemOther;
        else if (IsPictureFile(file))
            info.flags = kCanonItemPicture;
        else
            info.flags = kCanonItemOther;
    }
    // A missing time, or one at or before the start of 1970, becomes 0 rather than wrapping to a
    // large unsigned number.
    info.time = file.hasTime && file.mtime > 0 ? Clamp32(uint64_t(file.mtime)) : 0;
    info.size = Clamp32(file.size);
    // The folder as a drive path, so that the item keeps its folder below the camera's root
    // ("A:\DCIM\100CANON"); the root itself gives none.
    std::string drive = "A:";
    for (char c : node->folder) drive += c == '/' ? '\\' : c;
    // Seven characters is the least the interface accepts as a drive path. "/DCIM" becomes
    // "A:\DCIM", exactly 7, and is passed on; "/" becomes "A:\", only 3, and is left out.
    if (drive.size() >= 7)
        info.SetTexts(file.name, {drive});
    else
        info.SetTexts(file.name);
    return kCanonOk;
}

// Opening only sets a flag and does not touch the camera. Opens are not counted, so one CloseItem
// ends any number of them.
CanonResult CCanonSdkGphoto::OpenItem(CanonHandle item)
{
    const auto found = m_nodes.find(item);
    if (found == m_nodes.end() || found->second.kind != Node::Kind::File) return kCanonFailed;
    found->second.open = true;
    return kCanonOk;
}

CanonResult CCanonSdkGphoto::CloseItem(CanonHandle item)
{
    const auto found = m_nodes.find(item);
    if (found == m_nodes.end() || !found->second.open) return kCanonFailed;
    found->second.open = false;
    // Data handles end with their item, which also frees a thumbnail held in memory.
    std::erase_if(m_data, [item](const auto& entry) { return entry.second.item == item; });
    return kCanonOk;
}

// Makes a data handle for one part of an open item. A thumbnail is downloaded here, so a camera
// without one fails at once; pictures, movies and sound are only noted by kind and are transferred
// later by SaveDataToFile.
CanonResult CCanonSdkGphoto::MakeData(CanonHandle item, platform::GphotoFileKind kind,
                                      CanonHandle& data)
{
    const Node* node = FindNode(item);
    if (!node || !node->open || !Camera(node->source)) return kCanonFailed;
    Data part{item, kind, {}};
    // A thumbnail that fails to download, the size limit being passed along, gives no handle, and
    // data keeps its old value.
    if (kind == platform::GphotoFileKind::Preview &&
        !Camera(node->source)
             ->DownloadToMemory(node->folder, node->name, kind, part.bytes,
                                kCanonSdkGphotoMaxThumbnailBytes))
        return kCanonFailed;
    data = NewHandle();
    m_data.emplace(data, std::move(part));
    return kCanonOk;
}

CanonResult CCanonSdkGphoto::GetThumbnailData(CanonHandle item, CanonHandle& data)
{
    return MakeData(item, platform::GphotoFileKind::Preview, data);
}

// Accepts every file that is not a movie, so one flagged kCanonItemOther merely because its type
// is unknown is fetched through here and not through GetOtherData.
CanonResult CCanonSdkGphoto::GetPictureData(CanonHandle item, CanonHandle& data)
{
    const Node* node = FindNode(item);
    if (!node || node->kind != Node::Kind::File || IsMovieFile(node->file)) return kCanonFailed;
    return MakeData(item, platform::GphotoFileKind::Normal, data);
}

CanonResult CCanonSdkGphoto::GetOtherData(CanonHandle item, CanonHandle& data)
{
    const Node* node = FindNode(item);
    if (!node || node->kind != Node::Kind::File || !IsMovieFile(node->file)) return kCanonFailed;
    return MakeData(item, platform::GphotoFileKind::Normal, data);
}

CanonResult CCanonSdkGphoto::GetSoundData(CanonHandle item, CanonHandle& data)
{
    const Node* node = FindNode(item);
    if (!node || !node->file.hasAudio) return kCanonFailed;
    return MakeData(item, platform::GphotoFileKind::Audio, data);
}

CanonResult CCanonSdkGphoto::SaveDataToFile(CanonHandle data, const std::string& path,
                                            const CanonProgress& progress)
{
    const auto found = m_data.find(data);
    if (found == m_data.end() || path.empty()) return kCanonFailed;
    const Data& part = found->second;
    const Node* node = FindNode(part.item);
    platform::GphotoCamera* camera = node ? Camera(node->source) : nullptr;
    if (!camera) return kCanonFailed;
    // The thumbnail's bytes are already in memory, so they are written straight out and progress
    // is never called.
    if (part.kind == platform::GphotoFileKind::Preview) {
        platform::AtomicFileOptions options;
        return platform::WriteFileAtomically(path, part.bytes, platform::Links::Replace, options)
                   ? kCanonOk
                   : kCanonFailed;
    }
    // Stays empty when the caller gave no progress callback.
    platform::GphotoCamera::Progress percent;
    if (progress) {
        // Turns byte counts into the interface's percentage: 3 MB of 12 MB gives 25. A total of 0
        // reports 0 instead of dividing by it, and a count beyond the total is held at 100. True
        // asks the download to stop. Capturing progress by reference is enough because percent is
        // a local used during this call.
        percent = [&progress](uint64_t done, uint64_t total) {
            const uint32_t value =
                total > 0 ? uint32_t(std::min<uint64_t>(done * 100 / total, 100)) : 0;
            return progress(value, kCanonProgressMessage) == kCanonCancel;
        };
    }
    // The back-end hands a temporary file of its own that it renames into place afterwards.
    return camera->Download(node->folder, node->name, part.kind, path, percent, nullptr, false)
               ? kCanonOk
               : kCanonFailed;
}

// The folder is not needed, since the node holds the item's own folder even when that lies deeper
// than the one listed. The node itself stays in m_nodes after the deletion, until the camera is
// closed.
CanonResult CCanonSdkGphoto::DeleteItem(CanonHandle /*folder*/, CanonHandle item)
{
    const Node* node = FindNode(item);
    if (!node || node->kind != Node::Kind::File || !Camera(node->source)) return kCanonFailed;
    return Camera(node->source)->DeleteFile(node->folder, node->name) ? kCanonOk : kCanonFailed;
}

CanonResult CCanonSdkGphoto::OpenItemProperties(CanonHandle item, CanonHandle& properties)
{
    const Node* node = FindNode(item);
    if (!node || !node->open) return kCanonFailed;
    // This handle is stored nowhere: ReadItemProperty works from the item, and CloseItemProperties
    // therefore has nothing to release.
    properties = NewHandle();
    return kCanonOk;
}

// Only the shooting time is known, and it is the file's modification time as taken when the folder
// was listed, so the camera is not asked again. A missing or non-positive time is a failure here,
// where GetItemInfo reports 0.
CanonResult CCanonSdkGphoto::ReadItemProperty(CanonHandle item, uint32_t property, uint32_t& value)
{
    const Node* node = FindNode(item);
    if (!node || property != kCanonPropertyShootingTime || !node->file.hasTime ||
        node->file.mtime <= 0)
        return kCanonFailed;
    value = Clamp32(uint64_t(node->file.mtime));
    return kCanonOk;
}

CanonResult CCanonSdkGphoto::CloseItemProperties(CanonHandle /*properties*/) { return kCanonOk; }

// Takes no arguments and returns the interface pointer, so it can be handed to SetCanonSdkFactory
// as it is.
std::unique_ptr<ICanonSdk> CreateCanonSdkGphoto() { return std::make_unique<CCanonSdkGphoto>(); }
