// Placeholder until the Canon back-end lands: no Canon camera layer is available.
#include "main/download/TransfererCanon.h"

bool IsCanonSdkReady() { return false; }

CTransfererCanon::CTransfererCanon() = default;
CTransfererCanon::~CTransfererCanon() = default;
bool CTransfererCanon::Connect() { return false; }
void CTransfererCanon::Disconnect(TransferItemList*) {}
bool CTransfererCanon::ListFiles(TransferItemList&, const std::string&) { return false; }
QImage CTransfererCanon::GetThumbnail(const TransferItem&) { return {}; }
bool CTransfererCanon::Transfer(CTransferHistory*, bool, bool, TransferItemList&) { return false; }
bool CTransfererCanon::TransferFile(bool, TransferItemList&, size_t) { return false; }
bool CTransfererCanon::GetCameraModel(std::string& make, std::string& model)
{
    return ITransferer::GetCameraModel(make, model);
}
