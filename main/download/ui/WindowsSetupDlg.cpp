/*
 * Lays out a fixed note with a line and the OK and Cancel buttons below it, then puts a header on
 * the dialog; it takes no input and keeps no state.
 */
#include "main/download/ui/WindowsSetupDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "framework/ResourceUi.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/download/ui/Wizard.h"
#include "resources/TextIds.h"
#include "main/core/ui/OkCancelButtons.h"

CWindowsSetupDlg::CWindowsSetupDlg(QWidget* parent) : QDialog(parent)
{
    auto* text = new QLabel(this);
    SetControlId(text, IDC_WINDOWS_SETUP_TEXT);
    text->setWordWrap(true);
    auto* line = new CSeparator(this);
    SetControlId(line, IDC_WINDOWS_SETUP_LINE);
    line->setFixedHeight(2);

    QDialogButtonBox* buttons = MakeOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addStretch(1);
    layout->addWidget(line);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    ApplyDialogTexts(this, IDD_WINDOWS_SETUP);
    // Set after ApplyDialogTexts, so that this text is the one that stays in the label.
    text->setText(ResText(IDS_WIZ_SYSTEM_SETUP_TEXT));
    setWindowIcon(ResIcon(IDI_DIALOG_HEADER_DEFAULT));
    // The pointer owns the header until the dialog has taken it. Without the release both would
    // delete it; if adding fails, the pointer deletes it here.
    auto header = std::make_unique<CDialogHeader>();
    if (AddDialogHeaderFromWindow(this, header.get(), -1))
        (void)header.release();  // now a child of the dialog
}
