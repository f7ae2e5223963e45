// A long command run as a job of a one-thread worker while the progress window shows it: the
// bar follows the job's progress reports, the text line the names the job hands over, and the
// window's Cancel (its button, Escape or the close box) cancels the job within a moment. The
// window's thread never waits on the job; once the job has ended, cancelled or not, the window
// closes and the command's finishing step runs on that thread.
//
// The progress window either shows as the job starts (a command that knows its count up front)
// or is opened and closed by the job itself (a run that counts its files first). Questions the
// job asks go through CJobContext::Call, over Owner() or the progress window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "framework/Worker.h"

class CProgressDlg;

class CJobProgressWindow : public QObject
{
public:
    using Work = std::function<void(CWorker::CJobContext& context)>;

    // The progress window goes over owner, which it disables while it shows.
    explicit CJobProgressWindow(QWidget* owner = nullptr);
    // Cancels a running job and waits for it to end; its finishing step does not run.
    ~CJobProgressWindow() override;
    CJobProgressWindow(const CJobProgressWindow&) = delete;
    CJobProgressWindow& operator=(const CJobProgressWindow&) = delete;

    // Shows the progress window over owner (from now on the owner) with the bar's range and
    // schedules work. finish runs on this thread once work has returned and the window has
    // closed. False, and nothing done, while an earlier job still runs.
    bool Start(QWidget* owner, int range, Work work, std::function<void()> finish = {});
    // Schedules work without a progress window: the job opens it with OpenProgress once it
    // knows its count. Otherwise as above.
    bool Start(Work work, std::function<void()> finish = {});
    // Start, then waits until the job has ended: the window's events go on meanwhile, user input
    // included, which can only reach the progress window since it disables the owner. Should
    // the wait end early (the program quits), the job is cancelled and waited for.
    void Run(Work work);
    // A job was started and has not finished yet.
    bool IsRunning() const { return m_running; }
    // Cancels the running job; it stops at its next check and then finishes as usual.
    void Cancel();
    // For quitting the program: cancels the running job of every such window, and whether one
    // still runs (UI thread).
    static void CancelAll();
    static bool AnyRunning();
    // Runs handler on this thread with true just before the progress window shows and with
    // false once it has closed again, so that a window it would cover can make way meanwhile.
    void SetProgressWindowHandler(std::function<void(bool shown)> handler);

    // For the job, from its thread:
    // Opens the progress window with count steps and waits until it shows.
    void OpenProgress(CWorker::CJobContext& context, int count);
    // The progress window's text line (the file being worked on).
    void ShowText(CWorker::CJobContext& context, const std::string& text);
    // Moves the bar on by one step, or to position, of the count given to OpenProgress.
    void Step(CWorker::CJobContext& context);
    void SetPosition(CWorker::CJobContext& context, int position);
    // Closes the progress window and waits until it is gone.
    void CloseProgress(CWorker::CJobContext& context);

    QWidget* Owner() const { return m_owner.data(); }
    // The progress window while it shows, otherwise null.
    QWidget* ProgressWindow() const;

private:
    bool Schedule(Work work, std::function<void()> finish);
    void OpenProgressWindow(int range);
    void CloseProgressWindow();
    // Ends the job of generation: finishing steps of jobs already over are ignored.
    void Finish(unsigned generation);

    QPointer<QWidget> m_owner;
    std::unique_ptr<CProgressDlg> m_progress;
    std::function<void(bool shown)> m_progressWindowHandler;
    // Reads the progress window's cancel flag, so that every way of cancelling it counts, and
    // notices the end of a cancelled job.
    QTimer m_cancelWatch;
    std::function<void()> m_finish;
    bool m_running = false;
    bool m_cancelSent = false;
    unsigned m_generation = 0;
    // Steps done and their count, kept on the job's thread.
    int m_position = 0;
    int m_range = 0;
    // Last, so it goes first: its destruction cancels the job and joins its thread while the
    // rest is still whole.
    std::unique_ptr<CWorker> m_worker;
};
