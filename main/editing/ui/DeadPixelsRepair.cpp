/*
 * Runs the dead-pixel repair as one job and returns when it has ended. The manager reports
 * progress and problems through an adapter, which turns them into calls on the job's progress
 * window and into message boxes put through the job context. The adapter holds only references to
 * the context and the window, so it lives inside the job's function and ends with it.
 */
#include "main/editing/ui/DeadPixelsRepair.h"

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/core/ui/JobProgressWindow.h"
#include "resources/TextIds.h"

namespace {

// The repair's progress in the job's window and its messages over the window it runs for.
class CJobRepairPrompts : public IDeadPixelRepairPrompts
{
public:
    CJobRepairPrompts(CWorker::CJobContext& context, CJobProgressWindow& job)
        : m_context(context), m_job(job)
    {
    }

    void StartProgress(int count) override { m_job.OpenProgress(m_context, count); }
    void SetProgressText(const std::string& fileName) override
    {
        m_job.ShowText(m_context, fileName);
    }
    void AdvanceProgress() override { m_job.Step(m_context); }
    void EndProgress() override { m_job.CloseProgress(m_context); }
    void ReportCopyFailed(const std::string& baseName) override
    {
        (void)m_context.Call([&] {
            (void)ShowMessageText(m_job.Owner(),
                                  FormatResString(IDS_DEAD_PIXELS_COPY_FAILED, baseName),
                                  MB_ICONERROR, MB_OK);
        });
    }
    void ReportDamaged(const std::vector<std::string>& paths) override
    {
        // One name to a line with no break at the end: two damaged pictures give "a.jpg", a line
        // break and "b.jpg" in a single message.
        std::string names;
        for (const std::string& path : paths) {
            if (!names.empty()) names += "\n";
            names += GetFileName(path);
        }
        (void)m_context.Call([&] {
            (void)ShowMessageText(m_job.Owner(),
                                  FormatResString(IDS_DEAD_PIXELS_DAMAGED_PICTURES, names),
                                  MB_ICONEXCLAMATION, MB_OK);
        });
    }
    bool IsCancelled() override { return m_context.IsCancelled(); }

private:
    CWorker::CJobContext& m_context;
    CJobProgressWindow& m_job;
};

}  // namespace

void RepairDeadPixels(const std::vector<std::string>& files, QWidget* owner)
{
    CJobProgressWindow job(owner);
    // Capturing files and job by reference is sound only because Run comes back after the job has
    // ended.
    job.Run([&](CWorker::CJobContext& context) {
        CJobRepairPrompts prompts(context, job);
        GetDeadPixelsMgr().FixFiles(files, prompts);
    });
}
