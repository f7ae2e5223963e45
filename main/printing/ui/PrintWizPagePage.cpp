/*
 * Offers the print sizes for one picture per sheet and turns the chosen one into the rectangle the
 * picture is drawn in. The base class calls BuildRequest for previews and for printing alike: it
 * reads the controls back into the members, has RequestedSize express the choice in millimetres
 * and lays the picture out on the sheet. The custom width and height are held in the unit m_unit
 * names, so a change of unit must also replace them.
 */
#include "main/printing/ui/PrintWizPagePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/printing/PrintOptions.h"
#include "main/core/ui/MessageBox.h"
#include "main/printing/ui/PrintWizard.h"
#include "resources/TextIds.h"

namespace {

constexpr double kMmPerInchUi = 25.4;
// The order matters: index 0 is the whole printable area, the last entry is the one IsCustom tests
// for, and the texts between them are parsed for their size by RequestedSize.
constexpr uint32_t kSizeEntries[] = {
    IDS_PRINT_SIZE_PRINTABLE, IDS_PRINT_SIZE_WALLET, IDS_PRINT_SIZE_4X6,   IDS_PRINT_SIZE_5X7,
    IDS_PRINT_SIZE_8X10,      IDS_PRINT_SIZE_10X15,  IDS_PRINT_SIZE_13X18, IDS_PRINT_SIZE_A6,
    IDS_PRINT_SIZE_A5,        IDS_PRINT_SIZE_CUSTOM};

// While one custom-size field's focus-lost handling runs (with any message its preview
// raises), the other's returns at once.
bool g_customSizeBusy = false;

// %g drops trailing zeros, so 8.5 shows as "8.5" and 11 as "11"; it keeps six significant digits,
// and ReadControls later takes back that shortened number.
QString SizeText(double value) { return QString::asprintf("%g", value); }

}  // namespace

CPrintWizPagePage::CPrintWizPagePage(CPrintWizard* wizard)
    : CPrintWizPropertyPage(wizard, IDS_PRINT_SINGLE_TITLE, IDS_PRINT_SINGLE_SUBTITLE)
{
    Bind(m_settings, PrintWizardOptions::kSingleRotate, &m_rotate);
    Bind(m_settings, PrintWizardOptions::kSingleFrame, &m_frame);
    Bind(m_settings, PrintWizardOptions::kSingleFitting, &m_fitting);
    Bind(m_settings, PrintWizardOptions::kSingleUnit, &m_unit);
    // Must run before the controls are made, since they start from the loaded members.
    m_settings.Load();
    // The members start as 210 x 297, which are millimetres; with inches as the stored unit they
    // need numbers of their own.
    if (m_unit == 0) {
        m_width = 8.5;
        m_height = 11;
    }

    auto* sizeTitle = new QLabel(this);
    SetControlId(sizeTitle, IDC_PRINT_SEPARATOR_1);
    m_sizes = new QComboBox(this);
    SetControlId(m_sizes, IDC_PRINT_SIZE_LIST);
    for (uint32_t text : kSizeEntries) m_sizes->addItem(ResText(text));
    m_customWidth = new QLineEdit(SizeText(m_width), this);
    SetControlId(m_customWidth, IDC_PRINT_CUSTOM_WIDTH);
    m_customHeight = new QLineEdit(SizeText(m_height), this);
    SetControlId(m_customHeight, IDC_PRINT_CUSTOM_HEIGHT);
    m_units = new QComboBox(this);
    SetControlId(m_units, IDC_PRINT_UNIT);
    m_units->addItems({ResText(IDS_PRINT_UNIT_INCHES), ResText(IDS_PRINT_UNIT_MM)});
    m_units->setCurrentIndex(std::clamp(m_unit, 0, 1));
    const PictureControls picture =
        AddPictureControls(m_fitting, m_rotate, m_frame, [this] { ReadControls(); });
    m_fittings = picture.fitting;
    m_rotateBox = picture.rotate;
    m_frameBox = picture.frame;

    auto* custom = new QFormLayout;
    custom->addRow(ResText(IDS_PRINT_LABEL_WIDTH), m_customWidth);
    custom->addRow(ResText(IDS_PRINT_LABEL_HEIGHT), m_customHeight);
    custom->addRow(QString(), m_units);
    auto* controls = new QVBoxLayout;
    controls->addWidget(sizeTitle);
    controls->addWidget(m_sizes);
    controls->addLayout(custom);
    controls->addWidget(new QLabel(ResText(IDS_PRINT_LABEL_PLACEMENT), this));
    controls->addWidget(m_fittings);
    controls->addWidget(m_rotateBox);
    controls->addWidget(m_frameBox);
    controls->addStretch(1);
    LayOutPage(controls, IDD_PRINT_WIZ_PAGE);

    connect(m_sizes, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_ready) return;
        ReadControls();
        UpdatePageCount();
    });
    // ReadControls comes first so that m_unit already holds the new unit. The typed numbers are
    // then replaced by the printable area, not converted.
    connect(m_units, &QComboBox::activated, this, [this] {
        ReadControls();
        SetCustomSizeFromPrinter();
    });
    connect(m_customWidth, &QLineEdit::editingFinished, this, &CPrintWizPagePage::OnCustomSizeLeft);
    connect(m_customHeight, &QLineEdit::editingFinished, this,
            &CPrintWizPagePage::OnCustomSizeLeft);
}

