#include "main/download/ui/MaskPages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cerrno>
#include <climits>
#include <initializer_list>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/OleDate.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "main/download/MaskLanguage.h"
#include "resources/TextIds.h"

namespace {

constexpr const char* kMaskPagesSection = "Mask and Renaming";
constexpr const char* kDefaultRenamingMask = "DSCN%{num:4}.%{ext}";

// A folder name may hold any character a portable file name may, and '/' between folders.
bool ForbiddenInFolderMask(char c) { return c != kNativeSeparator && IsForbiddenNameChar(c, true); }

// Whether the user may make folders (and write files) in an existing folder.
bool IsWritableFolder(const std::string& path, const struct stat& info)
{
    return S_ISDIR(info.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The mask's last component when it holds a token, else nothing: what a browse keeps.
std::string KeptComponent(const std::string& mask)
{
    const std::string name = GetFileName(mask);
    return name.find('%') == std::string::npos ? std::string() : name;
}

// The commands of the folder-mask menu: the description and the date tokens. Every other
// token, should the menu carry it, is left out.
std::vector<int> CommandsNotForFolders()
{
    std::vector<int> leftOut;
    for (size_t i = 0; i < kMaskTokenCommands.size(); ++i)
        if (i == 1 || i > 7) leftOut.push_back(kMaskTokenCommands[i]);
    return leftOut;
}

// A small button beside the mask that shows its icon; the template's text stays as its
// tooltip and accessible name.
QPushButton* IconButton(QWidget* page, int id)
{
    QPushButton* button = MakeButton(page, id);
    // The mask edit keeps its selection while the menu or the picker is open.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void ShowIcon(QPushButton* button, uint32_t iconId)
{
    const QIcon icon = ResIcon(iconId);
    if (icon.isNull()) return;
    button->setToolTip(button->text());
    button->setAccessibleName(button->text());
    button->setIcon(icon);
    button->setText(QString());
}

// What both mask pages open with: the check box heading the page and, indented under it, the
// mask's label, the mask edit with its buttons beside it and an example of the mask. The
// caller adds its own controls to the indented column.
struct MaskHead
{
    CCheckBoxSeparator* box;
    QLineEdit* edit;
    QVBoxLayout* indented;
};

template <typename Page>
MaskHead BuildMaskHead(Page* page, int boxId, std::initializer_list<QPushButton*> buttons)
{
    MaskHead head;
    head.box = MakeControl<CCheckBoxSeparator>(page, boxId);
    head.edit = MakeControl<QLineEdit>(page, Page::IDC_MASK);
    QLabel* maskLabel = MakeLabel(page, Page::IDC_MASK_LABEL, head.edit);
    QLabel* example = MakeLabel(page, Page::IDC_MASK_EXAMPLE);
    example->setWordWrap(true);
    // Its tokens are what the user types, not placeholders left unfilled.
    example->setProperty("showsMaskTokens", true);

    auto* maskRow = new QHBoxLayout;
    maskRow->addWidget(head.edit, 1);
    for (QPushButton* button : buttons) maskRow->addWidget(button);

    head.indented = new QVBoxLayout;
    head.indented->setContentsMargins(20, 0, 0, 0);
    head.indented->addWidget(maskLabel);
    head.indented->addLayout(maskRow);
    head.indented->addWidget(example);
    head.indented->addSpacing(6);
    return head;
}

void Enable(QWidget* page, std::initializer_list<int> ids, bool enable)
{
    for (int id : ids) EnableControl(page, id, enable);
}

}  // namespace

FolderMaskCheck CheckFolderMask(const std::string& mask)
{
    if (mask.empty()) return {FolderMaskProblem::Empty, {}};
    for (char c : mask)
        if (ForbiddenInFolderMask(c)) return {FolderMaskProblem::ForbiddenCharacter, {}};
    if (mask.front() != kNativeSeparator) return {FolderMaskProblem::NotFullPath, {}};

    // The folder that exists whatever the tokens give: up to the last separator before the
    // first token, or the whole mask when it has none.
    std::string folder = mask;
    const size_t token = mask.find('%');
    if (token != std::string::npos)
        folder = mask.substr(0, mask.rfind(kNativeSeparator, token) + 1);

    // Nothing is created here: the folder itself, or the first existing path above it, must be
    // a folder the user may write in.
    std::string path = WithoutTrailingSeparator(folder);
    for (;;) {
        struct stat info
        {
        };
        if (::stat(path.c_str(), &info) == 0) {
            if (IsWritableFolder(path, info)) return {};
            return {FolderMaskProblem::NotCreatable, path};
        }
        // Missing, below a file, or below a folder the user may not enter: look further up.
        const bool lookHigher = errno == ENOENT || errno == ENOTDIR || errno == EACCES;
        if (!lookHigher || IsRoot(path)) return {FolderMaskProblem::NotCreatable, path};
        path = ParentOf(path);
    }
}

uint32_t CheckRenamingMask(const std::string& mask)
{
    if (mask.empty()) return IDS_MASK_EMPTY;
    std::string sample = mask;
    ExpandFileNameMask(sample, OleDate::CurrentLocalTime(), "desc", GetModulePath(), 10);
    for (char c : sample)
        if (IsForbiddenNameChar(c, true)) return IDS_PROMPT_INVALID_DESCRIPTION;
    // Only spaces, or tokens that give nothing: there is no name at all.
    if (sample.empty()) return IDS_MASK_EMPTY;
    if (sample == "." || sample == "..") return IDS_RENAMING_MASK_NO_NAME;
    return 0;
}

std::string FolderMaskAfterBrowse(const std::string& mask, const std::string& chosenFolder)
{
    std::string folder = chosenFolder;
    AppendBackslash(folder);
    return folder + KeptComponent(mask);
}

// ---------------------------------------------------------------------------------------------
// The folder page

CMaskPage::CMaskPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // The transfer engine binds the same keys with the same defaults.
    m_settings.BindString(kMaskPagesSection, "Mask", &m_mask, "");
    m_settings.BindBool(kMaskPagesSection, "Use Mask", &m_useMask, false);
    m_settings.BindInt(kMaskPagesSection, "Date Initialization", &m_dateInitialization, 2);
    m_settings.Load();
    m_loadedMask = m_mask;
    m_loadedUseMask = m_useMask;

    BuildControls();
    DoDataExchange(false);
    UpdateControls();
}

void CMaskPage::BuildControls()
{
    m_tokens = IconButton(this, IDC_TOKENS);
    m_browse = IconButton(this, IDC_BROWSE);
    const MaskHead head = BuildMaskHead(this, IDC_USE_MASK, {m_tokens, m_browse});
    m_useMaskBox = head.box;
    m_maskEdit = head.edit;
    QVBoxLayout* indented = head.indented;
    indented->addWidget(MakeLabel(this, IDC_DATE_LABEL));
    for (int id : {IDC_DATE_NOW, IDC_DATE_FIRST_PICTURE, IDC_DATE_EACH_DAY})
        indented->addWidget(MakeControl<QRadioButton>(this, id));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_useMaskBox);
    layout->addLayout(indented);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);
    m_useMaskBox->PlaceSeparator();
    ShowIcon(m_tokens, IDI_TOKENS);
    ShowIcon(m_browse, IDI_BROWSE);

