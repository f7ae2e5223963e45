// The back-end for memory cards in a reader, cameras that mount as a drive, and plain folders;
// also the program's common reader of a picture file's shooting date.
#pragma once

#include <atomic>
#include <future>
#include <memory>

#include "main/core/CopyInSteps.h"
#include "main/download/TransferItem.h"

class CWorker;

class CTransfererDOS : public ITransferer
{
public:
    CTransfererDOS();
    ~CTransfererDOS() override;
    bool Connect() override { return true; }
    // Removes a copy made ahead for a file whose turn never came.
    void Disconnect(TransferItemList*) override { DropCopyAhead(); }
    // Every file below root, sub-folders included; false only for an empty root.
    bool ListFiles(TransferItemList& files, const std::string& root) override;
    // MakeThumbnail of the item's file.
    QImage GetThumbnail(const TransferItem& item) override;
    // A thumbnail of a card file at most 256 pixels on its longer side, from the quickest
    // source it offers: a camera's ".thm" companion, the EXIF thumbnail, a raw file's embedded
    // preview or a movie's frame, else the picture itself; null when none can be read. Touches
    // no back-end state, so the windows call it on worker threads.
    static QImage MakeThumbnail(const std::string& path);
    // The copy goes to a temporary name beside the destination, in steps that move the progress
    // and stop at a Cancel, and is renamed into place when complete. An existing destination
    // (the user said it may be replaced) is replaced through platform::AtomicFile: it keeps its
    // owner, group and mode, another user's file being copied into rather than renamed over. A
    // move deletes the source only after the copy is in place with the source's size (or is
    // one atomic rename on the same volume, where no file stands at the destination).
    // While a file is copied, the next one of the same folder is copied alongside on a helper
    // thread under a hidden name; it is put in place at its own turn, after that turn's checks,
    // and only while its source is unchanged (else it is copied afresh). Each copy records the
    // picture's EXIF orientation in the item, read from the copy's own first bytes.
    bool TransferFile(bool move, TransferItemList& files, size_t position) override;
    // Deletes the source files of the items in place.
    void RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed) override;

    // Sets item.date from the picture's capture date (a movie's from its thumbnail file, a
    // sound note's from the picture of the same name beside it), else the file's creation
    // time (its modification time when the creation time is the cameras' default 1980-01-01
    // 00:00:00), else now. True unless now had to be used.
    bool GetFileDate(TransferItem& item);

    // The file-time part of GetFileDate, from the two times (seconds since the epoch).
    static bool DateFromFileTimes(int64_t created, int64_t modified, OleDate& date);

private:
    struct CopyAhead
    {
        size_t position = 0;
        std::unique_ptr<CStagedCopy> copy;
        std::future<bool> made;
    };

    // Replaces the regular file at the item's destination with a copy of its source through
    // platform::AtomicFile; head receives the source's first bytes. 0, or the errno value of
    // the failure (ECANCELED after a Cancel), the destination then as it was.
    int ReplaceExistingFile(const TransferItem& item, std::string& head);
    // Starts the copy of the item after position when it may go ahead of its turn.
    void StartCopyAhead(bool move, const TransferItemList& files, size_t position);
    // The copy made ahead for position when it is there and still stands; else nothing, and
    // any other copy made ahead is dropped.
    std::unique_ptr<CStagedCopy> TakeCopyAhead(const TransferItem& item, size_t position);
    void DropCopyAhead();

    std::unique_ptr<CopyAhead> m_ahead;
    std::unique_ptr<CWorker> m_aheadWorker;
    std::atomic<bool> m_stopAhead{false};
};
