/*
 * Prints several pictures per page, either on a label sheet read from the installed groups or in a
 * free grid of columns and rows. The first initializePage fills the group list, and each later one
 * moves to a sheet that fits the printer's paper if the chosen one does not. The group's choice
 * decides whether the sheet list or the count boxes are enabled, and GetPageCount and BuildRequest
 * take their grid from the same side. Small pictures of the sheets are drawn by a worker and
 * posted back one at a time, so only the page itself changes m_groups, m_drawings and the lists.
 */
#include "main/printing/ui/PrintWizMultiPage.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QVBoxLayout>

#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "framework/Worker.h"
#include "main/printing/PrintOptions.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/printing/ui/PrintWizard.h"
#include "resources/TextIds.h"

namespace {

constexpr int kDrawingSize = 48;
// Group selected when the sheets are first read, compared without regard to case; without a match
// the first entry is selected.
constexpr char kDefaultGroup[] = "Avery Standard";
// The free grid's entry reads "Custom", the text the crop tool's free ratio uses too.
constexpr uint32_t kFreeGridText = IDS_CROP_RATIO_CUSTOM;

// The range comes before the value because a spin box's default maximum of 99 would cut a count of
// 100.
QSpinBox* CountBox(QWidget* parent, int id, int value)
{
    auto* box = new QSpinBox(parent);
    SetControlId(box, id);
    box->setRange(1, 100);
    box->setValue(std::clamp(value, 1, 100));
    return box;
}

}  // namespace

// Called from the worker, so it paints on a QImage, which may be used outside the GUI thread, and
// takes everything it needs as arguments. An invalid geometry gives a plain square in the
// background colour.
QImage DrawLabelSheetPicture(const LabelSheet& sheet, const PrinterGeometry& geometry,
                             const QColor& background)
{
    QImage picture(kDrawingSize, kDrawingSize, QImage::Format_RGB32);
    picture.fill(background);
    if (!geometry.IsValid()) return picture;
    // The page's outline fitted into (1, 1) - (46, 46), keeping its shape.
    const double zoom = std::max(geometry.physicalWidth / 45.0, geometry.physicalHeight / 45.0);
    // For a page of 2480 x 3508 dots zoom is 3508 / 45, about 78, which gives an outline of about
    // 32 x 45 pixels; centring then puts its left edge at 1 + 13 / 2 = 7.
    const int width = RoundWiz(geometry.physicalWidth / zoom);
    const int height = RoundWiz(geometry.physicalHeight / zoom);
    const QRect outline(1 + (45 - width) / 2, 1 + (45 - height) / 2, width, height);

    QPainter painter(&picture);
    QLinearGradient shade(outline.topLeft(), outline.bottomRight());
    shade.setColorAt(0.5, Qt::white);
    shade.setColorAt(1, QColor(195, 220, 237));
    painter.fillRect(outline, shade);
    // Cell sizes are rounded one by one and the error adds up: three 70 mm labels at 300 dpi take
    // 10.6 pixels each, and as 11 they would cover 33 pixels of a 32-pixel page. The clip cuts off
    // the excess.
    painter.setClipRect(outline);
    const double sx = geometry.DotsPerMmX();
    const double sy = geometry.DotsPerMmY();
    // At least one pixel, so that a very small label still leaves a mark.
    const int cellWidth = std::max(1, RoundWiz(sheet.labelWidth * sx / zoom));
    const int cellHeight = std::max(1, RoundWiz(sheet.labelHeight * sy / zoom));
    const int gapX = RoundWiz(sx * sheet.horizontalGap / zoom);
    const int gapY = RoundWiz(sy * sheet.verticalGap / zoom);
    const int left = outline.left() + RoundWiz(sx * sheet.leftMargin / zoom);
    const int top = outline.top() + RoundWiz(sy * sheet.topMargin / zoom);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    for (int row = 0; row < sheet.rows; ++row)
        for (int column = 0; column < sheet.columns; ++column)
            painter.drawRect(left + column * (cellWidth + gapX), top + row * (cellHeight + gapY),
                             cellWidth - 1, cellHeight - 1);
    // The border is drawn last and unclipped, so the cells cannot cover it. drawRect with a thin
    // pen reaches one pixel beyond the given size, hence the -1 here and in the cells.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QColor(126, 121, 158));
    painter.drawRect(outline.adjusted(0, 0, -1, -1));
    return picture;
}

