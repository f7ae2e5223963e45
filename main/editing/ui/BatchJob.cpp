/*
 * Runs a batch as a job of a progress window while the user still answers its questions in that
 * window. The prompts object lives only as long as the job: it passes each message box through the
 * job context's Call and hands progress to the job window together with that context. RunBatchJob
 * puts these prompts into the processor for the run and restores the caller's own afterwards.
 * ReadBatchIntegerField stands apart from the job and checks a number typed into a dialog field.
 */
#include "main/editing/ui/BatchJob.h"

#include <QLineEdit>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ConfirmReadOnly.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/JobProgressWindow.h"
#include "resources/TextIds.h"

CBatchJobPrompts::CBatchJobPrompts(CWorker::CJobContext& context, CJobProgressWindow& job)
    : m_context(context), m_job(job)
{
}

void CBatchJobPrompts::ShowError(uint32_t textId)
{
    (void)m_context.Call([&] { (void)ShowMessage(m_job.Owner(), textId, MB_ICONHAND, MB_OK); });
}

void CBatchJobPrompts::ReportDamaged(const std::vector<std::string>& sources)
{
    std::string names;
    for (const std::string& source : sources) {
        // The line break goes only between names, so two sources give "a.jpg", a break, "b.jpg",
        // with none at the end.
        if (!names.empty()) names += "\n";
        names += GetFileName(source);
    }
    (void)m_context.Call([&] {
        (void)ShowMessageText(m_job.Owner(), FormatResString(IDS_BATCH_DAMAGED_PICTURES, names),
                              MB_ICONEXCLAMATION, MB_OK);
    });
}

void CBatchJobPrompts::ReportFailures(const std::vector<BatchFailure>& failures,
                                      bool nothingWritten)
{
    std::vector<std::string> lines;
    for (const BatchFailure& failure : failures) lines.push_back(BatchFailureText(failure));
    const std::string text =
        FormatResString(nothingWritten ? IDS_BATCH_NONE_WRITTEN : IDS_BATCH_SOME_NOT_WRITTEN,
                        NamedFileList(lines, 10));
    (void)m_context.Call([&] {
        (void)ShowMessageText(m_job.Owner(), text,
                              nothingWritten ? MB_ICONHAND : MB_ICONEXCLAMATION, MB_OK);
    });
}

bool CBatchJobPrompts::ConfirmClearReadOnly(const std::vector<std::string>& files,
                                            std::vector<std::string>& collected)
{
    // The lambda writes this local by reference, so the answer may be read only once Call has
    // returned. If Call reports that the question was not put, the result is false and the files
    // stay read-only.
    bool confirmed = false;
    const bool asked = m_context.Call(
        [&] { confirmed = ::ConfirmClearReadOnly(files, collected, m_job.Owner()); });
    return asked && confirmed;
}

bool CBatchJobPrompts::ConfirmOverwrite(const std::string& outputPath, BatchTakenName taken)
{
    // Any value other than Source or Link gets the wording for an existing file.
    const uint32_t textId = taken == BatchTakenName::Source ? IDS_BATCH_REPLACE_SOURCES
                            : taken == BatchTakenName::Link ? IDS_BATCH_REPLACE_LINK
                                                            : IDS_BATCH_REPLACE_EXISTING;
    bool yes = false;
    const bool asked = m_context.Call([&] {
        // No is the default button, and any result but IDYES counts as a refusal, so a stray Enter
        // replaces nothing.
        yes = ShowMessageText(m_job.Owner(), FormatResString(textId, outputPath), MB_ICONQUESTION,
                              MB_YESNO | MB_DEFBUTTON2) == IDYES;
    });
    return asked && yes;
}

void CBatchJobPrompts::StartProgress(int count) { m_job.OpenProgress(m_context, count); }

void CBatchJobPrompts::SetProgressText(const std::string& fileName)
{
    m_job.ShowText(m_context, fileName);
}

void CBatchJobPrompts::AdvanceProgress() { m_job.Step(m_context); }

void CBatchJobPrompts::EndProgress() { m_job.CloseProgress(m_context); }

bool CBatchJobPrompts::IsCancelled() { return m_context.IsCancelled(); }

BatchRunResult RunBatchJob(CJobProgressWindow& job, CBatchProcessor& run,
                           const std::vector<std::string>& sources)
{
    // A job cancelled before it ran at all counts as cancelled.
    BatchRunResult result = BatchRunResult::Cancelled;
    // Kept before the swap, because the job's prompts are destroyed when its lambda ends and the
    // processor must not go on referring to them.
    IBatchRunPrompts& ownPrompts = run.Prompts();
    const std::function<void()> save = run.SaveSettings();
    job.Run([&](CWorker::CJobContext& context) {
        CBatchJobPrompts prompts(context, job);
        run.SetPrompts(prompts);
        // The dialog's settings belong to the window's thread.
        if (save) run.SetSaveSettings([&] { (void)context.Call(save); });
        result = run.Run(sources);
    });
    run.SetPrompts(ownPrompts);
    // The wrapper set in the job refers to its context, so the plain callback has to return once
    // the job is over.
    run.SetSaveSettings(save);
    return result;
}

// Both bounds are allowed: with 1 and 100, 100 passes and 101 is refused. On a refusal the value
// is left untouched and the field's text is selected, ready to be retyped.
bool ReadBatchIntegerField(QWidget* owner, QLineEdit* edit, int32_t low, int32_t high,
                           int32_t& value)
{
    int32_t number = 0;
    std::string problem;
    if (!ParseBatchInteger(edit->text().toStdString(), number))
        problem = LoadResString(IDS_EXCHANGE_NOT_AN_INTEGER);
    else if (number < low || number > high)
        problem = FormatResString(IDS_EXCHANGE_INTEGER_OUT_OF_RANGE, std::to_string(low),
                                  std::to_string(high));
    if (!problem.empty()) {
        (void)ShowMessageText(owner, problem, MB_ICONEXCLAMATION, MB_OK);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = number;
    return true;
}
