// The print wizard's page for one picture per sheet: a print size (the whole printable area,
// a size from the list, or the user's own), how the picture fills it, whether it is turned to
// the size's orientation and whether a cutting frame is drawn.
#pragma once

#include <optional>

#include "main/printing/PrintSize.h"
#include "main/printing/ui/PrintWizPropertyPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CPrintWizPagePage : public CPrintWizPropertyPage
{
    Q_OBJECT
public:
    explicit CPrintWizPagePage(CPrintWizard* wizard);

    void initializePage() override;
    void UpdatePageCount() override;
    int GetPageCount() override;

    // The custom size takes the printable area of the printer's paper, in the current unit.
    void SetCustomSizeFromPrinter();

    // Stored settings.
    bool m_rotate = true;
    bool m_frame = false;
    int m_fitting = 2;
    int m_unit = 0;  // 0 inches, 1 millimetres

protected:
    bool BuildRequest(const PrinterGeometry& geometry, double zoom, int page,
                      PrintPagesRequest& request) override;

private:
    void ReadControls();
    bool IsCustom() const;
    std::optional<PrintSizeMm> RequestedSize(const PrinterGeometry& geometry) const;
    void OnCustomSizeLeft();

    QComboBox* m_sizes;
    QLineEdit* m_customWidth;
    QLineEdit* m_customHeight;
    QComboBox* m_units;
    QComboBox* m_fittings;
    QCheckBox* m_rotateBox;
    QCheckBox* m_frameBox;
    double m_width = 210;
    double m_height = 297;
};