CPrintWizMultiPage::CPrintWizMultiPage(CPrintWizard* wizard)
    : CPrintWizPropertyPage(wizard, IDS_PRINT_MULTI_TITLE, IDS_PRINT_MULTI_SUBTITLE),
      m_drawingWorker(std::make_unique<CWorker>())
{
    Bind(m_settings, PrintWizardOptions::kMultiColumns, &m_columns);
    Bind(m_settings, PrintWizardOptions::kMultiRows, &m_rows);
    Bind(m_settings, PrintWizardOptions::kMultiFitting, &m_fitting);
    Bind(m_settings, PrintWizardOptions::kMultiRotate, &m_rotate);
    Bind(m_settings, PrintWizardOptions::kMultiFrame, &m_frame);
    Bind(m_settings, PrintWizardOptions::kMultiRepeatLast, &m_repeatLast);
    // Fills the six fields bound above, so it must come before the controls that start from them.
    // Unlike on the contact page, m_options is not bound to the settings.
    m_settings.Load();
    // Pictures only: no header, footer or captions on labels.
    m_options.headerLeft.clear();
    m_options.headerCenter.clear();
    m_options.headerRight.clear();
    m_options.footerLeft.clear();
    m_options.footerCenter.clear();
    m_options.footerRight.clear();
    m_options.captionType = kCaptionNone;

    auto* sheetTitle = new QLabel(this);
    SetControlId(sheetTitle, IDC_PRINT_SEPARATOR_1);
    m_groupList = new QComboBox(this);
    SetControlId(m_groupList, IDC_PRINT_GROUP_LIST);
    m_sheetList = new QComboBox(this);
    SetControlId(m_sheetList, IDC_PRINT_SHEET_LIST);
    m_sheetList->setIconSize(QSize(kDrawingSize, kDrawingSize));
    m_sheetList->view()->setMinimumWidth(300);
    auto* gridTitle = new QLabel(this);
    SetControlId(gridTitle, IDC_PRINT_PAPER_SEPARATOR);
    m_columnsBox = CountBox(this, IDC_PRINT_COLUMNS, m_columns);
    m_rowsBox = CountBox(this, IDC_PRINT_ROWS, m_rows);
    auto* picturesTitle = new QLabel(this);
    SetControlId(picturesTitle, IDC_PRINT_SHEET_SEPARATOR);
    // ReadControls uses m_fittings, m_rotateBox, m_frameBox and m_repeatBox, all set after this
    // call, so the callback must not run before they are.
    const PictureControls picture =
        AddPictureControls(m_fitting, m_rotate, m_frame, [this] { ReadControls(); });
    m_fittings = picture.fitting;
    m_rotateBox = picture.rotate;
    m_frameBox = picture.frame;
    m_repeatBox = new QCheckBox(ResText(IDS_PRINT_REPEAT_LAST), this);
    SetControlId(m_repeatBox, IDC_PRINT_REPEAT_LAST);
    m_repeatBox->setChecked(m_repeatLast);

    auto* grid = new QFormLayout;
    grid->addRow(ResText(IDS_PRINT_LABEL_COLUMNS), m_columnsBox);
    grid->addRow(ResText(IDS_PRINT_LABEL_ROWS), m_rowsBox);
    auto* controls = new QVBoxLayout;
    controls->addWidget(sheetTitle);
    controls->addWidget(m_groupList);
    controls->addWidget(m_sheetList);
    controls->addWidget(gridTitle);
    controls->addLayout(grid);
    controls->addWidget(picturesTitle);
    controls->addWidget(m_fittings);
    controls->addWidget(m_rotateBox);
    controls->addWidget(m_frameBox);
    controls->addWidget(m_repeatBox);
    controls->addStretch(1);
    LayOutPage(controls, IDD_PRINT_WIZ_MULTI);

    // activated is not sent when code sets the row, so ReadLabelSheets and initializePage call
    // OnSelchangeGroup themselves.
    connect(m_groupList, &QComboBox::activated, this, &CPrintWizMultiPage::OnSelchangeGroup);
    // This signal also comes while OnSelchangeGroup clears and refills the list; m_ready holds
    // back a recount for each of those steps.
    connect(m_sheetList, &QComboBox::currentIndexChanged, this, [this] {
        if (m_ready) UpdatePageCount();
    });
    // Repeating the last picture pads the list to one sheet at most, so the page count stays the
    // same and only the preview changes.
    connect(m_repeatBox, &QCheckBox::clicked, this, [this] {
        ReadControls();
        DrawPreview();
    });
    for (QSpinBox* box : {m_columnsBox, m_rowsBox})
        connect(box, &QSpinBox::valueChanged, this, [this] { UpdatePageCount(); });
}

