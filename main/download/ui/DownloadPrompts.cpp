#include "main/download/ui/DownloadPrompts.h"

#include <QImage>
#include <climits>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OverwriteDlg.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/download/ui/PromptDlg.h"
#include "main/download/ui/SelectImagesDlg.h"

namespace {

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

CDownloadPrompts::CDownloadPrompts(QWidget* owner) : m_owner(owner) {}

CDownloadPrompts::~CDownloadPrompts() = default;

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

bool CDownloadPrompts::AskGoOnAfterFailure(const std::string& destination)
{
    return ShowMessageText(m_owner, FormatResString(5344, GetFileName(destination)), MB_ICONWARNING,
                           MB_YESNO) == IDYES;
}

void CDownloadPrompts::ShowMessage(uint32_t textId, TransferMessageIcon icon)
{
    ::ShowMessage(m_owner, textId, IconFlag(icon), MB_OK);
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

void CDownloadPrompts::BeginProgress(uint64_t range)
{
    m_progress = std::make_unique<CProgressDlg>(m_owner);
    m_divisor = range / INT_MAX + 1;
    m_progress->SetRange(static_cast<int>(range / m_divisor));
    m_progress->ShowWindow();
    m_progress->StartTimeLeft();
}

void CDownloadPrompts::SetProgressText(const std::string& text)
{
    if (m_progress) m_progress->SetText(text);
}

void CDownloadPrompts::SetProgressPreview(const QImage& image)
{
    if (m_progress) m_progress->SetPreviewImage(image);
}

void CDownloadPrompts::SetProgressPosition(uint64_t position)
{
    if (m_progress) m_progress->SetPos(static_cast<int>(position / m_divisor));
}

bool CDownloadPrompts::PumpProgress()
{
    if (!m_progress) return false;
    PumpMessages(m_progress->GetWindow());
    return m_progress->IsCancelled();
}

void CDownloadPrompts::EndProgress()
{
    if (m_progress) m_progress->Close();
    m_progress.reset();
}
