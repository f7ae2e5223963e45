/*
 * Lays out the output controls of one batch tool and carries values between them and the dialog's
 * BatchOutputOptions. Open prepares the options and ranges, Write fills the controls, ReadChoices
 * and ReadTypedQuality bring the user's input back, and Refresh applies the state computed from
 * the options. User changes leave as the Changed signal, while the quality field, slider and
 * arrows follow each other inside the section. All of it relies on the updating flag shared with
 * the dialog: while it is set, the handlers ignore changes made by code. Open has to run before
 * Write, which selects the format entry that Open looked up.
 */
#include "main/editing/ui/BatchOutputSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "framework/DialogHelpers.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/editing/ui/BatchJob.h"
#include "main/editing/ui/DialogControls.h"

namespace {

constexpr int kBrowseIcon = 503;
// Both ends are allowed. They bound the slider and arrows, and also the typed number in
// CheckQuality, except for convert.
constexpr int32_t kMinQuality = 0;
constexpr int32_t kMaxQuality = 100;

}  // namespace

CBatchOutputSection::CBatchOutputSection(QWidget* parent, QGridLayout* grid, BatchTool tool,
                                         BatchOutputOptions& options, bool& updating)
    : QObject(parent), m_tool(tool), m_options(options), m_updating(updating)
{
    // The connections below need the controls to exist. Those the tool does not have stay null,
    // hence the tests before use.
    Build(parent, grid);

    // The flag is a reference to the dialog's own, read when the signal arrives, so the dialog can
    // silence the section by setting it.
    const auto changed = [this] {
        if (!m_updating) emit Changed();
    };
    connect(m_format, &QComboBox::currentIndexChanged, this, changed);
    // Convert has no same-format box, so that entry is null there. toggled also fires for
    // setChecked, which is why the flag matters here.
    for (QCheckBox* box : {m_sameFormat, m_uppercase, m_keepExif, m_rename, m_toFolder, m_delete})
        if (box) connect(box, &QCheckBox::toggled, this, changed);
    // textEdited fires for typing only, so filling these two fields from code reports nothing.
    for (QLineEdit* edit : {m_prefix, m_suffix})
        connect(edit, &QLineEdit::textEdited, this, changed);
    connect(m_browse, &QPushButton::clicked, this, &CBatchOutputSection::OnBrowse);

    // OnQualityEdited uses the slider without a null test; that holds because it is connected only
    // inside this branch.
    if (m_qualitySlider) {
        connect(m_qualitySlider, &QSlider::valueChanged, this, &CBatchOutputSection::OnSliderMoved);
        // The arrows write their number into the quality field, which moves the slider.
        const auto arrows = [this](int value) {
            // Setting the text runs OnQualityEdited, which moves the slider under the flag, so
            // OnSliderMoved returns at once. The options get this number only when
            // ReadTypedQuality is called.
            if (!m_updating) m_quality->setText(QString::number(value));
        };
        if (m_qualityBar) connect(m_qualityBar, &QScrollBar::valueChanged, this, arrows);
        if (m_qualitySpin) connect(m_qualitySpin, &QSpinBox::valueChanged, this, arrows);
        // textChanged, unlike textEdited, also fires for setText; the arrows depend on that to
        // reach the slider.
        connect(m_quality, &QLineEdit::textChanged, this, &CBatchOutputSection::OnQualityEdited);
    }
}

