#include "main/download/ui/DownloadPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QMetaObject>
#include <QObject>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/FileHelpers.h"
#include "main/core/FileThumbnails.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OverwriteDlg.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/core/ui/StatusDlg.h"
#include "main/download/ui/PromptDlg.h"
#include "main/download/ui/SelectImagesDlg.h"
#include "main/download/TransfererDOS.h"
#include "resources/TextIds.h"

namespace {

// A fast disk copies hundreds of pictures a second, and drawing the window for each would take
// longer than copying it: the window takes a new text, handles its messages and gets a new
// preview at most at this pace.
constexpr qint64 kRefreshMs = 40;
// How often the window's thread looks at the progress window's Cancel, and a device's wait at
// its status, while the work goes on elsewhere.
constexpr int kWatchMs = 50;

bool OnWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

uint32_t IconFlag(TransferMessageIcon icon)
{
    switch (icon) {
        case TransferMessageIcon::Error:
            return MB_ICONERROR;
        case TransferMessageIcon::Warning:
            return MB_ICONWARNING;
        case TransferMessageIcon::Question:
            return MB_ICONQUESTION;
    }
    return 0;
}

}  // namespace

// What the UI thread and the preview worker share. The receiver lives on the UI thread and
// takes each finished picture by a queued call; the prompts drop it (under the lock) when
// they go, so a worker still running then hands its picture to no one.
struct CDownloadPrompts::PreviewWork
{
    std::mutex mutex;
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    std::atomic<bool> busy{false};
};

CDownloadPrompts::CDownloadPrompts(QWidget* owner)
    : m_owner(owner), m_previewWork(std::make_shared<PreviewWork>())
{
}

CDownloadPrompts::~CDownloadPrompts()
{
    std::lock_guard lock(m_previewWork->mutex);
    m_previewWork->receiver.reset();
}

void CDownloadPrompts::SetJob(CWorker::CJobContext* job) { m_job = job; }

bool CDownloadPrompts::InJob() const { return m_job.load() != nullptr && !OnWindowThread(); }

bool CDownloadPrompts::OnWindow(const std::function<void()>& callback)
{
    CWorker::CJobContext* job = m_job.load();
    if (!job || OnWindowThread()) {
        callback();
        return true;
    }
    return job->Call(callback);
}

void CDownloadPrompts::PostToWindow(std::function<void()> callback)
{
    CWorker::CJobContext* job = m_job.load();
    if (!job || OnWindowThread())
        callback();
    else
        job->Post(std::move(callback));
}

OverwriteAnswer CDownloadPrompts::AskOverwrite(const std::string& destination, bool readOnly)
{
    OverwriteAnswer answer = OverwriteAnswer::Cancel;
    OnWindow([&] {
        COverwriteDlg dialog(m_owner);
        dialog.SetFiles(destination, readOnly);
        switch (dialog.AskChoice()) {
            case OVERWRITE_THIS:
                answer = OverwriteAnswer::Overwrite;
                break;
            case OVERWRITE_ALL:
                answer = OverwriteAnswer::OverwriteAll;
                break;
            case OVERWRITE_SKIP:
                answer = OverwriteAnswer::Skip;
                break;
            case OVERWRITE_SKIP_ALL:
                answer = OverwriteAnswer::SkipAll;
                break;
            default:
                answer = OverwriteAnswer::Cancel;
                break;
        }
    });
    return answer;
}

bool CDownloadPrompts::AskGoOnAfterFailure(const std::string& destination,
                                           const std::string& reason)
{
    const std::string name = GetFileName(destination);
    const std::string text = reason.empty()
                                 ? FormatResString(IDS_TRANSFER_FAILED, name)
                                 : FormatResString(IDS_TRANSFER_FAILED_BECAUSE, name, reason);
    bool goOn = false;
    OnWindow([&] { goOn = ShowMessageText(m_owner, text, MB_ICONWARNING, MB_YESNO) == IDYES; });
    return goOn;
}

