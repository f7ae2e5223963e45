// The print wizard's first page: the printer (the system's default first), its paper,
// orientation and print quality, and the kind of print. Paper, orientation and quality are kept
// per printer for the session (PrinterDevModes), so that previews and the print follow them.
#pragma once

#include <QDialog>
#include <QList>
#include <QPageSize>
#include <QStringList>
#include <QWizardPage>
#include <string>
#include <vector>

#include "main/printing/ui/PrinterLookup.h"

class CPrintWizard;
class QComboBox;
class QLabel;
class QListWidget;
class QRadioButton;
struct PrinterDevMode;

class CPrintWizStartPage : public QWizardPage
{
    Q_OBJECT
public:
    CPrintWizStartPage(CPrintWizard* wizard, bool singlePicture);

    // Lists the printers the first time the page is shown: those handed over by SetListing, or
    // else those a bounded lookup finds (a print server that does not answer leaves the PDF file
    // alone when the user wants it, and otherwise closes the wizard). The PDF file is last.
    void initializePage() override;
    // The printers the wizard's opener looked up, listed instead of asking the print system
    // again.
    void SetListing(PrinterListing listing);
    // The page of the chosen kind of print.
    int nextId() const override;

    // The printers' names as listed, and the selected one (-1 before listing).
    const QStringList& Printers() const { return m_printers; }
    int SelectedIndex() const { return m_selected; }
    std::string SelectedPrinterName() const;
    // Whether the selected destination is the PDF file rather than a print queue.
    bool SelectedIsPdfFile() const;
    // The selected printer's kept settings, or null without a printer.
    PrinterDevMode* SelectedDevMode() const;

    // Makes another printer the selected one and shows its papers.
    void SelectPrinter(int index);
    // The printer list dialog; a changed choice selects that printer.
    void OnChoosePrinter();
    // The page set-up dialog on the printer's kept settings, built from the listing so that it
    // asks the print server nothing.
    void ShowPrinterProperties();

private:
    void ListPrinters();
    void FillPrinterSettings();
    void ShowOrientationAndQuality();
    void OnPaperChanged();

    CPrintWizard* m_wizard;
    bool m_singlePicture;
    bool m_listed = false;
    bool m_haveListing = false;
    PrinterListing m_listing;
    QStringList m_printers;
    int m_selected = -1;
    std::vector<QPageSize> m_papers;
    QString m_printerLabelBase;
    QLabel* m_printerLabel;
    QListWidget* m_paperList;
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    QComboBox* m_quality;
    QListWidget* m_modeList;
};

// The list of printers to choose another one from.
class CPrintWizPrinterDlg : public QDialog
{
    Q_OBJECT
public:
    CPrintWizPrinterDlg(QWidget* parent, const QStringList& printers, int selected);
    int Selected() const;

private:
    QListWidget* m_list;
};
