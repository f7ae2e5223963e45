// The two preference pages of the image browser: the thumbnail and start-folder settings the
// browser reads (CBrowserPage), and the list of external image editors that the browser, the
// viewer and the editing dialogs offer in their "Open with" menus (CEditorsPage).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/QvSerializer.h"
#include "main/browser/BrowserOptions.h"
#include "main/core/ui/PrefsSheet.h"

class CDataExchange;
class CFilenameEdit;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class CBrowserPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2015,
        IDC_THUMBNAILS_SECTION = 1184,
        IDC_SHOW_FILENAMES = 1657,
        IDC_USE_EXIF_THUMBNAIL = 1107,
        IDC_CACHE_THUMBNAILS = 1070,
        IDC_AUTOMATIC_PREVIEW = 1561,
        IDC_AUTOMATIC_ALBUM = 1575,
        IDC_SHOW_WHAT_LABEL = 1182,
        IDC_SHOW_WHAT = 1183,
        IDC_SHOW_TOOLTIPS = 1140,
        IDC_ENLARGE_SMALL = 1268,
        IDC_START_SECTION = 1323,
        IDC_START_LAST_FOLDER = 1618,
        IDC_START_THIS_FOLDER = 1619,
        IDC_START_FOLDER_NAME = 1550,
        IDC_BROWSE_START_FOLDER = 1109,
        IDC_FRAMED_THUMBNAILS = 1624,
        IDC_YELLOW_BACKGROUND = 1714,
        IDI_BROWSE = 503,
    };
    // "Show What" as the browser reads it.
    enum
    {
        ShowPictures = BrowserOptions::ShowPictures,
        ShowPicturesAndMovies = BrowserOptions::ShowPicturesAndMovies,
        ShowAllFiles = BrowserOptions::ShowAllFiles,
    };

    // Loads the settings and builds the page.
    explicit CBrowserPage(QWidget* parent = nullptr);

    // Reads the controls; refuses a start folder that is chosen but missing.
    bool Validate() override;
    void OnOK() override;

private:
    void BuildControls();
    void OnInitDialog();
    void DoDataExchange(CDataExchange& dx);
    // Moves the members into the controls, or reads them back (with the checks when
    // validating); false when a check failed.
    bool UpdateData(bool save);
    // Reads the controls into the members without any check.
    void ReadControls();
    void UpdateControls();
    void OnBrowse();

    CqvSerializer m_settings;
    BrowserOptions m_options;
    // As loaded: a missing start folder is refused only when chosen on the page.
    int32_t m_loadedStartFolder = 0;
    std::string m_loadedStartFolderName;

    QComboBox* m_showWhat = nullptr;
    QRadioButton* m_startLast = nullptr;
    QRadioButton* m_startThis = nullptr;
    CFilenameEdit* m_folderName = nullptr;
    QPushButton* m_browse = nullptr;
};

class CEditorsPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2064,
        IDC_EDITORS_SECTION = 1185,
        IDC_EDITOR_LIST = 1018,
        IDC_ADD_EDITOR = 1057,
        IDC_REMOVE_EDITOR = 1004,
        IDC_MOVE_UP = 1014,
        IDC_MOVE_DOWN = 1015,
        IDI_MOVE_UP = 552,
        IDI_MOVE_DOWN = 551,
    };

    // Loads the editor list and builds the page.
    explicit CEditorsPage(QWidget* parent = nullptr);

    // Writes the list in the order shown.
    void OnOK() override;

    // The editors by number, as OK would write them (in number order).
    const std::map<int, std::string>& Editors() const { return m_editors; }

private:
    void BuildControls();
    void OnInitDialog();
    void AddEditorItem(int index, const std::string& program);
    // Puts the list's lines in the order of their numbers.
    void SortByIndex();
    void SelectItem(QTreeWidgetItem* item);
    void OnAdd();
    void OnRemove();
    // Swaps the selected editor with its neighbour above (-1) or below (+1).
    void OnMove(int step);

    std::map<int, std::string> m_editors;
    QTreeWidget* m_list = nullptr;
};
