/*
 * Asks a question with three radio buttons and turns the way the dialog is closed into a
 * MigrateChoice. The constructor checks the button that matches the preset m_choice, accept()
 * replaces m_choice with the checked button, and reject() replaces it with Cancelled. Callers
 * therefore read Choice() after the dialog has closed.
 */
#include "main/catalogue/ui/DatabaseConvertDlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"

CDatabaseConvertDlg::CDatabaseConvertDlg(QWidget* parent) : QDialog(parent)
{
    auto* text = new QLabel(this);
    SetControlId(text, IDC_DATABASE_CONVERT_TEXT);
    text->setWordWrap(true);
    auto* top = new CSeparator(this);
    SetControlId(top, IDC_DATABASE_CONVERT_LINE_TOP);
    auto* group = new QButtonGroup(this);
    // A button's position here is also the MigrateChoice value: the constructor checks the button
    // at int(m_choice) and accept() casts the index back. The order must follow the enumeration,
    // or the user's answer would mean something else.
    const int ids[3] = {IDC_DATABASE_CONVERT_ALL, IDC_DATABASE_CONVERT_OFFLINE,
                        IDC_DATABASE_CONVERT_NOTHING};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QRadioButton(this);
        SetControlId(m_buttons[i], ids[i]);
        group->addButton(m_buttons[i], i);
    }
    m_buttons[int(m_choice)]->setChecked(true);
    auto* line = new CSeparator(this);
    SetControlId(line, IDC_DATABASE_CONVERT_LINE);
    auto* ok = new QPushButton(this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    auto* cancel = new QPushButton(this);
    SetControlId(cancel, IDCANCEL);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(top);
    for (QRadioButton* button : m_buttons) layout->addWidget(button);
    layout->addStretch(1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CDatabaseConvertDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CDatabaseConvertDlg::reject);
    ApplyDialogTexts(this, IDD_DATABASE_CONVERT);
}

void CDatabaseConvertDlg::accept()
{
    for (int i = 0; i < 3; ++i)
        if (m_buttons[i]->isChecked()) m_choice = MigrateChoice(i);
    QDialog::accept();
}

void CDatabaseConvertDlg::reject()
{
    // Without this the preset choice would remain and look like an answer.
    m_choice = MigrateChoice::Cancelled;
    QDialog::reject();
}
