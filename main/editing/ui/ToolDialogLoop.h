// The batch tool dialogs (convert, resize, borders) run application modal in a loop of their
// own, so that while one of their jobs shows its progress the dialog can step aside (hidden,
// no longer modal) and the windows behind it answer meanwhile.
#pragma once

class CJobProgressWindow;
class QDialog;

// Runs a tool dialog application modal until it ends, like exec, but in a loop that does not
// end when the dialog hides; meanwhile the dialog steps aside for the progress of job (see
// StepAsideForProgress). IDOK or IDCANCEL.
int RunToolDialog(QDialog& dialog, CJobProgressWindow& job);
// Lets dialog step aside while the progress window of job shows, when RunToolDialog runs it;
// it comes back, modal again, once the progress window has closed.
void StepAsideForProgress(CJobProgressWindow& job, QDialog& dialog);
