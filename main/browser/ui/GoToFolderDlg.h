// The go-to-folder popup of the image browser: it lists the subfolders of a root folder,
// filters them while the user types part of a name and makes the browser show the chosen one.
// It rolls up to a one-line bar and down again, and its options section folds away.
#pragma once

#include <QDialog>
#include <QIcon>
#include <map>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"

class CFilenameEdit;
class CImageBrowser;
class CSectionSeparator;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

inline constexpr int IDD_GOTO_FOLDER = 2070;
inline constexpr int IDC_GOTO_BROWSE = 1109;
inline constexpr int IDC_GOTO_OPTIONS = 1192;
inline constexpr int IDC_GOTO_RECURSIVE = 1268;
inline constexpr int IDC_GOTO_ROOT = 1550;
inline constexpr int IDC_GOTO_MATCH_TYPE = 1617;
inline constexpr int IDC_GOTO_SEARCH = 1645;
inline constexpr int IDC_GOTO_RESULTS = 1646;
inline constexpr int IDC_GOTO_INTERACTIVE = 1648;
inline constexpr int IDC_GOTO_RESULTS_CAPTION = 1649;
inline constexpr int IDC_GOTO_SEARCH_CAPTION = 1650;
inline constexpr int IDC_GOTO_SEARCH_BUTTON = 1651;
inline constexpr int IDC_GOTO_ROOT_LABEL = 1652;
inline constexpr int IDC_GOTO_MATCH_LABEL = 1653;
inline constexpr int IDI_GOTO_BROWSE = 503;
inline constexpr int IDI_GOTO_ROLL_UP = 559;
inline constexpr int IDI_GOTO_ROLL_DOWN = 560;

// How a folder's path below the root is compared with the search text.
enum GoToMatchType : int
{
    kMatchAnyWord = 0,   // some word begins the path or follows a blank in it
    kMatchAllWords = 1,  // every word does
    kMatchContains = 2,  // the whole text occurs in the path
    kMatchExact = 3,     // the path is the text
};

// The search text as it is compared: lower-case, without blanks around it.
std::string PrepareSearchText(const std::string& text);
// The words of a prepared search text: runs of blanks separate them.
std::vector<std::string> SplitSearchWords(const std::string& text);
// Whether the folder's path below the root (lower-case) matches the prepared search text.
bool FolderKeyMatches(const std::string& lowerKey, const std::string& text, int matchType);
// The keys of the folder map (path below the root -> full path) that match the search text,
// in the map's order; none for an empty text.
std::vector<std::string> SearchFolderMap(const std::map<std::string, std::string>& folders,
                                         const std::string& searchText, int matchType);

class CGoToFolderDlg : public QDialog
{
    Q_OBJECT
public:
    // Loads the settings ("Goto Folder"), builds the controls and lists the root's subfolders.
    explicit CGoToFolderDlg(QWidget* parent = nullptr);
    // Saves the placement and the settings.
    ~CGoToFolderDlg() override;

    // Once, in the browser's set-up: centres and measures the popup, folds the options away
    // when they were folded, restores the placement (hidden) and rolls up when it was rolled.
    void Create(CImageBrowser* browser);
    // Unrolls the popup, shows it in front and puts the caret in the search box.
    void ShowPopup();

    void FillFolderMap();
    void Search();
    // Goes to the only result, or to the selected one; the popup stays open.
    void OnOK();
    // Rolls the popup up to its bar / down to its full size.
    void Collapse();
    void Expand();
    bool IsCollapsed() const { return m_bCollapsed; }
    // The options section is unfolded.
    bool IsOptionsShown() const;

    int FullWidth() const { return m_nFullWidth; }
    int FullHeight() const { return m_nFullHeight; }
    int RolledUpHeight() const { return m_nRolledHeight; }
    const std::map<std::string, std::string>& FolderMap() const { return m_folderMap; }
    QLineEdit* SearchBox() const { return m_search; }
    QListWidget* ResultList() const { return m_results; }
    QToolButton* RollButton() const { return m_rollButton; }
    QWidget* RollBar() const { return m_bar; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Members to controls (false) or controls to members (true).
    void UpdateData(bool save);
    void ToggleRolled();
    void OnRecursiveClicked();
    void OnInteractiveClicked();
    void OnMatchTypeChanged();
    void OnSearchTextChanged();
    void OnBrowse();
    void OnSearchButton();
    // Up and Down released in the search box move the result list's selection.
    void MoveSelection(bool down);

    CImageBrowser* m_pBrowser = nullptr;
    std::map<std::string, std::string> m_folderMap;
    std::string m_strRoot;
    bool m_bOptionsShown = false;
    bool m_bCollapsed = false;
    bool m_bRecursive = false;
    bool m_bInteractive = true;
    int m_nMatchType = kMatchAllWords;
    std::string m_strSearch;
    int m_nFullWidth = 0;
    int m_nFullHeight = 0;
    int m_nRolledHeight = 0;
    QIcon m_iconRollUp;
    QIcon m_iconRollDown;
    CqvSerializer m_settings;

    QWidget* m_bar = nullptr;
    QToolButton* m_rollButton = nullptr;
    QWidget* m_body = nullptr;
    CFilenameEdit* m_rootEdit = nullptr;
    CSectionSeparator* m_optionsHeader = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_recursive = nullptr;
    QCheckBox* m_interactive = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_results = nullptr;
    QComboBox* m_matchType = nullptr;
    QPushButton* m_searchButton = nullptr;
};