    connect(m_useMaskBox, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(m_tokens, &QPushButton::clicked, this,
            [this] { ShowTokenMenu(m_tokens, CommandsNotForFolders(), IDR_FOLDER_MASK_TOKENS); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

bool CMaskPage::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_CheckBool(dx, IDC_USE_MASK, m_useMask);
    DDX_EditString(dx, IDC_MASK, m_mask);
    int date = m_dateInitialization;
    DDX_Radio(dx, {IDC_DATE_NOW, IDC_DATE_FIRST_PICTURE, IDC_DATE_EACH_DAY}, date);
    // A stored value without a button checks none; it is kept until the user picks one.
    if (save && date >= 0) m_dateInitialization = date;
    return !dx.Failed();
}

void CMaskPage::UpdateControls()
{
    m_useMask = m_useMaskBox->isChecked();
    Enable(this,
           {IDC_MASK, IDC_BROWSE, IDC_TOKENS, IDC_DATE_NOW, IDC_DATE_FIRST_PICTURE,
            IDC_DATE_EACH_DAY, IDC_MASK_LABEL, IDC_MASK_EXAMPLE, IDC_DATE_LABEL},
           m_useMask);
}

FolderMaskCheck CMaskPage::CheckMask() const
{
    FolderMaskCheck check = CheckFolderMask(m_mask);
    // Whether a folder can be made depends on the disks of the moment: a mask the user left as
    // it was (its card reader unplugged, say) never holds the sheet.
    if (check.problem == FolderMaskProblem::NotCreatable && m_mask == m_loadedMask &&
        m_useMask == m_loadedUseMask)
        check.problem = FolderMaskProblem::None;
    return check;
}

bool CMaskPage::RefuseMask()
{
    const FolderMaskCheck check = CheckMask();
    switch (check.problem) {
        case FolderMaskProblem::None:
            return false;
        case FolderMaskProblem::Empty:
            ShowMessage(this, IDS_MASK_EMPTY, MB_ICONERROR, MB_OK);
            break;
        case FolderMaskProblem::ForbiddenCharacter:
            ShowMessage(this, IDS_FOLDER_MASK_FORBIDDEN_CHAR, MB_ICONERROR, MB_OK);
            break;
        case FolderMaskProblem::NotFullPath:
            ShowMessage(this, IDS_FOLDER_MASK_NOT_FULL_PATH, MB_ICONERROR, MB_OK);
            break;
        case FolderMaskProblem::NotCreatable:
            ShowMessageText(this,
                            FormatResString(IDS_FOLDER_MASK_NOT_CREATABLE, check.blockingPath),
                            MB_ICONERROR, MB_OK);
            break;
    }
    m_maskEdit->setFocus(Qt::OtherFocusReason);
    return true;
}

bool CMaskPage::Validate()
{
    if (!DoDataExchange(true)) return false;
    // A mask that is switched off is kept as it is, whatever it holds.
    return !m_useMask || !RefuseMask();
}

void CMaskPage::OnOK()
{
    // The sheet has validated the page; a mask that cannot be used is never written.
    if (!DoDataExchange(true)) return;
    if (m_useMask && CheckMask().problem != FolderMaskProblem::None) return;
    m_settings.Save();
}

void CMaskPage::OnBrowse()
{
    if (m_maskEdit->text().isEmpty())
        m_maskEdit->setText(QString::fromStdString(GetMyPicturesFolder()));
    DoDataExchange(true);
    // The picker opens at the folder part of the mask (the tokens it ends with are kept), or
    // at the nearest folder above it that exists: a missing last name would stand in the
    // picker's name field and keep it from taking the folder the user goes to.
    const std::string kept = KeptComponent(m_mask);
    std::string folder = m_mask.substr(0, m_mask.size() - kept.size());
    while (!folder.empty() && !IsRoot(folder) && !DirectoryExists(folder))
        folder = ParentOf(WithoutTrailingSeparator(folder));
    if (!BrowseForFolder(folder, this)) return;
    m_mask = FolderMaskAfterBrowse(m_mask, folder);
    m_maskEdit->setText(QString::fromStdString(m_mask));
}

// ---------------------------------------------------------------------------------------------
// The file-name page

CFilesPage::CFilesPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // The transfer engine binds the same keys with the same defaults; it reads "Next ID" for
    // every file it numbers.
    m_settings.BindString(kMaskPagesSection, "Renaming Mask", &m_renamingMask,
                          kDefaultRenamingMask);
    m_settings.BindBool(kMaskPagesSection, "Rename Files", &m_renameFiles, false);
    m_settings.BindBool(kMaskPagesSection, "Auto Rename", &m_autoRename, true);
    m_settings.BindInt(kMaskPagesSection, "Avoid Duplicates", &m_avoidDuplicates, 0);
    m_settings.BindBool(kMaskPagesSection, "Use desc as Exif comment", &m_useDescAsExifComment,
                        true);
    m_settings.Load();
    // "Next ID" moves on with every download, also while the sheet is open: it is written
    // back only when the user typed another number, never as a stale copy.
    if (const CqvApp* app = CqvApp::Current())
        m_nextId = static_cast<int32_t>(app->GetProfileInt(kMaskPagesSection, "Next ID", 0));
    m_loadedNextId = m_nextId;
    m_folderCounter = m_avoidDuplicates == 1;
    m_globalCounter = m_avoidDuplicates == 2;

    BuildControls();
    DoDataExchange(false);
    UpdateControls();
}

int32_t CFilesPage::AvoidDuplicatesOf(bool folderCounter, bool globalCounter)
{
    if (folderCounter) return 1;
    return globalCounter ? 2 : 0;
}

void CFilesPage::BuildControls()
{
    m_tokens = IconButton(this, IDC_TOKENS);
    const MaskHead head = BuildMaskHead(this, IDC_RENAME_FILES, {m_tokens});
    m_renameBox = head.box;
    m_maskEdit = head.edit;
    m_folderCounterBox = MakeCheckBox(this, IDC_FOLDER_COUNTER);
    m_globalCounterBox = MakeCheckBox(this, IDC_GLOBAL_COUNTER);
    auto* nextId = MakeControl<QLineEdit>(this, IDC_NEXT_ID);
    nextId->setMaximumWidth(100);
    m_descAsCommentBox = MakeCheckBox(this, IDC_DESC_AS_COMMENT);

    auto* globalRow = new QHBoxLayout;
    globalRow->addWidget(m_globalCounterBox);
    globalRow->addWidget(nextId);
    globalRow->addStretch(1);

    QVBoxLayout* indented = head.indented;
    indented->addWidget(m_folderCounterBox);
    indented->addLayout(globalRow);
    indented->addWidget(MakeCheckBox(this, IDC_AUTO_RENAME));
    indented->addWidget(m_descAsCommentBox);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_renameBox);
    layout->addLayout(indented);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);
    m_renameBox->PlaceSeparator();
    ShowIcon(m_tokens, IDI_TOKENS);

