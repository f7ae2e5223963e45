/*
 * Shows the settings for converting a list of pictures and starts the run on OK. The stored
 * settings are bound to options and loaded, written into the shared output section, and read back
 * after each reported change. The m_updating flag is lent to the section and set while the
 * controls are filled, so filling does not count as a user's change. Binding comes before loading,
 * and the section's Open before the first WriteControls.
 */
#include "main/editing/ui/ConvertDlg.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/BatchJob.h"
#include "main/editing/ui/DialogControls.h"
#include "main/editing/ui/ToolDialogLoop.h"
#include "resources/TextIds.h"

namespace {

constexpr int kHeaderIcon = 548;
constexpr int kConvertDlgWindowIcon = 500;

}  // namespace

CConvertDlg::CConvertDlg(QWidget* owner, const std::vector<std::string>& sources)
    : QDialog(owner), m_sources(sources)
{
    options = BatchOutputOptions::Defaults(BatchTool::Convert);
    options.Bind(m_settings, "Batch Convert", BatchTool::Convert);
    m_settings.Load();

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    m_output = new CBatchOutputSection(this, grid, BatchTool::Convert, options, m_updating);
    AddOkCancelRow(this, layout);

    ApplyDialogTexts(this, IDD_BATCH_CONVERT);
    setWindowIcon(ResIcon(kConvertDlgWindowIcon));
    auto* header = new CDialogHeader(this);
    AddDialogHeader(this, header, kHeaderIcon, -1, IDS_BATCH_CONVERT_DESCRIPTION);

    // Opening: the stored format text selects its entry (the JPEG entry when none matches).
    m_output->Open();
    WriteControls();
    Refresh();
    // Connected last, so the opening steps above cannot come back as changes.
    connect(m_output, &CBatchOutputSection::Changed, this, &CConvertDlg::OnControlChanged);
}

int CConvertDlg::DoModal() { return RunToolDialog(*this, m_job); }

void CConvertDlg::WriteControls()
{
    m_updating = true;
    m_output->Write();
    m_updating = false;
}

bool CConvertDlg::ReadControls()
{
    // The choices are stored even when the quality that follows is refused.
    m_output->ReadChoices();
    return m_output->ReadTypedQuality();
}

void CConvertDlg::Refresh()
{
    m_output->Refresh(m_sources.empty() ? std::string() : m_sources.front());
}

void CConvertDlg::OnControlChanged()
{
    if (m_updating) return;
    // The quality is checked only when OK is pressed; a half-typed number keeps the old one.
    (void)ReadControls();
    Refresh();
}

void CConvertDlg::accept()
{
    // The window's events go on during a run, so OK could arrive again and start a second one.
    if (m_job.IsRunning()) return;
    m_output->ReadChoices();
    if (!m_output->CheckQuality(this, options.jpegQuality)) return;
    CUnattendedBatchRunPrompts unused;  // the job asks through prompts of its own
    CBatchProcessor run(BatchTool::Convert, options, unused);
    run.SetSaveSettings([this] { m_settings.Save(); });
    const BatchRunResult result = RunBatchJob(m_job, run, m_sources);
    // Taken whatever the result, so files written by a run that did not complete are known too.
    m_resultMap = run.ResultMap();
    WriteControls();
    Refresh();
    // Any other result leaves the dialog open with its settings for another try.
    if (result == BatchRunResult::Completed) QDialog::accept();
}
