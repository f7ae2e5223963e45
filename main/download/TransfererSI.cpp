#include "main/download/TransfererSI.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/Worker.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/download/TransferPrompts.h"
#include "main/download/serial/CameraFolders.h"
#include "main/download/serial/CameraFrames.h"
#include "main/download/serial/Eph.h"
#include "platform/SerialLine.h"
#include "resources/TextIds.h"

namespace {

// How often the waiting window's thread looks at Cancel and the status text.
constexpr int kWatchMs = 50;
// The listing's indicator alternates between a backslash and a slash about once a second.
constexpr int64_t kIndicatorPeriodMs = 1000;
// Where the status window is not up from the start, a camera that keeps the user waiting
// longer than this brings it up, with its Cancel.
constexpr int64_t kLateStatusMs = 700;

// The camera folder of a frame's source: everything before its name.
std::string CameraFolderOf(const std::string& source)
{
    const size_t slash = source.find_last_of("/\\");
    return slash == std::string::npos ? std::string("/") : source.substr(0, slash + 1);
}

bool OnWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Closes the port however the work on the camera ends.
class ClosingScope
{
public:
    explicit ClosingScope(CTransfererSI& backend) : m_backend(backend) {}
    ~ClosingScope() { m_backend.ClosePort(); }
    ClosingScope(const ClosingScope&) = delete;
    ClosingScope& operator=(const ClosingScope&) = delete;

private:
    CTransfererSI& m_backend;
};

}  // namespace

CTransfererSI::CTransfererSI(int port) : m_port(port) {}

CTransfererSI::~CTransfererSI()
{
    // No camera work outlives the operation that started it: the thread is idle here.
    m_worker.reset();
    ClosePort();
}

std::string CTransfererSI::PortDevice(int port)
{
    if (port < 1 || port > kSerialPortCount) return {};
    return ReadSerialPortDevice(port);
}

bool CTransfererSI::OpenPort()
{
    // Only the USB device and the four ports exist; another number touches nothing.
    if (m_port < 0 || m_port > kSerialPortCount) return false;
    ClosePort();
    m_lineFault = LineFault::None;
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
    m_session->cancel = &m_cancel;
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
    // Whatever the closing does, the user hears what the line did while the camera worked.
    if (m_session->hungUp || (m_session->line && m_session->line->HungUp()))
        m_lineFault = LineFault::HungUp;
    else if (eph_silence_over(m_session.get()))
        m_lineFault = m_session->heard ? LineFault::StoppedAnswering : LineFault::Silent;
    if (eph_is_open(m_session.get())) eph_close(m_session.get());
    m_session.reset();
}

int CTransfererSI::RunOnCamera(const std::function<int()>& work, CameraWait wait,
                               uint32_t statusText)
{
    if (!m_worker) m_worker = std::make_unique<CWorker>();
    m_busy = true;
    m_statusTextId = statusText;
    m_fileBytes = 0;
    int result = -1;
    // How the waiting thread waits, decided before the work starts, and the end of the work.
    enum class Mode
    {
        Undecided,
        Window,  // the window's thread waits with its events flowing
        Plain    // the waiting thread handles no events meanwhile
    };
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        Mode mode = Mode::Undecided;
        bool finished = false;
    };
    auto shared = std::make_shared<Shared>();
    auto decide = [&shared](Mode mode) {
        std::lock_guard lock(shared->mutex);
        if (shared->mode != Mode::Undecided) return;
        shared->mode = mode;
        shared->changed.notify_all();
    };
    m_cancelSeen = false;
    m_windowWaits = false;
    QObject receiver;
    auto job = [this, &work, &result, shared](CWorker::CJobContext& context) {
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&shared] { return shared->mode != Mode::Undecided; });
        }
        // With the window's thread waiting with its events flowing, the camera's thread hands
        // each packet's count to it by Call; otherwise the count is handed on where it arrives.
        if (m_windowWaits)
            m_callWindow = [&context](std::function<void()> callback) {
                return context.Call(std::move(callback));
            };
        int outcome = -1;
        try {
            outcome = work();
        } catch (...) {
            // Whatever went wrong on the camera's thread, the waiting thread must hear of the
            // end of the work, or it would wait for ever.
            outcome = -1;
        }
        m_fetching = false;
        m_callWindow = nullptr;
        result = outcome;
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->changed.notify_all();
    };
    const bool onWindow = m_prompts && OnWindowThread();
    m_worker->Schedule(onWindow ? &receiver : nullptr, job);

    QElapsedTimer waited;
    waited.start();
    auto watch = [this, wait, &waited] { WatchCamera(wait, waited.elapsed()); };
    // The window's thread answers the user meanwhile; only the status window (application
    // modal) or the progress window takes input, so nothing else starts in the middle. The
    // prompts' wait looks first, before any event: the work starts then.
    const bool windowWaited = onWindow && m_prompts->WaitForDevice(*m_worker, [&] {
        if (!m_windowWaits) {
            m_windowWaits = true;
            decide(Mode::Window);
        }
        watch();
    });
    if (!windowWaited) {
        decide(Mode::Plain);
        watch();
        std::unique_lock lock(shared->mutex);
        while (!shared->changed.wait_for(lock, std::chrono::milliseconds(kWatchMs),
                                         [&shared] { return shared->finished; })) {
            lock.unlock();
            watch();
            lock.lock();
        }
    }
    // The job has ended here: nothing of it refers to this call's data any more.
    {
        std::unique_lock lock(shared->mutex);
        shared->changed.wait(lock, [&shared] { return shared->finished; });
    }
    if (m_cancelSeen) m_cancelledByUser = true;
    if (m_statusShown && m_prompts) m_prompts->HideStatus();
    m_statusShown = false;
    m_busy = false;
    return result;
}

