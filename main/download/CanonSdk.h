// The Canon camera layer the Canon back-end drives: one call per camera operation, each giving a
// 16-bit result (0 for success), with opaque handles for cameras, enumerations, volumes, folders,
// items and data. The back-end (main/download/TransfererCanon.h) knows only this interface; the
// program registers the layer that reaches real cameras, and tests register a fake one.
//
// Handles are numbers the layer gives out; 0 is never a valid handle. Item and folder handles
// stay valid until the camera they came from is closed, enumeration handles until their End
// call, data handles until the item they came from is closed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

using CanonHandle = uint32_t;
using CanonResult = uint16_t;

// Results the back-end tells apart; any other non-zero value is a failure the layer chooses.
inline constexpr CanonResult kCanonOk = 0;
inline constexpr CanonResult kCanonNoCamera = 0x60;  // BeginCameraEnum: no camera attached
inline constexpr CanonResult kCanonNoMore = 0xF0;    // Next...: the enumeration is at its end
// A failure of the layer's own (a call the camera refused, a missing handle, a lost device).
inline constexpr CanonResult kCanonFailed = 0x02;

// What the progress callback of SaveDataToFile returns to stop the download.
inline constexpr CanonResult kCanonCancel = 5;
// The message kind of the progress callback that reports a percentage.
inline constexpr uint32_t kCanonProgressMessage = 1;

// Item information flags: the item is a picture, or another file worth listing (a movie).
inline constexpr uint32_t kCanonItemPicture = 0x1;
inline constexpr uint32_t kCanonItemOther = 0x2;

// The item property holding the shooting time, as seconds since 1 January 1970.
inline constexpr uint32_t kCanonPropertyShootingTime = 0x400;

// One camera found by the camera enumeration.
struct CanonCameraRecord
{
    std::string name;     // the camera's model name as the camera gives it
    std::string address;  // the layer's own reference to the camera (its port, for example)
};

// What GetVolumeInfo says about a volume (a memory card of the camera). A volume whose two
// values are both 0 has no usable medium.
struct CanonVolumeInfo
{
    uint32_t capacity = 0;   // in the layer's unit (kilobytes, for example)
    uint32_t available = 0;  // likewise
};

// What GetItemInfo says about an item (folder, picture, movie).
struct CanonItemInfo
{
    static constexpr size_t kTextSize = 512;

    uint32_t flags = 0;  // kCanonItemPicture, kCanonItemOther
    uint32_t time = 0;   // seconds since 1 January 1970
    // The item's name, a zero byte, then further texts each ending with a zero byte. One of
    // them may name the folder holding the item as a drive path, "A:\DCIM\100CANON" (at least
    // 7 characters, a colon second and a backslash third); the item's source on the camera is
    // then that folder and the name. Outside data: a text may lack its zero byte, and then
    // ends at the area's end.
    std::array<char, kTextSize> text{};
    uint32_t size = 0;  // in bytes

    // Fills the text area with name and the further texts, each ended by a zero byte; texts
    // that do not fit are cut at the area's end.
    void SetTexts(std::string_view name, std::initializer_list<std::string_view> more = {})
    {
        text.fill('\0');
        size_t at = 0;
        auto put = [&](std::string_view part) {
            if (at >= kTextSize) return;
            const size_t count = std::min(part.size(), kTextSize - at);
            std::memcpy(text.data() + at, part.data(), count);
            at += count + 1;  // the area was cleared, so the zero byte is already there
        };
        put(name);
        for (std::string_view part : more) put(part);
    }
};

// The progress callback of SaveDataToFile: (percent 0..100, message kind) → kCanonOk to go on,
// kCanonCancel to stop. SaveDataToFile then gives a failure and leaves what it wrote in place;
// the caller removes it.
using CanonProgress = std::function<CanonResult(uint32_t percent, uint32_t messageKind)>;

class ICanonSdk
{
public:
    virtual ~ICanonSdk() = default;

    // Starts the layer; kCanonOk when it can be used. EndSdk stops it again.
    virtual CanonResult StartSdk() = 0;
    virtual CanonResult EndSdk() = 0;

