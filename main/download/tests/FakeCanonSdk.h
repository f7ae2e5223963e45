// A Canon camera layer for tests: one camera of volumes, folders and items with data, kept in a
// shared record that the test fills and reads back. Every call is logged by name, any call can
// be made to fail, and SaveDataToFile writes in steps through the progress callback, leaving
// what it wrote when stopped, as a real camera layer does.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/download/CanonSdk.h"

namespace canontest {

// An item's place in its folder, counted from 1, is the last part of its handle, so a test that
// reorders or removes items while handles are out makes those handles mean another item. A data
// part left unset makes the matching call for its data fail, while an empty string counts as data
// of no bytes.
struct FakeItem
{
    std::string name{};
    // The folder on the camera as a further text ("A:\DCIM\100CANON"); none when empty.
    std::string drivePath{};
    // The whole text area as the camera gives it, in place of name and drivePath.
    std::optional<std::array<char, CanonItemInfo::kTextSize>> rawText{};
    uint32_t flags = kCanonItemPicture;
    uint32_t time = 0;
    std::optional<uint32_t> shootingTime{};  // the item property; none: the property fails
    std::optional<std::string> picture{}, other{}, thumbnail{}, sound{};
    std::optional<uint32_t> size{};  // by default the size of the picture or other data
};

struct FakeFolder
{
    std::string name{};
    std::vector<FakeItem> items{};  // every picture below it, as the item walk gives them
};

struct FakeVolume
{
    CanonVolumeInfo info{64000, 32000};
    std::vector<FakeFolder> folders{};
};

// The camera and what the layer was asked.
struct FakeCamera
{
    // Set up by the test.
    bool attached = true;
    std::string name = "Canon PowerShot G5";
    std::vector<FakeVolume> volumes;
    // StartSdk returns this after it has counted the start, whereas an entry in failures comes
    // back before the count.
    CanonResult startResult = kCanonOk;
    // NextCamera answers this (instead of the camera) for every call until busyAnswers run
    // out; each answer takes busyDelay.
    CanonResult busyAnswer = 0x81;
    // NextCamera counts this down itself, so it also tells how many such answers are left.
    int busyAnswers = 0;
    std::chrono::milliseconds busyDelay{0};
    // Calls (by name) that fail with the result given; "SaveDataToFile:3" fails the third save.
    std::map<std::string, CanonResult> failures;
    // SaveDataToFile writes in this many steps, reporting the percentage after each.
    int saveSteps = 4;

    // Read back by the test.
    std::vector<std::string> calls;
    // A path is added before the file is opened, so it is listed even when the opening or a later
    // step fails.
    std::vector<std::string> savedPaths;
    // DeleteItem only adds the name here. The item stays in its folder, which keeps the handles of
    // the items after it unchanged.
    std::vector<std::string> deleted;  // names of deleted items
    // Back at 0 once every successful open was matched by a close, and below 0 after a surplus
    // close, which CloseItem does not refuse.
    int openItems = 0;                 // OpenItem minus CloseItem
    // OpenItem needs this above 0.
    int access = 0;                    // BeginAccess minus EndAccess
    int started = 0;
    int ended = 0;
    bool cameraOpen = false;

    // Compares whole names. A call that was made to fail counts as well, because Call logs the
    // name before it looks for a failure.
    int Count(const std::string& call) const
    {
        int count = 0;
        for (const std::string& c : calls) count += c == call;
        return count;
    }
};

// Handles are worked out from positions in the camera record and checked by arithmetic; only
// enumerations are kept in a table and must be ended. A failure set under a call's plain name
// comes back before the call changes anything but the log, except in EndSdk, which counts first.
class FakeCanonSdk : public ICanonSdk
{
public:
    // The record is shared, so the test can still read it after this object is gone.
    explicit FakeCanonSdk(std::shared_ptr<FakeCamera> camera) : m_camera(std::move(camera)) {}

    CanonResult StartSdk() override
    {
        if (const auto failure = Call("StartSdk")) return *failure;
        ++m_camera->started;
        return m_camera->startResult;
    }
    CanonResult EndSdk() override
    {
        // Counted before the failure is looked up, so an EndSdk that is made to fail still shows
        // as an end.
        ++m_camera->ended;
        return Call("EndSdk").value_or(kCanonOk);
    }