void CTransfererSI::WatchCamera(CameraWait wait, int64_t waitedMs)
{
    // The windows pump their messages when they change, which may run the timer of the wait
    // again inside this call.
    if (!m_prompts || m_watching) return;
    m_watching = true;
    bool cancelled = false;
    switch (wait) {
        case CameraWait::Status:
        case CameraWait::LateStatus:
            if (!m_statusShown && (wait == CameraWait::Status || waitedMs >= kLateStatusMs)) {
                m_statusShown = true;
                m_indicatorSlash = false;
                m_indicatorMs = waitedMs;
                ShowStatusText();
            } else if (m_statusShown && m_listing &&
                       waitedMs - m_indicatorMs > kIndicatorPeriodMs) {
                m_indicatorSlash = !m_indicatorSlash;
                m_indicatorMs = waitedMs;
                ShowStatusText();
            }
            cancelled = m_statusShown && m_prompts->StatusCancelled();
            break;
        case CameraWait::Progress:
            cancelled = m_windowWaits ? m_prompts->PumpProgress() : m_prompts->StopRequested();
            break;
        case CameraWait::File:
            // Away from the window's thread the camera's thread moves the bar itself with each
            // packet; the waiter only looks for a Cancel while the camera is silent.
            cancelled =
                m_windowWaits
                    ? ReportFileProgress(m_fileBytes > 0 ? static_cast<uint64_t>(m_fileBytes) : 0)
                    : m_prompts->StopRequested();
            break;
    }
    if (cancelled && !m_cancel) {
        m_cancel = true;
        m_cancelledByUser = true;
    }
    m_watching = false;
}

void CTransfererSI::ShowStatusText()
{
    const std::string text =
        m_listing ? FormatResString(IDS_SERIAL_LISTING_STATUS, m_indicatorSlash ? "/" : "\\")
                  : LoadResString(m_statusTextId);
    m_prompts->ShowStatus(text);
}

void CTransfererSI::OnProgress(int count)
{
    if (!m_fetching) return;
    // The bar moves on the window's thread when it waits with its events flowing, else here;
    // the fetch goes on only once it has, so a Cancel pressed meanwhile stops it at the next
    // packet.
    auto report = [this, count] {
        m_fileBytes = count;
        if (ReportFileProgress(count > 0 ? static_cast<uint64_t>(count) : 0) && !m_cancel) {
            m_cancel = true;
            m_cancelSeen = true;
        }
    };
    if (m_callWindow)
        (void)m_callWindow(report);  // false only when the wait is over: nothing to show
    else
        report();
}

int CTransfererSI::OnStore(const uint8_t* data, size_t length)
{
    if (m_cancel) return -1;
    return si_store_callback(data, length);
}

bool CTransfererSI::EnterFolderOf(const std::string& source)
{
    // A camera without folders keeps every frame in its one list.
    if (!camera_folder_mode()) return true;
    return camera_chdir(m_session.get(), CameraFolderOf(source)) == 0;
}

void CTransfererSI::ExplainLineFault()
{
    m_failureTextId = 0;
    m_failureDetail.clear();
    if (m_cancelledByUser) return;
    switch (m_lineFault) {
        case LineFault::None:
            return;
        case LineFault::Silent:
            m_failureTextId = IDS_SERIAL_NO_ANSWER;
            break;
        case LineFault::StoppedAnswering:
            m_failureTextId = IDS_SERIAL_STOPPED_ANSWERING;
            break;
        case LineFault::HungUp:
            m_failureTextId = IDS_SERIAL_HUNG_UP;
            break;
    }
    m_failureDetail = PortDevice(m_port);
}