    connect(m_renameBox, &QCheckBox::clicked, this, [this] { UpdateControls(); });
    connect(m_folderCounterBox, &QCheckBox::clicked, this, [this] { OnFolderCounterClicked(); });
    connect(m_globalCounterBox, &QCheckBox::clicked, this, [this] { OnGlobalCounterClicked(); });
    connect(m_maskEdit, &QLineEdit::textChanged, this, [this] { OnMaskEdited(); });
    connect(m_tokens, &QPushButton::clicked, this, [this] { ShowTokenMenu(m_tokens, {}); });
}

bool CFilesPage::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_CheckBool(dx, IDC_RENAME_FILES, m_renameFiles);
    DDX_EditString(dx, IDC_MASK, m_renamingMask);
    DDX_CheckBool(dx, IDC_FOLDER_COUNTER, m_folderCounter);
    DDX_CheckBool(dx, IDC_GLOBAL_COUNTER, m_globalCounter);
    DDX_CheckBool(dx, IDC_AUTO_RENAME, m_autoRename);
    DDX_CheckBool(dx, IDC_DESC_AS_COMMENT, m_useDescAsExifComment);
    // The next number is read only while the user can edit it: a disabled field keeps the
    // stored number, and cannot hold the page open on a value the user cannot reach.
    if (!save || (m_renameFiles && m_globalCounter)) {
        DDX_TextInt(dx, IDC_NEXT_ID, m_nextId);
        DDV_RangeInt(dx, m_nextId, 0, INT_MAX);
    }
    if (save) m_avoidDuplicates = AvoidDuplicatesOf(m_folderCounter, m_globalCounter);
    return !dx.Failed();
}

