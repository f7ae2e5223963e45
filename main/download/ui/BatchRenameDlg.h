// The batch renaming dialog: renames files already on disc by a mask (eight preset masks or
// the user's own), shows the first file's new name while the mask is typed, lists every new
// name on request, and on OK runs the renaming. The caller then reads which files were
// renamed, to update its views, albums and catalogue.
#pragma once

#include <QDialog>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/download/BatchRename.h"
#include "main/download/ui/MaskEditor.h"

class CDialogHeader;
class CHistoryCombo;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

enum : int
{
    IDD_RENAME = 2021,
    IDC_RENAME_METHOD = 1279,
    IDC_RENAME_MASK = 1006,
    IDC_RENAME_TOKENS = 1016,
    IDC_RENAME_FILE_COUNT = 1057,
    IDC_RENAME_START = 1061,
    IDC_RENAME_NEW_NAME = 1553,
    IDC_RENAME_PREVIEW = 1240,
    IDC_RENAME_SEPARATOR = 1194,
    IDC_RENAME_CAPTION = 1202,
    IDC_RENAME_METHOD_LABEL = 1900,
    IDC_RENAME_MASK_LABEL = 1901,
    IDC_RENAME_START_LABEL = 1902,
    IDC_RENAME_FILES_LABEL = 1903,
    IDC_RENAME_NEW_NAME_LABEL = 1904,

    IDI_RENAME = 500,
    IDI_RENAME_HEADER = 545,
    IDI_MASK_TOKENS = 504,
};

// The preset masks of the method rows; the last row is the user's own mask.
inline constexpr int kRenameOwnMaskRow = 8;
inline constexpr const char* kRenamePresetMasks[kRenameOwnMaskRow] = {
    "%{name}.%e", "%f.%{ext}",      "%{name}.%{ext}",      "%{NAME}.%e",
    "%f.%{EXT}",  "%{NAME}.%{EXT}", "DSCN%{num:4}.%{ext}", "%P.%{ext}"};

class CRenameDlg : public QDialog, public CMaskEditor, private IBatchRenamePrompts
{
    Q_OBJECT
public:
    // files: full paths, at least one.
    CRenameDlg(QWidget* parent, const std::vector<std::string>& files);
    ~CRenameDlg() override;

    // IDOK after the renaming ran, IDCANCEL when the user left without renaming.
    int DoModal();

    // After IDOK: every file's path before -> its path now (unchanged and failed ones
    // included, mapped to themselves).
    const std::map<std::string, std::string>& GetResultMap() const { return m_result; }
    // After IDOK: only the renames that happened, old path -> new path.
    const std::map<std::string, std::string>& GetRenamed() const { return m_renamed; }

    QLineEdit* GetMaskEdit() override;
    void InsertToken(const std::string& token) override;

    // Reads (save true, with the mask's checks) or shows the method, mask and start number.
    bool UpdateData(bool save);
    // Shows the old and new name of every file without renaming anything.
    void OnPreview();
    // Selects a method row and applies its preset.
    void SetMethod(int row);

public slots:
    void accept() override;

private:
    void OnInitDialog();
    void ApplyMethod();
    void UpdatePreview();
    std::string CurrentMask() const;
    bool ValidateMask();
    void ReportFailures(const std::vector<BatchRenameFailure>& failures);

    int AskDescription(const std::string& path, std::string& description) override;
    bool ConfirmReplace(const std::vector<std::string>& taken) override;

    std::vector<std::string> m_files;
    int32_t m_method = 2;
    int32_t m_start = 1;
    std::string m_mask;
    std::map<std::string, std::string> m_result;
    std::map<std::string, std::string> m_renamed;
    CqvSerializer m_serializer;

    QComboBox* m_methodList = nullptr;
    CHistoryCombo* m_maskBox = nullptr;
    QPushButton* m_tokens = nullptr;
    QLineEdit* m_startEdit = nullptr;
    QLabel* m_fileCount = nullptr;
    QLabel* m_newName = nullptr;
    CDialogHeader* m_header = nullptr;
    bool m_initialised = false;
};

// Runs the dialog on the files; true after OK with renamed holding the renames that happened
// (old path -> new path). What the image browser's rename command calls.
bool RunBatchRenameDialog(QWidget* parent, const std::vector<std::string>& files,
                          std::map<std::string, std::string>& renamed);
