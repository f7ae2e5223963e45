// The print wizard's page that prints the pictures as contact sheets: a grid of thumbnails per
// page with captions, header and footer, laid out by the contact-sheet renderer over the
// printable area. Columns, rows and the fill order are chosen here; font, texts and captions
// are the renderer's options, stored under "Print".
#pragma once

#include "main/printing/ContactSheet.h"
#include "main/printing/ui/PrintWizPropertyPage.h"

class QComboBox;
class QPushButton;
class QSpinBox;

class CPrintWizContactPage : public CPrintWizPropertyPage
{
    Q_OBJECT
public:
    explicit CPrintWizContactPage(CPrintWizard* wizard);

    int GetPageCount() override;
    CContactSheetOptions& Options() { return m_options; }

    // Stored settings.
    int m_columns = 5;
    int m_rows = 8;

protected:
    bool BuildRequest(const PrinterGeometry& geometry, double zoom, int page,
                      PrintPagesRequest& request) override;

private:
    void OnOptions();

    CContactSheetOptions m_options;
    QSpinBox* m_columnsBox;
    QSpinBox* m_rowsBox;
    QComboBox* m_fillOrder;
    QPushButton* m_optionsButton;
};