void CBatchOutputSection::Build(QWidget* parent, QGridLayout* grid)
{
    // Convert has three columns and no same-format box, slider or arrows; resize four; borders
    // labels its prefix and suffix on rows of their own and uses five.
    const bool convert = m_tool == BatchTool::Convert;
    const bool borders = m_tool == BatchTool::Borders;
    // Used for spans that reach the right edge: the upper-case box spans columns - 2, which is 1
    // in convert and 2 otherwise. Borders reaches its fifth column through explicit numbers.
    const int columns = convert ? 3 : 4;
    int row = 0;
    if (!convert) {
        m_sameFormat = WithId(IDC_BATCH_SAME_FORMAT, new QCheckBox(parent));
        grid->addWidget(m_sameFormat, row++, 0, 1, 4);
    }
    auto* formatLabel = WithId(borders ? 1100 : 1018, new QLabel(parent));
    grid->addWidget(formatLabel, row, 0);
    m_format = WithId(IDC_BATCH_FORMAT, new QComboBox(parent));
    formatLabel->setBuddy(m_format);
    // Entries are added in index order, because Write and ReadChoices exchange the combo box index
    // directly with formatIndex. The first addItem selects entry 0, which reports nothing as the
    // signals are connected only after Build.
    for (int entry = 0; entry < BATCH_FORMAT_COUNT; ++entry)
        m_format->addItem(QString::fromStdString(BatchFormatText(entry)));
    grid->addWidget(m_format, row, 1);
    m_uppercase = WithId(IDC_BATCH_UPPERCASE, new QCheckBox(parent));
    grid->addWidget(m_uppercase, row++, 2, 1, columns - 2);

    m_qualityLabel = WithId(IDC_BATCH_QUALITY_LABEL, new QLabel(parent));
    grid->addWidget(m_qualityLabel, row, 0);
    m_quality = WithId(IDC_BATCH_QUALITY, new QLineEdit(parent));
    m_qualityLabel->setBuddy(m_quality);
    if (convert) {
        grid->addWidget(m_quality, row++, 1);
    } else if (borders) {
        m_quality->setMaximumWidth(50);
        grid->addWidget(m_quality, row, 1);
        m_qualitySpin = MakeArrowsSpin(parent, IDC_BATCH_QUALITY_SPIN);
        grid->addWidget(m_qualitySpin, row, 2);
        m_qualitySlider = WithId(IDC_BATCH_QUALITY_SLIDER, new QSlider(Qt::Horizontal, parent));
        m_qualitySlider->setRange(kMinQuality, kMaxQuality);
        grid->addWidget(m_qualitySlider, row++, 3, 1, 2);
    } else {
        auto* qualityRow = new QHBoxLayout;
        m_quality->setFixedWidth(
            m_quality->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
        qualityRow->addWidget(m_quality);
        // A scroll bar whose upper arrow raises the number.
        m_qualityBar = WithId(IDC_BATCH_QUALITY_SPIN, new QScrollBar(Qt::Vertical, parent));
        m_qualityBar->setInvertedAppearance(true);
        m_qualityBar->setFixedHeight(m_quality->sizeHint().height());
        qualityRow->addWidget(m_qualityBar);
        m_qualitySlider = WithId(IDC_BATCH_QUALITY_SLIDER, new QSlider(Qt::Horizontal, parent));
        m_qualitySlider->setTickPosition(QSlider::TicksBelow);
        m_qualitySlider->setTickInterval(10);
        m_qualitySlider->setPageStep(10);
        qualityRow->addWidget(m_qualitySlider, 1);
        grid->addLayout(qualityRow, row++, 1, 1, 3);
    }

    m_keepExif = WithId(IDC_BATCH_KEEP_EXIF, new QCheckBox(parent));
    grid->addWidget(m_keepExif, row++, 0, 1, columns);
    m_rename = WithId(IDC_BATCH_RENAME, new QCheckBox(parent));
    grid->addWidget(m_rename, row, 0);
    m_prefix = WithId(IDC_BATCH_PREFIX, new QLineEdit(parent));
    m_suffix = WithId(IDC_BATCH_SUFFIX, new QLineEdit(parent));
    // The rename box shares its row with the prefix; the suffix goes on the next row under it.
    if (borders) {
        auto* prefixLabel = WithId(1292, new QLabel(parent));
        grid->addWidget(prefixLabel, row, 1);
        prefixLabel->setBuddy(m_prefix);
        grid->addWidget(m_prefix, row++, 2, 1, 3);
        auto* suffixLabel = WithId(1293, new QLabel(parent));
        grid->addWidget(suffixLabel, row, 1);
        suffixLabel->setBuddy(m_suffix);
        grid->addWidget(m_suffix, row++, 2, 1, 3);
    } else {
        grid->addWidget(m_prefix, row, 1);
        grid->addWidget(m_suffix, row++, 2, 1, columns - 2);
    }

    m_toFolder = WithId(IDC_BATCH_TO_FOLDER, new QCheckBox(parent));
    grid->addWidget(m_toFolder, row, 0);
    m_folder = WithId(IDC_BATCH_FOLDER, new CFilenameEdit(parent));
    m_browse = WithId(IDC_BATCH_BROWSE, new QPushButton(parent));
    if (borders) {
        grid->addWidget(m_folder, row, 1, 1, 3);
        m_browse->setFixedWidth(32);
        grid->addWidget(m_browse, row++, 4);
    } else {
        // The folder field takes what lies between the check box and the button: one column in
        // convert, two in resize.
        grid->addWidget(m_folder, row, 1, 1, columns - 2);
        grid->addWidget(m_browse, row++, columns - 1);
    }
    m_delete = WithId(IDC_BATCH_DELETE, new QCheckBox(parent));
    grid->addWidget(m_delete, row++, 0, 1, columns);

    auto* sampleLabel = WithId(borders ? 1294 : 1554, new QLabel(parent));
    grid->addWidget(sampleLabel, row, 0);
    m_sample = WithId(IDC_BATCH_SAMPLE, new CFilenameEdit(parent));
    sampleLabel->setBuddy(m_sample);
    grid->addWidget(m_sample, row++, 1, 1, borders ? 4 : columns - 1);
}

void CBatchOutputSection::Open()
{
    m_browse->setIcon(ResIcon(kBrowseIcon));
    // A Qt slider ends at 99 by default, so without the range a quality of 100 could not be shown
    // in resize.
    if (m_qualitySlider) m_qualitySlider->setRange(kMinQuality, kMaxQuality);
    if (m_qualityBar) m_qualityBar->setRange(kMinQuality, kMaxQuality);
    if (m_qualitySpin) m_qualitySpin->setRange(kMinQuality, kMaxQuality);
    // The text is changed in the options themselves, so the lookup below sees the upper-case form.
    MakeUpper(m_options.format);
    m_options.formatIndex = FindBatchFormatEntry(m_options.format);
}

// Without the flag, the first changed control would emit Changed, and a dialog that reads its
// controls on that signal would overwrite the options not yet written with old control contents.
void CBatchOutputSection::Write()
{
    m_format->setCurrentIndex(m_options.formatIndex);
    if (m_sameFormat) m_sameFormat->setChecked(m_options.sameFormat);
    m_uppercase->setChecked(m_options.uppercaseExtension);
    m_quality->setText(QString::number(m_options.jpegQuality));
    // With the flag set, the field's text does not move the slider, so slider and arrows are set
    // by hand. They stop at their range: a stored 150 shows as 150 in the field but 100 on the
    // slider.
    if (m_qualitySlider) m_qualitySlider->setValue(m_options.jpegQuality);
    SetArrowsValue(m_options.jpegQuality);
    m_keepExif->setChecked(m_options.keepExif);
    m_rename->setChecked(m_options.renameFiles);
    m_prefix->setText(QString::fromStdString(m_options.renamePrefix));
    m_suffix->setText(QString::fromStdString(m_options.renameSuffix));
    m_toFolder->setChecked(m_options.outputToOtherDir);
    m_folder->SetPath(m_options.outputDir);
    m_delete->setChecked(m_options.deleteFiles);
}

void CBatchOutputSection::ReadChoices()
{
    m_options.formatIndex = m_format->currentIndex();
    // Without the box, the option keeps the value it had.
    if (m_sameFormat) m_options.sameFormat = m_sameFormat->isChecked();
    m_options.uppercaseExtension = m_uppercase->isChecked();
    m_options.keepExif = m_keepExif->isChecked();
    m_options.renameFiles = m_rename->isChecked();
    m_options.renamePrefix = m_prefix->text().toStdString();
    m_options.renameSuffix = m_suffix->text().toStdString();
    m_options.outputToOtherDir = m_toFolder->isChecked();
    m_options.outputDir = m_folder->GetPath();
    m_options.deleteFiles = m_delete->isChecked();
}

// Applies no range check: a typed 150 is stored as 150, and the limits are left to CheckQuality.
bool CBatchOutputSection::ReadTypedQuality()
{
    // Parsing into a local keeps a refused text from touching the stored quality.
    int32_t quality = 0;
    if (!ParseBatchInteger(m_quality->text().toStdString(), quality)) return false;
    m_options.jpegQuality = quality;
    return true;
}

bool CBatchOutputSection::CheckQuality(QWidget* owner, int32_t& quality) const
{
    // Convert hands the encoder whatever whole number was typed; the encoder limits it.
    if (m_tool == BatchTool::Convert)
        return ReadBatchIntegerField(owner, m_quality, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max(), quality);
    // A typed 150 is refused here, while convert accepts it above.
    return ReadBatchIntegerField(owner, m_quality, kMinQuality, kMaxQuality, quality);
}

void CBatchOutputSection::Refresh(const std::string& firstSource)
{
    const BatchOutputSectionState state = RefreshBatchOutputSection(m_options, m_tool, firstSource);
    // The earlier value is put back at the end instead of false, so a caller that already holds
    // the flag still holds it afterwards.
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_prefix->setEnabled(state.prefixEnabled);
    m_suffix->setEnabled(state.suffixEnabled);
    m_folder->setEnabled(state.outputDirEnabled);
    m_browse->setEnabled(state.outputDirEnabled);
    m_format->setEnabled(state.formatListEnabled);
    // Renaming the entries in place keeps the selection; clearing and refilling the list would
    // reset it.
    for (int entry = 0; entry < BATCH_FORMAT_COUNT; ++entry)
        m_format->setItemText(entry, QString::fromStdString(state.formatEntries[entry]));
    // An id of 0 stands for an empty label.
    m_qualityLabel->setText(state.qualityLabelId != 0
                                ? QString::fromStdString(LoadResString(state.qualityLabelId))
                                : QString());
    // The list type is spelled out because the pointers have different classes. Slider, bar and
    // spin box may be null.
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_qualityLabel, m_quality, m_qualitySlider, m_qualityBar, m_qualitySpin})
        if (control) control->setVisible(state.qualityShown);
    m_keepExif->setEnabled(state.keepExifEnabled);
    m_sample->SetPath(state.sampleOutputName);
    m_updating = wasUpdating;
}

