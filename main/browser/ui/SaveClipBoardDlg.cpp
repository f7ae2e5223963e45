#include "main/browser/ui/SaveClipBoardDlg.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OutputFiles.h"
#include "main/core/ui/Separator.h"
#include "resources/TextIds.h"

CSaveClipBoardDlg::CSaveClipBoardDlg(QWidget* parent) : QDialog(parent)
{
    m_caption = new CStaticSeparator(QStringLiteral("Picture on the clipboard"), this);
    SetControlId(m_caption, IDC_SAVE_CLIPBOARD_CAPTION);
    m_preview = new CImagePreview(this);
    SetControlId(m_preview, IDC_SAVE_CLIPBOARD_PREVIEW);
    m_preview->setMinimumSize(320, 240);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok =
        buttons->addButton(QStringLiteral("&Save As..."), QDialogButtonBox::AcceptRole);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(cancel, IDCANCEL);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSaveClipBoardDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSaveClipBoardDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_preview, 1);
    layout->addWidget(buttons);

    ApplyDialogTexts(this, IDD_SAVE_CLIPBOARD);
}

CSaveClipBoardDlg::~CSaveClipBoardDlg() = default;

int CSaveClipBoardDlg::DoModal()
{
    if (!LoadClipboardImage()) return IDCANCEL;
    setWindowIcon(ResIcon(IDI_DIALOG_HEADER_DEFAULT));
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CSaveClipBoardDlg::LoadClipboardImage()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard ? clipboard->image() : QImage();
    std::unique_ptr<CqvImage> picture;
    if (image.width() > 0 && image.height() > 0) picture = Color8FromQImage(image);
    if (!picture || !picture->IsValid()) {
        ClearPreview();
        done(QDialog::Rejected);
        return false;
    }
    ClearPreview();
    m_picture = std::move(picture);
    m_preview->SetImage(ToQImage(*m_picture));
    return true;
}

void CSaveClipBoardDlg::OnClipboardCommand()
{
    // Without a picture on the clipboard the dialog closes itself: nothing is left to do.
    if (isVisible())
        (void)LoadClipboardImage();
    else
        DoModal();
}

void CSaveClipBoardDlg::accept()
{
    // A write that failed is told, so that the user does not count on a file that is not
    // there. The dialog ends once the picture was written; after a cancelled question (the
    // file dialog, the JPEG quality) or a failed write it stays with the picture, which the
    // user may save elsewhere or close.
    if (m_picture) {
        bool writeFailed = false;
        if (SaveImageWithDialog(*m_picture, 0, m_savePath, 0, this, false, &writeFailed) == 0) {
            if (writeFailed)
                ShowMessageText(this, FormatResString(IDS_PICTURE_NOT_SAVED, m_savePath),
                                MB_ICONEXCLAMATION, MB_OK);
            return;
        }
    }
    ClearPreview();
    done(QDialog::Accepted);
}

void CSaveClipBoardDlg::reject()
{
    ClearPreview();
    done(QDialog::Rejected);
}

void CSaveClipBoardDlg::ClearPreview()
{
    m_preview->Clear();
    m_picture.reset();
}
