/*
 * Shows a modeless request for a disc and passes a cancel on to the burning. Cancel, Escape and
 * the close box all arrive in reject, which runs the stored callback before the window hides.
 */
#include "main/core/ui/WaitCdDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"

CWaitCdDlg::CWaitCdDlg(QWidget* parent, std::function<void()> onAbort)
    : QDialog(parent), m_onAbort(std::move(onAbort))
{
    // Modeless: the burn dialog's own loop keeps running while this window waits.
    setModal(false);
    // Closing only hides the window; its owner or parent deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* text = new QLabel(this);
    SetControlId(text, IDC_WAIT_CD_TEXT);
    text->setWordWrap(true);
    text->setMinimumWidth(340);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, IDCANCEL);
    connect(cancel, &QPushButton::clicked, this, &CWaitCdDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);

    ApplyDialogTexts(this, IDD_WAIT_CD);
    setWindowIcon(ResIcon(IDI_WAIT_CD));
}

// The flag is kept as a bare pointer and must outlive the dialog. With null, cancelling just
// closes the window.
CWaitCdDlg::CWaitCdDlg(QWidget* parent, std::atomic<bool>* abortFlag)
    : CWaitCdDlg(parent, [abortFlag] {
          if (abortFlag) abortFlag->store(true);
      })
{
}

void CWaitCdDlg::reject()
{
    // The burning is told to stop first, then the window goes.
    if (m_onAbort) m_onAbort();
    QDialog::reject();
}