void CFilesPage::UpdateControls()
{
    // Only the switches and the mask are read: a half-typed number is checked on OK, not on a
    // click.
    m_renameFiles = m_renameBox->isChecked();
    m_folderCounter = m_folderCounterBox->isChecked();
    m_globalCounter = m_globalCounterBox->isChecked();
    m_renamingMask = m_maskEdit->text().toStdString();
    Enable(this,
           {IDC_MASK, IDC_TOKENS, IDC_DESC_AS_COMMENT, IDC_FOLDER_COUNTER, IDC_GLOBAL_COUNTER,
            IDC_NEXT_ID, IDC_AUTO_RENAME, IDC_MASK_LABEL, IDC_MASK_EXAMPLE},
           m_renameFiles);
    if (m_renameFiles) {
        Enable(this, {IDC_NEXT_ID}, m_globalCounter);
        OnMaskEdited();
    }
    m_avoidDuplicates = AvoidDuplicatesOf(m_folderCounter, m_globalCounter);
}

void CFilesPage::OnFolderCounterClicked()
{
    // At most one counter: the folder's clears the global one.
    if (m_folderCounterBox->isChecked()) m_globalCounterBox->setChecked(false);
    UpdateControls();
}

void CFilesPage::OnGlobalCounterClicked()
{
    if (m_globalCounterBox->isChecked()) m_folderCounterBox->setChecked(false);
    UpdateControls();
}

void CFilesPage::OnMaskEdited()
{
    // The comment takes the picture description, which only a mask with "%P" asks for.
    m_descAsCommentBox->setEnabled(m_renameBox->isChecked() &&
                                   m_maskEdit->text().contains(QStringLiteral("%P")));
}

bool CFilesPage::Validate()
{
    if (!DoDataExchange(true)) return false;
    if (!m_renameFiles) return true;
    const uint32_t problem = CheckRenamingMask(m_renamingMask);
    if (problem == 0) return true;
    ShowMessage(this, problem, MB_ICONERROR, MB_OK);
    m_maskEdit->setFocus(Qt::OtherFocusReason);
    return false;
}

void CFilesPage::OnOK()
{
    // The sheet has validated the page; a mask that cannot name files is never written.
    if (!DoDataExchange(true)) return;
    if (m_renameFiles && CheckRenamingMask(m_renamingMask) != 0) return;
    m_settings.Save();
    if (m_renameFiles && m_globalCounter && m_nextId != m_loadedNextId)
        if (CqvApp* app = CqvApp::Current())
            app->WriteProfileInt(kMaskPagesSection, "Next ID", m_nextId);
}
