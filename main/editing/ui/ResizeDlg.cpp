#include "main/editing/ui/ResizeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <charconv>
#include <climits>
#include <cmath>

#include "framework/DialogHelpers.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ListReportDlg.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/ConvertDlg.h"
#include "resources/TextIds.h"

namespace {

constexpr int kHeaderIcon = 547;
constexpr int kWindowIcon = 500;
constexpr int kBrowseIcon = 503;
constexpr int32_t kMinQuality = 0;
constexpr int32_t kMaxQuality = 100;

const uint32_t kUnitTexts[] = {IDS_RESIZE_UNIT_PIXELS, IDS_RESIZE_UNIT_PERCENT};
const uint32_t kMethodTexts[RESIZE_METHOD_COUNT] = {
    IDS_RESIZE_METHOD_NEAREST, IDS_RESIZE_METHOD_BILINEAR, IDS_RESIZE_METHOD_BICUBIC,
    IDS_RESIZE_METHOD_LANCZOS, IDS_RESIZE_METHOD_MITCHELL};

// The number a field shows as the linked fields read it: its leading whole number, 0 when it
// holds none.
int32_t LeadingInteger(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    int32_t value = 0;
    const char* first = s.data();
    if (first != s.data() + s.size() && *first == '+') ++first;
    if (std::from_chars(first, s.data() + s.size(), value).ec != std::errc()) return 0;
    return value;
}

// A derived field's value, truncated toward zero and kept inside an int.
int32_t TruncToField(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int32_t(std::trunc(value));
}

// The control with its number, by which texts and tests find it.
template <typename T>
T* WithId(int id, T* control)
{
    SetControlId(control, id);
    return control;
}

}  // namespace

