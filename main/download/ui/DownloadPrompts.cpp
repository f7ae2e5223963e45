#include "main/download/ui/DownloadPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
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

OverwriteAnswer CDownloadPrompts::AskOverwrite(const std::string& destination, bool readOnly)
{
    COverwriteDlg dialog(m_owner);
    dialog.SetFiles(destination, readOnly);
    switch (dialog.AskChoice()) {
        case OVERWRITE_THIS:
            return OverwriteAnswer::Overwrite;
        case OVERWRITE_ALL:
            return OverwriteAnswer::OverwriteAll;
        case OVERWRITE_SKIP:
            return OverwriteAnswer::Skip;
        case OVERWRITE_SKIP_ALL:
            return OverwriteAnswer::SkipAll;
        default:
            return OverwriteAnswer::Cancel;
    }
}

bool CDownloadPrompts::AskGoOnAfterFailure(const std::string& destination,
                                           const std::string& reason)
{
    const std::string name = GetFileName(destination);
    const std::string text = reason.empty()
                                 ? FormatResString(IDS_TRANSFER_FAILED, name)
                                 : FormatResString(IDS_TRANSFER_FAILED_BECAUSE, name, reason);
    return ShowMessageText(m_owner, text, MB_ICONWARNING, MB_YESNO) == IDYES;
}

void CDownloadPrompts::ShowMessage(uint32_t textId, TransferMessageIcon icon)
{
    ::ShowMessage(m_owner, textId, IconFlag(icon), MB_OK);
}

void CDownloadPrompts::ShowMessageWithDetail(uint32_t textId, const std::string& detail,
                                             TransferMessageIcon icon)
{
    ShowMessageText(m_owner, FormatResString(textId, detail), IconFlag(icon), MB_OK);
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
    const int answer = ::ShowMessage(m_owner, textId, IconFlag(icon), style,
                                     remembered ? static_cast<int>(textId) : 0, remembered);
    return answer == IDYES || answer == IDOK;
}

int CDownloadPrompts::AskDescription(const DescriptionRequest& request, OleDate& date,
                                     std::string& description)
{
    CPromptDlg dialog(static_cast<int>(request.textId), m_owner);
    if (request.pictures)
        dialog.SetImages(*request.pictures, request.pictureSource, request.navigation);
    dialog.SetDateEnabled(request.dateEnabled);
    if (request.hasPrevious)
        dialog.SetInitialValues(request.previousDate, request.previousDescription);
    return dialog.Ask(date, description);
}

bool CDownloadPrompts::SelectPictures(TransferItemList& files, ITransferer* pictureSource)
{
    return SelectPicturesToDownload(m_owner, files, pictureSource);
}

void CDownloadPrompts::OpenFolder(const std::string& folder) { ShellOpenUrl(folder); }

int CDownloadPrompts::ChooseCamera(const std::vector<std::string>& names)
{
    if (names.empty()) return -1;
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
    if (dialog.exec() != QDialog::Accepted) return -1;
    return list->currentRow();
}

void CDownloadPrompts::ShowStatus(const std::string& text)
{
    if (!m_status) {
        // Over whatever window the user works in now (the picture picker asks for thumbnails),
        // and the only one that takes input while the device is read: its Cancel.
        QWidget* over = QApplication::activeModalWidget();
        m_status = std::make_unique<CStatusDlg>(over ? over : m_owner.data());
        m_status->OfferCancel();
        if (QWidget* window = m_status->GetWindow())
            window->setWindowModality(Qt::ApplicationModal);
        m_status->ShowWindow();
    }
    m_status->SetText(text);
}

bool CDownloadPrompts::StatusCancelled() { return m_status && m_status->IsCancelled(); }

void CDownloadPrompts::HideStatus()
{
    if (m_status) m_status->Close();
    m_status.reset();
}

void CDownloadPrompts::BeginProgress(uint64_t range)
{
    ++m_progressRun;
    m_textPending = m_previewPending = false;
    m_pendingPreview = QImage();
    m_lastText.invalidate();
    m_lastPreviewRequest.invalidate();
    m_lastPump.invalidate();
    m_progress = std::make_unique<CProgressDlg>(m_owner);
    m_divisor = range / INT_MAX + 1;
    m_progress->SetRange(static_cast<int>(range / m_divisor));
    m_progress->ShowWindow();
    m_progress->StartTimeLeft();
}

void CDownloadPrompts::SetProgressText(const std::string& text)
{
    if (!m_progress) return;
    m_pendingText = text;
    m_textPending = true;
    RefreshProgress();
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
    if (m_progress) m_progress->SetPreviewImage(image);
}

void CDownloadPrompts::SetProgressPicture(ITransferer& source, const TransferItem& item)
{
    if (!m_progress) return;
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
                                          run = m_progressRun, from = item.source,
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
    // Shown at the next refresh: the event loop delivers pictures while the copy pumps it.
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
    if (m_progress) m_progress->SetPos(static_cast<int>(position / m_divisor));
}

bool CDownloadPrompts::PumpProgress()
{
    if (!m_progress) return false;
    // Handling the window's messages after every one of hundreds of quick files costs more
    // than copying them; at this pace Cancel and the window still answer at once to the eye.
    // The first file always gets its turn.
    if (!m_lastPump.isValid() || m_lastPump.hasExpired(kRefreshMs)) {
        m_lastPump.start();
        PumpMessages(m_progress->GetWindow());
        RefreshProgress();
    }
    return m_progress && m_progress->IsCancelled();
}

void CDownloadPrompts::EndProgress()
{
    ++m_progressRun;
    if (m_progress) m_progress->Close();
    m_progress.reset();
}
