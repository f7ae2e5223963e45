// The add-borders dialog: edits one set of border settings (an inner border blended into the
// picture's edge, two plain frames and a drop shadow) with a live preview. It works in three
// ways: given files, it shows the batch output section and frames every file on OK; given a
// picture (the enhance editor), it only edits the settings and the caller frames its picture;
// and as the settings editor of the web gallery it shows a sample picture and no output section
// or shadow background colour.
#pragma once

#include <QDialog>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "imaging/ops/QvBorders.h"
#include "main/editing/BatchProcessor.h"
// The output section the batch tools share and its controls (IDC_BATCH_...).
#include "main/editing/ui/BatchOutputSection.h"
#include "main/core/ui/JobProgressWindow.h"

class CqvImage;
class CImagePreview;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

inline constexpr int IDD_ADD_BORDERS = 2044;

// Controls of the border part of the dialog.
enum : int
{
    IDC_BORDERS_UNIT = 1617,
    IDC_BORDERS_INNER = 1504,
    IDC_BORDERS_OUTER1 = 1510,
    IDC_BORDERS_OUTER2 = 1514,
    IDC_BORDERS_DROP = 1518,
    IDC_BORDERS_INNER_COLOR = 1509,
    IDC_BORDERS_OUTER1_COLOR = 1513,
    IDC_BORDERS_OUTER2_COLOR = 1517,
    IDC_BORDERS_DROP_COLOR = 1521,
    IDC_BORDERS_DROP_BACK_COLOR = 1532,
    IDC_BORDERS_DROP_BACK_LABEL = 1533,
    IDC_BORDERS_INNER_SIZE = 1560,
    IDC_BORDERS_INNER_SIZE_SPIN = 1507,
    IDC_BORDERS_INNER_TRANSPARENCY = 1506,
    IDC_BORDERS_INNER_TRANSPARENCY_SPIN = 1508,
    IDC_BORDERS_OUTER1_SIZE = 1511,
    IDC_BORDERS_OUTER1_SIZE_SPIN = 1512,
    IDC_BORDERS_OUTER2_SIZE = 1515,
    IDC_BORDERS_OUTER2_SIZE_SPIN = 1516,
    IDC_BORDERS_DROP_SIZE = 1519,
    IDC_BORDERS_DROP_SIZE_SPIN = 1520,
    IDC_BORDERS_PREVIEW = 1240,
    IDC_BORDERS_OUTPUT_SEPARATOR = 1204,
    IDC_BORDERS_BUTTONS_SEPARATOR = 1729,
};

class CImageBordersDlg : public QDialog
{
    Q_OBJECT
public:
    // Binds and loads the "Add Borders" settings (border settings and output section).
    explicit CImageBordersDlg(QWidget* parent);
    ~CImageBordersDlg() override;

    // File mode: the files to frame (at least one). The first one is decoded for the preview
    // (the sample picture when it cannot be). Call before the dialog opens.
    void SetFiles(const std::vector<std::string>& files);
    // Picture mode: the preview shows a copy of the caller's picture; OK only stores the
    // settings. Call before the dialog opens.
    void SetPreviewImage(const CqvImage& picture);
    // False for the web gallery's settings-only use: the drop shadow's background colour is
    // hidden (the gallery uses its page background there).
    void SetProcessFiles(bool processFiles);

    // The border settings: callers copy theirs in before the dialog opens and read them after
    // OK.
    void SetBorderOptions(const BorderOptions& options);
    BorderOptions GetBorderOptions() const { return options; }

    // IDOK or IDCANCEL. File mode answers IDOK only when a run completed.
    int DoModal();

    BorderOptions options;
    BatchOutputOptions output;

    // The picture the preview is drawn on (already fitted once the dialog has opened) and the
    // factor from source pixels to preview pixels' size (source width / preview width).
    const CqvImage* PreviewSource() const { return m_previewSource.get(); }
    float PreviewScale() const { return m_previewScale; }
    // The framed preview picture currently shown.
    const QImage& PreviewImage() const;

public slots:
    // Stores the settings, then checks the fields and closes (no files) or runs the framing
    // over the files.
    void accept() override;
    // Puts back the border settings the dialog opened with.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    // Opening: sample picture, fitting, spin ranges, output section shown or hidden.
    void OnOpen();
    // Options into the controls and back; ReadControls checks the ranges when check is set.
    void WriteControls();
    bool ReadBorderControls(bool check);
    void Refresh();
    void UpdatePreview();
    void OnSizeEdited();
    void OnBorderCheck();
    void OnUnitChosen();
    void OnColorButton(int id);
    void OnOutputChanged();
    void SetButtonColor(QPushButton* button, uint32_t color);

    CqvSerializer m_settings;
    std::vector<std::string> m_files;
    bool m_filesGiven = false;
    std::string m_firstPath;
    std::unique_ptr<CqvImage> m_previewSource;
    bool m_sourceFromCaller = false;
    BorderOptions m_optionsAtOpen;
    float m_previewScale = 1.0f;
    bool m_showDropBackground = true;
    bool m_opened = false;
    bool m_updating = false;
    // The framing of the files on the worker, its progress window over the dialog.
    CJobProgressWindow m_job{this};

    QComboBox* m_unit = nullptr;
    QCheckBox* m_inner = nullptr;
    QCheckBox* m_outer1 = nullptr;
    QCheckBox* m_outer2 = nullptr;
    QCheckBox* m_drop = nullptr;
    QPushButton* m_innerColor = nullptr;
    QPushButton* m_outer1Color = nullptr;
    QPushButton* m_outer2Color = nullptr;
    QPushButton* m_dropColor = nullptr;
    QPushButton* m_dropBackColor = nullptr;
    QLabel* m_dropBackLabel = nullptr;
    QLineEdit* m_innerSize = nullptr;
    QSpinBox* m_innerSizeSpin = nullptr;
    QLineEdit* m_innerTransparency = nullptr;
    QSpinBox* m_innerTransparencySpin = nullptr;
    QLineEdit* m_outer1Size = nullptr;
    QSpinBox* m_outer1SizeSpin = nullptr;
    QLineEdit* m_outer2Size = nullptr;
    QSpinBox* m_outer2SizeSpin = nullptr;
    QLineEdit* m_dropSize = nullptr;
    QSpinBox* m_dropSizeSpin = nullptr;
    CImagePreview* m_preview = nullptr;

    QWidget* m_outputSection = nullptr;
    CBatchOutputSection* m_output = nullptr;
};