CResizeDlg::CResizeDlg(QWidget* owner, const std::vector<std::string>& sources)
    : QDialog(owner), m_sources(sources)
{
    options = BatchOutputOptions::Defaults(BatchTool::Resize);
    options.Bind(m_settings, "Batch Resizing", BatchTool::Resize);
    size.Bind(m_settings, "Batch Resizing");
    m_settings.Load();

    // The linked size fields follow each other only when every source has the same size.
    CqvImageLoader loader;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        const CqvImageHeader header = loader.ReadHeader(m_sources[i]);
        if (i == 0) {
            m_commonWidth = header.width;
            m_commonHeight = header.height;
        } else if (header.width != m_commonWidth || header.height != m_commonHeight) {
            m_commonWidth = m_commonHeight = 0;
            break;
        }
    }

    auto* layout = new QVBoxLayout(this);
    auto* sizeGrid = new QGridLayout;
    layout->addLayout(sizeGrid);
    int row = 0;
    m_modeLonger = WithId(IDC_RESIZE_MODE_LONGER_SIDE, new QRadioButton(this));
    sizeGrid->addWidget(m_modeLonger, row, 0);
    m_longerSide = WithId(IDC_RESIZE_LONGER_SIDE, new QLineEdit(this));
    sizeGrid->addWidget(m_longerSide, row, 1);
    sizeGrid->addWidget(WithId(1057, new QLabel(this)), row++, 2);
    m_modeWidthHeight = WithId(IDC_RESIZE_MODE_WIDTH_HEIGHT, new QRadioButton(this));
    sizeGrid->addWidget(m_modeWidthHeight, row++, 0, 1, 4);
    auto* widthLabel = WithId(1053, new QLabel(this));
    sizeGrid->addWidget(widthLabel, row, 0);
    m_width = WithId(IDC_RESIZE_WIDTH, new QLineEdit(this));
    widthLabel->setBuddy(m_width);
    sizeGrid->addWidget(m_width, row, 1);
    m_widthUnit = WithId(IDC_RESIZE_WIDTH_UNIT, new QComboBox(this));
    sizeGrid->addWidget(m_widthUnit, row, 2);
    m_widthKeep = WithId(IDC_RESIZE_WIDTH_KEEP_RATIO, new QCheckBox(this));
    sizeGrid->addWidget(m_widthKeep, row++, 3);
    auto* heightLabel = WithId(1054, new QLabel(this));
    sizeGrid->addWidget(heightLabel, row, 0);
    m_height = WithId(IDC_RESIZE_HEIGHT, new QLineEdit(this));
    heightLabel->setBuddy(m_height);
    sizeGrid->addWidget(m_height, row, 1);
    m_heightUnit = WithId(IDC_RESIZE_HEIGHT_UNIT, new QComboBox(this));
    sizeGrid->addWidget(m_heightUnit, row, 2);
    m_heightKeep = WithId(IDC_RESIZE_HEIGHT_KEEP_RATIO, new QCheckBox(this));
    sizeGrid->addWidget(m_heightKeep, row++, 3);
    for (QComboBox* unit : {m_widthUnit, m_heightUnit})
        for (uint32_t text : kUnitTexts) unit->addItem(QString::fromStdString(LoadResString(text)));
    auto* methodLabel = WithId(1055, new QLabel(this));
    sizeGrid->addWidget(methodLabel, row, 0);
    m_method = WithId(IDC_RESIZE_METHOD, new QComboBox(this));
    methodLabel->setBuddy(m_method);
    for (uint32_t text : kMethodTexts)
        m_method->addItem(QString::fromStdString(LoadResString(text)));
    sizeGrid->addWidget(m_method, row, 1, 1, 2);
    m_report = WithId(IDC_RESIZE_SIZE_REPORT, new QPushButton(this));
    sizeGrid->addWidget(m_report, row++, 3);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    row = 0;
    m_sameFormat = WithId(IDC_BATCH_SAME_FORMAT, new QCheckBox(this));
    grid->addWidget(m_sameFormat, row++, 0, 1, 4);
    auto* formatLabel = WithId(1018, new QLabel(this));
    grid->addWidget(formatLabel, row, 0);
    m_format = WithId(IDC_BATCH_FORMAT, new QComboBox(this));
    formatLabel->setBuddy(m_format);
    for (int entry = 0; entry < BATCH_FORMAT_COUNT; ++entry)
        m_format->addItem(QString::fromStdString(BatchFormatText(entry)));
    grid->addWidget(m_format, row, 1);
    m_uppercase = WithId(IDC_BATCH_UPPERCASE, new QCheckBox(this));
    grid->addWidget(m_uppercase, row++, 2, 1, 2);
    m_qualityLabel = WithId(IDC_BATCH_QUALITY_LABEL, new QLabel(this));
    grid->addWidget(m_qualityLabel, row, 0);
    auto* qualityRow = new QHBoxLayout;
    m_quality = WithId(IDC_BATCH_QUALITY, new QLineEdit(this));
    m_quality->setFixedWidth(m_quality->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                             12);
    m_qualityLabel->setBuddy(m_quality);
    qualityRow->addWidget(m_quality);
    // The up-down arrows beside the quality: a scroll bar whose upper arrow raises the number.
    m_qualitySpin = WithId(IDC_BATCH_QUALITY_SPIN, new QScrollBar(Qt::Vertical, this));
    m_qualitySpin->setInvertedAppearance(true);
    m_qualitySpin->setFixedHeight(m_quality->sizeHint().height());
    qualityRow->addWidget(m_qualitySpin);
    m_qualitySlider = WithId(IDC_BATCH_QUALITY_SLIDER, new QSlider(Qt::Horizontal, this));
    m_qualitySlider->setTickPosition(QSlider::TicksBelow);
    m_qualitySlider->setTickInterval(10);
    m_qualitySlider->setPageStep(10);
    qualityRow->addWidget(m_qualitySlider, 1);
    grid->addLayout(qualityRow, row++, 1, 1, 3);
    m_keepExif = WithId(IDC_BATCH_KEEP_EXIF, new QCheckBox(this));
    grid->addWidget(m_keepExif, row++, 0, 1, 4);
    m_rename = WithId(IDC_BATCH_RENAME, new QCheckBox(this));
    grid->addWidget(m_rename, row, 0);
    m_prefix = WithId(IDC_BATCH_PREFIX, new QLineEdit(this));
    grid->addWidget(m_prefix, row, 1);
    m_suffix = WithId(IDC_BATCH_SUFFIX, new QLineEdit(this));
    grid->addWidget(m_suffix, row++, 2, 1, 2);
    m_toFolder = WithId(IDC_BATCH_TO_FOLDER, new QCheckBox(this));
    grid->addWidget(m_toFolder, row, 0);
    m_folder = WithId(IDC_BATCH_FOLDER, new CFilenameEdit(this));
    grid->addWidget(m_folder, row, 1, 1, 2);
    m_browse = WithId(IDC_BATCH_BROWSE, new QPushButton(this));
    m_browse->setIcon(ResIcon(kBrowseIcon));
    grid->addWidget(m_browse, row++, 3);
    m_delete = WithId(IDC_BATCH_DELETE, new QCheckBox(this));
    grid->addWidget(m_delete, row++, 0, 1, 4);
    auto* sampleLabel = WithId(1554, new QLabel(this));
    grid->addWidget(sampleLabel, row, 0);
    m_sample = WithId(IDC_BATCH_SAMPLE, new CFilenameEdit(this));
    sampleLabel->setBuddy(m_sample);
    grid->addWidget(m_sample, row++, 1, 1, 3);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto* ok = WithId(IDOK, new QPushButton(this));
    ok->setDefault(true);
    buttons->addWidget(ok);
    auto* cancel = WithId(IDCANCEL, new QPushButton(this));
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &CResizeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CResizeDlg::reject);

    ApplyDialogTexts(this, IDD_BATCH_RESIZE);
    setWindowIcon(ResIcon(kWindowIcon));
    auto* header = new CDialogHeader(this);
    AddDialogHeader(this, header, kHeaderIcon, -1, IDS_BATCH_RESIZE_DESCRIPTION);

    // Opening: the quality controls' ranges, and the stored format text selects its entry (the
    // JPEG entry when none matches).
    m_qualitySlider->setRange(kMinQuality, kMaxQuality);
    m_qualitySpin->setRange(kMinQuality, kMaxQuality);
    MakeUpper(options.format);
    options.formatIndex = FindBatchFormatEntry(options.format);
    WriteControls();
    Refresh();

    connect(m_modeLonger, &QRadioButton::clicked, this,
            [this] { OnModeChosen(RESIZE_MODE_LONGER_SIDE); });
    connect(m_modeWidthHeight, &QRadioButton::clicked, this,
            [this] { OnModeChosen(RESIZE_MODE_WIDTH_HEIGHT); });
    connect(m_widthKeep, &QCheckBox::clicked, this, [this] { OnKeepRatioClicked(m_widthKeep); });
    connect(m_heightKeep, &QCheckBox::clicked, this, [this] { OnKeepRatioClicked(m_heightKeep); });
    for (QLineEdit* edit : {m_width, m_height})
        connect(edit, &QLineEdit::textChanged, this, &CResizeDlg::OnSizeFieldEdited);
    for (QComboBox* list : {m_format, m_widthUnit, m_heightUnit, m_method})
        connect(list, &QComboBox::currentIndexChanged, this, &CResizeDlg::OnControlChanged);
    for (QCheckBox* box : {m_sameFormat, m_uppercase, m_keepExif, m_rename, m_toFolder, m_delete})
        connect(box, &QCheckBox::toggled, this, &CResizeDlg::OnControlChanged);
    for (QLineEdit* edit : {m_prefix, m_suffix})
        connect(edit, &QLineEdit::textEdited, this, &CResizeDlg::OnControlChanged);
    connect(m_qualitySlider, &QSlider::valueChanged, this, &CResizeDlg::OnSliderMoved);
    connect(m_qualitySpin, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_updating) return;
        // The arrows write their number into the quality field, which moves the slider.
        m_quality->setText(QString::number(value));
    });
    connect(m_quality, &QLineEdit::textChanged, this, &CResizeDlg::OnQualityEdited);
    connect(m_browse, &QPushButton::clicked, this, &CResizeDlg::OnBrowse);
    connect(m_report, &QPushButton::clicked, this, &CResizeDlg::OnSizeReport);
}

int CResizeDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CResizeDlg::WriteControls()
{
    m_updating = true;
    m_modeLonger->setChecked(size.mode == RESIZE_MODE_LONGER_SIDE);
    m_modeWidthHeight->setChecked(size.mode == RESIZE_MODE_WIDTH_HEIGHT);
    m_longerSide->setText(QString::number(size.longerSide));
    m_width->setText(QString::number(size.width));
    m_widthUnit->setCurrentIndex(size.widthUnit == RESIZE_UNIT_PERCENT ? 1 : 0);
    m_widthKeep->setChecked(size.widthKeepAspectRatio);
    m_height->setText(QString::number(size.height));
    m_heightUnit->setCurrentIndex(size.heightUnit == RESIZE_UNIT_PERCENT ? 1 : 0);
    m_heightKeep->setChecked(size.heightKeepAspectRatio);
    // A stored method outside the list selects no entry.
    m_method->setCurrentIndex(size.method >= 0 && size.method < RESIZE_METHOD_COUNT ? size.method
                                                                                    : -1);
    m_sameFormat->setChecked(options.sameFormat);
    m_format->setCurrentIndex(options.formatIndex);
    m_uppercase->setChecked(options.uppercaseExtension);
    m_quality->setText(QString::number(options.jpegQuality));
    m_qualitySlider->setValue(options.jpegQuality);
    m_qualitySpin->setValue(options.jpegQuality);
    m_keepExif->setChecked(options.keepExif);
    m_rename->setChecked(options.renameFiles);
    m_prefix->setText(QString::fromStdString(options.renamePrefix));
    m_suffix->setText(QString::fromStdString(options.renameSuffix));
    m_toFolder->setChecked(options.outputToOtherDir);
    m_folder->SetPath(options.outputDir);
    m_delete->setChecked(options.deleteFiles);
    m_updating = false;
}