    CanonResult BeginCameraEnum(CanonHandle& enumeration) override
    {
        if (const auto failure = Call("BeginCameraEnum")) return *failure;
        if (!m_camera->attached) return kCanonNoCamera;
        // This enumeration holds no handles. Its position alone tells NextCamera whether the one
        // camera was already given.
        enumeration = NewEnumeration(0);
        return kCanonOk;
    }
    CanonResult NextCamera(CanonHandle enumeration, CanonCameraRecord& camera) override
    {
        if (const auto failure = Call("NextCamera")) return *failure;
        // The delay blocks the calling thread on every call that gets this far, also on those that
        // come after the busy answers have run out.
        if (m_camera->busyDelay.count() > 0) std::this_thread::sleep_for(m_camera->busyDelay);
        // A busy answer leaves before the enumeration is touched, so the camera is still to come:
        // with busyAnswers at 2, the third call gives it and the fourth gives kCanonNoMore.
        if (m_camera->busyAnswers > 0) {
            --m_camera->busyAnswers;
            return m_camera->busyAnswer;
        }
        Enumeration* walk = Find(enumeration);
        if (!walk) return kCanonFailed;
        if (walk->position++ > 0) return kCanonNoMore;
        camera.name = m_camera->name;
        camera.address = "fake:";
        return kCanonOk;
    }
    CanonResult EndCameraEnum(CanonHandle enumeration) override
    {
        return End("EndCameraEnum", enumeration);
    }
    CanonResult OpenCamera(const CanonCameraRecord& camera, CanonHandle& source) override
    {
        if (const auto failure = Call("OpenCamera")) return *failure;
        // Only a record that carries the address set by NextCamera opens, so the caller has to
        // pass on what the enumeration gave it.
        if (camera.address != "fake:") return kCanonFailed;
        m_camera->cameraOpen = true;
        source = kSource;
        return kCanonOk;
    }
    CanonResult CloseCamera(CanonHandle source) override
    {
        if (const auto failure = Call("CloseCamera")) return *failure;
        if (source != kSource) return kCanonFailed;
        m_camera->cameraOpen = false;
        return kCanonOk;
    }
    CanonResult BeginAccess(CanonHandle source) override
    {
        if (const auto failure = Call("BeginAccess")) return *failure;
        // Access needs an open camera, and OpenItem in turn needs access, so the order is
        // OpenCamera, BeginAccess, OpenItem.
        if (source != kSource || !m_camera->cameraOpen) return kCanonFailed;
        ++m_camera->access;
        return kCanonOk;
    }
    CanonResult EndAccess(CanonHandle source) override
    {
        if (const auto failure = Call("EndAccess")) return *failure;
        if (source != kSource) return kCanonFailed;
        --m_camera->access;
        return kCanonOk;
    }

    CanonResult BeginVolumeEnum(CanonHandle source, CanonHandle& enumeration) override
    {
        if (const auto failure = Call("BeginVolumeEnum")) return *failure;
        if (source != kSource) return kCanonFailed;
        // The handles are gathered once, here. Volumes that the test adds during the walk do not
        // appear in it.
        std::vector<CanonHandle> volumes;
        for (size_t v = 0; v < m_camera->volumes.size(); ++v) volumes.push_back(VolumeHandle(v));
        enumeration = NewEnumeration(0, volumes);
        return kCanonOk;
    }
    CanonResult NextVolume(CanonHandle enumeration, CanonHandle& volume) override
    {
        if (const auto failure = Call("NextVolume")) return *failure;
        return Next(enumeration, volume);
    }
    CanonResult EndVolumeEnum(CanonHandle enumeration) override
    {
        return End("EndVolumeEnum", enumeration);
    }
    CanonResult GetVolumeInfo(CanonHandle volume, CanonVolumeInfo& info) override
    {
        if (const auto failure = Call("GetVolumeInfo")) return *failure;
        const size_t v = volume - kVolumes;
        // For a handle below kVolumes the subtraction gives no usable index, so the handle itself
        // is tested as well as v.
        if (volume < kVolumes || v >= m_camera->volumes.size()) return kCanonFailed;
        info = m_camera->volumes[v].info;
        return kCanonOk;
    }

