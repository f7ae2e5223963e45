// The batch tools' runs on the worker: the run's questions as message boxes over the tool
// dialog, asked from the job and answered on the window's thread, its progress in the job's
// progress window, and the number fields of the tool dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Worker.h"
#include "main/editing/BatchProcessor.h"

class CJobProgressWindow;
class QLineEdit;
class QWidget;

// The prompts of a run inside a job of a tool dialog.
class CBatchJobPrompts : public IBatchRunPrompts
{
public:
    CBatchJobPrompts(CWorker::CJobContext& context, CJobProgressWindow& job);

    void ShowError(uint32_t textId) override;
    void ReportDamaged(const std::vector<std::string>& sources) override;
    void ReportFailures(const std::vector<BatchFailure>& failures, bool nothingWritten) override;
    // A question the job could not ask (it was cancelled) counts as Cancel.
    bool ConfirmClearReadOnly(const std::vector<std::string>& files,
                              std::vector<std::string>& collected) override;
    bool ConfirmOverwrite(const std::string& outputPath, BatchTakenName taken) override;
    void StartProgress(int count) override;
    void SetProgressText(const std::string& fileName) override;
    void AdvanceProgress() override;
    void EndProgress() override;
    bool IsCancelled() override;
    // The job's cancel flag is an atomic.
    bool IsCancelledFromAnyThread() const override { return true; }

private:
    CWorker::CJobContext& m_context;
    CJobProgressWindow& m_job;
};

// Runs run over sources as a job of job and returns its result once it has ended; the
// window's events go on meanwhile (see CJobProgressWindow::Run). The tool's settings are stored on
// the window's thread.
BatchRunResult RunBatchJob(CJobProgressWindow& job, CBatchProcessor& run,
                           const std::vector<std::string>& sources);

// The number in a tool dialog's number field when it is a whole number from low to high;
// otherwise the framework's validation message over owner, the focus on the field with its text
// selected, and false (value unchanged).
[[nodiscard]] bool ReadBatchIntegerField(QWidget* owner, QLineEdit* edit, int32_t low, int32_t high,
                                         int32_t& value);