void CPrintWizPagePage::initializePage()
{
    // Another printer or paper may have been chosen since the last visit, so the fields follow it
    // unless the user's own size is in use.
    if (!IsCustom()) SetCustomSizeFromPrinter();
    CPrintWizPropertyPage::initializePage();
}

bool CPrintWizPagePage::IsCustom() const { return m_sizes->currentIndex() == m_sizes->count() - 1; }

void CPrintWizPagePage::UpdatePageCount()
{
    if (m_ready) {
        const bool custom = IsCustom();
        m_customWidth->setEnabled(custom);
        m_customHeight->setEnabled(custom);
        m_units->setEnabled(custom);
    }
    CPrintWizPropertyPage::UpdatePageCount();
}

// One page per file; the base corrects the count when a finished preview reports fewer pages
// because pictures could not be read.
int CPrintWizPagePage::GetPageCount() { return static_cast<int>(m_wizard->Files().size()); }

void CPrintWizPagePage::ReadControls()
{
    m_rotate = m_rotateBox->isChecked();
    m_frame = m_frameBox->isChecked();
    m_fitting = m_fittings->currentIndex();
    m_unit = m_units->currentIndex();
    bool ok = false;
    // Either decimal sign works: "21,5" and "21.5" both give 21.5. Text that is no number leaves
    // the last good value in the member.
    const double width = m_customWidth->text().replace(',', '.').toDouble(&ok);
    if (ok) m_width = width;
    const double height = m_customHeight->text().replace(',', '.').toDouble(&ok);
    if (ok) m_height = height;
}

void CPrintWizPagePage::SetCustomSizeFromPrinter()
{
    const PrinterGeometry geometry = m_wizard->GetPrinterGeometry();
    if (!geometry.IsValid()) return;
    m_width = geometry.printableWidthMm;
    m_height = geometry.printableHeightMm;
    if (m_unit == 0) {
        // Inches rounded up would describe a size larger than the printable area.
        m_width = MmToInchesTruncated(m_width);
        m_height = MmToInchesTruncated(m_height);
    }
    m_customWidth->setText(SizeText(m_width));
    m_customHeight->setText(SizeText(m_height));
}

void CPrintWizPagePage::OnCustomSizeLeft()
{
    // A message box raised by the preview, or the disabling of the field in use, takes the focus
    // and can emit editingFinished again before DrawPreview returns.
    if (g_customSizeBusy) return;
    g_customSizeBusy = true;
    ReadControls();
    DrawPreview();
    g_customSizeBusy = false;
}

std::optional<PrintSizeMm> CPrintWizPagePage::RequestedSize(const PrinterGeometry& geometry) const
{
    const int choice = m_sizes->currentIndex();
    // No size means the whole printable area; this also covers -1, an empty selection.
    if (choice <= 0) return std::nullopt;
    if (IsCustom()) {
        // The layout works in millimetres: a custom 4 x 6 inches becomes 101.6 x 152.4.
        const double factor = m_unit == 0 ? kMmPerInchUi : 1;
        return PrintSizeMm{m_width * factor, m_height * factor};
    }
    // An entry whose text names no size prints at the size of the printable area.
    return ParsePrintSize(m_sizes->currentText().toStdString())
        .value_or(PrintSizeMm{geometry.printableWidthMm, geometry.printableHeightMm});
}

bool CPrintWizPagePage::BuildRequest(const PrinterGeometry& geometry, double zoom, int page,
                                     PrintPagesRequest& request)
{
    // Typed text counts here even if its field has not yet reported the end of editing.
    ReadControls();
    const std::optional<PrintSizeMm> size = RequestedSize(geometry);
    SinglePictureLayout layout = LayOutSinglePicture(geometry, zoom, size);
    // A size that does not fit is reported, then the page falls back to the printable area and
    // carries on with that layout.
    if (layout.tooLarge) {
        ShowMessage(this, IDS_PRINT_SIZE_TOO_LARGE, MB_ICONERROR, MB_OK);
        // IsCustom looks at the list, so it has to be asked before the selection moves to the
        // first entry.
        if (IsCustom()) SetCustomSizeFromPrinter();
        m_customWidth->setEnabled(false);
        m_customHeight->setEnabled(false);
        m_units->setEnabled(false);
        {
            // Unblocked, the index change would run UpdatePageCount and start another preview
            // inside this call. That is also why the custom fields are disabled by hand above.
            const QSignalBlocker quiet(m_sizes);
            m_sizes->setCurrentIndex(0);
        }
        layout = LayOutSinglePicture(geometry, zoom, std::nullopt);
    }
    // With false the base shows an empty preview, or gives up printing before any document is
    // made.
    if (layout.rect.isEmpty()) return false;
    request.kind = PrintPagesRequest::Kind::SinglePicture;
    request.files = m_wizard->Files();
    request.page = page;
    request.zoom = zoom;
    request.pictureRect = layout.rect;
    request.turnedPictureRect = QRect();
    // The second rectangle has the sides swapped, 101.6 x 152.4 becoming 152.4 x 101.6. A square
    // would gain nothing from it, and it stays empty when the swapped size does not fit the paper.
    if (size && !layout.tooLarge && size->width != size->height) {
        const SinglePictureLayout turned =
            LayOutSinglePicture(geometry, zoom, PrintSizeMm{size->height, size->width});
        if (!turned.tooLarge) request.turnedPictureRect = turned.rect;
    }
    request.fitting = m_fitting;
    request.rotate = m_rotate;
    request.frame = m_frame;
    return true;
}