bool CResizeDlg::ReadControls(bool validate)
{
    size.mode = m_modeWidthHeight->isChecked() ? RESIZE_MODE_WIDTH_HEIGHT : RESIZE_MODE_LONGER_SIDE;
    size.widthUnit = m_widthUnit->currentIndex() == 1 ? RESIZE_UNIT_PERCENT : RESIZE_UNIT_PIXELS;
    size.widthKeepAspectRatio = m_widthKeep->isChecked();
    size.heightUnit = m_heightUnit->currentIndex() == 1 ? RESIZE_UNIT_PERCENT : RESIZE_UNIT_PIXELS;
    size.heightKeepAspectRatio = m_heightKeep->isChecked();
    size.method = m_method->currentIndex();
    options.sameFormat = m_sameFormat->isChecked();
    options.formatIndex = m_format->currentIndex();
    options.uppercaseExtension = m_uppercase->isChecked();
    options.keepExif = m_keepExif->isChecked();
    options.renameFiles = m_rename->isChecked();
    options.renamePrefix = m_prefix->text().toStdString();
    options.renameSuffix = m_suffix->text().toStdString();
    options.outputToOtherDir = m_toFolder->isChecked();
    options.outputDir = m_folder->GetPath();
    options.deleteFiles = m_delete->isChecked();
    if (!validate) return true;
    // Every size field is checked whichever mode is chosen.
    return ReadBatchIntegerField(this, m_longerSide, kResizeMinSize, kResizeMaxSize,
                                 size.longerSide) &&
           ReadBatchIntegerField(this, m_width, kResizeMinSize, kResizeMaxSize, size.width) &&
           ReadBatchIntegerField(this, m_height, kResizeMinSize, kResizeMaxSize, size.height) &&
           ReadBatchIntegerField(this, m_quality, kMinQuality, kMaxQuality, options.jpegQuality);
}

void CResizeDlg::Refresh()
{
    const BatchOutputSectionState state = RefreshBatchOutputSection(
        options, BatchTool::Resize, m_sources.empty() ? std::string() : m_sources.front());
    m_updating = true;
    const bool widthHeight = size.mode == RESIZE_MODE_WIDTH_HEIGHT;
    m_modeLonger->setChecked(!widthHeight);
    m_modeWidthHeight->setChecked(widthHeight);
    m_longerSide->setEnabled(!widthHeight);
    m_widthKeep->setEnabled(widthHeight);
    m_heightKeep->setEnabled(widthHeight);
    m_width->setEnabled(widthHeight && !size.widthKeepAspectRatio);
    m_widthUnit->setEnabled(widthHeight && !size.widthKeepAspectRatio);
    m_height->setEnabled(widthHeight && !size.heightKeepAspectRatio);
    m_heightUnit->setEnabled(widthHeight && !size.heightKeepAspectRatio);

    m_prefix->setEnabled(state.prefixEnabled);
    m_suffix->setEnabled(state.suffixEnabled);
    m_folder->setEnabled(state.outputDirEnabled);
    m_browse->setEnabled(state.outputDirEnabled);
    m_format->setEnabled(state.formatListEnabled);
    for (int entry = 0; entry < BATCH_FORMAT_COUNT; ++entry)
        m_format->setItemText(entry, QString::fromStdString(state.formatEntries[entry]));
    m_qualityLabel->setText(state.qualityLabelId != 0
                                ? QString::fromStdString(LoadResString(state.qualityLabelId))
                                : QString());
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_qualityLabel, m_quality, m_qualitySlider, m_qualitySpin})
        control->setVisible(state.qualityShown);
    m_keepExif->setEnabled(state.keepExifEnabled);
    m_sample->SetPath(state.sampleOutputName);
    m_updating = false;
    UpdateLinkedField();
}

