#include "main/editing/ui/ToolDialogLoop.h"

#include <QDialog>
#include <QEventLoop>
#include <QVariant>
#include <utility>

#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"

namespace {

// Marks a dialog that RunToolDialog runs.
constexpr const char* kToolLoopProperty = "lumbraToolDialogLoop";

// Hides a dialog RunToolDialog runs and lets the other windows take input (running), or shows
// it modal again.
void SetToolDialogRunning(QDialog& dialog, bool running)
{
    // Modality changes only take effect while the window is hidden.
    dialog.hide();
    dialog.setWindowModality(running ? Qt::NonModal : Qt::ApplicationModal);
    if (!running) dialog.show();
}

}  // namespace

int RunToolDialog(QDialog& dialog, CJobProgressWindow& job)
{
    StepAsideForProgress(job, dialog);
    dialog.setProperty(kToolLoopProperty, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setResult(QDialog::Rejected);
    QEventLoop loop;
    const QMetaObject::Connection ended =
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec(QEventLoop::DialogExec);
    QObject::disconnect(ended);
    dialog.setProperty(kToolLoopProperty, false);
    return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void StepAsideForProgress(CJobProgressWindow& job, QDialog& dialog)
{
    job.SetProgressWindowHandler([&dialog, steppedAside = false](bool shown) mutable {
        if (shown) {
            // A dialog run by exec stays; it could not let the other windows answer anyway.
            steppedAside = dialog.property(kToolLoopProperty).toBool();
            if (steppedAside) SetToolDialogRunning(dialog, true);
        } else if (std::exchange(steppedAside, false)) {
            // The dialog comes back for the messages at the end and for the user's next try.
            SetToolDialogRunning(dialog, false);
        }
    });
}
