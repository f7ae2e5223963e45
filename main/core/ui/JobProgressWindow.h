// A long command run as a job on a worker thread while the progress window shows it: the bar
// follows the job's progress reports, the text line the names the job hands over, and the
// window's Cancel (its button, Escape or the close box) cancels the job within a moment. The
// window's thread never waits for the job; once the job has ended, cancelled or not, the
// window closes and the command's finishing step runs on that thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "framework/Worker.h"

class CProgressDlg;
class QWidget;

class CJobProgressWindow : public QObject
{
public:
    using Work = std::function<void(CWorker::CJobContext& context)>;

    CJobProgressWindow();
    // Cancels a running job and waits for it to end; its finishing step does not run.
    ~CJobProgressWindow() override;
    CJobProgressWindow(const CJobProgressWindow&) = delete;
    CJobProgressWindow& operator=(const CJobProgressWindow&) = delete;

    // Shows the progress window over owner (disabled while it is up) with the bar's range and
    // schedules work. finish runs on this thread once work has returned and the window has
    // closed. False, and nothing done, while an earlier job still runs.
    bool Start(QWidget* owner, int range, Work work, std::function<void()> finish = {});
    // Called by the job: the text line shows text (for the file being worked on).
    void ShowText(CWorker::CJobContext& context, const std::string& text);
    // A job was started and has not finished yet.
    bool IsRunning() const { return m_running; }
    // The progress window while a job runs, otherwise null.
    QWidget* ProgressWindow() const;
    // Cancels the running job; it stops at its next check and then finishes as usual.
    void Cancel();

private:
    void Finish();

    std::unique_ptr<CProgressDlg> m_progress;
    // Reads the progress window's cancel flag, so that every way of cancelling it counts.
    QTimer m_cancelWatch;
    std::function<void()> m_finish;
    bool m_running = false;
    // Last, so it goes first: its destruction cancels the job and joins its thread while the
    // rest is still whole.
    std::unique_ptr<CWorker> m_worker;
};
