/*
 * Collects the options for a batch resize and runs either the resize or a size report on a worker
 * job. Values travel between the option structs and the controls: WriteControls fills the
 * controls, ReadControls takes them back, and Refresh sets what is enabled and recomputes the
 * linked size field. Change handlers read the choices and then refresh, while typed numbers enter
 * the options only through a validating read, before a report or a run. Two flags, m_updating and
 * m_linking, keep changes made by the code from being handled as user input.
 */
#include "main/editing/ui/ResizeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <charconv>
#include <climits>
#include <cmath>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/ListReportDlg.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/BatchJob.h"
#include "main/editing/ui/DialogControls.h"
#include "main/editing/ui/ToolDialogLoop.h"
#include "platform/FileContents.h"
#include "resources/TextIds.h"

namespace {

constexpr int kResizeDlgHeaderIcon = 547;
constexpr int kResizeDlgWindowIcon = 500;

// The order is the combo box index: WriteControls and ReadControls take entry 1 as percent and
// entry 0 as pixels.
const uint32_t kUnitTexts[] = {IDS_RESIZE_UNIT_PIXELS, IDS_RESIZE_UNIT_PERCENT};
// The list index is stored directly as size.method, so the order must match the RESIZE_METHOD
// values; reordering the texts would make a stored number select another method.
const uint32_t kMethodTexts[RESIZE_METHOD_COUNT] = {
    IDS_RESIZE_METHOD_NEAREST, IDS_RESIZE_METHOD_BILINEAR, IDS_RESIZE_METHOD_BICUBIC,
    IDS_RESIZE_METHOD_LANCZOS, IDS_RESIZE_METHOD_MITCHELL};

// The number a field shows as the linked fields read it: its leading whole number, 0 when it
// holds none.
int32_t LeadingInteger(const QString& text)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are removed first. It
    // stops at the first character that is not a digit: " +12px" gives 12 and "12.7" gives 12. A
    // number too large for int32_t is an error and gives 0.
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
    // The special cases come first because converting NaN or an out-of-range double to an integer
    // is undefined. Within the range the fraction is dropped: 66.7 gives 66 and -2.5 gives -2.
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int32_t(std::trunc(value));
}

}  // namespace

