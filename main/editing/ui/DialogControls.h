// Small pieces the editing dialogs build their controls with: a control tagged with its number,
// the arrows beside a number field, and the OK and Cancel row at the foot of a dialog.
#pragma once

#include "framework/ResourceUi.h"

class QBoxLayout;
class QDialog;
class QSpinBox;
class QWidget;

// The control with its number, by which texts and tests find it.
template <typename T>
T* WithId(int id, T* control)
{
    SetControlId(control, id);
    return control;
}

// The spin button beside a number field: only its arrows show; the field beside it holds the
// number.
QSpinBox* MakeArrowsSpin(QWidget* parent, int id);

// Adds the row of OK (the default button) and Cancel, pushed to the right, to the layout; the
// buttons belong to parent (the dialog when none is given), carry the ids IDOK and IDCANCEL for
// their texts and end the dialog through its accept and reject.
void AddOkCancelRow(QDialog* dialog, QBoxLayout* layout, QWidget* parent = nullptr);