void CResizeDlg::UpdateLinkedField()
{
    if (m_linking || m_commonWidth < 1 || m_commonHeight < 1) return;
    // The fields follow the sources' pixel ratio whatever unit is chosen.
    const double ratio = double(m_commonWidth) / double(m_commonHeight);
    m_linking = true;
    if (size.widthKeepAspectRatio)
        m_width->setText(QString::asprintf(
            "%d", TruncToField(double(LeadingInteger(m_height->text())) * ratio)));
    else if (size.heightKeepAspectRatio)
        m_height->setText(
            QString::asprintf("%d", TruncToField(double(LeadingInteger(m_width->text())) / ratio)));
    m_linking = false;
}

void CResizeDlg::OnControlChanged()
{
    if (m_updating) return;
    ReadControls(false);
    Refresh();
}

void CResizeDlg::OnModeChosen(int32_t mode)
{
    if (m_updating) return;
    // A negative number stored for the other mode's fields would fail their check.
    if (mode == RESIZE_MODE_WIDTH_HEIGHT) {
        size.longerSide = std::abs(size.longerSide);
    } else {
        size.width = std::abs(size.width);
        size.height = std::abs(size.height);
    }
    // The stored values go back into the fields (numbers typed since they were last read are
    // replaced), then the mode is set.
    WriteControls();
    size.mode = mode;
    Refresh();
}

void CResizeDlg::OnKeepRatioClicked(QCheckBox* box)
{
    if (m_updating) return;
    // Only one side can be derived from the other.
    QCheckBox* other = box == m_widthKeep ? m_heightKeep : m_widthKeep;
    if (box->isChecked() && other->isChecked()) {
        m_updating = true;
        other->setChecked(false);
        m_updating = false;
    }
    ReadControls(false);
    Refresh();
}

void CResizeDlg::OnSizeFieldEdited()
{
    if (m_updating || m_linking) return;
    UpdateLinkedField();
}

void CResizeDlg::OnSliderMoved(int position)
{
    if (m_updating) return;
    options.jpegQuality = position;
    WriteControls();
}

void CResizeDlg::OnQualityEdited()
{
    if (m_updating) return;
    int32_t quality = 0;
    if (!ParseBatchInteger(m_quality->text().toStdString(), quality)) return;
    m_updating = true;
    m_qualitySlider->setValue(quality);
    m_qualitySpin->setValue(quality);
    m_updating = false;
}

void CResizeDlg::OnBrowse()
{
    std::string folder = m_folder->GetPath();
    if (!BrowseForFolder(folder, this)) return;
    m_folder->SetPath(folder);
    OnControlChanged();
}

void CResizeDlg::OnSizeReport()
{
    if (!ReadControls(true)) return;
    std::vector<std::vector<std::string>> rows;
    {
        CBatchDialogPrompts prompts(this);
        if (!MeasureResizedFiles(m_sources, size, options, prompts, rows)) return;
    }
    CListReportDlg report(
        this, IDS_RESIZE_REPORT_TITLE,
        {IDS_RESIZE_FILE_COLUMN, IDS_RESIZE_DIMENSIONS_COLUMN, IDS_RESIZE_FILE_SIZE_COLUMN}, rows);
    report.exec();
}

void CResizeDlg::accept()
{
    if (!ReadControls(true)) return;
    CBatchDialogPrompts prompts(this);
    CBatchProcessor run(BatchTool::Resize, options, prompts);
    run.SetSaveSettings([this] { m_settings.Save(); });
    CBatchResize resize(size);
    resize.Attach(run);
    const BatchRunResult result = run.Run(m_sources);
    m_resultMap = run.ResultMap();
    // The run may have switched keeping metadata off.
    WriteControls();
    Refresh();
    if (result == BatchRunResult::Completed) QDialog::accept();
}
