#include "main/core/ui/JobProgressWindow.h"

#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"

namespace {

// How often the progress window's cancel flag is read: well within the moment a Cancel may take.
constexpr int kCancelWatchMs = 20;

// Every job window of the program (UI thread only).
std::vector<CJobProgressWindow*>& JobWindows()
{
    static std::vector<CJobProgressWindow*> windows;
    return windows;
}

}  // namespace

CJobProgressWindow::CJobProgressWindow(QWidget* owner)
    : m_owner(owner), m_worker(std::make_unique<CWorker>())
{
    JobWindows().push_back(this);
    m_cancelWatch.setInterval(kCancelWatchMs);
    connect(&m_cancelWatch, &QTimer::timeout, this, [this] {
        if (m_progress && m_progress->IsCancelled()) Cancel();
        // A job cancelled before it ran is dropped unrun, with nothing to say it has ended.
        if (m_cancelSent && !m_worker->IsBusy()) Finish(m_generation);
    });
}

CJobProgressWindow::~CJobProgressWindow()
{
    std::vector<CJobProgressWindow*>& windows = JobWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    m_worker.reset();
    if (m_progress) m_progress->Close();
}

bool CJobProgressWindow::Start(QWidget* owner, int range, Work work, std::function<void()> finish)
{
    if (m_running) return false;
    m_owner = owner;
    OpenProgressWindow(range);
    return Schedule(std::move(work), std::move(finish));
}

bool CJobProgressWindow::Start(Work work, std::function<void()> finish)
{
    if (m_running) return false;
    return Schedule(std::move(work), std::move(finish));
}

bool CJobProgressWindow::Schedule(Work work, std::function<void()> finish)
{
    m_running = true;
    m_cancelSent = false;
    m_finish = std::move(finish);
    m_position = m_range = 0;
    m_cancelWatch.start();
    m_worker->Schedule(
        this,
        [this, generation = ++m_generation, work = std::move(work)](CWorker::CJobContext& context) {
            if (!context.IsCancelled()) work(context);
            // The finishing step comes after everything the job posted. A cancelled job's
            // posts are dropped, and so would be a call: then it is queued on its own.
            if (!context.Call([this, generation] { Finish(generation); }))
                QMetaObject::invokeMethod(
                    this, [this, generation] { Finish(generation); }, Qt::QueuedConnection);
        },
        [this](int position, int) {
            if (m_progress) m_progress->SetPos(position);
        });
    return true;
}

void CJobProgressWindow::Run(Work work)
{
    QEventLoop loop;
    bool ended = false;
    if (!Start(std::move(work), [&] {
            ended = true;
            loop.quit();
        }))
        return;
    if (!ended) loop.exec();
    if (ended) return;
    // The program is quitting underneath: the job must not outlive this call's frame.
    m_worker->Cancel();
    (void)m_worker->Wait();
    Finish(m_generation);
}

void CJobProgressWindow::Cancel()
{
    if (!m_running || m_cancelSent) return;
    m_cancelSent = true;
    m_worker->Cancel();
}

void CJobProgressWindow::CancelAll()
{
    // A copy: a cancel may finish a job, whose finishing step may destroy its window.
    const std::vector<CJobProgressWindow*> windows = JobWindows();
    for (CJobProgressWindow* window : windows) {
        const std::vector<CJobProgressWindow*>& live = JobWindows();
        if (std::find(live.begin(), live.end(), window) != live.end()) window->Cancel();
    }
}

bool CJobProgressWindow::AnyRunning()
{
    for (const CJobProgressWindow* window : JobWindows())
        if (window->m_running) return true;
    return false;
}

void CJobProgressWindow::SetProgressWindowHandler(std::function<void(bool shown)> handler)
{
    m_progressWindowHandler = std::move(handler);
}

void CJobProgressWindow::OpenProgress(CWorker::CJobContext& context, int count)
{
    m_position = 0;
    m_range = count;
    (void)context.Call([this, count] { OpenProgressWindow(count); });
}

void CJobProgressWindow::OpenProgressWindow(int range)
{
    m_progress = std::make_unique<CProgressDlg>(m_owner.data());
    if (m_progressWindowHandler) m_progressWindowHandler(true);
    m_progress->SetRange(range);
    m_progress->ShowWindow();
    // The button cancels at once; Escape and the close box are seen by the watch.
    if (auto* button = FindControl<QPushButton>(m_progress->GetWindow(), IDCANCEL))
        connect(button, &QPushButton::clicked, this, [this] { Cancel(); });
}

void CJobProgressWindow::ShowText(CWorker::CJobContext& context, const std::string& text)
{
    context.Post([this, text] {
        if (m_progress) m_progress->SetText(text);
    });
}

void CJobProgressWindow::Step(CWorker::CJobContext& context)
{
    context.ReportProgress(++m_position, m_range);
}

void CJobProgressWindow::SetPosition(CWorker::CJobContext& context, int position)
{
    m_position = position;
    context.ReportProgress(position, m_range);
}

void CJobProgressWindow::CloseProgress(CWorker::CJobContext& context)
{
    (void)context.Call([this] { CloseProgressWindow(); });
}

void CJobProgressWindow::CloseProgressWindow()
{
    if (!m_progress) return;
    m_progress->Close();
    m_progress.reset();
    if (m_progressWindowHandler) m_progressWindowHandler(false);
}

QWidget* CJobProgressWindow::ProgressWindow() const
{
    return m_progress ? m_progress->GetWindow() : nullptr;
}

void CJobProgressWindow::Finish(unsigned generation)
{
    if (!m_running || generation != m_generation) return;
    m_cancelWatch.stop();
    CloseProgressWindow();
    m_running = false;
    if (std::function<void()> finish = std::exchange(m_finish, {})) finish();
}