CResizeDlg::CResizeDlg(QWidget* owner, const std::vector<std::string>& sources)
    : QDialog(owner), m_sources(sources)
{
    // The defaults go in before the settings are bound and loaded, so that loading works on filled
    // options.
    options = BatchOutputOptions::Defaults(BatchTool::Resize);
    options.Bind(m_settings, "Batch Resizing", BatchTool::Resize);
    size.Bind(m_settings, "Batch Resizing");
    m_settings.Load();

    // The linked size fields follow each other only when every source has the same size.
    CqvImageLoader loader;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        // A FIFO among the sources would keep the window's thread waiting for a writer; a
        // source that cannot be read has no size (the run names it).
        const CqvImageHeader header = platform::FileReadFailure(m_sources[i], false)
                                          ? CqvImageHeader{}
                                          : loader.ReadHeader(m_sources[i]);
        // The first source sets the size to compare with. With 800x600, 800x600 and 1024x768, the
        // third one resets both numbers to 0 and ends the loop, so later sources are not opened.
        if (i == 0) {
            m_commonWidth = header.width;
            m_commonHeight = header.height;
        } else if (header.width != m_commonWidth || header.height != m_commonHeight) {
            // Zero is the mark for no common size; UpdateLinkedField does nothing when either
            // number is below 1.
            m_commonWidth = m_commonHeight = 0;
            break;
        }
    }

    auto* layout = new QVBoxLayout(this);
    auto* sizeGrid = new QGridLayout;
    layout->addLayout(sizeGrid);
    // The row number advances with the last widget placed in each grid row, so a widget added at
    // the end of a row has to take over the increment.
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
    m_output = new CBatchOutputSection(this, grid, BatchTool::Resize, options, m_updating);
    // Moving the slider writes all the values back into the controls.
    m_output->onSliderMoved = [this] { WriteControls(); };
    AddOkCancelRow(this, layout);

    ApplyDialogTexts(this, IDD_BATCH_RESIZE);
    setWindowIcon(ResIcon(kResizeDlgWindowIcon));
    auto* header = new CDialogHeader(this);
    AddDialogHeader(this, header, kResizeDlgHeaderIcon, -1, IDS_BATCH_RESIZE_DESCRIPTION);

    // Opening: the quality controls' ranges, and the stored format text selects its entry (the
    // JPEG entry when none matches).
    m_output->Open();
    // The controls are filled before the connections below exist, so the first fill triggers none
    // of those handlers.
    WriteControls();
    Refresh();

    // The radio buttons and check boxes use clicked, which Qt emits for user actions but not for
    // setChecked, so WriteControls and Refresh can set them freely.
    connect(m_modeLonger, &QRadioButton::clicked, this,
            [this] { OnModeChosen(RESIZE_MODE_LONGER_SIDE); });
    connect(m_modeWidthHeight, &QRadioButton::clicked, this,
            [this] { OnModeChosen(RESIZE_MODE_WIDTH_HEIGHT); });
    connect(m_widthKeep, &QCheckBox::clicked, this, [this] { OnKeepRatioClicked(m_widthKeep); });
    connect(m_heightKeep, &QCheckBox::clicked, this, [this] { OnKeepRatioClicked(m_heightKeep); });
    // textChanged also fires on setText, so the handler relies on the m_updating and m_linking
    // guards. The longer side is left out because no other field is derived from it.
    for (QLineEdit* edit : {m_width, m_height})
        connect(edit, &QLineEdit::textChanged, this, &CResizeDlg::OnSizeFieldEdited);
    for (QComboBox* list : {m_widthUnit, m_heightUnit, m_method})
        connect(list, &QComboBox::currentIndexChanged, this, &CResizeDlg::OnControlChanged);
    connect(m_output, &CBatchOutputSection::Changed, this, &CResizeDlg::OnControlChanged);
    connect(m_report, &QPushButton::clicked, this, &CResizeDlg::OnSizeReport);
}

// A run hides this dialog while its progress shows, and hiding would end QDialog::exec;
// RunToolDialog waits for finished instead.
int CResizeDlg::DoModal() { return RunToolDialog(*this, m_job); }

void CResizeDlg::WriteControls()
{
    // Setting texts and list entries emits change signals; without the flag a handler would read
    // half-filled controls back into the options. The flag is cleared at the end, not restored, so
    // a caller that needs it set must set it again afterwards.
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
    m_output->Write();
    m_updating = false;
}

bool CResizeDlg::ReadControls(bool validate)
{
    // Choices are read on every call, but the number fields only when validating. Until then
    // size.width, size.height and size.longerSide keep their earlier values, whatever has been
    // typed.
    size.mode = m_modeWidthHeight->isChecked() ? RESIZE_MODE_WIDTH_HEIGHT : RESIZE_MODE_LONGER_SIDE;
    size.widthUnit = m_widthUnit->currentIndex() == 1 ? RESIZE_UNIT_PERCENT : RESIZE_UNIT_PIXELS;
    size.widthKeepAspectRatio = m_widthKeep->isChecked();
    size.heightUnit = m_heightUnit->currentIndex() == 1 ? RESIZE_UNIT_PERCENT : RESIZE_UNIT_PIXELS;
    size.heightKeepAspectRatio = m_heightKeep->isChecked();
    size.method = m_method->currentIndex();
    m_output->ReadChoices();
    if (!validate) return true;
    // Every size field is checked whichever mode is chosen.
    return ReadBatchIntegerField(this, m_longerSide, kResizeMinSize, kResizeMaxSize,
                                 size.longerSide) &&
           ReadBatchIntegerField(this, m_width, kResizeMinSize, kResizeMaxSize, size.width) &&
           ReadBatchIntegerField(this, m_height, kResizeMinSize, kResizeMaxSize, size.height) &&
           m_output->CheckQuality(this, options.jpegQuality);
}

