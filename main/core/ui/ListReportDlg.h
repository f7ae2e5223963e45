// A read-only table of texts under column headers and a title; the batch tools preview with
// it which file becomes which before they run.
#pragma once

#include <string>
#include <vector>

#include "main/core/ui/ExifListCtrl.h"
#include "main/core/ui/ResizableDlg.h"

class CSeparator;

// Dialog template and controls of the report list.
enum : int
{
    IDD_LIST_REPORT = 2029,
    IDC_LIST_REPORT_LIST = 1259,
    IDC_LIST_REPORT_SEPARATOR = 1191,
};

class CListReportDlg : public CResizableDlg
{
    Q_OBJECT
public:
    // One string id per column, in column order (at least one); each row's first text goes
    // into the first column. Both sequences are copied.
    CListReportDlg(QWidget* parent, int titleId, const std::vector<int>& columnIds,
                   const std::vector<std::vector<std::string>>& rows);

    // The light-yellow report list; an empty one says so instead of showing a blank area.
    CExifList* ReportList() const { return m_list; }

    // The first show fills the list before the placement is restored.
    void setVisible(bool visible) override;

private:
    void OnInitDialog();

    CExifList* m_list;
    int m_titleId;
    std::vector<int> m_columnIds;
    std::vector<std::vector<std::string>> m_rows;
    CSeparator* m_separator;
    bool m_initialised = false;
};