void CDownloadPrompts::ShowMessage(uint32_t textId, TransferMessageIcon icon)
{
    OnWindow([&] { ::ShowMessage(m_owner, textId, IconFlag(icon), MB_OK); });
}

void CDownloadPrompts::ShowMessageWithDetail(uint32_t textId, const std::string& detail,
                                             TransferMessageIcon icon)
{
    OnWindow(
        [&] { ShowMessageText(m_owner, FormatResString(textId, detail), IconFlag(icon), MB_OK); });
}

bool CDownloadPrompts::AskQuestion(uint32_t textId, TransferMessageIcon icon,
                                   TransferButtons buttons, bool remembered)
{
    uint32_t style = MB_OK;
    switch (buttons) {
        case TransferButtons::Ok:
            style = MB_OK;
            break;
        case TransferButtons::OkCancel:
            style = MB_OKCANCEL;
            break;
        case TransferButtons::YesNo:
            style = MB_YESNO;
            break;
        case TransferButtons::YesNoDefaultNo:
            style = MB_YESNO | MB_DEFBUTTON2;
            break;
    }
    int answer = IDCANCEL;
    OnWindow([&] {
        answer = ::ShowMessage(m_owner, textId, IconFlag(icon), style,
                               remembered ? static_cast<int>(textId) : 0, remembered);
    });
    return answer == IDYES || answer == IDOK;
}

int CDownloadPrompts::AskDescription(const DescriptionRequest& request, OleDate& date,
                                     std::string& description)
{
    int answer = DescriptionCancelled;
    OnWindow([&] {
        CPromptDlg dialog(static_cast<int>(request.textId), m_owner);
        if (request.pictures)
            dialog.SetImages(*request.pictures, request.pictureSource, request.navigation);
        dialog.SetDateEnabled(request.dateEnabled);
        if (request.hasPrevious)
            dialog.SetInitialValues(request.previousDate, request.previousDescription);
        answer = dialog.Ask(date, description);
    });
    return answer;
}

bool CDownloadPrompts::SelectPictures(TransferItemList& files, ITransferer* pictureSource)
{
    bool chosen = false;
    OnWindow([&] { chosen = SelectPicturesToDownload(m_owner, files, pictureSource); });
    return chosen;
}

void CDownloadPrompts::OpenFolder(const std::string& folder)
{
    PostToWindow([folder] { ShellOpenUrl(folder); });
}

int CDownloadPrompts::ChooseCamera(const std::vector<std::string>& names)
{
    if (names.empty()) return -1;
    int choice = -1;
    OnWindow([&] {
        QDialog dialog(m_owner);
        dialog.setObjectName("ChooseCamera");
        dialog.setWindowTitle(QString::fromStdString(LoadResString(IDS_CHOOSE_CAMERA_TITLE)));
        auto* layout = new QVBoxLayout(&dialog);
        auto* prompt = new QLabel(QString::fromStdString(LoadResString(IDS_CHOOSE_CAMERA_PROMPT)));
        prompt->setWordWrap(true);
        layout->addWidget(prompt);
        auto* list = new QListWidget;
        list->setObjectName("CameraList");
        for (const std::string& name : names) list->addItem(QString::fromStdString(name));
        list->setCurrentRow(0);
        layout->addWidget(list);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
        if (dialog.exec() == QDialog::Accepted) choice = list->currentRow();
    });
    return choice;
}

void CDownloadPrompts::ShowStatus(const std::string& text)
{
    OnWindow([&] {
        if (!m_status) {
            // Over whatever window the user works in now (the picture picker asks for
            // thumbnails), and the only one that takes input while the device is read: its
            // Cancel.
            QWidget* over = QApplication::activeModalWidget();
            m_status = std::make_unique<CStatusDlg>(over ? over : m_owner.data());
            m_status->OfferCancel();
            if (QWidget* window = m_status->GetWindow())
                window->setWindowModality(Qt::ApplicationModal);
            m_status->ShowWindow();
        }
        m_status->SetText(text);
    });
}

