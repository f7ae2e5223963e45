// The two preference pages of the download's masks: the folder page (where downloaded pictures
// go, as a folder mask) and the file-name page (the renaming mask and its counters). They bind
// the same settings as the transfer engine, which reloads them when the preferences close with
// OK, so what a page saves is what the next download uses.
#pragma once

#include <cstdint>
#include <string>

#include "framework/QvSerializer.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/download/ui/MaskEditor.h"

class CCheckBoxSeparator;
class QCheckBox;
class QLineEdit;
class QPushButton;

// Why a folder mask cannot be saved.
enum class FolderMaskProblem
{
    None,
    Empty,
    // A character no folder name on the user's cards and shares may hold.
    ForbiddenCharacter,
    // Not a whole path: the folders would land wherever the program happens to run.
    NotFullPath,
    // The folders before the first token cannot be made (below a file, or without rights).
    NotCreatable,
};

struct FolderMaskCheck
{
    FolderMaskProblem problem = FolderMaskProblem::None;
    // With NotCreatable: the existing path that cannot take the folders.
    std::string blockingPath;
};

// Checks a folder mask before it is saved, without creating anything: the mask holds no
// character that a folder name may not hold ('/' separates folders), begins at the root, and
// the folder named by its fixed part (the text before the first token, up to its last '/'; the
// whole mask when it holds no token) exists as a folder the user may write in, or can be made:
// the first existing path above it is such a folder.
FolderMaskCheck CheckFolderMask(const std::string& mask);

// Checks a renaming mask on a sample: expanded for the program's own file with the current
// time, the description "desc" and the number 10, it must give one valid file name. Returns 0,
// or the number of the text that says what is wrong.
uint32_t CheckRenamingMask(const std::string& mask);

// The folder mask after the user picked a folder: the folder with a trailing separator, then
// the mask's last component when that holds a token.
std::string FolderMaskAfterBrowse(const std::string& mask, const std::string& chosenFolder);

// The folder page: "Mask and Renaming"/"Mask", "Use Mask" and "Date Initialization".
class CMaskPage : public CSAPrefsSubDlg, public CMaskEditor
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2009,
        IDC_MASK = 1006,
        IDC_USE_MASK = 1009,
        IDC_BROWSE = 1011,
        IDC_TOKENS = 1016,
        IDC_DATE_NOW = 1029,
        IDC_DATE_FIRST_PICTURE = 1030,
        IDC_DATE_EACH_DAY = 1032,
        IDC_MASK_LABEL = 21000,
        IDC_MASK_EXAMPLE = 21001,
        IDC_DATE_LABEL = 21002,
        IDI_BROWSE = 503,
        IDI_TOKENS = 504,
    };

    // Loads the settings and builds the page.
    explicit CMaskPage(QWidget* parent = nullptr);

    // Refuses (with a message, the focus on the mask) a mask that cannot be used while the
    // mask is on.
    bool Validate() override;
    // Writes the settings; a page that would refuse writes nothing.
    void OnOK() override;

    QLineEdit* GetMaskEdit() override { return m_maskEdit; }

private:
    void BuildControls();
    bool DoDataExchange(bool save);
    // Tells the user why the mask cannot be saved; false when it can.
    bool RefuseMask();
    FolderMaskCheck CheckMask() const;
    void UpdateControls();
    void OnBrowse();

    CCheckBoxSeparator* m_useMaskBox = nullptr;
    QPushButton* m_tokens = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_maskEdit = nullptr;
    int32_t m_dateInitialization = 2;
    std::string m_mask;
    bool m_useMask = false;
    // As loaded: a folder that cannot be made is refused only in a mask the user changed.
    std::string m_loadedMask;
    bool m_loadedUseMask = false;
    CqvSerializer m_settings;
};

// The file-name page: the renaming mask, whether files are renamed, the counters ("Avoid
// Duplicates", "Next ID"), "Auto Rename" and "Use desc as Exif comment".
class CFilesPage : public CSAPrefsSubDlg, public CMaskEditor
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2010,
        IDC_MASK = 1006,
        IDC_TOKENS = 1016,
        IDC_RENAME_FILES = 1031,
        IDC_FOLDER_COUNTER = 1094,
        IDC_GLOBAL_COUNTER = 1095,
        IDC_NEXT_ID = 1096,
        IDC_AUTO_RENAME = 1143,
        IDC_DESC_AS_COMMENT = 1730,
        IDC_MASK_LABEL = 21003,
        IDC_MASK_EXAMPLE = 21004,
        IDI_TOKENS = 504,
    };

    // Loads the settings and builds the page.
    explicit CFilesPage(QWidget* parent = nullptr);

    bool Validate() override;
    void OnOK() override;

    QLineEdit* GetMaskEdit() override { return m_maskEdit; }

    // "Avoid Duplicates" of the two counter boxes: 1 per folder, else 2 global, else 0.
    static int32_t AvoidDuplicatesOf(bool folderCounter, bool globalCounter);

private:
    void BuildControls();
    bool DoDataExchange(bool save);
    // Reads the switches and the mask from the controls and enables what they allow.
    void UpdateControls();
    void OnFolderCounterClicked();
    void OnGlobalCounterClicked();
    void OnMaskEdited();

    CCheckBoxSeparator* m_renameBox = nullptr;
    QPushButton* m_tokens = nullptr;
    QLineEdit* m_maskEdit = nullptr;
    QCheckBox* m_folderCounterBox = nullptr;
    QCheckBox* m_globalCounterBox = nullptr;
    QCheckBox* m_descAsCommentBox = nullptr;
    std::string m_renamingMask;
    bool m_renameFiles = false;
    int32_t m_nextId = 0;
    int32_t m_loadedNextId = 0;
    bool m_globalCounter = false;
    bool m_folderCounter = false;
    bool m_autoRename = true;
    int32_t m_avoidDuplicates = 0;
    CqvSerializer m_settings;
    bool m_useDescAsExifComment = true;
};