    CanonResult BeginChildEnum(CanonHandle parent, CanonHandle& enumeration) override
    {
        if (const auto failure = Call("BeginChildEnum")) return *failure;
        const size_t v = parent - kVolumes;
        // Only volumes have children here; a folder handle such as 1000 gives v = 900 and fails
        // unless there are that many volumes.
        if (parent < kVolumes || v >= m_camera->volumes.size()) return kCanonFailed;
        std::vector<CanonHandle> folders;
        for (size_t f = 0; f < m_camera->volumes[v].folders.size(); ++f)
            folders.push_back(FolderHandle(v, f));
        enumeration = NewEnumeration(0, folders);
        return kCanonOk;
    }
    CanonResult NextChild(CanonHandle enumeration, CanonHandle& child) override
    {
        if (const auto failure = Call("NextChild")) return *failure;
        return Next(enumeration, child);
    }
    CanonResult EndChildEnum(CanonHandle enumeration) override
    {
        return End("EndChildEnum", enumeration);
    }
    CanonResult BeginItemEnum(CanonHandle folder, CanonHandle& enumeration) override
    {
        if (const auto failure = Call("BeginItemEnum")) return *failure;
        FakeFolder* found = Folder(folder);
        if (!found) return kCanonFailed;
        std::vector<CanonHandle> items;
        // The first item of folder 1000 gets 1000001. Adding 1 keeps the remainder 0 unused, so
        // Item can refuse it.
        for (size_t i = 0; i < found->items.size(); ++i) items.push_back(folder * 1000 + i + 1);
        enumeration = NewEnumeration(0, items);
        return kCanonOk;
    }
    CanonResult NextItem(CanonHandle enumeration, CanonHandle& item) override
    {
        if (const auto failure = Call("NextItem")) return *failure;
        return Next(enumeration, item);
    }
    CanonResult EndItemEnum(CanonHandle enumeration) override
    {
        return End("EndItemEnum", enumeration);
    }
    CanonResult GetItemInfo(CanonHandle handle, CanonItemInfo& info) override
    {
        if (const auto failure = Call("GetItemInfo")) return *failure;
        // Folders and items are both asked about through this call. Folder handles run from 1000
        // to 10999 and item handles start at 1000001, so a handle cannot be taken for the other
        // kind.
        if (FakeFolder* folder = Folder(handle)) {
            info = CanonItemInfo{};
            info.SetTexts(folder->name);
            return kCanonOk;
        }
        const FakeItem* item = Item(handle);
        if (!item) return kCanonFailed;
        // Unlike the folder branch, this one does not reset info first, so a field that is not set
        // below keeps what the caller had in it.
        info.flags = item->flags;
        info.time = item->time;
        if (item->rawText)
            info.text = *item->rawText;
        else if (item->drivePath.empty())
            info.SetTexts(item->name, {"PICTURE"});
        else
            info.SetTexts(item->name, {"PICTURE", item->drivePath});
        // The picture wins over the other data; a thumbnail or sound adds nothing to the size. An
        // item with the picture "one" reports 3, unless the test set a size, which is reported
        // even when it differs from the data.
        const std::optional<std::string>& data = item->picture ? item->picture : item->other;
        info.size = item->size.value_or(data ? static_cast<uint32_t>(data->size()) : 0);
        return kCanonOk;
    }

