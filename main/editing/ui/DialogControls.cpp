/*
 * Builds the controls the editing dialogs share and tags them through WithId as they are made.
 */
#include "main/editing/ui/DialogControls.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "main/core/ui/MessageBox.h"

QSpinBox* MakeArrowsSpin(QWidget* parent, int id)
{
    auto* spin = WithId(id, new QSpinBox(parent));
    spin->setFixedWidth(18);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The number stands in the field beside the spin button, so its own line edit is hidden.
    if (auto* text = spin->findChild<QLineEdit*>()) text->setVisible(false);
    return spin;
}

void AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, QWidget* parent)
{
    // Only the ownership of the buttons changes with parent; their clicks go to the dialog in
    // either case.
    if (!parent) parent = dialog;
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto* ok = WithId(IDOK, new QPushButton(parent));
    ok->setDefault(true);
    buttons->addWidget(ok);
    auto* cancel = WithId(IDCANCEL, new QPushButton(parent));
    buttons->addWidget(cancel);
    // accept and reject are virtual: each dialog's own override runs.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