    // Cameras: BeginCameraEnum gives kCanonNoCamera when none is attached; NextCamera gives
    // kCanonOk with the next camera, kCanonNoMore at the end, anything else for "ask again".
    virtual CanonResult BeginCameraEnum(CanonHandle& enumeration) = 0;
    virtual CanonResult NextCamera(CanonHandle enumeration, CanonCameraRecord& camera) = 0;
    virtual CanonResult EndCameraEnum(CanonHandle enumeration) = 0;
    virtual CanonResult OpenCamera(const CanonCameraRecord& camera, CanonHandle& source) = 0;
    virtual CanonResult CloseCamera(CanonHandle source) = 0;
    // Every call on the camera's volumes and items lies between BeginAccess and EndAccess.
    virtual CanonResult BeginAccess(CanonHandle source) = 0;
    virtual CanonResult EndAccess(CanonHandle source) = 0;

    // Volumes of the opened camera.
    virtual CanonResult BeginVolumeEnum(CanonHandle source, CanonHandle& enumeration) = 0;
    virtual CanonResult NextVolume(CanonHandle enumeration, CanonHandle& volume) = 0;
    virtual CanonResult EndVolumeEnum(CanonHandle enumeration) = 0;
    virtual CanonResult GetVolumeInfo(CanonHandle volume, CanonVolumeInfo& info) = 0;

    // The folders and files directly inside a volume or folder.
    virtual CanonResult BeginChildEnum(CanonHandle parent, CanonHandle& enumeration) = 0;
    virtual CanonResult NextChild(CanonHandle enumeration, CanonHandle& child) = 0;
    virtual CanonResult EndChildEnum(CanonHandle enumeration) = 0;
    // Every picture and movie below a folder, through all its sub-folders.
    virtual CanonResult BeginItemEnum(CanonHandle folder, CanonHandle& enumeration) = 0;
    virtual CanonResult NextItem(CanonHandle enumeration, CanonHandle& item) = 0;
    virtual CanonResult EndItemEnum(CanonHandle enumeration) = 0;
    virtual CanonResult GetItemInfo(CanonHandle item, CanonItemInfo& info) = 0;

    // An item is opened before its data or properties are read, and closed after.
    virtual CanonResult OpenItem(CanonHandle item) = 0;
    virtual CanonResult CloseItem(CanonHandle item) = 0;
    // The parts of an opened item; each gives a failure when the item has no such part.
    virtual CanonResult GetThumbnailData(CanonHandle item, CanonHandle& data) = 0;
    virtual CanonResult GetPictureData(CanonHandle item, CanonHandle& data) = 0;
    virtual CanonResult GetOtherData(CanonHandle item, CanonHandle& data) = 0;  // movies
    virtual CanonResult GetSoundData(CanonHandle item, CanonHandle& data) = 0;
    // Writes data into the file at path, calling progress, when given, with
    // kCanonProgressMessage and the percentage done. The file may exist already (the back-end
    // makes a temporary file beside the target and hands its path): what it holds is replaced.
    virtual CanonResult SaveDataToFile(CanonHandle data, const std::string& path,
                                       const CanonProgress& progress) = 0;
    // Removes an item from the camera; folder is the folder the listing walked (the item may
    // lie in a sub-folder of it).
    virtual CanonResult DeleteItem(CanonHandle folder, CanonHandle item) = 0;

    // Properties of an opened item.
    virtual CanonResult OpenItemProperties(CanonHandle item, CanonHandle& properties) = 0;
    virtual CanonResult ReadItemProperty(CanonHandle item, uint32_t property, uint32_t& value) = 0;
    virtual CanonResult CloseItemProperties(CanonHandle properties) = 0;
};

// Who makes the camera layer: the program registers the real one at start-up, tests a fake one.
// The Canon back-end asks it when the first back-end object is made while no layer runs; with no
// factory, or one giving null, or a layer whose StartSdk fails, the Canon camera is not
// available (IsCanonSdkReady is false). An empty function removes the factory.
using CanonSdkFactory = std::function<std::unique_ptr<ICanonSdk>()>;
void SetCanonSdkFactory(CanonSdkFactory factory);