    CanonResult OpenItem(CanonHandle item) override
    {
        if (const auto failure = Call("OpenItem")) return *failure;
        // Fails outside BeginAccess and EndAccess, so a caller that forgets the access gets an
        // error here.
        if (!Item(item) || m_camera->access <= 0) return kCanonFailed;
        ++m_camera->openItems;
        return kCanonOk;
    }
    CanonResult CloseItem(CanonHandle item) override
    {
        if (const auto failure = Call("CloseItem")) return *failure;
        if (!Item(item)) return kCanonFailed;
        --m_camera->openItems;
        return kCanonOk;
    }
    CanonResult GetThumbnailData(CanonHandle item, CanonHandle& data) override
    {
        return Data("GetThumbnailData", item, 1, data);
    }
    CanonResult GetPictureData(CanonHandle item, CanonHandle& data) override
    {
        return Data("GetPictureData", item, 2, data);
    }
    CanonResult GetOtherData(CanonHandle item, CanonHandle& data) override
    {
        return Data("GetOtherData", item, 3, data);
    }
    CanonResult GetSoundData(CanonHandle item, CanonHandle& data) override
    {
        return Data("GetSoundData", item, 4, data);
    }
    CanonResult SaveDataToFile(CanonHandle data, const std::string& path,
                               const CanonProgress& progress) override
    {
        // The number is taken before Call logs this save, hence the 1 added: with two saves in the
        // log this one is "SaveDataToFile:3". Saves that failed are in the log too and use up a
        // number.
        const std::string numbered =
            "SaveDataToFile:" + std::to_string(m_camera->Count("SaveDataToFile") + 1);
        if (const auto failure = Call("SaveDataToFile")) return *failure;
        const std::string* bytes = Bytes(data);
        if (!bytes) return kCanonFailed;
        m_camera->savedPaths.push_back(path);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return kCanonFailed;
        // Only looked up here and applied inside the loop, so a numbered failure leaves part of
        // the file behind, while one under the plain name returns before the file is created.
        const auto fails = m_camera->failures.find(numbered);
        // At least one step, so that a setting of 0 or less neither divides by zero nor skips the
        // writing.
        const int steps = std::max(1, m_camera->saveSteps);
        for (int step = 1; step <= steps; ++step) {
            // Both bounds are rounded down from the whole size, so the pieces join without a gap
            // and the last ends at the full size. Ten bytes in four steps are cut at 2, 5, 7 and
            // 10.
            const size_t from = bytes->size() * static_cast<size_t>(step - 1) / steps;
            const size_t to = bytes->size() * static_cast<size_t>(step) / steps;
            out.write(bytes->data() + from, static_cast<std::streamsize>(to - from));
            // Puts the bytes on disk before the callback runs, so the callback or a stopped save
            // finds a file of the expected length.
            out.flush();
            // A camera that fails half-way leaves half a file.
            if (fails != m_camera->failures.end() && step * 2 >= steps) return fails->second;
            // Four steps report 25, 50, 75 and 100. A cancel at 100 still returns 0x21, although
            // all bytes are written by then. An empty callback is skipped.
            if (progress && progress(static_cast<uint32_t>(step * 100 / steps),
                                     kCanonProgressMessage) == kCanonCancel)
                return 0x21;
        }
        return out ? kCanonOk : kCanonFailed;
    }
    CanonResult DeleteItem(CanonHandle folder, CanonHandle item) override
    {
        if (const auto failure = Call("DeleteItem")) return *failure;
        const FakeItem* found = Item(item);
        // The item's handle divided by 1000 is its folder's handle, so an item given with the
        // wrong folder is refused.
        if (!found || item / 1000 != folder) return kCanonFailed;
        m_camera->deleted.push_back(found->name);
        return kCanonOk;
    }

    CanonResult OpenItemProperties(CanonHandle item, CanonHandle& properties) override
    {
        if (const auto failure = Call("OpenItemProperties")) return *failure;
        if (!Item(item)) return kCanonFailed;
        // Item handles end at 10999999, well below kProperties, so the sum cannot be mistaken for
        // an item handle.
        properties = item + kProperties;
        return kCanonOk;
    }
    CanonResult ReadItemProperty(CanonHandle item, uint32_t property, uint32_t& value) override
    {
        if (const auto failure = Call("ReadItemProperty")) return *failure;
        const FakeItem* found = Item(item);
        // Reads by the item's handle, not the one from OpenItemProperties, and does not check that
        // the properties were opened; a test can see that from the log.
        if (!found || property != kCanonPropertyShootingTime || !found->shootingTime)
            return kCanonFailed;
        value = *found->shootingTime;
        return kCanonOk;
    }
    CanonResult CloseItemProperties(CanonHandle properties) override
    {
        if (const auto failure = Call("CloseItemProperties")) return *failure;
        return properties > kProperties ? kCanonOk : kCanonFailed;
    }

private:
    static constexpr CanonHandle kSource = 7;
    static constexpr CanonHandle kVolumes = 100;
    static constexpr CanonHandle kFolders = 1000;
    static constexpr CanonHandle kProperties = 0x40000000;

    // One walk under way: the handles to give out and the index of the next one.
    struct Enumeration
    {
        size_t position = 0;
        std::vector<CanonHandle> handles;
    };

