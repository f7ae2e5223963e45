#include "main/editing/ui/ToolJob.h"

#include <QDialog>
#include <QEventLoop>
#include <QVariant>

#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"

namespace {

// How often the runner looks at the progress window's Cancel and at the worker.
constexpr int kPollMs = 20;
// Marks a dialog that RunToolDialog runs.
constexpr const char* kToolLoopProperty = "lumbraToolDialogLoop";

}  // namespace

CToolJob::CToolJob(QWidget* owner) : m_owner(owner)
{
    m_poll.setInterval(kPollMs);
    QObject::connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
}

CToolJob::~CToolJob()
{
    m_worker.Cancel();
    if (m_running) (void)m_worker.Wait();
    m_poll.stop();
    m_steppedAside = false;
    if (m_progress) m_progress->Close();
}

bool CToolJob::Start(Work work, std::function<void()> done)
{
    if (m_running) return false;
    m_running = true;
    m_cancelSent = false;
    m_done = std::move(done);
    m_position = m_range = 0;
    m_poll.start();
    m_worker.Schedule(
        this,
        [this, work = std::move(work)](CWorker::CJobContext& context) {
            work(context);
            context.Post([this] { Finish(); });
        },
        [this](int position, int /*range*/) {
            if (m_progress) m_progress->SetPos(position);
        });
    return true;
}

void CToolJob::Run(Work work)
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
    m_worker.Cancel();
    (void)m_worker.Wait();
    Finish();
}

void CToolJob::Cancel()
{
    if (!m_running || m_cancelSent) return;
    m_cancelSent = true;
    m_worker.Cancel();
}

void CToolJob::Poll()
{
    if (m_progress && m_progress->IsCancelled()) Cancel();
    // A cancelled job's posts are dropped, its final one too: its end shows here.
    if (m_cancelSent && !m_worker.IsBusy()) Finish();
}

void CToolJob::Finish()
{
    if (!m_running) return;
    m_running = false;
    m_poll.stop();
    CloseProgressWindow();
    std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    if (done) done();
}

void CToolJob::OpenProgress(CWorker::CJobContext& context, int count)
{
    m_position = 0;
    m_range = count;
    (void)context.Call([this, count] {
        // A tool dialog steps aside while its files are worked on, so the windows behind it
        // answer meanwhile; its progress window stays.
        auto* dialog = qobject_cast<QDialog*>(m_owner.data());
        m_progress = std::make_unique<CProgressDlg>(m_owner.data());
        if (m_stepAside && dialog && dialog->property(kToolLoopProperty).toBool()) {
            SetToolDialogRunning(*dialog, true);
            m_steppedAside = true;
        }
        m_progress->SetRange(count);
        m_progress->ShowWindow();
    });
}

void CToolJob::ShowText(CWorker::CJobContext& context, const std::string& text)
{
    context.Post([this, text] {
        if (m_progress) m_progress->SetText(text);
    });
}

void CToolJob::Step(CWorker::CJobContext& context)
{
    context.ReportProgress(++m_position, m_range);
}

void CToolJob::SetPosition(CWorker::CJobContext& context, int position)
{
    m_position = position;
    context.ReportProgress(position, m_range);
}

void CToolJob::CloseProgress(CWorker::CJobContext& context)
{
    (void)context.Call([this] { CloseProgressWindow(); });
}

void CToolJob::CloseProgressWindow()
{
    if (m_progress) {
        m_progress->Close();
        m_progress.reset();
    }
    if (!m_steppedAside) return;
    m_steppedAside = false;
    // The dialog comes back for the messages at the end and for the user's next try.
    if (auto* dialog = qobject_cast<QDialog*>(m_owner.data())) SetToolDialogRunning(*dialog, false);
}

bool CToolJob::Ask(CWorker::CJobContext& context, const std::function<void()>& question)
{
    return context.Call(question);
}

int RunToolDialog(QDialog& dialog)
{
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

void SetToolDialogRunning(QDialog& dialog, bool running)
{
    if (!dialog.property(kToolLoopProperty).toBool()) return;
    // Modality changes only take effect while the window is hidden.
    dialog.hide();
    dialog.setWindowModality(running ? Qt::NonModal : Qt::ApplicationModal);
    if (!running) dialog.show();
}