bool CDownloadPrompts::StatusCancelled()
{
    // A run that cannot reach the window any more counts as cancelled.
    bool cancelled = true;
    OnWindow([&] { cancelled = m_status && m_status->IsCancelled(); });
    return cancelled;
}

void CDownloadPrompts::HideStatus()
{
    OnWindow([&] {
        if (m_status) m_status->Close();
        m_status.reset();
    });
}

bool CDownloadPrompts::WaitForDevice(CWorker& device, const std::function<void()>& watch)
{
    if (!OnWindowThread()) return false;
    QEventLoop loop;
    // Queued behind the device's jobs on its one thread: it ends the wait as soon as they have.
    device.Schedule(
        &loop, [&loop](CWorker::CJobContext& context) { context.Post([&loop] { loop.quit(); }); });
    QTimer timer;
    timer.setInterval(kWatchMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&watch] { watch(); });
    watch();
    timer.start();
    loop.exec();
    return true;
}

bool CDownloadPrompts::StopRequested()
{
    if (m_stop) return true;
    CWorker::CJobContext* job = m_job.load();
    return job && job->IsCancelled();
}

void CDownloadPrompts::RequestStop() { m_stop = true; }

void CDownloadPrompts::BeginProgress(uint64_t range)
{
    ++m_progressRun;
    m_stop = false;
    m_lastPreviewRequest.invalidate();
    m_lastPump.invalidate();
    m_divisor = range / INT_MAX + 1;
    m_range = static_cast<int>(range / m_divisor);
    m_progressUp = true;
    OnWindow([this] { BeginProgressHere(static_cast<uint64_t>(m_range.load())); });
}

void CDownloadPrompts::BeginProgressHere(uint64_t range)
{
    m_textPending = m_previewPending = false;
    m_pendingPreview = QImage();
    m_lastText.invalidate();
    m_progress = std::make_unique<CProgressDlg>(m_owner);
    m_progress->SetRange(static_cast<int>(range));
    if (QWidget* window = m_progress->GetWindow()) {
        // The run goes on elsewhere: the Cancel button (and Escape, which presses it) raises
        // the flag the run reads, and the window takes the latest text meanwhile.
        if (auto* cancel = FindControl<QPushButton>(window, IDCANCEL))
            QObject::connect(cancel, &QPushButton::clicked, window, [this] { RequestStop(); });
        auto* watch = new QTimer(window);
        QObject::connect(watch, &QTimer::timeout, window, [this] {
            if (m_progress && m_progress->IsCancelled()) RequestStop();
            RefreshProgress();
        });
        watch->start(kWatchMs);
    }
    m_progress->ShowWindow();
    m_progress->StartTimeLeft();
}

void CDownloadPrompts::ShowProgress(int position, int range)
{
    if (!m_progress) return;
    (void)range;
    m_progress->SetPos(position);
    RefreshProgress();
}

void CDownloadPrompts::SetProgressText(const std::string& text)
{
    PostToWindow([this, text] {
        if (!m_progress) return;
        m_pendingText = text;
        m_textPending = true;
        RefreshProgress();
    });
}

void CDownloadPrompts::RefreshProgress()
{
    if (!m_progress) return;
    if (m_previewPending) {
        m_progress->ShowPreviewImage(m_pendingPreview);
        m_pendingPreview = QImage();
        m_previewPending = false;
    }
    // A file that took a while to copy is followed by the next one's name at once.
    if (m_textPending && (!m_lastText.isValid() || m_lastText.hasExpired(kRefreshMs))) {
        m_lastText.start();
        m_textPending = false;
        m_progress->SetText(m_pendingText);
    }
}

void CDownloadPrompts::SetProgressPreview(const QImage& image)
{
    PostToWindow([this, image] {
        if (m_progress) m_progress->ShowPreviewImage(image);
    });
}