    // Logs the call and returns the failure set for it, or nothing when the call should go on. The
    // entry stays in the map, so every later call of that name fails too until the test removes
    // it.
    std::optional<CanonResult> Call(const std::string& name)
    {
        m_camera->calls.push_back(name);
        const auto found = m_camera->failures.find(name);
        if (found == m_camera->failures.end()) return std::nullopt;
        return found->second;
    }
    CanonHandle NewEnumeration(size_t position, std::vector<CanonHandle> handles = {})
    {
        // Counting up before use makes the first handle 1. Numbers are not reused, so a handle
        // that was ended stays unknown.
        m_enumerations[++m_lastEnumeration] = Enumeration{position, std::move(handles)};
        return m_lastEnumeration;
    }
    Enumeration* Find(CanonHandle enumeration)
    {
        const auto found = m_enumerations.find(enumeration);
        return found == m_enumerations.end() ? nullptr : &found->second;
    }
    // An unknown or ended enumeration gives kCanonFailed, one at its end kCanonNoMore. In both
    // cases the caller's handle is left as it was.
    CanonResult Next(CanonHandle enumeration, CanonHandle& handle)
    {
        Enumeration* walk = Find(enumeration);
        if (!walk) return kCanonFailed;
        if (walk->position >= walk->handles.size()) return kCanonNoMore;
        handle = walk->handles[walk->position++];
        return kCanonOk;
    }
    // Ending the same enumeration twice fails, as the second erase removes nothing. When the call
    // is made to fail, the enumeration stays open.
    CanonResult End(const std::string& name, CanonHandle enumeration)
    {
        if (const auto failure = Call(name)) return *failure;
        return m_enumerations.erase(enumeration) == 1 ? kCanonOk : kCanonFailed;
    }
    static CanonHandle VolumeHandle(size_t v) { return kVolumes + static_cast<CanonHandle>(v); }
    // Folder 3 of volume 2, both counted from 0, gets 1203. That leaves room for 100 folders in a
    // volume; one more would get the handle of the next volume's first folder.
    static CanonHandle FolderHandle(size_t v, size_t f)
    {
        return kFolders + static_cast<CanonHandle>(v * 100 + f);
    }
    FakeFolder* Folder(CanonHandle handle)
    {
        // The range is checked before the subtraction below, so smaller handles do not turn into a
        // wrong index.
        if (handle < kFolders || handle >= kFolders + 100 * 100) return nullptr;
        const size_t v = (handle - kFolders) / 100, f = (handle - kFolders) % 100;
        if (v >= m_camera->volumes.size() || f >= m_camera->volumes[v].folders.size())
            return nullptr;
        return &m_camera->volumes[v].folders[f];
    }
    FakeItem* Item(CanonHandle handle)
    {
        // Undoes the numbering of BeginItemEnum: 1203005 is folder 1203, index 4. The remainder
        // limits a folder to 999 items.
        FakeFolder* folder = Folder(handle / 1000);
        const size_t i = handle % 1000;
        if (!folder || i == 0 || i > folder->items.size()) return nullptr;
        return &folder->items[i - 1];
    }
    // Data handles: the item's handle times 8 plus the kind.
    CanonResult Data(const std::string& name, CanonHandle item, CanonHandle kind, CanonHandle& data)
    {
        if (const auto failure = Call(name)) return *failure;
        // Tests the count of open items as a whole, not whether this item is one of them.
        if (m_camera->openItems <= 0) return kCanonFailed;
        // The picture of item 1000001 gets 8000008 + 2 = 8000010. Eight leaves room for the kinds
        // 1 to 4, and Bytes takes the number apart again.
        data = item * 8 + kind;
        return Bytes(data) ? kCanonOk : kCanonFailed;
    }
    // The pointer leads into the camera record, so it holds only as long as the test leaves that
    // item's data alone.
    const std::string* Bytes(CanonHandle data)
    {
        const FakeItem* item = Item(data / 8);
        if (!item) return nullptr;
        // The order must match the kinds passed to Data: 1 thumbnail, 2 picture, 3 other, 4 sound.
        // Slot 0 is a null pointer, so the kind has to be checked before the slot is followed.
        const std::optional<std::string>* parts[] = {nullptr, &item->thumbnail, &item->picture,
                                                     &item->other, &item->sound};
        const CanonHandle kind = data % 8;
        if (kind < 1 || kind > 4 || !*parts[kind]) return nullptr;
        return &**parts[kind];
    }

    std::shared_ptr<FakeCamera> m_camera;
    std::map<CanonHandle, Enumeration> m_enumerations;
    CanonHandle m_lastEnumeration = 0;
};

}  // namespace canontest
