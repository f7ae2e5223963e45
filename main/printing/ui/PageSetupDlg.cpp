/*
 * Lets the user edit one printer's page settings and hands them back as a PrinterDevMode. The
 * constructor builds the controls and ShowPrinter loads them from a mode; choosing another printer
 * runs ShowPrinter again, and choosing a paper runs OnPaperChosen, which refreshes the size
 * fields. m_papers mirrors the rows of the paper list, which has one extra row at the end for a
 * typed size, and the code that reads a row relies on that match. Nothing is saved here: the
 * caller collects the result with Printer() and Mode().
 */
#include "main/printing/ui/PageSetupDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

#include "framework/ResourceUi.h"
#include "resources/TextIds.h"

namespace {

// Together with the lower bound of 10 this limits a side to 10 to 5000 mm; a size outside that is
// pulled to the nearer end when the field is set.
constexpr double kLargestSideMm = 5000;
constexpr double kLargestMarginMm = 100;

// The field holds one decimal, so a margin of 4.23 mm is shown, and later returned by Mode, as
// 4.2.
QDoubleSpinBox* MillimetreField(QWidget* parent, int id, double minimum, double maximum)
{
    auto* field = new QDoubleSpinBox(parent);
    SetControlId(field, id);
    field->setDecimals(1);
    field->setRange(minimum, maximum);
    return field;
}

}  // namespace

