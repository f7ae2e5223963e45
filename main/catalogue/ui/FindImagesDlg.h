// The search form: in its fast layout one text looked for in paths and comments, in its full
// layout a list of criteria; in both the place to search (catalogue, My Pictures, the browser's
// current folder, the fixed volumes, a chosen folder), a recursive and an images-only switch.
// Searches run from it any number of times while it is open; what they find is listed by the
// result window, which the form creates on its first search and keeps until it closes.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/catalogue/SearchCriteria.h"
#include "main/catalogue/SearchEngine.h"
#include "main/catalogue/ui/FindResultDlg.h"

class IAlbumBrowser;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

enum : int
{
    IDD_FIND_IMAGES = 2105,
    IDI_FIND_IMAGES = 573,
    IDC_FIND_SEPARATOR_PLACE = 1904,
    IDC_FIND_SEPARATOR_FAST = 1905,
    IDC_FIND_SEPARATOR_CRITERIA = 1532,
    IDC_FIND_WHERE = 1919,
    IDC_FIND_FAST_TEXT = 1903,
    IDC_FIND_CRITERIA_LIST = 1906,
    IDC_FIND_IMAGES_ONLY = 1910,
    IDC_FIND_RECURSIVE = 1268,
    IDC_FIND_TOGGLE_MODE = 1098,
    IDC_FIND_ADD_CRITERION = 1057,
    IDC_FIND_EDIT_CRITERION = 1027,
    IDC_FIND_REMOVE_CRITERION = 1004,
    IDC_FIND_BROWSE = 1047,
    IDC_FIND_REFRESH1 = 1900,
    IDC_FIND_REFRESH2 = 1901,
};

class CFindImagesDlg : public QDialog
{
    Q_OBJECT
public:
    // browser: the browser that opened the form (its parent window); not owned, may be null.
    CFindImagesDlg(IAlbumBrowser* browser, QWidget* parent);
    // Saves the settings and destroys the result window.
    ~CFindImagesDlg() override;

    // Settings of section "Find".
    bool m_bFastMode = true;
    std::string m_strFastText;
    std::string m_strDirectory;
    int32_t m_nWhere = 0;
    bool m_bRecursive = true;
    bool m_bImagesOnly = false;
    // The criteria of the full layout, in list order; never kept between runs of the program.
    std::vector<SearchCriterion> m_criteria;

    // Where each kind of place sits in the place list (-1: not listed).
    int m_nCatalogueIndex = -1;
    int m_nMyPicturesIndex = -1;
    int m_nCurrentFolderIndex = -1;
    int m_nFixedDrivesIndex = -1;
    int m_nDirectoryIndex = -1;
    int m_nBrowseIndex = -1;

    // Shows the members in the controls, or reads the controls into them.
    void UpdateData(bool read);

    virtual void InitLayout();
    virtual void UpdateForm();
    // Moves a control vertically by dy pixels, keeping its size.
    virtual void MoveControl(int id, int dy);

    // The find button: reads the form and runs one search into the result window.
    void OnFind();
    void OnToggleFastMode();
    void OnRefreshForm();
    void OnWhereChanged(int index);
    void OnBrowseFolder();
    void OnAddCriterion();
    void OnEditCriterion();
    void OnRemoveCriterion();

    CFindResultDlg* ResultWindow() const { return m_pResultDlg.data(); }
    CImageSearch& Engine() { return m_search; }
    // The window heights of the two layouts and the distance the criteria section moves.
    int FullHeight() const { return m_nFullHeight; }
    int FastHeight() const { return m_nFastHeight; }
    int Shift() const { return m_nShift; }

    // How the form asks for a folder: the start folder in, the chosen folder out (empty:
    // cancelled). An empty function shows the desktop's folder picker. Tests answer it.
    using FolderPicker = std::function<std::string(QWidget* parent, const std::string& start)>;
    static void SetFolderPicker(FolderPicker picker);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool BrowseForFolder();
    void SaveSettings();

    IAlbumBrowser* m_browser;
    // Created on the first search, destroyed with the form.
    QPointer<CFindResultDlg> m_pResultDlg;
    CImageSearch m_search;
    CqvSerializer m_settings;

    std::string m_strCatalogueText;
    std::string m_strCurrentFolderText;
    std::string m_strFixedDrivesText;
    std::string m_strBrowseText;

    int m_nFullHeight = 0;
    int m_nFastHeight = 0;
    int m_nShift = 0;
    std::vector<int> m_criteriaControls;
    bool m_bFirstLayout = true;
    bool m_bUpdating = false;

    QComboBox* m_where = nullptr;
    QLineEdit* m_fastText = nullptr;
    QListWidget* m_list = nullptr;
    QCheckBox* m_imagesOnly = nullptr;
    QCheckBox* m_recursive = nullptr;
    QPushButton* m_toggle = nullptr;
};