bool CTransfererSI::ListFiles(TransferItemList& files, const std::string& /*root*/)
{
    // Asked again from inside the wait of another operation: the line serves one at a time.
    if (m_busy) return false;
    m_cancel = false;
    m_cancelledByUser = false;
    m_failureTextId = 0;
    m_failureDetail.clear();
    m_lineFault = LineFault::None;
    m_listing = true;
    SerialFrameList frames;
    const int result = RunOnCamera(
        [this, &frames] {
            if (!OpenPort()) return -1;
            const ClosingScope closing(*this);
            return camera_descend(m_session.get(), 0, "\\",
                                  [&frames](eph_iob* session, const std::string& path) {
                                      return camera_list_folder(session, path, &frames);
                                  });
        },
        CameraWait::Status, IDS_SERIAL_LISTING_STATUS);
    m_listing = false;
    // A listing the user ended offers nothing, not the frames found so far.
    if (m_cancelledByUser) return false;
    if (result != 0) ExplainLineFault();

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
    // Asked for in the middle of another camera operation (by a window kept alive meanwhile):
    // the line serves one request at a time.
    if (m_busy) return {};
    // During a transfer the copy loop shows each file's thumbnail: the open port serves it,
    // since opening it again would end the transfer's session.
    const bool ownPort = !m_session;
    if (ownPort) m_cancel = false;
    const std::string temp = GetTempFilePath();
    if (temp.empty()) return {};
    const int fetched = RunOnCamera(
        [this, ownPort, &item, &temp] {
            // The camera stands in the first folder with frames after opening, or in the folder
            // of the last file copied; the frame's number counts in its own folder.
            auto fetch = [this, &item, &temp] {
                return EnterFolderOf(item.source)
                           ? camera_fetch_frame(m_session.get(),
                                                {std::to_string(item.handle), temp},
                                                CameraFrameThumbnail)
                           : -1;
            };
            if (!ownPort) return fetch();
            if (!OpenPort()) return -1;
            const ClosingScope closing(*this);
            return fetch();
        },
        m_inTransfer ? CameraWait::Progress : CameraWait::LateStatus, IDS_SERIAL_WAITING);
    QImage image;
    try {
        CqvImageLoader loader;
        if (fetched == 0)
            if (std::unique_ptr<CqvImage> picture = loader.Load(temp)) image = ToQImage(*picture);
    } catch (const std::exception&) {
        image = QImage();
    }
    ::unlink(temp.c_str());
    return image;
}

void CTransfererSI::ExplainFetchFailure()
{
    size_t received = 0, announced = 0;
    if (camera_fetch_shortfall(&received, &announced)) {
        m_transferReason = FormatResString(IDS_SERIAL_SHORT_PICTURE, std::to_string(received),
                                           std::to_string(announced));
        m_transferError = EIO;
        return;
    }
    const int writeError = camera_fetch_write_error();
    m_transferError = writeError != 0 ? writeError : EIO;
}

bool CTransfererSI::TransferFile(bool move, TransferItemList& files, size_t position)
{
    auto failed = [this](int error) {
        m_transferError = error;
        return false;
    };
    if (position >= files.size() || !m_session || m_busy) return failed(EINVAL);
    const TransferItem item = files[position];
    if (item.destination.empty()) return failed(EINVAL);
    // Never into or over a folder standing at the target name.
    if (DirectoryExists(item.destination)) return failed(EISDIR);

    const std::string frame = std::to_string(item.handle);
    bool deleted = false;
    const int fetched = RunOnCamera(
        [this, move, &item, &frame, &deleted] {
            si_reset_last_error();
            if (!EnterFolderOf(item.source)) return -2;
            m_fetching = true;
            const int result =
                camera_fetch_frame(m_session.get(), {frame, item.destination}, CameraFramePicture);
            m_fetching = false;
            if (result != 0) return -1;
            // Only a complete copy lets the frame go.
            if (move) deleted = camera_delete_frame(m_session.get(), {frame}) == 0;
            return 0;
        },
        CameraWait::File, 0);
    if (fetched != 0) {
        // Nothing was written: a fetch puts the file in place only when it is complete. A
        // Cancel that only the waiting thread saw (the camera fell silent) ends the file too.
        if (!FileCancelled() && m_cancel)
            (void)ReportFileProgress(m_fileBytes > 0 ? static_cast<uint64_t>(m_fileBytes) : 0);
        if (FileCancelled()) return false;
        if (fetched == -2) return failed(EIO);
        ExplainFetchFailure();
        return false;
    }
    if (deleted) {
        // The camera numbers the frames after the deleted one down by one.
        const std::string folder = CameraFolderOf(item.source);
        for (TransferItem& other : files)
            if (other.handle > item.handle && CameraFolderOf(other.source) == folder)
                --other.handle;
    }
    return true;
}

