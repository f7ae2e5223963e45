// The back-end for older cameras that speak the serial camera protocol, on a serial port or as
// a USB still-image device. It keeps no connection between operations: every listing,
// thumbnail and transfer opens the port, finds the camera's folders, works and closes it again.
// The camera is spoken to on a thread of its own: the thread that asked only waits for it (the
// window's thread with its events flowing), shows a status window (or the transfer's progress)
// and passes the user's Cancel on, which ends any wait for the camera within a fraction of a
// second.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "main/download/DownloadOptions.h"
#include "main/download/TransferItem.h"

class CWorker;
struct eph_iob;

class CTransfererSI : public ITransferer
{
public:
    // port 0 is the USB still-image device; 1 to 4 are COM1 to COM4, each the serial line
    // named by "Camera"/"COMn Device" ("/dev/ttyS0" to "/dev/ttyS3" when unset).
    explicit CTransfererSI(int port);
    ~CTransfererSI() override;

    // The port is opened by each operation, so there is nothing to connect or release.
    bool Connect() override { return true; }
    void Disconnect(TransferItemList*) override {}
    // Walks the whole camera from its root folder (root is not used). The status window with
    // its moving indicator is up from the start, while the camera is woken, until the list is
    // read; its Cancel ends the listing (false, CancelledByUser).
    bool ListFiles(TransferItemList& files, const std::string& root) override;
    // The camera's own thumbnail of the frame, fetched into a temporary file; over the open
    // port while a transfer runs. A camera slow to answer brings up the status window.
    QImage GetThumbnail(const TransferItem& item) override;
    // Opens the port once for the whole copy loop, with the status window up while the camera
    // is woken; a port that cannot be opened is told to the user, a Cancel is not.
    bool Transfer(CTransferHistory* history, bool move, bool overwrite,
                  TransferItemList& files) override;
    // Fetches the frame into its destination (which appears only when complete, and only when
    // the camera sent all it announced); a move then deletes it on the camera and renumbers the
    // later frames of its folder in files. Needs the port open (Transfer opens it).
    bool TransferFile(bool move, TransferItemList& files, size_t position) override;
    // Deletes the frames in place, opening the port for it; the last frames of a folder first,
    // so that the numbers of the others stay as listed.
    void RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed) override;
    // The make and model from the EXIF of the camera's first picture.
    bool GetCameraModel(std::string& make, std::string& model) override;

    // Opens the port, wakes the camera and finds its folders; false (with nothing left open)
    // when the port cannot be opened or the camera does not answer. Runs on the calling thread:
    // the operations above call it on the camera's thread.
    bool OpenPort();
    void ClosePort();

    int GetPort() const { return m_port; }
    // The serial line of COM port 1 to 4 from the settings; empty for any other number.
    static std::string PortDevice(int port);

private:
    // What the window's thread shows and watches while the camera works.
    enum class CameraWait
    {
        Status,      // the status window at once, with its Cancel
        LateStatus,  // the status window once the camera has kept the user waiting a while
        Progress,    // the transfer's progress window and its Cancel
        File         // the same, moving the bar with the bytes of the frame being fetched
    };

    // Runs work on the camera's thread and waits for it: on the window's thread through the
    // prompts' WaitForDevice, with the window's events flowing; elsewhere (the download's own
    // job), or without such prompts, plainly, looking at the status window's or the run's
    // Cancel meanwhile. Either Cancel raises m_cancel, which ends the camera's waits. The
    // result of work.
    int RunOnCamera(const std::function<int()>& work, CameraWait wait, uint32_t statusText);
    // One look of the waiting window's thread: the status text, the indicator and the Cancel.
    void WatchCamera(CameraWait wait, int64_t waitedMs);
    void ShowStatusText();
    // The session's progress callback (camera thread): moves the bar while a frame is fetched;
    // a Cancel seen there stops the fetch at once.
    void OnProgress(int count);
    // The session's store callback: stops a fetch the user cancelled.
    int OnStore(const uint8_t* data, size_t length);
    // Changes into the folder of a frame's source on a camera with folders.
    bool EnterFolderOf(const std::string& source);
    // Sets the reason of a failed frame that the camera itself caused.
    void ExplainFetchFailure();
    // Says why an operation that failed could not reach the camera, where the line tells
    // (FailureTextId); else leaves it to the general message.
    void ExplainLineFault();

    const int m_port;
    std::unique_ptr<eph_iob> m_session;
    // What became of the serial line of the last session, kept when it is closed (camera
    // thread; read by the waiting thread once the work has ended).
    enum class LineFault
    {
        None,
        Silent,            // the camera never answered
        StoppedAnswering,  // it answered, then kept silent
        HungUp             // the line's other end went away
    };
    LineFault m_lineFault = LineFault::None;
    std::unique_ptr<CWorker> m_worker;
    // Raised by the window's thread when the user cancels; the session reads it.
    std::atomic<bool> m_cancel{false};
    // The running job's way back to the window's thread (camera thread only); empty when no
    // window waits with its events flowing.
    std::function<bool(std::function<void()>)> m_callWindow;
    // Set by the waiting thread before each operation: the window waits with its events
    // flowing (and m_callWindow is set for the job).
    std::atomic<bool> m_windowWaits{false};
    // A Cancel seen by the camera's thread during the operation.
    std::atomic<bool> m_cancelSeen{false};

    // Window's thread: a camera operation is under way (a second one is refused), a transfer's
    // copy loop runs, the status window is up with this text (and the listing's indicator).
    bool m_busy = false;
    bool m_watching = false;
    bool m_inTransfer = false;
    bool m_statusShown = false;
    uint32_t m_statusTextId = 0;
    bool m_listing = false;
    bool m_indicatorSlash = false;
    int64_t m_indicatorMs = 0;
    // Bytes of the frame being fetched, as last reported.
    int m_fileBytes = 0;
    // A frame of a transfer is being fetched (camera thread): progress moves the bar.
    bool m_fetching = false;
};
