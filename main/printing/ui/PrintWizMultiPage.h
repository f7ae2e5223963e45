// The print wizard's page for several pictures per sheet: a free grid of columns and rows, or
// the labels of a commercial label sheet from the installed list, grouped by maker. Each sheet
// in the list shows a small drawing of its layout, drawn on a worker into pictures the worker
// owns and handed over when done; a group change or closing the page cancels that work, which
// never touches the page or its controls.
#pragma once

#include <QImage>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/printing/ContactSheet.h"
#include "main/printing/LabelSheet.h"
#include "main/printing/ui/PrintWizPropertyPage.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

class CPrintWizMultiPage : public CPrintWizPropertyPage
{
    Q_OBJECT
public:
    explicit CPrintWizMultiPage(CPrintWizard* wizard);
    ~CPrintWizMultiPage() override;

    // The first time: reads the label sheets. Every time: a sheet that does not fit the
    // printer's paper gives way to the first one that does, or to the free grid.
    void initializePage() override;
    int GetPageCount() override;

    // The group list's entries are the groups in file order, then the free grid.
    bool IsFreeGrid() const;
    // The chosen sheet, or null (free grid, empty group).
    const LabelSheet* ChosenSheet() const;
    const std::vector<LabelSheetGroup>& Groups() const { return m_groups; }
    // Selects the group (its list index) as the user would, restarting its drawings.
    void OnSelchangeGroup();
    // Whether every sheet of the shown group has its drawing.
    bool SheetDrawingsDone() const;

    // Stored settings.
    int m_columns = 5;
    int m_rows = 8;
    int m_fitting = 2;
    bool m_rotate = true;
    bool m_frame = false;
    // A list shorter than the sheet leaves the remaining labels empty unless this asks for the
    // last picture to fill them.
    bool m_repeatLast = false;

protected:
    bool BuildRequest(const PrinterGeometry& geometry, double zoom, int page,
                      PrintPagesRequest& request) override;

private:
    void ReadLabelSheets();
    void StartSheetDrawings();
    void StopSheetDrawings();
    void ReadControls();
    LabelSheetGroup* ShownGroup();

    bool m_sheetsRead = false;
    std::vector<LabelSheetGroup> m_groups;
    // The sheets' drawings by preview key; key 0 is the blank one.
    std::map<int, QImage> m_drawings;
    std::unique_ptr<CWorker> m_drawingWorker;
    CContactSheetOptions m_options;
    QComboBox* m_groupList;
    QComboBox* m_sheetList;
    QSpinBox* m_columnsBox;
    QSpinBox* m_rowsBox;
    QComboBox* m_fittings;
    QCheckBox* m_rotateBox;
    QCheckBox* m_frameBox;
    QCheckBox* m_repeatBox;
};

// A 48 x 48 drawing of a label sheet's layout on the printer's page: the page's outline with a
// light shading and one outlined white cell per label.
QImage DrawLabelSheetPicture(const LabelSheet& sheet, const PrinterGeometry& geometry,
                             const QColor& background);
