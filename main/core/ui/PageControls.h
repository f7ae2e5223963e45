// Small builders the preference pages share: each makes a control on the page and gives it the
// id under which the page's dialog template holds its text (ApplyDialogTexts fills it in).
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <type_traits>

#include "framework/ResourceUi.h"

// A control of type Control on the page, carrying the id; a label shows plain text.
template <typename Control>
Control* MakeControl(QWidget* page, int id)
{
    auto* control = new Control(page);
    SetControlId(control, id);
    // Labels show what they are given as written (names, outside texts), never as markup.
    if constexpr (std::is_base_of_v<QLabel, Control>) control->setTextFormat(Qt::PlainText);
    return control;
}

// A label; with a buddy its mnemonic moves the focus to that control.
inline QLabel* MakeLabel(QWidget* page, int id, QWidget* buddy = nullptr)
{
    auto* label = MakeControl<QLabel>(page, id);
    if (buddy) label->setBuddy(buddy);
    return label;
}

inline QCheckBox* MakeCheckBox(QWidget* page, int id) { return MakeControl<QCheckBox>(page, id); }

// A push button that never becomes the default one: Enter in a page's field closes the sheet
// with OK rather than pressing the button.
inline QPushButton* MakeButton(QWidget* page, int id)
{
    auto* button = MakeControl<QPushButton>(page, id);
    button->setAutoDefault(false);
    return button;
}

// A narrow field for a number of a few digits.
inline QLineEdit* MakeNumberField(QWidget* page, int id)
{
    auto* field = MakeControl<QLineEdit>(page, id);
    field->setMaximumWidth(60);
    return field;
}

// Enables or disables the page's control of that id, when there is one.
inline void EnableControl(const QWidget* page, int id, bool enabled)
{
    if (QWidget* control = FindControl(page, id)) control->setEnabled(enabled);
}
