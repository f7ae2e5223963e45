// A read-only list of file names with their count in the caption; the download dialog shows
// with it what its source offers.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

// Dialog template and controls of the file list.
enum : int
{
    IDD_LIST_FILES = 2005,
    IDC_LIST_FILES_LIST = 1018,
};

class CListFilesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CListFilesDlg(QWidget* parent);

    // The names to show, in the order they are shown; filled by the caller before the dialog
    // is shown.
    std::vector<std::string>& FileNames() { return m_fileNames; }
    const std::vector<std::string>& FileNames() const { return m_fileNames; }

    // The first show fills the list and puts the count into the caption.
    void setVisible(bool visible) override;

private:
    void OnInitDialog();

    QListWidget* m_list;
    std::vector<std::string> m_fileNames;
    bool m_initialised = false;
};