bool CTransfererSI::Transfer(CTransferHistory* history, bool move, bool overwrite,
                             TransferItemList& files)
{
    if (m_busy) return false;
    m_cancel = false;
    m_cancelledByUser = false;
    m_failureTextId = 0;
    m_failureDetail.clear();
    m_lineFault = LineFault::None;
    const int opened = RunOnCamera([this] { return OpenPort() ? 0 : -1; }, CameraWait::Status,
                                   IDS_SERIAL_CONNECTING);
    if (opened != 0) {
        // Nothing was copied: the user learns why instead of seeing the run just end, unless
        // the user ended it.
        ExplainLineFault();
        if (m_prompts && !m_cancelledByUser) {
            if (m_failureTextId != 0)
                m_prompts->ShowMessageWithDetail(m_failureTextId, m_failureDetail,
                                                 TransferMessageIcon::Error);
            else
                m_prompts->ShowMessage(IDS_CARD_NOT_READABLE, TransferMessageIcon::Error);
        }
        return false;
    }
    m_inTransfer = true;
    bool result = false;
    try {
        result = ITransferer::Transfer(history, move, overwrite, files);
    } catch (const std::exception&) {
        result = false;
    }
    m_inTransfer = false;
    // After a Cancel the camera is asked once to go back to its start speed; otherwise a camera
    // gone silent brings up the status window while it is given its time.
    (void)RunOnCamera(
        [this] {
            ClosePort();
            return 0;
        },
        CameraWait::LateStatus, IDS_SERIAL_WAITING);
    return result;
}

void CTransfererSI::RemoveFromDevice(TransferItemList& files, std::vector<std::string>& failed)
{
    std::vector<const TransferItem*> frames;
    for (const TransferItem& item : files)
        if (item.transferred) frames.push_back(&item);
    if (frames.empty()) return;
    // The camera numbers the frames after a deleted one down by one: the highest go first.
    std::stable_sort(
        frames.begin(), frames.end(),
        [](const TransferItem* a, const TransferItem* b) { return a->handle > b->handle; });
    std::vector<bool> deleted(frames.size(), false);
    if (!m_busy) {
        m_cancel = false;
        m_cancelledByUser = false;
        (void)RunOnCamera(
            [this, &frames, &deleted] {
                if (!OpenPort()) return -1;
                const ClosingScope closing(*this);
                for (size_t i = 0; i < frames.size(); ++i)
                    deleted[i] = EnterFolderOf(frames[i]->source) &&
                                 camera_delete_frame(m_session.get(),
                                                     {std::to_string(frames[i]->handle)}) == 0;
                return 0;
            },
            CameraWait::LateStatus, IDS_SERIAL_WAITING);
    }
    for (size_t i = 0; i < frames.size(); ++i)
        if (!deleted[i]) failed.push_back(frames[i]->source);
}

bool CTransfererSI::GetCameraModel(std::string& make, std::string& model)
{
    make.clear();
    model.clear();
    if (m_busy) return false;
    m_cancel = false;
    m_cancelledByUser = false;
    // The first folder that lists a frame gives the picture; the camera stays in it.
    const std::string temp = GetTempFilePath();
    if (temp.empty()) return false;
    const int fetched = RunOnCamera(
        [this, &temp] {
            if (!OpenPort()) return -1;
            const ClosingScope closing(*this);
            SerialFrameList frames;
            (void)camera_descend(m_session.get(), 0, "\\",
                                 [&frames](eph_iob* session, const std::string& path) {
                                     const int result = camera_list_folder(session, path, &frames);
                                     return result != 0 ? result : frames.empty() ? 0 : 1;
                                 });
            if (frames.empty()) return -1;
            return camera_fetch_frame(m_session.get(), {std::to_string(frames.front().frame), temp},
                                      CameraFramePicture);
        },
        CameraWait::Status, IDS_SERIAL_CONNECTING);
    // A picture without EXIF leaves both empty: no model is known then.
    if (fetched == 0) (void)ReadCameraModelFromExif(temp, make, model);
    ::unlink(temp.c_str());
    return !make.empty() || !model.empty();
}