// A drawing job's posts use the page's lists, so the job is cancelled before they go.
CPrintWizMultiPage::~CPrintWizMultiPage() { StopSheetDrawings(); }

// Fills the group list so that row i stands for m_groups[i], with the free grid after the last
// group. When no groups are installed, row 0 is the free grid and is what gets selected.
void CPrintWizMultiPage::ReadLabelSheets()
{
    m_sheetsRead = true;
    m_groups = ReadInstalledLabelSheets();
    int chosen = 0;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const QIcon icon(QString::fromStdString(m_groups[i].iconPath));
        m_groupList->addItem(icon, QString::fromStdString(m_groups[i].name));
        if (EqualsNoCase(m_groups[i].name, kDefaultGroup)) chosen = static_cast<int>(i);
    }
    m_groupList->addItem(ResText(kFreeGridText));
    QImage blank(kDrawingSize, kDrawingSize, QImage::Format_RGB32);
    blank.fill(palette().color(QPalette::Base));
    // Key 0 stands for "not drawn yet" and shows this blank picture. It must be stored before any
    // drawing, because new keys are taken from the size of m_drawings and so start at 1.
    m_drawings[0] = blank;
    m_groupList->setCurrentIndex(chosen);
    OnSelchangeGroup();
}

// The free grid is the last row. Before the list is filled this is also true, as row -1 equals 0 -
// 1, so the count boxes apply then.
bool CPrintWizMultiPage::IsFreeGrid() const
{
    return m_groupList->currentIndex() == m_groupList->count() - 1;
}

// Null for the free grid. The pointer leads into m_groups and is valid until ReadLabelSheets
// replaces them.
LabelSheetGroup* CPrintWizMultiPage::ShownGroup()
{
    const int index = m_groupList->currentIndex();
    if (IsFreeGrid() || index < 0 || index >= static_cast<int>(m_groups.size())) return nullptr;
    return &m_groups[index];
}

const LabelSheet* CPrintWizMultiPage::ChosenSheet() const
{
    const int group = m_groupList->currentIndex();
    const int sheet = m_sheetList->currentIndex();
    if (IsFreeGrid() || group < 0 || group >= static_cast<int>(m_groups.size()) || sheet < 0 ||
        sheet >= static_cast<int>(m_groups[group].sheets.size()))
        return nullptr;
    return &m_groups[group].sheets[sheet];
}

// Stops the former group's drawings, refills the sheet list, and switches between that list and
// the count boxes. The page count is updated once, after the list is complete.
void CPrintWizMultiPage::OnSelchangeGroup()
{
    StopSheetDrawings();
    const bool freeGrid = IsFreeGrid();
    // The former value is put back instead of true, so a call made before the page is ready does
    // not make it so.
    const bool wasReady = m_ready;
    m_ready = false;
    m_sheetList->clear();
    m_sheetList->setEnabled(!freeGrid);
    m_columnsBox->setEnabled(freeGrid);
    m_rowsBox->setEnabled(freeGrid);
    if (LabelSheetGroup* group = ShownGroup()) {
        // Sheets drawn on an earlier visit show their picture at once; the others start with the
        // blank one under key 0.
        for (const LabelSheet& sheet : group->sheets)
            m_sheetList->addItem(QIcon(QPixmap::fromImage(m_drawings[sheet.previewKey])),
                                 QString::fromStdString(sheet.name));
        m_sheetList->setCurrentIndex(0);
    }
    m_ready = wasReady;
    UpdatePageCount();
    if (!freeGrid) StartSheetDrawings();
}

// A sheet counts as done once its posted drawing has been stored under a key other than 0; the
// free grid has nothing to wait for.
bool CPrintWizMultiPage::SheetDrawingsDone() const
{
    const int index = m_groupList->currentIndex();
    if (IsFreeGrid() || index < 0 || index >= static_cast<int>(m_groups.size())) return true;
    for (const LabelSheet& sheet : m_groups[index].sheets)
        if (sheet.previewKey == 0) return false;
    return true;
}

