// The back-end for cameras that are not a drive (PTP and the other protocols libgphoto2 speaks):
// it chooses the camera, walks its folders into a file list, shows the camera's thumbnails,
// downloads each file with byte progress and deletes it on the camera after a move.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "main/download/TransferItem.h"
#include "platform/GphotoCamera.h"

class CTransfererWIA : public ITransferer
{
public:
    CTransfererWIA();
    ~CTransfererWIA() override;

    // Opens the connected camera; with several, the user picks one (ChooseCamera). False when
    // there is none, the choice was cancelled or the camera does not open.
    bool Connect() override;
    void Disconnect(TransferItemList* files) override;
    // Every file of the camera with a size and a time. The root is not used: sources are paths
    // below the camera's storage with '/' separators ("DCIM/100CANON/IMG_0001.JPG"); a camera
    // with several storages (two cards) keeps the storage folder in front
    // ("store_00010001/DCIM/..."). A sound note attached to a file is an item of its own beside
    // it, named like the file with ".WAV".
    bool ListFiles(TransferItemList& files, const std::string& root) override;
    // The camera's own thumbnail of the file; null when it has none.
    QImage GetThumbnail(const TransferItem& item) override;
    // Downloads the file to its destination with byte progress (a hidden temporary that is
    // renamed into place when complete); a move deletes it on the camera only after that.
    bool TransferFile(bool move, TransferItemList& files, size_t position) override;
    // Deletes the camera's files of the items in place; a file whose sound note did not reach
    // its place stays with it.
    void RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed) override;
    // The make and model from the EXIF of the camera's first file; else from what the camera
    // tells of itself ("Camera" left out of the make).
    bool GetCameraModel(std::string& make, std::string& model) override;

    // Limits for the camera's calls (tests shorten them).
    void SetLimits(const platform::GphotoLimits& limits) { m_limits = limits; }

private:
    // Where a listed source is on the camera.
    struct Entry
    {
        std::string folder;
        std::string name;
        platform::GphotoFileKind kind = platform::GphotoFileKind::Normal;
    };
    bool Open(const platform::GphotoCameraId& id);
    void Walk(const std::string& folder, const std::string& prefix, int depth,
              TransferItemList& files);
    // The entry of a source: from the last listing, else read from the path itself.
    bool Locate(const std::string& source, Entry& entry) const;

    platform::GphotoLimits m_limits;
    std::unique_ptr<platform::GphotoCamera> m_camera;
    // The camera folder that sources are relative to.
    std::string m_base = "/";
    std::map<std::string, Entry> m_entries;
};
