/*
 * Collects the printer, paper, orientation, quality and kind of print before a preview page takes
 * over. The constructor builds the controls; the first initializePage lists the printers, stores
 * the driver's settings for names that have none yet, and fills the controls. After that the
 * controls write through the pointer SelectedDevMode finds by printer name, so there is no apply
 * step. m_selected indexes both m_printers and m_listing.printers, and the paper list's rows match
 * m_papers, so these pairs have to change together.
 */
#include "main/printing/ui/PrintWizStartPage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/printing/PrinterDevModes.h"
#include "main/printing/ui/PageSetupDlg.h"
#include "main/printing/ui/PrintWizard.h"
#include "resources/TextIds.h"

namespace {

constexpr uint32_t kPaperIcon = 564;
// Icons, texts and page ids share one index, the row in the mode list: row 1 shows icon 567 and
// IDS_PRINT_MODE_MULTI and leads to kMultiPage. Order and length have to stay in step with the
// loop in ListPrinters and the range check in nextId.
constexpr uint32_t kModeIcons[] = {566, 567, 568};
constexpr uint32_t kModeTexts[] = {IDS_PRINT_MODE_SINGLE, IDS_PRINT_MODE_MULTI,
                                   IDS_PRINT_MODE_CONTACT};
constexpr int kModePages[] = {CPrintWizard::kSinglePage, CPrintWizard::kMultiPage,
                              CPrintWizard::kContactPage};
// The quality list's entries 0 to 3 and the driver values they set; entry 4 leaves it.
constexpr int kQualities[] = {PrinterDevMode::kHighQuality, PrinterDevMode::kMediumQuality,
                              PrinterDevMode::kLowQuality, PrinterDevMode::kDraftQuality};

QLabel* Separator(QWidget* parent, int id)
{
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

}  // namespace

CPrintWizStartPage::CPrintWizStartPage(CPrintWizard* wizard, bool singlePicture)
    : QWizardPage(wizard), m_wizard(wizard), m_singlePicture(singlePicture)
{
    setTitle(ResText(IDS_PRINT_START_TITLE));
    setSubTitle(ResText(IDS_PRINT_START_SUBTITLE));

    m_printerLabel = Separator(this, IDC_PRINT_PRINTER_LABEL);
    auto* choose = new QPushButton(this);
    SetControlId(choose, IDC_PRINT_CHOOSE_PRINTER);
    auto* properties = new QPushButton(this);
    SetControlId(properties, IDC_PRINT_PROPERTIES);
    m_paperList = new QListWidget(this);
    SetControlId(m_paperList, IDC_PRINT_PAPER_LIST);
    m_portrait = new QRadioButton(this);
    SetControlId(m_portrait, IDC_PRINT_PORTRAIT);
    m_landscape = new QRadioButton(this);
    SetControlId(m_landscape, IDC_PRINT_LANDSCAPE);
    m_quality = new QComboBox(this);
    SetControlId(m_quality, IDC_PRINT_QUALITY);
    for (uint32_t text : {IDS_PRINT_QUALITY_HIGH, IDS_PRINT_QUALITY_MEDIUM, IDS_PRINT_QUALITY_LOW,
                          IDS_PRINT_QUALITY_DRAFT, IDS_PRINT_QUALITY_OTHER})
        m_quality->addItem(ResText(text));
    m_modeList = new QListWidget(this);
    SetControlId(m_modeList, IDC_PRINT_MODE_LIST);
    m_modeList->setIconSize(QSize(32, 32));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(choose);
    buttons->addWidget(properties);
    buttons->addStretch(1);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    auto* grid = new QGridLayout;
    grid->addWidget(Separator(this, IDC_PRINT_ORIENTATION_SEPARATOR), 0, 0);
    grid->addLayout(orientation, 1, 0);
    grid->addWidget(Separator(this, IDC_PRINT_QUALITY_SEPARATOR), 0, 1);
    grid->addWidget(m_quality, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_printerLabel);
    layout->addLayout(buttons);
    layout->addWidget(Separator(this, IDC_PRINT_PAPER_SEPARATOR));
    layout->addWidget(m_paperList, 1);
    layout->addLayout(grid);
    layout->addWidget(Separator(this, IDC_PRINT_SEPARATOR_2));
    layout->addWidget(m_modeList, 1);
    // Comes after the controls have their ids and before the label's text is read:
    // m_printerLabelBase has to be the bare caption, to which FillPrinterSettings adds the printer
    // name anew for the selected printer.
    ApplyDialogTexts(this, IDD_PRINT_WIZ_START);
    setWindowTitle(QString());
    m_printerLabelBase = m_printerLabel->text();

    connect(choose, &QPushButton::clicked, this, &CPrintWizStartPage::OnChoosePrinter);
    connect(properties, &QPushButton::clicked, this, &CPrintWizStartPage::ShowPrinterProperties);
    connect(m_paperList, &QListWidget::currentRowChanged, this,
            &CPrintWizStartPage::OnPaperChanged);
    // clicked and the combo box's activated come from the user, not from setChecked or
    // setCurrentIndex, so ShowOrientationAndQuality can update these controls without writing
    // back. The paper list's currentRowChanged also fires for changes made in code, hence the
    // signal blockers around some of them.
    connect(m_portrait, &QRadioButton::clicked, this, [this] {
        if (PrinterDevMode* mode = SelectedDevMode()) mode->orientation = QPageLayout::Portrait;
    });
    connect(m_landscape, &QRadioButton::clicked, this, [this] {
        if (PrinterDevMode* mode = SelectedDevMode()) mode->orientation = QPageLayout::Landscape;
    });
    connect(m_quality, &QComboBox::activated, this, [this](int index) {
        PrinterDevMode* mode = SelectedDevMode();
        if (mode && index >= 0 && index < 4) mode->quality = kQualities[index];
    });
}

// QWizard can call this again, for instance after a restart; a second listing would add the three
// modes twice and reset the selected printer.
void CPrintWizStartPage::initializePage()
{
    if (!m_listed) ListPrinters();
}

// Has to come before the page is first shown: ListPrinters builds m_printers from the listing
// once, and a later replacement would leave the two out of step.
void CPrintWizStartPage::SetListing(PrinterListing listing)
{
    m_listing = std::move(listing);
    m_haveListing = true;
}

void CPrintWizStartPage::ListPrinters()
{
    m_listed = true;
    if (!m_haveListing) {
        if (!LookUpPrintersForPrint(m_wizard->parentWidget(), m_listing)) {
            // initializePage runs while the wizard is still moving to this page, so the rejection
            // waits for the event loop; with m_wizard as context it is dropped if the wizard is
            // gone by then.
            QTimer::singleShot(0, m_wizard, &QWizard::reject);
            return;
        }
        m_haveListing = true;
    }
    m_printers.clear();
    // The first entry stands in when no name matches the default. An empty listing gives -1, for
    // which the accessors return an empty name, false or null.
    m_selected = m_listing.printers.empty() ? -1 : 0;
    for (size_t i = 0; i < m_listing.printers.size(); ++i) {
        const PrinterListing::Printer& printer = m_listing.printers[i];
        const QString& name = printer.name;
        m_printers.append(name);
        if (name.compare(m_listing.defaultName, Qt::CaseInsensitive) == 0)
            m_selected = static_cast<int>(i);
        // Settings already kept for this name win over the driver's. For a new printer this step
        // is what lets SelectedDevMode find something; otherwise FillPrinterSettings would return
        // early.
        if (!FindPrinterDevMode(name.toStdString()))
            SetPrinterDevMode(name.toStdString(), printer.driverMode);
    }
    FillPrinterSettings();
    for (int i = 0; i < 3; ++i)
        new QListWidgetItem(ResIcon(kModeIcons[i]), ResText(kModeTexts[i]), m_modeList);
    // One picture per page is the first entry: the scrapbook's pages, which ask for it, and
    // every other caller start there.
    m_modeList->setCurrentRow(m_singlePicture ? 0 : 0);
}

// Before the modes are listed the current row is -1, which leads to the single-picture page; row 2
// leads to kContactPage.
int CPrintWizStartPage::nextId() const
{
    const int row = m_modeList->currentRow();
    return row >= 0 && row < 3 ? kModePages[row] : CPrintWizard::kSinglePage;
}

std::string CPrintWizStartPage::SelectedPrinterName() const
{
    if (m_selected < 0 || m_selected >= m_printers.size()) return {};
    return m_printers[m_selected].toStdString();
}

bool CPrintWizStartPage::SelectedIsPdfFile() const
{
    return m_selected >= 0 && size_t(m_selected) < m_listing.printers.size() &&
           m_listing.printers[size_t(m_selected)].pdfFile;
}

// Callers change the settings by writing through the result and have to test it for null first.
PrinterDevMode* CPrintWizStartPage::SelectedDevMode() const
{
    const std::string name = SelectedPrinterName();
    return name.empty() ? nullptr : FindPrinterDevMode(name);
}

// An index of -1, as the printer dialog gives without a current row, is ignored, and so is the
// printer already selected, whose controls are then not refilled.
void CPrintWizStartPage::SelectPrinter(int index)
{
    if (index < 0 || index >= m_printers.size() || index == m_selected) return;
    m_selected = index;
    FillPrinterSettings();
}

void CPrintWizStartPage::FillPrinterSettings()
{
    PrinterDevMode* mode = SelectedDevMode();
    if (!mode) return;
    m_printerLabel->setText(QString("%1 (%2)").arg(m_printerLabelBase, m_printers[m_selected]));

    m_papers.clear();
    for (const QPageSize& size : m_listing.printers[size_t(m_selected)].papers)
        m_papers.push_back(size);
    // A queue whose driver names no papers offers the common ones.
    if (m_papers.empty())
        for (QPageSize::PageSizeId id :
             {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A5, QPageSize::A3})
            m_papers.emplace_back(id);
    // Row 0 is taken when no listed paper is equivalent to the kept one; among several equivalent
    // papers the last wins.
    int current = 0;
    {
        // A row change during the rebuild would run OnPaperChanged and could overwrite the kept
        // paper before it has been compared with all the new entries. The block ends before
        // setCurrentRow.
        const QSignalBlocker quiet(m_paperList);
        m_paperList->clear();
        for (size_t i = 0; i < m_papers.size(); ++i) {
            new QListWidgetItem(ResIcon(kPaperIcon), m_papers[i].name().left(64), m_paperList);
            if (m_papers[i].isEquivalentTo(mode->pageSize)) current = static_cast<int>(i);
        }
    }
    m_paperList->setCurrentRow(current);
    // Called directly so that the mode takes the highlighted paper whether or not setCurrentRow
    // sent a signal.
    OnPaperChanged();
    ShowOrientationAndQuality();
}

void CPrintWizStartPage::ShowOrientationAndQuality()
{
    const PrinterDevMode* mode = SelectedDevMode();
    if (!mode) return;
    // The two buttons share a parent and exclude each other, and Qt ignores unchecking the checked
    // one of such a pair. Going from landscape to portrait, the first call does nothing and the
    // second checks portrait, which unchecks landscape.
    m_landscape->setChecked(mode->orientation == QPageLayout::Landscape);
    m_portrait->setChecked(mode->orientation == QPageLayout::Portrait);
    // Entry 4 stays when the mode's quality is none of the four in kQualities; kLowQuality gives
    // entry 2.
    int entry = 4;
    for (int i = 0; i < 4; ++i)
        if (mode->quality == kQualities[i]) entry = i;
    m_quality->setCurrentIndex(entry);
}

void CPrintWizStartPage::OnPaperChanged()
{
    PrinterDevMode* mode = SelectedDevMode();
    const int row = m_paperList->currentRow();
    if (!mode || row < 0 || row >= static_cast<int>(m_papers.size())) return;
    mode->pageSize = m_papers[row];
    // A paper of the user's own size is set in the page set-up dialog.
    if (m_papers[row].id() == QPageSize::Custom) ShowPrinterProperties();
}

void CPrintWizStartPage::ShowPrinterProperties()
{
    PrinterDevMode* mode = SelectedDevMode();
    if (!mode) return;
    CPageSetupDlg dialog(this, m_listing, m_selected, *mode, false);
    if (dialog.exec() != QDialog::Accepted) return;
    *mode = dialog.Mode();
    // OnPaperChanged must not run for the row changes below: for a custom paper it would open this
    // dialog again.
    const QSignalBlocker quiet(m_paperList);
    // A size of the user's own is none of the listed papers.
    m_paperList->setCurrentRow(-1);
    for (size_t i = 0; i < m_papers.size(); ++i)
        if (m_papers[i].isEquivalentTo(mode->pageSize))
            m_paperList->setCurrentRow(static_cast<int>(i));
    ShowOrientationAndQuality();
}

void CPrintWizStartPage::OnChoosePrinter()
{
    CPrintWizPrinterDlg dialog(this, m_printers, m_selected);
    if (dialog.exec() == QDialog::Accepted) SelectPrinter(dialog.Selected());
}

// Shows the names in the order given, so a row is an index into the caller's list; OnChoosePrinter
// relies on this when it hands Selected to SelectPrinter.
CPrintWizPrinterDlg::CPrintWizPrinterDlg(QWidget* parent, const QStringList& printers, int selected)
    : QDialog(parent)
{
    auto* label = new QLabel(this);
    SetControlId(label, IDC_PRINT_PRINTERS_SEPARATOR);
    m_list = new QListWidget(this);
    SetControlId(m_list, IDC_PRINT_PRINTER_LIST);
    m_list->setIconSize(QSize(32, 32));
    const QIcon icon = QIcon::fromTheme("printer");
    for (const QString& name : printers) new QListWidgetItem(icon, name, m_list);
    m_list->setCurrentRow(selected);
    auto* ok = new QPushButton(this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(this);
    SetControlId(cancel, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    ApplyDialogTexts(this, IDD_PRINT_WIZ_PRINTER);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int CPrintWizPrinterDlg::Selected() const { return m_list->currentRow(); }
