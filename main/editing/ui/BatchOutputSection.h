// The output section the batch tools (convert, resize, add borders) share: the output format,
// same format, upper-case extension, JPEG quality, keep EXIF, renaming, output folder, deleting
// the originals and the sample output name. It builds the controls into its dialog's grid,
// moves the options into them and back, enables and fills them after every change and keeps
// the quality field, slider and arrows in step.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "main/editing/BatchProcessor.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QWidget;
class CFilenameEdit;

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

class CBatchOutputSection : public QObject
{
    Q_OBJECT
public:
    // Builds the tool's controls (parented to parent) into grid from its first row. The
    // options and the dialog's updating flag are the dialog's and must outlive the section;
    // while the flag is set the section's controls report no changes.
    CBatchOutputSection(QWidget* parent, QGridLayout* grid, BatchTool tool,
                        BatchOutputOptions& options, bool& updating);

    // Opening: the stored format text is put in upper case and selects its entry (the JPEG
    // entry when none matches); the slider and arrows get the quality range.
    void Open();
    // Options into the controls (the caller holds the updating flag).
    void Write();
    // The choices (everything but the quality) from the controls into the options.
    void ReadChoices();
    // The typed quality into the options when it is a whole number; false (the options keep
    // the old quality) otherwise.
    bool ReadTypedQuality();
    // The quality checked as OK checks it: a whole number, from 0 to 100 except in convert
    // (which takes any). On failure the user is told over owner, the field gets the focus with
    // its text selected, and the result is false; quality is set only on success.
    bool CheckQuality(QWidget* owner, int32_t& quality) const;
    // Enables, shows and fills the controls for the current options; the sample output name is
    // made from firstSource.
    void Refresh(const std::string& firstSource);

    // Called after the slider stored its position as the quality; by default the quality field
    // and arrows follow it. Resize writes all its values back into its controls instead.
    std::function<void()> onSliderMoved;

signals:
    // The user changed a choice (format, a check box, prefix or suffix, or a folder picked).
    void Changed();

private:
    void Build(QWidget* parent, QGridLayout* grid);
    void SetArrowsValue(int value);
    void OnSliderMoved(int position);
    void OnQualityEdited();
    void OnBrowse();

    BatchTool m_tool;
    BatchOutputOptions& m_options;
    bool& m_updating;

    QCheckBox* m_sameFormat = nullptr;
    QComboBox* m_format = nullptr;
    QCheckBox* m_uppercase = nullptr;
    QLabel* m_qualityLabel = nullptr;
    QLineEdit* m_quality = nullptr;
    QSlider* m_qualitySlider = nullptr;
    // The up-down arrows beside the quality: a scroll bar in resize, a spin box in borders.
    QScrollBar* m_qualityBar = nullptr;
    QSpinBox* m_qualitySpin = nullptr;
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