// listing is kept by reference and read again on each change of printer, so it must outlive the
// dialog.
CPageSetupDlg::CPageSetupDlg(QWidget* parent, const PrinterListing& listing, int printer,
                             const PrinterDevMode& mode, bool choosePrinter)
    : QDialog(parent), m_listing(listing), m_printer(printer), m_quality(mode.quality)
{
    setWindowTitle(ResText(IDS_PAGE_SETUP_CAPTION));
    m_printerList = new QComboBox(this);
    SetControlId(m_printerList, IDC_SETUP_PRINTER);
    for (const PrinterListing::Printer& entry : listing.printers)
        m_printerList->addItem(entry.name);
    m_printerList->setEnabled(choosePrinter);
    m_paperList = new QComboBox(this);
    SetControlId(m_paperList, IDC_SETUP_PAPER);
    m_width = MillimetreField(this, IDC_SETUP_WIDTH, 10, kLargestSideMm);
    m_height = MillimetreField(this, IDC_SETUP_HEIGHT, 10, kLargestSideMm);
    m_portrait = new QRadioButton(ResText(IDS_PAGE_SETUP_PORTRAIT), this);
    SetControlId(m_portrait, IDC_SETUP_PORTRAIT);
    m_landscape = new QRadioButton(ResText(IDS_PAGE_SETUP_LANDSCAPE), this);
    SetControlId(m_landscape, IDC_SETUP_LANDSCAPE);
    // Left, top, right, bottom: ShowPrinter and Mode index m_margins in this order, which is also
    // that of QMarginsF's constructor.
    const int marginIds[] = {IDC_SETUP_MARGIN_LEFT, IDC_SETUP_MARGIN_TOP, IDC_SETUP_MARGIN_RIGHT,
                             IDC_SETUP_MARGIN_BOTTOM};
    auto* marginRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = MillimetreField(this, marginIds[i], 0, kLargestMarginMm);
        marginRow->addWidget(m_margins[i]);
    }
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(m_height);
    auto* orientationRow = new QHBoxLayout;
    orientationRow->addWidget(m_portrait);
    orientationRow->addWidget(m_landscape);
    orientationRow->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    auto* form = new QFormLayout(this);
    form->addRow(ResText(IDS_PAGE_SETUP_PRINTER), m_printerList);
    form->addRow(ResText(IDS_PAGE_SETUP_PAPER), m_paperList);
    form->addRow(ResText(IDS_PAGE_SETUP_SIZE), sizeRow);
    form->addRow(ResText(IDS_PAGE_SETUP_ORIENTATION), orientationRow);
    form->addRow(ResText(IDS_PAGE_SETUP_MARGINS), marginRow);
    form->addRow(buttons);

    // The lists send activated for the user's choices only, so ShowPrinter can set their rows
    // without setting off the handlers below.
    ShowPrinter(printer, mode);
    connect(m_printerList, &QComboBox::activated, this, [this](int index) {
        // Picking the printer already shown does nothing; loading it again would overwrite the
        // edits made so far.
        if (index < 0 || index >= int(m_listing.printers.size()) || index == m_printer) return;
        const PrinterListing::Printer& entry = m_listing.printers[size_t(index)];
        const PrinterDevMode* kept = FindPrinterDevMode(entry.name.toStdString());
        m_printer = index;
        // No control shows the quality, so it has to change with the printer here, or Mode would
        // return the former printer's value.
        m_quality = kept ? kept->quality : entry.driverMode.quality;
        ShowPrinter(index, kept ? *kept : entry.driverMode);
    });
    connect(m_paperList, &QComboBox::activated, this, [this] { OnPaperChosen(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CPageSetupDlg::ShowPrinter(int index, const PrinterDevMode& mode)
{
    m_printerList->setCurrentIndex(index);
    m_papers.clear();
    // A driver's own "custom" paper is the last entry here, whose size can be typed.
    if (index >= 0 && index < int(m_listing.printers.size()))
        for (const QPageSize& paper : m_listing.printers[size_t(index)].papers)
            if (paper.id() != QPageSize::Custom) m_papers.append(paper);
    // A queue whose driver names no papers offers the common ones.
    if (m_papers.isEmpty())
        for (QPageSize::PageSizeId id :
             {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A5, QPageSize::A3})
            m_papers.append(QPageSize(id));
    m_paperList->clear();
    int current = -1;
    for (int i = 0; i < m_papers.size(); ++i) {
        m_paperList->addItem(m_papers[i].name().left(64));
        if (current < 0 && m_papers[i].isEquivalentTo(mode.pageSize)) current = i;
    }
    // Last, a size of the user's own.
    m_paperList->addItem(ResText(IDS_PRINT_SIZE_CUSTOM));
    // Without a match the row after the last paper is chosen: with five papers that is row 5, the
    // custom entry.
    m_paperList->setCurrentIndex(current >= 0 ? current : m_papers.size());
    const QSizeF size = mode.pageSize.isValid()
                            ? mode.pageSize.size(QPageSize::Millimeter)
                            : QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    m_width->setValue(size.width());
    m_height->setValue(size.height());
    // For a listed paper the fields only display its size. Mode returns the paper itself, so the
    // rounding to one decimal does not reach it.
    m_width->setEnabled(current < 0);
    m_height->setEnabled(current < 0);
    // The two buttons exclude each other as siblings, and a checked one cannot be cleared
    // directly; it goes off when the other is checked.
    m_landscape->setChecked(mode.orientation == QPageLayout::Landscape);
    m_portrait->setChecked(mode.orientation != QPageLayout::Landscape);
    const double margins[] = {mode.margins.left(), mode.margins.top(), mode.margins.right(),
                              mode.margins.bottom()};
    for (int i = 0; i < 4; ++i) m_margins[i]->setValue(margins[i]);
}

void CPageSetupDlg::OnPaperChosen()
{
    const int row = m_paperList->currentIndex();
    const bool custom = row < 0 || row >= m_papers.size();
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
    // The fields keep the former paper's size as a starting point: after A4 the user edits from
    // 210 x 297.
    if (custom) return;
    const QSizeF size = m_papers[row].size(QPageSize::Millimeter);
    m_width->setValue(size.width());
    m_height->setValue(size.height());
}

PrinterDevMode CPageSetupDlg::Mode() const
{
    PrinterDevMode mode;
    const int row = m_paperList->currentIndex();
    // A listed paper keeps its identity; a typed size is matched exactly, so 209.5 x 297 is not
    // turned into A4 as a fuzzy match could do.
    if (row >= 0 && row < m_papers.size())
        mode.pageSize = m_papers[row];
    else
        mode.pageSize = QPageSize(QSizeF(m_width->value(), m_height->value()),
                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    mode.orientation = m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    mode.margins = QMarginsF(m_margins[0]->value(), m_margins[1]->value(), m_margins[2]->value(),
                             m_margins[3]->value());
    mode.quality = m_quality;
    return mode;
}
