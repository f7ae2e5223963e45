// The page set-up of a printer as the printer lookup described it: printer (when it may be
// changed), paper (the printer's own, or a size of the user's), orientation and unprintable
// edges. It is built from the lookup's answer alone, so opening it asks the print server
// nothing and a server that has stopped answering cannot freeze the window behind it.
#pragma once

#include <QDialog>
#include <QList>
#include <QPageSize>

#include "main/printing/PrinterDevModes.h"
#include "main/printing/ui/PrinterLookup.h"

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

class CPageSetupDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDC_SETUP_PRINTER = 1901,
        IDC_SETUP_PAPER = 1902,
        IDC_SETUP_WIDTH = 1903,
        IDC_SETUP_HEIGHT = 1904,
        IDC_SETUP_PORTRAIT = 1905,
        IDC_SETUP_LANDSCAPE = 1906,
        IDC_SETUP_MARGIN_LEFT = 1907,
        IDC_SETUP_MARGIN_TOP = 1908,
        IDC_SETUP_MARGIN_RIGHT = 1909,
        IDC_SETUP_MARGIN_BOTTOM = 1910,
    };

    // Shows printer printer (an index into listing.printers) with mode; with choosePrinter
    // another printer can be picked, which then shows its kept settings (or its driver's).
    CPageSetupDlg(QWidget* parent, const PrinterListing& listing, int printer,
                  const PrinterDevMode& mode, bool choosePrinter);

    // After OK: the printer chosen and its settings as the dialog left them.
    int Printer() const { return m_printer; }
    PrinterDevMode Mode() const;

private:
    void ShowPrinter(int index, const PrinterDevMode& mode);
    void OnPaperChosen();

    const PrinterListing& m_listing;
    int m_printer;
    // The quality is not set here; it is kept as it came.
    int m_quality;
    QList<QPageSize> m_papers;
    QComboBox* m_printerList;
    QComboBox* m_paperList;
    QDoubleSpinBox* m_width;
    QDoubleSpinBox* m_height;
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    QDoubleSpinBox* m_margins[4];
};