void CPrintWizMultiPage::StartSheetDrawings()
{
    LabelSheetGroup* group = ShownGroup();
    if (!group) return;
    // The worker gets its own copies: it never reads the page or its lists.
    const std::vector<LabelSheet> sheets = group->sheets;
    // Captured by number, as the user may have moved to another group by the time a drawing
    // arrives.
    const int groupIndex = m_groupList->currentIndex();
    const PrinterGeometry geometry = m_wizard->GetPrinterGeometry();
    const QColor background = palette().color(QPalette::Base);
    m_drawingWorker->Schedule(
        this, [this, sheets, groupIndex, geometry, background](CWorker::CJobContext& context) {
            for (size_t i = 0; i < sheets.size() && !context.IsCancelled(); ++i) {
                // Choosing a group again after its job was cancelled resumes with the sheets that
                // have no drawing yet.
                if (sheets[i].previewKey != 0) continue;
                QImage drawing = DrawLabelSheetPicture(sheets[i], geometry, background);
                // Keys and pictures are assigned in the post, not in the worker, so m_groups and
                // m_drawings need no lock.
                context.Post([this, groupIndex, i, drawing] {
                    LabelSheet& sheet = m_groups[groupIndex].sheets[i];
                    // The size is read before the new entry is added: with only the blank stored
                    // the first drawing gets key 1, the next one 2.
                    sheet.previewKey = static_cast<int>(m_drawings.size());
                    m_drawings[sheet.previewKey] = drawing;
                    // The drawing is kept in any case, but the icon is set only while its group is
                    // the one shown.
                    if (m_groupList->currentIndex() == groupIndex &&
                        static_cast<int>(i) < m_sheetList->count())
                        m_sheetList->setItemIcon(static_cast<int>(i),
                                                 QIcon(QPixmap::fromImage(drawing)));
                });
            }
        });
}

void CPrintWizMultiPage::StopSheetDrawings()
{
    // After Cancel no post of the cancelled job runs here; the job ends after its current
    // drawing, on its own copies.
    m_drawingWorker->Cancel();
}

// Leaves the free grid, or a sheet that fits the paper, as chosen. Otherwise it takes the first
// fitting sheet in group order, and the free grid if there is none.
void CPrintWizMultiPage::initializePage()
{
    if (!m_sheetsRead) ReadLabelSheets();
    const LabelSheet* sheet = ChosenSheet();
    const PrinterGeometry geometry = m_wizard->GetPrinterGeometry();
    if (!IsFreeGrid() && !(sheet && SheetFitsPaper(*sheet, geometry))) {
        int foundGroup = -1, foundSheet = -1;
        for (size_t g = 0; g < m_groups.size() && foundGroup < 0; ++g)
            for (size_t s = 0; s < m_groups[g].sheets.size() && foundGroup < 0; ++s)
                if (SheetFitsPaper(m_groups[g].sheets[s], geometry)) {
                    foundGroup = static_cast<int>(g);
                    foundSheet = static_cast<int>(s);
                }
        m_groupList->setCurrentIndex(foundGroup >= 0 ? foundGroup : m_groupList->count() - 1);
        OnSelchangeGroup();
        // Must follow OnSelchangeGroup, which selects row 0 of the refilled list.
        if (foundSheet >= 0) m_sheetList->setCurrentIndex(foundSheet);
    }
    // Runs last, so the base class starts from the final choice of sheet.
    CPrintWizPropertyPage::initializePage();
}

// Copies the controls into the bound fields. The count boxes keep the free grid's numbers even
// while a label sheet is chosen.
void CPrintWizMultiPage::ReadControls()
{
    m_columns = m_columnsBox->value();
    m_rows = m_rowsBox->value();
    m_fitting = m_fittings->currentIndex();
    m_rotate = m_rotateBox->isChecked();
    m_frame = m_frameBox->isChecked();
    m_repeatLast = m_repeatBox->isChecked();
}

int CPrintWizMultiPage::GetPageCount()
{
    ReadControls();
    // Local copies, so that a sheet's own columns and rows do not overwrite the free grid's stored
    // ones.
    int columns = m_columns, rows = m_rows;
    if (!IsFreeGrid()) {
        const LabelSheet* sheet = ChosenSheet();
        // A group without sheets has nothing chosen and so no pages.
        if (!sheet) return 0;
        columns = sheet->columns;
        rows = sheet->rows;
    }
    if (columns <= 0 || rows <= 0) return 0;
    return CContactSheetOptions::PageCount(static_cast<int>(m_wizard->Files().size()), rows,
                                           columns);
}

