// The batch resize tool: gives a list of pictures a new size (a longer side, or a width and a
// height in pixels or percent) with a chosen resampling, through the shared output section and
// run; its size report shows the new dimensions and file sizes without writing anything.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/editing/BatchProcessor.h"
#include "main/editing/BatchResize.h"
#include "main/editing/ui/BatchOutputSection.h"
#include "main/core/ui/JobProgressWindow.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

inline constexpr int IDD_BATCH_RESIZE = 2013;

// Controls of the size section.
enum : int
{
    IDC_RESIZE_MODE_LONGER_SIDE = 1043,
    IDC_RESIZE_MODE_WIDTH_HEIGHT = 1037,
    IDC_RESIZE_LONGER_SIDE = 1044,
    IDC_RESIZE_WIDTH = 1038,
    IDC_RESIZE_WIDTH_UNIT = 1041,
    IDC_RESIZE_WIDTH_KEEP_RATIO = 1036,
    IDC_RESIZE_HEIGHT = 1039,
    IDC_RESIZE_HEIGHT_UNIT = 1042,
    IDC_RESIZE_HEIGHT_KEEP_RATIO = 1040,
    IDC_RESIZE_METHOD = 1050,
    IDC_RESIZE_SIZE_REPORT = 1240,
};

class CResizeDlg : public QDialog
{
    Q_OBJECT
public:
    // Binds and loads the "Batch Resizing" settings and reads every source's size. The list is
    // the caller's and must outlive the dialog.
    CResizeDlg(QWidget* owner, const std::vector<std::string>& sources);

    // IDOK when a run completed, IDCANCEL otherwise.
    int DoModal();
    // Source path to output path of every file the last run wrote.
    const std::map<std::string, std::string>& ResultMap() const { return m_resultMap; }

    BatchOutputOptions options;
    ResizeSizeOptions size;

public slots:
    // Runs the resize on the worker; the dialog steps aside while its progress shows and
    // closes only when the run completed.
    void accept() override;

private:
    // Options into the controls and back. Reading with validate checks the number fields
    // (telling the user about the first bad one) and fails on it.
    void WriteControls();
    bool ReadControls(bool validate);
    // Enables, shows and fills the controls for the current options.
    void Refresh();
    // The derived size field follows the other one when all sources share a size.
    void UpdateLinkedField();
    void OnControlChanged();
    void OnModeChosen(int32_t mode);
    void OnKeepRatioClicked(QCheckBox* box);
    void OnSizeFieldEdited();
    void OnSizeReport();

    const std::vector<std::string>& m_sources;
    CqvSerializer m_settings;
    std::map<std::string, std::string> m_resultMap;
    // The size every source shares; 0 when they differ or there are none.
    int m_commonWidth = 0;
    int m_commonHeight = 0;
    bool m_updating = false;
    // Keeps the two linked size fields from updating each other in a loop.
    bool m_linking = false;

    QRadioButton* m_modeLonger = nullptr;
    QRadioButton* m_modeWidthHeight = nullptr;
    QLineEdit* m_longerSide = nullptr;
    QLineEdit* m_width = nullptr;
    QComboBox* m_widthUnit = nullptr;
    QCheckBox* m_widthKeep = nullptr;
    QLineEdit* m_height = nullptr;
    QComboBox* m_heightUnit = nullptr;
    QCheckBox* m_heightKeep = nullptr;
    QComboBox* m_method = nullptr;
    QPushButton* m_report = nullptr;

    CBatchOutputSection* m_output = nullptr;
    // The run and the size report on the worker, their progress window over the dialog.
    CJobProgressWindow m_job{this};
};
