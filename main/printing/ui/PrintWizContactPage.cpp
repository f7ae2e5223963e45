/*
 * Turns the column, row and fill-order controls into a page count and into a grid request for the
 * contact-sheet renderer. The constructor loads the stored settings before it creates the boxes,
 * which start from them. Later changes go the other way: GetPageCount copies the boxes back into
 * the bound members, while BuildRequest reads the controls directly and works for preview and
 * paper alike through its zoom. Captions and texts live in m_options, which OnOptions replaces
 * only after the dialog is confirmed.
 */
#include "main/printing/ui/PrintWizContactPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "main/printing/PrintOptions.h"
#include "main/printing/ui/ContactSheetDlg.h"
#include "main/printing/ui/PrintWizard.h"
#include "resources/TextIds.h"

namespace {

}  // namespace

CPrintWizContactPage::CPrintWizContactPage(CPrintWizard* wizard)
    : CPrintWizPropertyPage(wizard, IDS_PRINT_CONTACT_TITLE, IDS_PRINT_CONTACT_SUBTITLE)
{
    // Thumbnails fitted upright into their cells, without frames; none of this is stored.
    m_options.fittingMode = 1;
    m_options.turnToCell = false;
    m_options.frame = false;
    m_options.BindSettings(m_settings, PrintWizardOptions::kSection);
    Bind(m_settings, PrintWizardOptions::kContactColumns, &m_columns);
    Bind(m_settings, PrintWizardOptions::kContactRows, &m_rows);
    // Has to follow the binds, which name what is loaded, and come before the boxes take their
    // values from m_columns and m_rows.
    m_settings.Load();

    auto* gridTitle = new QLabel(this);
    SetControlId(gridTitle, IDC_PRINT_SEPARATOR_1);
    m_columnsBox = new QSpinBox(this);
    SetControlId(m_columnsBox, IDC_PRINT_COLUMNS);
    m_rowsBox = new QSpinBox(this);
    SetControlId(m_rowsBox, IDC_PRINT_ROWS);
    // The range is set before the value: a spin box stops at 99 by default and would cut a stored
    // 100.
    for (QSpinBox* box : {m_columnsBox, m_rowsBox}) box->setRange(1, 100);
    m_columnsBox->setValue(m_columns);
    m_rowsBox->setValue(m_rows);
    m_fillOrder = new QComboBox(this);
    SetControlId(m_fillOrder, IDC_PRINT_FILL_ORDER);
    // The order matters: BuildRequest takes row 0 as filling along rows and any other row as
    // filling down columns.
    m_fillOrder->addItems({ResText(IDS_PRINT_FILL_ROWS), ResText(IDS_PRINT_FILL_COLUMNS)});
    m_optionsButton = new QPushButton(this);
    SetControlId(m_optionsButton, IDC_PRINT_CONTACT_OPTIONS);

    auto* grid = new QFormLayout;
    grid->addRow(ResText(IDS_PRINT_LABEL_COLUMNS), m_columnsBox);
    grid->addRow(ResText(IDS_PRINT_LABEL_ROWS), m_rowsBox);
    grid->addRow(QString(), m_fillOrder);
    auto* controls = new QVBoxLayout;
    controls->addWidget(gridTitle);
    controls->addLayout(grid);
    controls->addWidget(m_optionsButton);
    controls->addStretch(1);
    LayOutPage(controls, IDD_PRINT_WIZ_CONTACT);

    for (QSpinBox* box : {m_columnsBox, m_rowsBox})
        connect(box, &QSpinBox::valueChanged, this, [this] { UpdatePageCount(); });
    // The fill order moves pictures within the sheets but leaves their number alone, so a redraw
    // is enough.
    connect(m_fillOrder, &QComboBox::currentIndexChanged, this, [this] { DrawPreview(); });
    connect(m_optionsButton, &QPushButton::clicked, this, &CPrintWizContactPage::OnOptions);
}

void CPrintWizContactPage::OnOptions()
{
    // The options dialog edits a copy, taken back after OK.
    CContactSheetOptions copy;
    copy.CopyFrom(m_options);
    if (!EditContactSheetOptions(this, copy)) return;
    m_options.CopyFrom(copy);
    UpdatePageCount();
}

// Besides counting, this brings the bound members up to date with the boxes.
int CPrintWizContactPage::GetPageCount()
{
    m_columns = m_columnsBox->value();
    m_rows = m_rowsBox->value();
    if (m_columns <= 0 || m_rows <= 0) return 0;
    return CContactSheetOptions::PageCount(static_cast<int>(m_wizard->Files().size()), m_rows,
                                           m_columns);
}

bool CPrintWizContactPage::BuildRequest(const PrinterGeometry& geometry, double zoom, int page,
                                        PrintPagesRequest& request)
{
    ContactSheetJob job;
    // Sizes are in dots divided by zoom: 4800 printable dots become 480 at zoom 10 and stay 4800
    // at zoom 1.
    job.pageWidth = RoundWiz(geometry.printableWidth / zoom);
    job.pageHeight = RoundWiz(geometry.printableHeight / zoom);
    job.rows = m_rowsBox->value();
    job.columns = m_columnsBox->value();
    if (job.rows <= 0 || job.columns <= 0 || job.pageWidth <= 0 || job.pageHeight <= 0)
        return false;
    job.downColumns = m_fillOrder->currentIndex() != 0;
    const std::vector<std::string>& files = m_wizard->Files();
    job.folder = files.empty() ? std::string() : GetFileFolder(files.front());
    job.fontDivisor = static_cast<float>(zoom);
    job.fontMultiplier = 1;
    job.dpi = geometry.dpiY;
    request.kind = PrintPagesRequest::Kind::Grid;
    request.files = files;
    request.options = m_options;
    // Frames stay off whatever the copied options say.
    request.options.frame = false;
    request.job = job;
    request.page = page;
    request.zoom = zoom;
    return true;
}