// Fills request for one preview page, or for printing when page is -1. False means there is
// nothing to draw or print; sizes are printer dots divided by zoom.
bool CPrintWizMultiPage::BuildRequest(const PrinterGeometry& geometry, double zoom, int page,
                                      PrintPagesRequest& request)
{
    ReadControls();
    const bool preview = page != -1;
    ContactSheetJob job;
    job.pageWidth = RoundWiz(geometry.printableWidth / zoom);
    job.pageHeight = RoundWiz(geometry.printableHeight / zoom);
    // The free grid sets only the counts; cell size, gaps and origin keep the job's initial
    // values.
    if (IsFreeGrid()) {
        job.columns = m_columns;
        job.rows = m_rows;
    } else {
        const LabelSheet* sheet = ChosenSheet();
        if (!sheet || sheet->name.empty()) return false;
        // Printing stops with a message box. The preview instead returns true with just the notice
        // set, since a box on every redraw would get in the way.
        if (!SheetFitsPaper(*sheet, geometry)) {
            if (!preview) {
                ShowMessage(this, IDS_PRINT_SHEET_DOES_NOT_FIT, MB_ICONERROR, MB_OK);
                return false;
            }
            request.notice = ResText(IDS_PRINT_SHEET_DOES_NOT_FIT).toStdString();
            return true;
        }
        const double sx = geometry.DotsPerMmX();
        const double sy = geometry.DotsPerMmY();
        job.columns = sheet->columns;
        job.rows = sheet->rows;
        // Millimetres become dots and then request units: a 70 mm label at 300 dpi is about 827
        // dots, or about 83 at zoom 10.
        job.cellWidth = RoundWiz(sheet->labelWidth * sx / zoom);
        job.cellHeight = RoundWiz(sheet->labelHeight * sy / zoom);
        job.hGap = RoundWiz(sx * sheet->horizontalGap / zoom);
        job.vGap = RoundWiz(sy * sheet->verticalGap / zoom);
        if (preview) {
            job.left = RoundWiz(sx * sheet->leftMargin / zoom);
            job.top = RoundWiz(sy * sheet->topMargin / zoom);
            // A margin lost in the scaling stays visible as one pixel: 0.5 mm at 300 dpi is 6
            // dots, only 0.3 at zoom 20. A margin of zero stays zero.
            if (job.left < 1 && sheet->leftMargin > 0) job.left = 1;
            if (job.top < 1 && sheet->topMargin > 0) job.top = 1;
        } else {
            // On paper the cells are placed from the printable area's corner, so that they land
            // on the sheet's labels.
            job.left = RoundWiz((sx * sheet->leftMargin - geometry.offsetX) / zoom);
            // With a margin of 94 dots and an offset of 50 the cells start at 44 at zoom 1. An
            // offset larger than the margin gives a negative start.
            job.top = RoundWiz((sy * sheet->topMargin - geometry.offsetY) / zoom);
        }
    }
    if (job.rows <= 0 || job.columns <= 0 || job.pageWidth <= 0 || job.pageHeight <= 0)
        return false;

    const std::vector<std::string>& files = m_wizard->Files();
    request.kind = PrintPagesRequest::Kind::Grid;
    request.files = files;
    // A short list fills one whole sheet with its last picture only when the user asked for it;
    // otherwise the labels after the last picture stay blank for another print.
    const size_t cells = static_cast<size_t>(job.columns) * job.rows;
    // Three pictures on a sheet of 24 cells get 21 copies of the last one; 30 pictures get none,
    // so the second sheet ends blank. The copies go into the request's list, and the wizard's own
    // stays as it is.
    while (m_repeatLast && !request.files.empty() && request.files.size() < cells)
        request.files.push_back(files.back());
    job.folder = files.empty() ? std::string() : GetFileFolder(files.front());
    job.downColumns = false;
    job.fontDivisor = static_cast<float>(zoom);
    job.fontMultiplier = 1;
    job.dpi = geometry.dpiY;
    request.options = m_options;
    // The user's choices are set on the request's copy, so m_options stays as the constructor
    // prepared it.
    request.options.fittingMode = m_fitting;
    request.options.turnToCell = m_rotate;
    request.options.frame = m_frameBox->isChecked();
    request.job = job;
    request.page = page;
    request.zoom = zoom;
    return true;
}
