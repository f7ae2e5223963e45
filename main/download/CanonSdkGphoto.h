// The Canon camera layer over libgphoto2: Canon cameras that libgphoto2 finds (and cameras named
// with a "Canon" model in LUMBRA_GPHOTO_CAMERAS), their storages as volumes, their folders and
// files as children and items, files, thumbnails and sound notes as data.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/download/CanonSdk.h"
#include "platform/GphotoCamera.h"

class CCanonSdkGphoto : public ICanonSdk
{
public:
    CCanonSdkGphoto();
    ~CCanonSdkGphoto() override;

    CanonResult StartSdk() override;
    CanonResult EndSdk() override;

    CanonResult BeginCameraEnum(CanonHandle& enumeration) override;
    CanonResult NextCamera(CanonHandle enumeration, CanonCameraRecord& camera) override;
    CanonResult EndCameraEnum(CanonHandle enumeration) override;
    CanonResult OpenCamera(const CanonCameraRecord& camera, CanonHandle& source) override;
    CanonResult CloseCamera(CanonHandle source) override;
    CanonResult BeginAccess(CanonHandle source) override;
    CanonResult EndAccess(CanonHandle source) override;

    CanonResult BeginVolumeEnum(CanonHandle source, CanonHandle& enumeration) override;
    CanonResult NextVolume(CanonHandle enumeration, CanonHandle& volume) override;
    CanonResult EndVolumeEnum(CanonHandle enumeration) override;
    CanonResult GetVolumeInfo(CanonHandle volume, CanonVolumeInfo& info) override;

    CanonResult BeginChildEnum(CanonHandle parent, CanonHandle& enumeration) override;
    CanonResult NextChild(CanonHandle enumeration, CanonHandle& child) override;
    CanonResult EndChildEnum(CanonHandle enumeration) override;
    CanonResult BeginItemEnum(CanonHandle folder, CanonHandle& enumeration) override;
    CanonResult NextItem(CanonHandle enumeration, CanonHandle& item) override;
    CanonResult EndItemEnum(CanonHandle enumeration) override;
    CanonResult GetItemInfo(CanonHandle item, CanonItemInfo& info) override;

    CanonResult OpenItem(CanonHandle item) override;
    CanonResult CloseItem(CanonHandle item) override;
    CanonResult GetThumbnailData(CanonHandle item, CanonHandle& data) override;
    CanonResult GetPictureData(CanonHandle item, CanonHandle& data) override;
    CanonResult GetOtherData(CanonHandle item, CanonHandle& data) override;
    CanonResult GetSoundData(CanonHandle item, CanonHandle& data) override;
    CanonResult SaveDataToFile(CanonHandle data, const std::string& path,
                               const CanonProgress& progress) override;
    CanonResult DeleteItem(CanonHandle folder, CanonHandle item) override;

    CanonResult OpenItemProperties(CanonHandle item, CanonHandle& properties) override;
    CanonResult ReadItemProperty(CanonHandle item, uint32_t property, uint32_t& value) override;
    CanonResult CloseItemProperties(CanonHandle properties) override;

    // Limits for the cameras' calls (tests shorten them).
    void SetLimits(const platform::GphotoLimits& limits) { m_limits = limits; }

private:
    // A volume, folder or file of an opened camera.
    struct Node
    {
        enum class Kind
        {
            Volume,
            Folder,
            File
        } kind = Kind::Folder;
        CanonHandle source = 0;
        std::string folder;  // the camera folder holding it; for volumes and folders their path
        std::string name;    // the file's or folder's name
        platform::GphotoFileInfo file;
        bool open = false;
    };
    // The bytes a data handle stands for: a file part to download, or a thumbnail already read.
    struct Data
    {
        CanonHandle item = 0;
        platform::GphotoFileKind kind = platform::GphotoFileKind::Normal;
        std::string bytes;
    };
    struct Enumeration
    {
        std::vector<CanonHandle> handles;
        std::vector<CanonCameraRecord> cameras;
        size_t next = 0;
    };

    CanonHandle NewHandle() { return ++m_lastHandle; }
    platform::GphotoCamera* Camera(CanonHandle source);
    const Node* FindNode(CanonHandle handle) const;
    CanonHandle AddNode(Node node);
    CanonHandle AddFileNode(CanonHandle source, const std::string& folder,
                            const platform::GphotoFileInfo& file);
    // The camera path of a volume or folder node.
    static std::string NodePath(const Node& node);
    CanonResult Enumerate(std::vector<CanonHandle> handles, CanonHandle& enumeration);
    CanonResult Next(CanonHandle enumeration, CanonHandle& handle);
    CanonResult End(CanonHandle enumeration);
    // Appends the files below folder (sub-folders included) to items.
    void CollectFiles(CanonHandle source, const std::string& folder, int depth,
                      std::vector<CanonHandle>& items);
    CanonResult MakeData(CanonHandle item, platform::GphotoFileKind kind, CanonHandle& data);

    platform::GphotoLimits m_limits;
    CanonHandle m_lastHandle = 0;
    // The libgphoto2 camera behind each camera record's address.
    std::map<std::string, platform::GphotoCameraId> m_known;
    std::map<CanonHandle, std::unique_ptr<platform::GphotoCamera>> m_cameras;
    std::map<CanonHandle, Node> m_nodes;
    std::map<CanonHandle, Data> m_data;
    std::map<CanonHandle, Enumeration> m_enumerations;
};

// The layer the program registers for Canon cameras (SetCanonSdkFactory).
std::unique_ptr<ICanonSdk> CreateCanonSdkGphoto();
