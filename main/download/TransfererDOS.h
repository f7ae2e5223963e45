// The back-end for memory cards in a reader, cameras that mount as a drive, and plain folders;
// also the program's common reader of a picture file's shooting date.
#pragma once

#include "main/download/TransferItem.h"

class CTransfererDOS : public ITransferer
{
public:
    bool Connect() override { return true; }
    void Disconnect(TransferItemList*) override {}
    // Every file below root, sub-folders included; false only for an empty root.
    bool ListFiles(TransferItemList& files, const std::string& root) override;
    QImage GetThumbnail(const TransferItem& item) override;
    // The copy goes to a temporary name beside the destination, in steps that move the progress
    // and stop at a Cancel, and is renamed into place when complete; an existing destination is
    // replaced. A move deletes the source only after the
    // copy is in place with the source's size (or is one atomic rename on the same volume).
    bool TransferFile(bool move, TransferItemList& files, size_t position) override;

    // Sets item.date from the picture's capture date (a movie's from its thumbnail file, a
    // sound note's from the picture of the same name beside it), else the file's creation
    // time (its modification time when the creation time is the cameras' default 1980-01-01
    // 00:00:00), else now. True unless now had to be used.
    bool GetFileDate(TransferItem& item);

    // The file-time part of GetFileDate, from the two times (seconds since the epoch).
    static bool DateFromFileTimes(int64_t created, int64_t modified, OleDate& date);
};
