#include "main/core/ui/JobProgressWindow.h"

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <utility>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"

namespace {

// How often the progress window's cancel flag is read: well within the second a Cancel may take.
constexpr int kCancelWatchMs = 50;

}  // namespace

CJobProgressWindow::CJobProgressWindow() : m_worker(std::make_unique<CWorker>())
{
    m_cancelWatch.setInterval(kCancelWatchMs);
    connect(&m_cancelWatch, &QTimer::timeout, this, [this] {
        if (m_progress && m_progress->IsCancelled()) Cancel();
    });
}

CJobProgressWindow::~CJobProgressWindow()
{
    m_worker.reset();
    if (m_progress) m_progress->Close();
}

bool CJobProgressWindow::Start(QWidget* owner, int range, Work work, std::function<void()> finish)
{
    if (m_running) return false;
    m_running = true;
    m_finish = std::move(finish);
    m_progress = std::make_unique<CProgressDlg>(owner);
    m_progress->SetRange(range);
    m_progress->ShowWindow();
    // The button cancels at once; Escape and the close box are seen by the watch.
    if (auto* button = FindControl<QPushButton>(m_progress->GetWindow(), IDCANCEL))
        connect(button, &QPushButton::clicked, this, [this] { Cancel(); });
    m_cancelWatch.start();
    m_worker->Schedule(
        this,
        [this, work = std::move(work)](CWorker::CJobContext& context) {
            if (!context.IsCancelled()) work(context);
            // The finishing step comes after everything the job posted. A cancelled job's
            // posts are dropped, and so would be a call: then it is queued on its own.
            if (!context.Call([this] { Finish(); }))
                QMetaObject::invokeMethod(
                    this, [this] { Finish(); }, Qt::QueuedConnection);
        },
        [this](int position, int) {
            if (m_progress) m_progress->SetPos(position);
        });
    return true;
}

void CJobProgressWindow::ShowText(CWorker::CJobContext& context, const std::string& text)
{
    context.Post([this, text] {
        // Straight into the label: the dialog's own SetText would pump the event loop.
        if (auto* label = FindControl<QLabel>(ProgressWindow(), IDC_PROGRESS_TEXT))
            label->setText(QString::fromStdString(text));
    });
}

QWidget* CJobProgressWindow::ProgressWindow() const
{
    return m_progress ? m_progress->GetWindow() : nullptr;
}

void CJobProgressWindow::Cancel()
{
    if (m_running) m_worker->Cancel();
}

void CJobProgressWindow::Finish()
{
    if (!m_running) return;
    m_cancelWatch.stop();
    if (m_progress) m_progress->Close();
    m_progress.reset();
    m_running = false;
    if (std::function<void()> finish = std::exchange(m_finish, {})) finish();
}
