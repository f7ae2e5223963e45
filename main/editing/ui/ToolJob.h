// A long run of an editing tool (batch convert, resize and borders, raw development, dead-pixel
// detection and repair) on a worker thread, under a progress window over the tool's window.
// The window's thread stays free while it runs: the progress window's Cancel cancels the job,
// which looks at its cancel flag between files and between the steps of one, and the questions
// the job asks are answered on the window's thread while the job waits.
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
class QDialog;

class CToolJob : public QObject
{
public:
    using Work = std::function<void(CWorker::CJobContext& context)>;

    // Progress windows and questions go over owner.
    explicit CToolJob(QWidget* owner);
    // Cancels a job still running and waits for it to end.
    ~CToolJob() override;
    CToolJob(const CToolJob&) = delete;
    CToolJob& operator=(const CToolJob&) = delete;

    // Runs work on the worker and returns at once; done runs on the window's thread once it has
    // ended, cancelled or not, after its progress window closed. False, nothing started, while
    // an earlier job of this runner has not ended.
    bool Start(Work work, std::function<void()> done);
    // Start, then waits until done ran: the window's events go on meanwhile, user input
    // included, which can only reach the progress window since it disables the owner. Should
    // the wait end early (the program quits), the job is cancelled and waited for.
    void Run(Work work);
    bool IsRunning() const { return m_running; }
    // Cancels the running job as the progress window's Cancel does.
    void Cancel();
    // Whether a tool dialog run by RunToolDialog steps aside while the progress window shows
    // (on unless set).
    void SetStepAside(bool on) { m_stepAside = on; }

    // For the job, from its thread:
    // Opens the progress window with count steps and waits until it shows.
    void OpenProgress(CWorker::CJobContext& context, int count);
    // The progress window's text line.
    void ShowText(CWorker::CJobContext& context, const std::string& text);
    // Moves the bar on by one step, or to position.
    void Step(CWorker::CJobContext& context);
    void SetPosition(CWorker::CJobContext& context, int position);
    // Closes the progress window and waits until it is gone.
    void CloseProgress(CWorker::CJobContext& context);
    // Runs question on the window's thread and waits for it; false, without running it, once
    // the job is cancelled.
    static bool Ask(CWorker::CJobContext& context, const std::function<void()>& question);

    // The progress window while it is open (tests press its Cancel); null otherwise.
    CProgressDlg* Progress() const { return m_progress.get(); }
    QWidget* Owner() const { return m_owner.data(); }

private:
    // Every few milliseconds while a job runs: passes a Cancel of the progress window on to
    // the worker and notices the end of a cancelled job, whose own posts are dropped.
    void Poll();
    void Finish();
    // Closes the progress window and brings back a tool dialog that stepped aside for it.
    void CloseProgressWindow();

    QPointer<QWidget> m_owner;
    std::unique_ptr<CProgressDlg> m_progress;
    QTimer m_poll;
    std::function<void()> m_done;
    bool m_running = false;
    bool m_cancelSent = false;
    bool m_stepAside = true;
    bool m_steppedAside = false;
    // Steps done, counted on the job's thread.
    int m_position = 0;
    int m_range = 0;
    // Last, so that it is destroyed first: its destruction cancels the job and lets it go
    // before anything the job uses goes.
    CWorker m_worker;
};

// Runs a tool dialog application modal until it ends, like exec, but in a loop that does not
// end when the dialog hides: while a job of the dialog shows its progress, the dialog steps
// aside (SetToolDialogRunning) so that the other windows answer meanwhile. IDOK or IDCANCEL.
int RunToolDialog(QDialog& dialog);
// Hides a dialog RunToolDialog runs and lets the other windows take input (running), or shows it
// modal again; nothing for a dialog run otherwise (exec).
void SetToolDialogRunning(QDialog& dialog, bool running);
