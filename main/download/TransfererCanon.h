// The back-end for Canon cameras driven through the Canon camera layer: it opens the first Canon
// camera, lists the pictures below the camera's "DCIM" folder, shows the camera's thumbnails and
// downloads each picture with its thumbnail (".thm") and sound note (".wav") where the camera has
// them.
#pragma once

#include <cstdint>
#include <string>

#include "main/download/CanonSdk.h"
#include "main/download/TransferItem.h"

// Whether a Canon camera layer could be started on this system; the Canon camera choice is
// offered only then. The layer is started by the first CTransfererCanon made (and ended when
// the last one goes), so this asks after one exists.
bool IsCanonSdkReady();

class CTransfererCanon : public ITransferer
{
public:
    CTransfererCanon();
    ~CTransfererCanon() override;
    CTransfererCanon(const CTransfererCanon&) = delete;
    CTransfererCanon& operator=(const CTransfererCanon&) = delete;

    bool Connect() override;
    void Disconnect(TransferItemList* files) override;
    bool ListFiles(TransferItemList& files, const std::string& root) override;
    QImage GetThumbnail(const TransferItem& item) override;
    bool Transfer(CTransferHistory* history, bool move, bool overwrite,
                  TransferItemList& files) override;
    bool TransferFile(bool move, TransferItemList& files, size_t position) override;
    // Deletes the camera's items in place (a picture with its companions).
    void RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed) override;
    bool GetCameraModel(std::string& make, std::string& model) override;

    // How often, and for how long, the camera enumeration is asked again while it answers
    // neither with a camera nor with its end; after that no camera counts as found.
    static constexpr int kCameraTries = 30;
    static constexpr int kCameraSeconds = 3;

private:
    // The first camera of the enumeration; false when there is none (or it never says).
    bool FindFirstCamera(CanonCameraRecord& camera);
    // The volume's "DCIM" folder (its name compared ignoring case); 0 when it has none.
    CanonHandle FindDcimFolder(CanonHandle volume, bool& failed);

    CanonHandle sourceHandle = 0;  // the opened camera; 0 when none
};