void CDownloadPrompts::SetProgressPicture(ITransferer& source, const TransferItem& item)
{
    if (!m_progressUp) return;
    // Only the files of a card or folder can be read beside the copy; a device back-end may
    // serve one request at a time.
    if (!dynamic_cast<CTransfererDOS*>(&source)) {
        // Asked of the camera in line, between two files: at most once per refresh, so that
        // the thumbnails never cost more time than the copies.
        if (m_lastPreviewRequest.isValid() && !m_lastPreviewRequest.hasExpired(kRefreshMs)) return;
        m_lastPreviewRequest.start();
        ITransferPrompts::SetProgressPicture(source, item);
        return;
    }
    if (m_lastPreviewRequest.isValid() && !m_lastPreviewRequest.hasExpired(kRefreshMs)) return;
    bool idle = false;
    if (!m_previewWork->busy.compare_exchange_strong(idle, true)) return;
    m_lastPreviewRequest.start();
    const PreviewMaker maker = m_previewMaker ? m_previewMaker : PreviewMaker(&MakeProgressPreview);
    QThreadPool::globalInstance()->start([work = m_previewWork, maker, self = this,
                                          run = m_progressRun.load(), from = item.source,
                                          to = item.destination] {
        // A moved file may have left the card already; its copy shows the same picture.
        const std::string path = FileExists(from) || !FileExists(to) ? from : to;
        QImage image;
        try {
            image = maker(path);
        } catch (...) {
            image = QImage();
        }
        {
            std::lock_guard lock(work->mutex);
            if (QObject* receiver = work->receiver.get())
                QMetaObject::invokeMethod(
                    receiver, [self, image, run] { self->ShowMadePreview(image, run); },
                    Qt::QueuedConnection);
        }
        work->busy = false;
    });
}

void CDownloadPrompts::ShowMadePreview(const QImage& image, uint64_t progressRun)
{
    if (!m_progress || progressRun != m_progressRun) return;
    // Shown at the next refresh of the window.
    m_pendingPreview = image;
    m_previewPending = true;
}

void CDownloadPrompts::SetPreviewMaker(PreviewMaker maker) { m_previewMaker = std::move(maker); }

bool CDownloadPrompts::IsMakingPreview() const { return m_previewWork->busy; }

QImage CDownloadPrompts::MakeProgressPreview(const std::string& path)
{
    const QSize box = CProgressDlg::PreviewSize();
    const int side = std::max(box.width(), box.height());
    std::unique_ptr<CqvImage> picture;
    try {
        // The quickest picture the file offers: a camera's ".thm" companion, the EXIF
        // thumbnail when it has the picture's shape (never a Fuji raw file's), a raw file's
        // embedded preview or a movie's frame; else the picture decoded at a reduced scale.
        picture = LoadThumbnail(path, side, true, 0x000000);
    } catch (...) {
        return {};
    }
    if (!picture || !picture->IsValid()) return {};
    QImage image = ToQImage(*picture);
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void CDownloadPrompts::SetProgressPosition(uint64_t position)
{
    const int scaled = static_cast<int>(position / m_divisor);
    CWorker::CJobContext* job = m_job.load();
    if (job && !OnWindowThread())
        job->ReportProgress(scaled, m_range);
    else if (m_progress)
        m_progress->SetPos(scaled);
}

bool CDownloadPrompts::PumpProgress()
{
    if (InJob()) return StopRequested();
    if (!m_progress) return false;
    // The window answers through its own event loop; the run only looks at the flag and, at a
    // pace the eye still takes for every file, hands the latest text to the window.
    if (!m_lastPump.isValid() || m_lastPump.hasExpired(kRefreshMs)) {
        m_lastPump.start();
        RefreshProgress();
    }
    return m_stop || m_progress->IsCancelled();
}

void CDownloadPrompts::EndProgress()
{
    ++m_progressRun;
    m_progressUp = false;
    OnWindow([this] { EndProgressHere(); });
}

void CDownloadPrompts::EndProgressHere()
{
    if (m_progress) m_progress->Close();
    m_progress.reset();
}
