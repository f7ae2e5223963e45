// One file on a camera or card as the download sees it, and the back-end interface every way
// of taking files off a device implements, with the copy loop all back-ends share.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "main/download/MaskLanguage.h"

class CTransferHistory;
class ITransferPrompts;

struct TransferItem
{
    int32_t handle = 0;  // the device's own reference (frame number, SDK handle)
    int32_t size = 0;
    std::string source;       // where the file is on the device; the name the history keeps
    std::string destination;  // full path on the computer
    OleDate date;
    bool selected = false;
    bool transferred = false;  // set by the copy loop once the file is in place
    // The picture's EXIF orientation as its copy found it (0 when it has none); -1 when the
    // copy could not tell, and the file itself must be asked.
    int8_t orientation = -1;
    void* deviceObject = nullptr;  // device reference a back-end releases in Disconnect

    // File lists sort by the first number in the file names when both have a non-zero one and
    // they differ (so "9" comes before "10"), otherwise by date.
    bool operator<(const TransferItem& other) const;
};

using TransferItemList = std::vector<TransferItem>;

class ITransferer
{
public:
    virtual ~ITransferer() = default;

    virtual bool Connect() = 0;
    // Releases what the last listing and transfer hold for files (may be null).
    virtual void Disconnect(TransferItemList* files) = 0;
    // Appends one item per file below root; true when the device could be read.
    virtual bool ListFiles(TransferItemList& files, const std::string& root) = 0;
    // A small picture of the file; a null image when there is none.
    virtual QImage GetThumbnail(const TransferItem& item) = 0;
    // Copies (or moves) every item to its destination in list order, asking through the
    // prompts before replacing files, and appends each file whose copy succeeded to history
    // (may be null). False when the user cancelled the transfer; a Cancel on the progress
    // stops after the current file and still gives true. Hidden copies that a killed run left
    // in a destination folder are removed before the first file goes there.
    virtual bool Transfer(CTransferHistory* history, bool move, bool overwrite,
                          TransferItemList& files);
    // Copies, or moves (the device's file is removed only after a complete copy), the item at
    // position to its destination. The file never appears under its destination name before it
    // is complete. On failure a back-end that knows why sets m_transferError.
    virtual bool TransferFile(bool move, TransferItemList& files, size_t position) = 0;
    // Removes from the device the files of the items whose copies have reached their places
    // (`transferred` set), the others staying: for a download that copied the files first and
    // put them in place afterwards. The back-end is still connected from that copy. failed
    // receives the sources of the marked items that are still on the device. By default the
    // device cannot remove anything.
    virtual void RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed);
    // The make and model of the connected camera, for the set-up wizard and the camera page;
    // false when there is no camera (or the back-end cannot tell).
    virtual bool GetCameraModel(std::string& make, std::string& model);

    // The window's stand-in: who answers questions and shows progress; may be null, then an
    // existing target is never replaced and a failed file stops nothing.
    void SetPrompts(ITransferPrompts* prompts) { m_prompts = prompts; }
    ITransferPrompts* GetPrompts() const { return m_prompts; }
    // Whether the last listing or transfer ended because the user pressed Cancel (in a window
    // of the back-end's own): the engine then tells of no failure.
    bool CancelledByUser() const { return m_cancelledByUser; }
    // Why the last listing or transfer could not reach the device, where the back-end knows
    // better than that it could not be read (a camera that does not answer, a line that hung
    // up): a text number whose "%s" takes FailureDetail(); 0 when it cannot say.
    uint32_t FailureTextId() const { return m_failureTextId; }
    const std::string& FailureDetail() const { return m_failureDetail; }

protected:
    // For back-ends that copy a file in steps: moves the progress bar to the current file's
    // start plus done bytes and keeps the window alive. True when the user pressed Cancel: the
    // back-end then stops the file, removes what it wrote and returns false, and the copy loop
    // ends after it without asking whether to go on.
    bool ReportFileProgress(uint64_t done);
    // True once a Cancel was seen during the current file.
    bool FileCancelled() const { return m_fileCancelled; }

    ITransferPrompts* m_prompts = nullptr;
    // Why the last TransferFile failed, as an errno value; 0 when the back-end cannot say. The
    // copy loop clears it before each file and shows its text to the user.
    int m_transferError = 0;
    // Why it failed in the back-end's own words, when an errno value cannot say it (a camera
    // that sent less than it announced); shown instead of the errno text. Cleared likewise.
    std::string m_transferReason;
    // Set by a back-end whose operation the user ended; see CancelledByUser.
    bool m_cancelledByUser = false;
    // See FailureTextId; the back-end sets them and clears them when a listing or transfer
    // starts.
    uint32_t m_failureTextId = 0;
    std::string m_failureDetail;

private:
    uint64_t m_fileStart = 0;  // bar position where the current file began
    uint64_t m_fileSize = 0;   // its size as listed; progress never runs past it
    bool m_fileCancelled = false;
};

// Sets the file's modification and access times to date (local time); false when the date is
// invalid or the times cannot be set. Linux keeps no settable creation time.
bool SetFileTimesFromDate(const std::string& path, const OleDate& date);

// The camera's make and model from the EXIF of a picture taken off it (GetCameraModel): each
// that the picture names replaces the value passed in; the others are left as they are. False
// when the file has no EXIF that can be read.
bool ReadCameraModelFromExif(const std::string& path, std::string& make, std::string& model);
