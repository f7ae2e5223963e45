// The batch convert tool: writes a list of pictures again in a chosen file format, optionally
// renamed, in another folder, with a JPEG quality, keeping or dropping their metadata and
// deleting the originals. The browser reads the result map after OK.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/editing/BatchProcessor.h"
// The controls of the output section the batch tools share (IDC_BATCH_...).
#include "main/editing/ui/BatchOutputSection.h"
#include "main/core/ui/JobProgressWindow.h"

inline constexpr int IDD_BATCH_CONVERT = 2050;

class CConvertDlg : public QDialog
{
    Q_OBJECT
public:
    // Binds and loads the "Batch Convert" settings. The list is the caller's and must outlive
    // the dialog.
    CConvertDlg(QWidget* owner, const std::vector<std::string>& sources);

    // IDOK when a run completed, IDCANCEL otherwise.
    int DoModal();
    // Source path to output path of every file the last run wrote.
    const std::map<std::string, std::string>& ResultMap() const { return m_resultMap; }

    BatchOutputOptions options;

public slots:
    // Runs the conversion on the worker; the dialog steps aside while its progress shows and
    // closes only when the run completed.
    void accept() override;

private:
    // Options into the controls and back; reading fails when the quality is not a number.
    void WriteControls();
    bool ReadControls();
    // Enables, shows and fills the controls for the current options.
    void Refresh();
    void OnControlChanged();

    const std::vector<std::string>& m_sources;
    CqvSerializer m_settings;
    std::map<std::string, std::string> m_resultMap;
    bool m_updating = false;
    CBatchOutputSection* m_output = nullptr;
    // The run on the worker, its progress window over the dialog.
    CJobProgressWindow m_job{this};
};
