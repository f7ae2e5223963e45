/*
 * Joins the start page to the three preview pages and turns the selected printer's settings into
 * pixel measurements for layout and a PDF writer for output. RunPrintWizard sets the file list,
 * then DoModal looks up the printers, hands them to the start page and runs the dialog. Finish
 * arrives in accept, which lets the current page print before the wizard closes.
 */
#include "main/printing/ui/PrintWizard.h"

#include <QPdfWriter>

#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/printing/PrinterDevModes.h"
#include "main/printing/ui/PrintWizContactPage.h"
#include "main/printing/ui/PrintWizMultiPage.h"
#include "main/printing/ui/PrintWizPagePage.h"
#include "main/printing/ui/PrintWizStartPage.h"
#include "main/printing/ui/PrinterLookup.h"
#include "resources/TextIds.h"

CPrintWizard::CPrintWizard(QWidget* parent, bool singlePicture) : QWizard(parent)
{
    setWindowTitle(ResText(IDS_PRINT_WIZARD_CAPTION));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::HaveHelpButton, false);
    m_startPage = new CPrintWizStartPage(this, singlePicture);
    m_singlePage = new CPrintWizPagePage(this);
    m_multiPage = new CPrintWizMultiPage(this);
    m_contactPage = new CPrintWizContactPage(this);
    setPage(kStartPage, m_startPage);
    setPage(kSinglePage, m_singlePage);
    setPage(kMultiPage, m_multiPage);
    setPage(kContactPage, m_contactPage);
    setStartId(kStartPage);
}

CPrintWizard::~CPrintWizard() = default;

PrinterGeometry CPrintWizard::GetPrinterGeometry() const
{
    PrinterGeometry geometry;
    const PrinterDevMode* mode = m_startPage->SelectedDevMode();
    if (!mode) return geometry;
    // The same layout and resolution as in SetUpDocument, so that positions computed from the
    // geometry fit the document; change both together. For Letter at 300 dpi, physicalWidth is
    // 2550 and physicalHeight 3300 in portrait, swapped in landscape. The offsets are the left and
    // top margins in pixels.
    const QPageLayout layout(mode->pageSize, mode->orientation, mode->margins,
                             QPageLayout::Millimeter);
    const int dpi = mode->Resolution();
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    const QRectF paintMm = layout.paintRect(QPageLayout::Millimeter);
    geometry.physicalWidth = full.width();
    geometry.physicalHeight = full.height();
    geometry.offsetX = paint.left();
    geometry.offsetY = paint.top();
    geometry.printableWidth = paint.width();
    geometry.printableHeight = paint.height();
    geometry.printableWidthMm = paintMm.width();
    geometry.printableHeightMm = paintMm.height();
    geometry.dpiY = dpi;
    return geometry;
}

std::unique_ptr<QPdfWriter> CPrintWizard::CreateDocument(const QString& path) const
{
    if (!m_startPage->SelectedDevMode()) return nullptr;
    return SetUpDocument(std::make_unique<QPdfWriter>(path));
}

// The device has to stay alive as long as the returned writer uses it.
std::unique_ptr<QPdfWriter> CPrintWizard::CreateDocument(QIODevice* device) const
{
    if (!m_startPage->SelectedDevMode()) return nullptr;
    return SetUpDocument(std::make_unique<QPdfWriter>(device));
}

// Needs a selected printer, since mode is used without a test here; both CreateDocument overloads
// check that first.
std::unique_ptr<QPdfWriter> CPrintWizard::SetUpDocument(std::unique_ptr<QPdfWriter> document) const
{
    const PrinterDevMode* mode = m_startPage->SelectedDevMode();
    // A PDF writer rather than a QPrinter: constructing a QPrinter looks for a valid printer
    // through CUPS, which can hang for minutes on a server that does not answer.
    document->setResolution(mode->Resolution());
    document->setPageLayout(
        QPageLayout(mode->pageSize, mode->orientation, mode->margins, QPageLayout::Millimeter));
    document->setTitle(QString::fromStdString(ProductName()));
    document->setCreator(QString::fromStdString(ProductName()));
    return document;
}

int CPrintWizard::DoModal()
{
    // The listing always holds the PDF file, so there is something to print on even on a
    // machine without printers or print server.
    PrinterListing listing;
    // Looking up before exec leaves the start page nothing to look up itself. The 0 equals
    // QDialog::Rejected, so a caller sees the same result as for a cancelled wizard.
    if (!LookUpPrintersForPrint(parentWidget(), listing)) return 0;
    m_startPage->SetListing(std::move(listing));
    return exec();
}

void CPrintWizard::accept()
{
    // On the start page the cast gives null and nothing is printed. Returning without
    // QWizard::accept keeps the dialog open.
    auto* page = qobject_cast<CPrintWizPropertyPage*>(currentPage());
    if (page && !page->Print()) return;
    QWizard::accept();
}

int RunPrintWizard(QWidget* parent, const std::vector<std::string>& files, bool singlePicture)
{
    CPrintWizard wizard(parent, singlePicture);
    // Copied before the dialog runs; the wizard works on its own list from then on.
    wizard.Files() = files;
    return wizard.DoModal();
}
