// The back-end for older cameras that speak the serial camera protocol, on a serial port or as
// a USB still-image device. It keeps no connection between operations: every listing,
// thumbnail and transfer opens the port, finds the camera's folders, works and closes it again.
#pragma once

#include <memory>
#include <string>

#include "framework/Stopwatch.h"
#include "main/download/TransferItem.h"

struct eph_iob;

// The serial ports COM1 to COM4 and the settings ("Camera"/"COMn Device") naming their ttys.
inline constexpr int kSerialPortCount = 4;
std::string SerialPortDeviceKey(int port);
std::string DefaultSerialPortDevice(int port);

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
    // Walks the whole camera from its root folder (root is not used); a status text with a
    // moving indicator is shown while the list is read.
    bool ListFiles(TransferItemList& files, const std::string& root) override;
    // The camera's own thumbnail of the frame, fetched into a temporary file; over the open
    // port while a transfer runs.
    QImage GetThumbnail(const TransferItem& item) override;
    // Opens the port once for the whole copy loop.
    bool Transfer(CTransferHistory* history, bool move, bool overwrite,
                  TransferItemList& files) override;
    // Fetches the frame into its destination (which appears only when complete); a move then
    // deletes it on the camera and renumbers the later frames of its folder in files. Needs
    // the port open (Transfer opens it).
    bool TransferFile(bool move, TransferItemList& files, size_t position) override;
    // The make and model from the EXIF of the camera's first picture.
    bool GetCameraModel(std::string& make, std::string& model) override;

    // Opens the port, wakes the camera and finds its folders; false (with nothing left open)
    // when the port cannot be opened or the camera does not answer.
    bool OpenPort();
    void ClosePort();

    int GetPort() const { return m_port; }
    // The serial line of COM port 1 to 4 from the settings; empty for any other number.
    static std::string PortDevice(int port);

private:
    // The session's progress callback: the listing's status text, or the bar during a file.
    void OnProgress(int count);
    // The session's store callback: stops a fetch the user cancelled.
    int OnStore(const uint8_t* data, size_t length);
    // Changes into the folder of a frame's source on a camera with folders.
    bool EnterFolderOf(const std::string& source);
    void ShowListingStatus();

    const int m_port;
    std::unique_ptr<eph_iob> m_session;

    // The status text while a listing runs.
    bool m_listing = false;
    bool m_statusStarted = false;
    bool m_indicatorSlash = false;
    std::string m_statusText;
    CStopwatch m_statusWatch;
    // A frame of a transfer is being fetched: progress moves the bar, Cancel stops the file.
    bool m_fetching = false;
};
