// The back-end for Canon cameras driven through the Canon camera layer: it opens the first Canon
// camera, lists the pictures below the camera's "DCIM" folder, shows the camera's thumbnails and
// downloads each picture with its thumbnail (".thm") and sound note (".wav") where the camera has
// them.
#pragma once

#include "main/download/TransferItem.h"

// Whether a Canon camera layer could be started on this system; the Canon camera choice is
// offered only then.
bool IsCanonSdkReady();

class CTransfererCanon : public ITransferer
{
public:
    CTransfererCanon();
    ~CTransfererCanon() override;

    bool Connect() override;
    void Disconnect(TransferItemList* files) override;
    bool ListFiles(TransferItemList& files, const std::string& root) override;
    QImage GetThumbnail(const TransferItem& item) override;
    bool Transfer(CTransferHistory* history, bool move, bool overwrite,
                  TransferItemList& files) override;
    bool TransferFile(bool move, TransferItemList& files, size_t position) override;
    bool GetCameraModel(std::string& make, std::string& model) override;
};
