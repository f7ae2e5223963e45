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

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CFilenameEdit;

inline constexpr int IDD_BATCH_CONVERT = 2050;

// Controls of the output section the batch tools share.
enum : int
{
    IDC_BATCH_FORMAT = 1017,
    IDC_BATCH_SAME_FORMAT = 1291,
    IDC_BATCH_UPPERCASE = 1107,
    IDC_BATCH_QUALITY_LABEL = 1101,
    IDC_BATCH_QUALITY = 1102,
    // The JPEG quality slider and spin button (resize and borders; convert has the edit only).
    IDC_BATCH_QUALITY_SLIDER = 1611,
    IDC_BATCH_QUALITY_SPIN = 1612,
    IDC_BATCH_KEEP_EXIF = 1562,
    IDC_BATCH_RENAME = 1051,
    IDC_BATCH_PREFIX = 1048,
    IDC_BATCH_SUFFIX = 1049,
    IDC_BATCH_TO_FOLDER = 1045,
    IDC_BATCH_FOLDER = 1046,
    IDC_BATCH_BROWSE = 1047,
    IDC_BATCH_DELETE = 1028,
    IDC_BATCH_SAMPLE = 1553,
};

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
    // Runs the conversion; the dialog closes only when the run completed.
    void accept() override;

private:
    // Options into the controls and back.
    void WriteControls();
    bool ReadControls();
    // Enables, shows and fills the controls for the current options.
    void Refresh();
    void OnControlChanged();
    void OnBrowse();

    const std::vector<std::string>& m_sources;
    CqvSerializer m_settings;
    std::map<std::string, std::string> m_resultMap;
    bool m_updating = false;

    QComboBox* m_format = nullptr;
    QCheckBox* m_uppercase = nullptr;
    QLabel* m_qualityLabel = nullptr;
    QLineEdit* m_quality = nullptr;
    QCheckBox* m_keepExif = nullptr;
    QCheckBox* m_rename = nullptr;
    QLineEdit* m_prefix = nullptr;
    QLineEdit* m_suffix = nullptr;
    QCheckBox* m_toFolder = nullptr;
    CFilenameEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_delete = nullptr;
    CFilenameEdit* m_sample = nullptr;
};