void CResizeDlg::Refresh()
{
    m_updating = true;
    const bool widthHeight = size.mode == RESIZE_MODE_WIDTH_HEIGHT;
    m_modeLonger->setChecked(!widthHeight);
    m_modeWidthHeight->setChecked(widthHeight);
    m_longerSide->setEnabled(!widthHeight);
    m_widthKeep->setEnabled(widthHeight);
    m_heightKeep->setEnabled(widthHeight);
    // A side that keeps the ratio is derived from the other one, so its number and unit are locked
    // while its check box stays available to release it.
    m_width->setEnabled(widthHeight && !size.widthKeepAspectRatio);
    m_widthUnit->setEnabled(widthHeight && !size.widthKeepAspectRatio);
    m_height->setEnabled(widthHeight && !size.heightKeepAspectRatio);
    m_heightUnit->setEnabled(widthHeight && !size.heightKeepAspectRatio);

    // The output section gets the first source as its sample, or an empty path when the list is
    // empty.
    m_output->Refresh(m_sources.empty() ? std::string() : m_sources.front());
    m_updating = false;
    // Called after the flag is cleared; the text it sets is guarded by m_linking instead.
    UpdateLinkedField();
}

void CResizeDlg::UpdateLinkedField()
{
    // The m_linking test stops the recursion that setText would start through textChanged.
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
    // Reads without validation, so choosing a list entry while a number is half typed brings up no
    // message.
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
    // Set only after WriteControls, which still checks the button of the old mode; Refresh then
    // checks the new one and enables its fields.
    size.mode = mode;
    Refresh();
}

void CResizeDlg::OnKeepRatioClicked(QCheckBox* box)
{
    if (m_updating) return;
    // Only one side can be derived from the other.
    QCheckBox* other = box == m_widthKeep ? m_heightKeep : m_widthKeep;
    // Applies only when a box has just been ticked while the other was on; unticking a box leaves
    // the other as it is. Both states are read together afterwards, so the options do not pick up
    // two derived sides from a click.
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
    // Only the other field's text follows the typing; the options stay untouched, and a number
    // outside the allowed range is reported when the fields are next validated.
    UpdateLinkedField();
}

void CResizeDlg::OnSizeReport()
{
    // The running job is tested first, so a second click during a job neither reads the fields nor
    // shows a message.
    if (m_job.IsRunning() || !ReadControls(true)) return;
    std::vector<std::vector<std::string>> rows;
    bool measured = false;
    // The report opens over the dialog, which stays in place meanwhile.
    m_job.SetProgressWindowHandler({});
    // The job fills rows and measured through references to this frame, so both may be read only
    // once Run has returned.
    m_job.Run([&](CWorker::CJobContext& context) {
        CBatchJobPrompts prompts(context, m_job);
        measured = MeasureResizedFiles(m_sources, size, options, prompts, rows);
    });
    // Puts back the handler removed above, and does so before the early return; otherwise a later
    // resize would not step aside for its progress window.
    StepAsideForProgress(m_job, *this);
    if (!measured) return;
    CListReportDlg report(
        this, IDS_RESIZE_REPORT_TITLE,
        {IDS_RESIZE_FILE_COLUMN, IDS_RESIZE_DIMENSIONS_COLUMN, IDS_RESIZE_FILE_SIZE_COLUMN}, rows);
    report.exec();
}

void CResizeDlg::accept()
{
    // Returning without calling the base class keeps the dialog open, so a bad number can be
    // corrected and OK pressed again.
    if (m_job.IsRunning() || !ReadControls(true)) return;
    CUnattendedBatchRunPrompts unused;  // the job asks through prompts of its own
    CBatchProcessor run(BatchTool::Resize, options, unused);
    run.SetSaveSettings([this] { m_settings.Save(); });
    CBatchResize resize(size);
    // The resize step must be attached before the job starts, and both objects live in this frame
    // until RunBatchJob returns.
    resize.Attach(run);
    const BatchRunResult result = RunBatchJob(m_job, run, m_sources);
    // Taken whatever the result, so files written by a run that did not complete are also in the
    // map.
    m_resultMap = run.ResultMap();
    // Brings the controls in line with the options again, since the dialog stays open for another
    // try unless the run completed.
    WriteControls();
    Refresh();
    if (result == BatchRunResult::Completed) QDialog::accept();
}