// Setting a value fires the arrows' handler, so callers hold the flag. Otherwise a typed 150 would
// stop at 100 in the arrows and come back into the field as 100.
void CBatchOutputSection::SetArrowsValue(int value)
{
    if (m_qualityBar) m_qualityBar->setValue(value);
    if (m_qualitySpin) m_qualitySpin->setValue(value);
}

void CBatchOutputSection::OnSliderMoved(int position)
{
    if (m_updating) return;
    m_options.jpegQuality = position;
    // The callback replaces the default below completely, and the flag is still clear when it
    // runs.
    if (onSliderMoved) {
        onSliderMoved();
        return;
    }
    // Keeps setText from running OnQualityEdited and the arrows from writing the field again.
    // Resetting to false afterwards is right, since the flag was tested as clear on entry.
    m_updating = true;
    m_quality->setText(QString::number(position));
    SetArrowsValue(position);
    m_updating = false;
}

// Moves slider and arrows after the field without rewriting the text, so typing is not disturbed.
// A text that does not parse leaves them where they are, and a typed 150 puts them at 100.
void CBatchOutputSection::OnQualityEdited()
{
    if (m_updating) return;
    int32_t quality = 0;
    if (!ParseBatchInteger(m_quality->text().toStdString(), quality)) return;
    m_updating = true;
    m_qualitySlider->setValue(quality);
    SetArrowsValue(quality);
    m_updating = false;
}

void CBatchOutputSection::OnBrowse()
{
    std::string folder = m_folder->GetPath();
    if (!BrowseForFolder(folder, m_folder->window())) return;
    m_folder->SetPath(folder);
    // The constructor connects nothing to the folder field, so the picked folder is reported by
    // hand.
    if (!m_updating) emit Changed();
}
