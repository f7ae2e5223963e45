// The usual button row of a small dialog: OK (IDOK, the default button) and Cancel (IDCANCEL),
// whose texts the dialog's resource may replace like those of every other control.
#pragma once

#include <functional>

class QDialog;
class QDialogButtonBox;

// Makes the row inside dialog. OK runs onOk, or accepts the dialog when none is given; Cancel
// rejects it. The caller places the row in its layout.
QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog, std::function<void()> onOk = {});
