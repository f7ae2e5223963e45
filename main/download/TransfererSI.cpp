#include "main/download/TransfererSI.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/download/TransferPrompts.h"
#include "main/download/serial/CameraFolders.h"
#include "main/download/serial/CameraFrames.h"
#include "main/download/serial/Eph.h"
#include "resources/TextIds.h"

namespace {

// The first text shows the backslash; then it alternates with a slash about once a second.
constexpr float kIndicatorPeriodMs = 1000.0f;

// The camera folder of a frame's source: everything before its name.
std::string CameraFolderOf(const std::string& source)
{
    const size_t slash = source.find_last_of("/\\");
    return slash == std::string::npos ? std::string("/") : source.substr(0, slash + 1);
}

}  // namespace

std::string SerialPortDeviceKey(int port) { return "COM" + std::to_string(port) + " Device"; }

std::string DefaultSerialPortDevice(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

CTransfererSI::CTransfererSI(int port) : m_port(port) {}

CTransfererSI::~CTransfererSI() { ClosePort(); }

std::string CTransfererSI::PortDevice(int port)
{
    if (port < 1 || port > kSerialPortCount) return {};
    const std::string fallback = DefaultSerialPortDevice(port);
    const CqvApp* app = CqvApp::Current();
    return app ? app->GetProfileString("Camera", SerialPortDeviceKey(port), fallback) : fallback;
}

bool CTransfererSI::OpenPort()
{
    // Only the USB device and the four ports exist; another number touches nothing.
    if (m_port < 0 || m_port > kSerialPortCount) return false;
    ClosePort();
    std::string device;
    if (m_port != 0) {
        device = PortDevice(m_port);
        if (device.empty()) return false;
    }
    eph_set_usb_mode(m_port == 0);
    m_session = eph_iob_create(
        si_error_callback, [this](int count) { OnProgress(count); },
        [this](const uint8_t* data, size_t length) { return OnStore(data, length); }, 0);
    if (!m_session) return false;
    const int opened =
        m_port == 0 ? open_usb(m_session.get()) : eph_open(m_session.get(), device, 0, 0);
    if (opened != 0 || camera_init_folders(m_session.get()) != 0) {
        ClosePort();
        return false;
    }
    return true;
}

void CTransfererSI::ClosePort()
{
    if (!m_session) return;
    if (eph_is_open(m_session.get())) eph_close(m_session.get());
    m_session.reset();
}

void CTransfererSI::ShowListingStatus()
{
    m_statusText = FormatResString(IDS_SERIAL_LISTING_STATUS, m_indicatorSlash ? "/" : "\\");
    m_prompts->ShowStatus(m_statusText);
}

void CTransfererSI::OnProgress(int count)
{
    if (m_fetching) {
        // A Cancel is seen by the store callback, which stops the read.
        (void)ReportFileProgress(count > 0 ? static_cast<uint64_t>(count) : 0);
        return;
    }
    if (!m_listing || !m_prompts) return;
    if (!m_statusStarted) {
        m_statusStarted = true;
        m_indicatorSlash = false;
        ShowListingStatus();
        m_statusWatch.Reset();
        m_statusWatch.Start();
        return;
    }
    if (m_statusWatch.GetElapsedMs() > kIndicatorPeriodMs) {
        m_indicatorSlash = !m_indicatorSlash;
        ShowListingStatus();
        m_statusWatch.Reset();
        m_statusWatch.Start();
        return;
    }
    // The same text again keeps the window alive.
    m_prompts->ShowStatus(m_statusText);
}

int CTransfererSI::OnStore(const uint8_t* data, size_t length)
{
    if (m_fetching && FileCancelled()) return -1;
    return si_store_callback(data, length);
}

bool CTransfererSI::EnterFolderOf(const std::string& source)
{
    // A camera without folders keeps every frame in its one list.
    if (!camera_folder_mode()) return true;
    return camera_chdir(m_session.get(), CameraFolderOf(source)) == 0;
}

bool CTransfererSI::ListFiles(TransferItemList& files, const std::string& /*root*/)
{
    if (!OpenPort()) return false;
    m_listing = true;
    m_statusStarted = false;
    m_indicatorSlash = false;
    SerialFrameList frames;
    int result = -1;
    try {
        result = camera_descend(m_session.get(), 0, "\\",
                                [&frames](eph_iob* session, const std::string& path) {
                                    return camera_list_folder(session, path, &frames);
                                });
    } catch (const std::exception&) {
        result = -1;
    }
    m_listing = false;
    if (m_prompts) m_prompts->HideStatus();
    ClosePort();

    for (const SerialFrame& frame : frames) {
        TransferItem item;
        item.handle = frame.frame;
        item.size = frame.size;
        item.source = frame.source;
        item.date = frame.dateValid ? OleDate::FromLocalTime(frame.date) : OleDate{};
        // A frame without a shooting time is dated now, as the download dates it anyway.
        if (!item.date.IsValid()) item.date = OleDate::CurrentLocalTime();
        files.push_back(std::move(item));
    }
    return result == 0;
}

QImage CTransfererSI::GetThumbnail(const TransferItem& item)
{
    // Asked for in the middle of reading the camera (by a window kept alive meanwhile): the
    // line serves one request at a time.
    if (m_listing || m_fetching) return {};
    // During a transfer the copy loop shows each file's thumbnail: the open port serves it,
    // since opening it again would end the transfer's session.
    const bool ownPort = !m_session;
    QImage image;
    std::string temp;
    try {
        if (ownPort && !OpenPort()) return {};
        temp = GetTempFilePath();
        // The camera stands in the first folder with frames after opening, or in the folder
        // of the last file copied; the frame's number counts in its own folder.
        if (!temp.empty() && EnterFolderOf(item.source) &&
            camera_fetch_frame(m_session.get(), {std::to_string(item.handle), temp},
                               CameraFrameThumbnail) == 0) {
            CqvImageLoader loader;
            if (std::unique_ptr<CqvImage> picture = loader.Load(temp)) image = ToQImage(*picture);
        }
    } catch (const std::exception&) {
        image = QImage();
    }
    if (ownPort) ClosePort();
    if (!temp.empty()) ::unlink(temp.c_str());
    return image;
}

bool CTransfererSI::TransferFile(bool move, TransferItemList& files, size_t position)
{
    auto failed = [this](int error) {
        m_transferError = error;
        return false;
    };
    if (position >= files.size() || !m_session) return failed(EINVAL);
    const TransferItem item = files[position];
    if (item.destination.empty()) return failed(EINVAL);
    // Never into or over a folder standing at the target name.
    if (DirectoryExists(item.destination)) return failed(EISDIR);
    try {
        si_reset_last_error();
        if (!EnterFolderOf(item.source)) return failed(EIO);
        const std::string frame = std::to_string(item.handle);
        m_fetching = true;
        const int fetched =
            camera_fetch_frame(m_session.get(), {frame, item.destination}, CameraFramePicture);
        m_fetching = false;
        if (fetched != 0) {
            // Nothing was written: a fetch puts the file in place only when it is complete.
            if (FileCancelled()) return false;
            const int writeError = camera_fetch_write_error();
            return failed(writeError != 0 ? writeError : EIO);
        }
        if (move && camera_delete_frame(m_session.get(), {frame}) == 0) {
            // The camera numbers the frames after the deleted one down by one.
            const std::string folder = CameraFolderOf(item.source);
            for (TransferItem& other : files)
                if (other.handle > item.handle && CameraFolderOf(other.source) == folder)
                    --other.handle;
        }
        return true;
    } catch (const std::exception&) {
        m_fetching = false;
        return failed(EIO);
    }
}

bool CTransfererSI::Transfer(CTransferHistory* history, bool move, bool overwrite,
                             TransferItemList& files)
{
    try {
        if (!OpenPort()) {
            // Nothing was copied: the user learns why instead of seeing the run just end.
            if (m_prompts)
                m_prompts->ShowMessage(IDS_CARD_NOT_READABLE, TransferMessageIcon::Error);
            return false;
        }
        const bool result = ITransferer::Transfer(history, move, overwrite, files);
        ClosePort();
        return result;
    } catch (const std::exception&) {
        m_fetching = false;
        ClosePort();
        return false;
    }
}

bool CTransfererSI::GetCameraModel(std::string& make, std::string& model)
{
    make.clear();
    model.clear();
    if (!OpenPort()) return false;
    // The first folder that lists a frame gives the picture; the camera stays in it.
    SerialFrameList frames;
    const std::string temp = GetTempFilePath();
    bool fetched = false;
    try {
        (void)camera_descend(m_session.get(), 0, "\\",
                             [&frames](eph_iob* session, const std::string& path) {
                                 const int result = camera_list_folder(session, path, &frames);
                                 return result != 0 ? result : frames.empty() ? 0 : 1;
                             });
        fetched = !frames.empty() && !temp.empty() &&
                  camera_fetch_frame(m_session.get(), {std::to_string(frames.front().frame), temp},
                                     CameraFramePicture) == 0;
    } catch (const std::exception&) {
        fetched = false;
    }
    ClosePort();
    // A picture without EXIF leaves both empty: no model is known then.
    if (fetched) (void)ReadCameraModelFromExif(temp, make, model);
    if (!temp.empty()) ::unlink(temp.c_str());
    return !make.empty() || !model.empty();
}
