// The print wizard: prints a list of pictures on a printer the user chooses, one picture per
// page, several per page (a free grid or a commercial label sheet) or as contact sheets. A
// start page chooses the printer and the kind of print; each kind has a page with a live
// preview of one printed page.
//
// How a print is made: on a worker the pages are rendered into pictures (decoded at the scale
// they are printed) and written one by one into a PDF document, while the window's thread shows
// a progress window that counts pictures, with a Cancel the worker reads after each picture; the
// finished document goes to the printer's CUPS queue with lp, whose answer is reported when the
// queue refuses the job. Printing to the PDF file asks where to save it and writes the
// document there instead. Pictures that cannot be read are left out and named afterwards.
#pragma once

#include <QWizard>
#include <memory>
#include <string>
#include <vector>

#include "main/printing/PrinterGeometry.h"

class QIODevice;
class QPdfWriter;
class CPrintWizStartPage;
class CPrintWizPagePage;
class CPrintWizMultiPage;
class CPrintWizContactPage;
struct PrinterDevMode;

// Dialog numbers of the pages and of the printer list.
enum : int
{
    IDD_PRINT_WIZ_PRINTER = 2074,
    IDD_PRINT_WIZ_PAGE = 2075,
    IDD_PRINT_WIZ_CONTACT = 2076,
    IDD_PRINT_WIZ_START = 2080,
    IDD_PRINT_WIZ_MULTI = 2081,
};

// Control ids of the pages.
enum : int
{
    IDC_PRINT_SIZE_LIST = 1017,
    IDC_PRINT_CUSTOM_WIDTH = 1038,
    IDC_PRINT_CUSTOM_HEIGHT = 1039,
    IDC_PRINT_MODE_LIST = 1160,
    IDC_PRINT_SHEET_SEPARATOR = 1192,
    IDC_PRINT_QUALITY_SEPARATOR = 1199,
    IDC_PRINT_PREVIEW = 1240,
    IDC_PRINT_SHEET_LIST = 1345,
    IDC_PRINT_ROWS = 1458,
    IDC_PRINT_COLUMNS_SPIN = 1459,
    IDC_PRINT_ROWS_SPIN = 1460,
    IDC_PRINT_SEPARATOR_1 = 1531,
    IDC_PRINT_COLUMNS = 1584,
    IDC_PRINT_FILL_ORDER = 1587,
    IDC_PRINT_SEPARATOR_2 = 1591,
    IDC_PRINT_PAGE_COUNT = 1594,
    IDC_PRINT_QUALITY = 1597,
    IDC_PRINT_ROTATE = 1601,
    IDC_PRINT_PAGE_SPIN = 1603,
    IDC_PRINT_PAGE_NUMBER = 1606,
    IDC_PRINT_PRINTER_LABEL = 1608,
    IDC_PRINT_UNIT = 1617,
    IDC_PRINT_GROUP_LIST = 1617,
    IDC_PRINT_CONTACT_OPTIONS = 1641,
    IDC_PRINT_PRINTER_LIST = 1668,
    IDC_PRINT_PAPER_LIST = 1670,
    IDC_PRINT_PRINTERS_SEPARATOR = 1671,
    IDC_PRINT_PAPER_SEPARATOR = 1672,
    IDC_PRINT_PORTRAIT = 1676,
    IDC_PRINT_LANDSCAPE = 1677,
    IDC_PRINT_ORIENTATION_SEPARATOR = 1678,
    IDC_PRINT_FRAME = 1682,
    IDC_PRINT_PROPERTIES = 1683,
    IDC_PRINT_CHOOSE_PRINTER = 1684,
    IDC_PRINT_FITTING = 1707,
    IDC_PRINT_REPEAT_LAST = 1708,
};

class CPrintWizard : public QWizard
{
    Q_OBJECT
public:
    // The wizard's page ids.
    enum PageId : int
    {
        kStartPage = 0,
        kSinglePage = 1,
        kMultiPage = 2,
        kContactPage = 3,
    };

    // singlePicture preselects one picture per page on the start page.
    CPrintWizard(QWidget* parent, bool singlePicture);
    ~CPrintWizard() override;

    // The pictures to print, in print order; filled by the caller before it runs the wizard.
    std::vector<std::string>& Files() { return m_files; }
    const std::vector<std::string>& Files() const { return m_files; }

    CPrintWizStartPage* StartPage() const { return m_startPage; }
    CPrintWizPagePage* SinglePage() const { return m_singlePage; }
    CPrintWizMultiPage* MultiPage() const { return m_multiPage; }
    CPrintWizContactPage* ContactPage() const { return m_contactPage; }

    // The selected printer's page at its chosen paper, orientation and quality; invalid
    // without a printer.
    PrinterGeometry GetPrinterGeometry() const;
    // A PDF document writer set up like the selected printer (same page, margins and
    // resolution), writing to path; null without a printer. Making it asks the print system
    // nothing.
    std::unique_ptr<QPdfWriter> CreateDocument(const QString& path) const;
    // The same writing into device, which stays the caller's.
    std::unique_ptr<QPdfWriter> CreateDocument(QIODevice* device) const;

    // Looks the printers up (the window stays live, with a Cancel) and runs the wizard modally;
    // the PDF file is offered with the printers found, and alone when the print server does not
    // answer and the user wants it. 0 when the lookup was cancelled or the user did not.
    int DoModal();

    // Finish: the current page prints; the wizard closes only after a print that went to the
    // printer, and stays on its page after a cancelled or failed one.
    void accept() override;

private:
    std::unique_ptr<QPdfWriter> SetUpDocument(std::unique_ptr<QPdfWriter> document) const;

    std::vector<std::string> m_files;
    CPrintWizStartPage* m_startPage;
    CPrintWizPagePage* m_singlePage;
    CPrintWizMultiPage* m_multiPage;
    CPrintWizContactPage* m_contactPage;
};

// Opens the wizard over parent for the files; the result of DoModal.
int RunPrintWizard(QWidget* parent, const std::vector<std::string>& files, bool singlePicture);
