// The browser's file commands: deleting, importing through the download's sorting, renaming,
// new folders, forgetting catalogue rows and the properties window. Every command that changes
// files runs inside the view's refresh guard, so the folder watch does not list the folder
// half-way and the view lists it again at the end. A path is checked against what the browser
// shows before it is deleted or handed on: a file that has vanished or been replaced by
// something else since it was listed is left alone.
#include "main/browser/ui/BrowserFileCommands.h"

#include <QApplication>
#include <QInputDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/SystemUtils.h"
#include "framework/VolumeKeys.h"
#include "main/browser/SelectionTests.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "framework/QvApp.h"
#include "main/browser/ui/BrowserCommandTable.h"
#include "main/browser/ui/EditedName.h"
#include "main/browser/ui/FilePropertiesDlg.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/GeneralOptions.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/WaitCursor.h"
#include "resources/TextIds.h"

namespace {

// The name prompt of the single rename and its edit field.
constexpr int kRenamePromptDialog = 2011;
constexpr int kRenamePromptEdit = 1033;

// Whether the path on disk is still what the browser shows: a folder for a folder item, a
// regular file otherwise. A link counts as what it points to; the file operations act on the
// link itself, never on its target.
bool IsStillAsShown(const std::string& path, bool folder)
{
    const std::string bare = WithoutTrailingSeparator(path);
    struct stat status
    {
    };
    if (::lstat(bare.c_str(), &status) != 0) return false;
    if (S_ISLNK(status.st_mode) && ::stat(bare.c_str(), &status) != 0) return false;
    return folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode);
}

// True when the folder holds no entry at all, hidden ones included; false also when it cannot
// be read.
bool IsFolderEmpty(const std::string& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(directory);
    return empty;
}

// Asks for a new name, the part before the extension selected; empty when cancelled.
std::string AskNewName(QWidget* parent, const std::string& current, bool folder)
{
    QDialog dialog(parent);
    SetControlId(&dialog, kRenamePromptDialog);
    dialog.setWindowTitle(ResText(IDS_BROWSER_RENAME_TITLE));
    auto* edit = new QLineEdit(EditableName(current), &dialog);
    SetControlId(edit, kRenamePromptEdit);
    edit->setMinimumWidth(300);
    const QString text = edit->text();
    const int point = folder ? -1 : static_cast<int>(text.lastIndexOf('.'));
    edit->setSelection(0, point > 0 ? point : static_cast<int>(text.size()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted) return {};
    return EditedNameBytes(current, edit->text());
}

// The download sorts files by its renaming masks only while they are switched on.
bool DownloadMaskOn() { return CqvApp::Current() && ReadOption(SharedDownloadOptions::kUseMask); }

}  // namespace

CBrowserFileCommands::CBrowserFileCommands(IFileCommandsHost& host) : m_host(host) {}

CBrowserFileCommands::~CBrowserFileCommands() { LeaveClipboardChain(); }

void CBrowserFileCommands::Register(CBrowserCommandTable& table)
{
    const auto run = [this](int command) { (void)Run(command); };
    const auto plain = [this](int) { return m_host.IsPlainSelection(); };
    for (int command : {ID_DELETE, ID_BROWSER_RENAME_DISPATCH})
        table.Add(command, {run, plain, {}});
    table.Add(ID_BROWSER_RENAME,
              {run,
               [this](int) { return m_host.IsPlainSelection() && m_host.GetSelectedCount() == 1; },
               {}});
    for (int command : {ID_BROWSER_IMPORT_MOVE, ID_BROWSER_IMPORT_COPY})
        table.Add(command,
                  {run,
                   [this](int) { return m_host.IsFileSelection(false, false) && DownloadMaskOn(); },
                   {}});
    table.Add(ID_BROWSER_PROPERTIES,
              {run, [this](int) { return m_host.IsFileSelection(true, false); }, {}});
    table.Add(ID_BROWSER_NEW_FOLDER,
              {run, [this](int) { return !m_host.ContextFolder().empty(); }, {}});
    table.Add(ID_BROWSER_FORGET_IN_CATALOGUE, {run,
                                               [this](int) {
                                                   return m_host.IsImageSelection(false, false) ||
                                                          m_host.IsVideoSelection(false, false);
                                               },
                                               {}});
    table.Add(ID_BROWSER_COPY_PICTURE,
              {run, [this](int) { return m_host.IsImageSelection(true, false); }, {}});
    // Copy and cut: the tree's folder while the tree has the focus, else the selection.
    const auto copyable = [this](int) {
        if (m_host.IsFolderTreeFocused()) {
            const std::string folder = m_host.FolderTree()->GetSelectedPath();
            return !folder.empty() && DirectoryExists(folder);
        }
        return m_host.GetSelectedCount() > 0 && !m_host.IsParentItemSelected();
    };
    for (int command : {ID_BROWSER_COPY, ID_BROWSER_CUT}) table.Add(command, {run, copyable, {}});
    for (int command : {ID_BROWSER_PASTE, ID_BROWSER_PASTE_TO_TREE_FOLDER})
        table.Add(command, {run, [this](int) { return ClipboardHasFiles(); }, {}});
    table.Add(ID_BROWSER_SAVE_CLIPBOARD_PICTURE,
              {run, [this](int) { return ClipboardHasBitmap(); }, {}});
    table.Add(ID_BROWSER_WATCH_CLIPBOARD,
              {run, {}, [this](int) { return m_bWatchClipboard ? 1 : 0; }});
}

bool CBrowserFileCommands::Run(int command)
{
    const AppLinks& links = GetAppLinks();
    switch (command) {
        case ID_BROWSER_RENAME:
        case ID_DELETE:
            // The keys act on the control that has the focus.
            if (CFolderTreeCtrl* tree = m_host.FolderTree(); tree && tree->hasFocus()) {
                (void)tree->OnTreeCommand(command == ID_BROWSER_RENAME ? ID_TREE_RENAME
                                                                       : ID_TREE_DELETE);
                return true;
            }
            if (command == ID_BROWSER_RENAME)
                RenameFirstSelected();
            else
                DeleteSelection();
            return true;
        case ID_BROWSER_NEW_FOLDER:
            NewFolder();
            return true;
        case ID_BROWSER_IMPORT_MOVE:
        case ID_BROWSER_IMPORT_COPY:
            if (!links.importFiles) {
                m_host.ShowCommandUnavailable(command);
                return true;
            }
            ImportSelection(command == ID_BROWSER_IMPORT_MOVE);
            return true;
        case ID_BROWSER_RENAME_DISPATCH: {
            const int count = m_host.GetSelectedCount();
            if (count == 0 || m_host.IsOfflineFolder()) return true;
            if (count == 1) {
                RenameFirstSelected();
                return true;
            }
            if (!m_host.IsImageSelection(false, false)) return true;
            if (!links.renameFiles) {
                m_host.ShowCommandUnavailable(command);
                return true;
            }
            m_host.RenameSelection();
            return true;
        }
        case ID_BROWSER_FORGET_IN_CATALOGUE:
            ForgetSelectionInCatalogue();
            return true;
        case ID_BROWSER_PROPERTIES:
            ShowFileProperties();
            return true;
        case ID_BROWSER_COPY:
        case ID_BROWSER_CUT: {
            std::vector<std::string> files;
            if (m_host.IsFolderTreeFocused()) {
                const std::string folder = m_host.FolderTree()->GetSelectedPath();
                if (!folder.empty()) files.push_back(folder);
            } else {
                files = m_host.GetSelectedFiles();
            }
            CopyFilesToClipboard(files, command == ID_BROWSER_CUT);
            return true;
        }
        case ID_BROWSER_PASTE:
            PasteFiles(m_host.GetCurrentFolder());
            return true;
        case ID_BROWSER_PASTE_TO_TREE_FOLDER:
            PasteFiles(m_host.FolderTree() ? m_host.FolderTree()->GetSelectedPath()
                                           : std::string());
            return true;
        case ID_BROWSER_SAVE_CLIPBOARD_PICTURE:
            SaveClipboardPicture();
            return true;
        case ID_BROWSER_WATCH_CLIPBOARD:
            m_bWatchClipboard = !m_bWatchClipboard;
            return true;
        case ID_BROWSER_COPY_PICTURE:
            CopyPictureToClipboard();
            return true;
        default:
            return false;
    }
}

// --- deleting and importing ---

void CBrowserFileCommands::DeleteSelection()
{
    // Shift is read before any question, which would take the keyboard.
    const bool permanent = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    if (m_host.IsFolderTreeFocused() || m_host.GetSelectedCount() == 0) {
        ShowMessage(m_host.Window(), IDS_BROWSER_DELETE_NOTHING, MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    if (ShowMessage(m_host.Window(), IDS_BROWSER_DELETE_CONFIRM, MB_ICONQUESTION, MB_YESNO,
                    IDS_BROWSER_DELETE_CONFIRM, false) != IDYES)
        return;

    const std::shared_ptr<void> guard = m_host.HoldViewRefresh();
    std::map<std::string, std::string> pairs;
    std::string refused;
    for (const std::string& path : m_host.GetSelectedFiles()) {
        if (path == kParentItemPath || IsVolumeKey(path)) continue;
        const CThumbnailList::Item item = m_host.Thumbnails().Find(path);
        if (!item || !IsStillAsShown(path, item->IsFolder())) {
            if (refused.empty()) refused = path;
            continue;
        }
        pairs[WithoutTrailingSeparator(path)] = std::string();
    }
    if (!refused.empty())
        ShowMessageText(m_host.Window(),
                        FormatResString(IDS_BROWSER_PATH_CHANGED, GetDisplayPath(refused)),
                        MB_ICONEXCLAMATION, MB_OK);
    if (pairs.empty()) return;

    CImageView* view = m_host.CurrentView();
    QWidget* window = view ? view->Window() : nullptr;
    if (window) window->setUpdatesEnabled(false);
    const unsigned flags = permanent ? FOF_NOCONFIRMATION : FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
    // The catalogue rows of the deleted files stay: a file restored from the trash finds its
    // thumbnail again.
    (void)ShellFileOperationPairs(FO_DELETE, pairs, flags, m_host.Window());
    OfferDeleteEmptyFolder();
    if (window) window->setUpdatesEnabled(true);
}

void CBrowserFileCommands::ImportSelection(bool move)
{
    std::vector<std::string> files;
    std::string refused;
    for (const std::string& path : m_host.GetSelectedFiles()) {
        if (path == kParentItemPath || IsVolumeKey(path)) continue;
        if (!IsStillAsShown(path, false)) {
            if (refused.empty()) refused = path;
            continue;
        }
        files.push_back(path);
    }
    if (!refused.empty())
        ShowMessageText(m_host.Window(),
                        FormatResString(IDS_BROWSER_PATH_CHANGED, GetDisplayPath(refused)),
                        MB_ICONEXCLAMATION, MB_OK);
    if (files.empty()) return;
    const std::shared_ptr<void> guard = m_host.HoldViewRefresh();
    // The import keeps the catalogue as it is whether it completes or not: its rows follow
    // paths, and the sorted copies get theirs when they are shown.
    (void)GetAppLinks().importFiles(m_host.Window(), files, move);
    OfferDeleteEmptyFolder();
}

void CBrowserFileCommands::OfferDeleteEmptyFolder()
{
    const std::string current = m_host.GetCurrentFolder();
    if (current.empty() || m_host.IsOfflineFolder()) return;
    const std::string folder = WithoutTrailingSeparator(current);
    if (IsRoot(folder) || !DirectoryExists(folder)) return;
    // Hidden entries count too: the folder is removed only when nothing at all is left in it.
    if (!IsFolderEmpty(folder)) return;
    if (ShowMessage(m_host.Window(), IDS_BROWSER_DELETE_EMPTY_FOLDER, MB_ICONQUESTION,
                    MB_YESNO | MB_DEFBUTTON2, IDS_BROWSER_DELETE_EMPTY_FOLDER, true) != IDYES)
        return;
    // Removing the empty folder itself cannot take along a file that arrived after the look.
    if (::rmdir(folder.c_str()) != 0) {
        const int error = errno;
        ShowMessageText(m_host.Window(),
                        FormatResString(IDS_BROWSER_FOLDER_NOT_DELETED, GetDisplayPath(folder),
                                        std::string(std::strerror(error))),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    m_host.BrowseFolder(GetParentFolder(folder), false, std::string());
}

void CBrowserFileCommands::NewFolder()
{
    const std::string context = m_host.ContextFolder();
    if (context.empty() || !DirectoryExists(context)) {
        ShowMessage(m_host.Window(), IDS_BROWSER_NEW_FOLDER_NO_CONTEXT, MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    bool ok = false;
    const QString typed =
        QInputDialog::getText(m_host.Window(), ResText(IDS_BROWSER_NEW_FOLDER_TITLE), QString(),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    std::string name = typed.trimmed().toStdString();
    while (!name.empty() && name.back() == '.' && name != "." && name != "..") name.pop_back();
    if (!IsValidTypedName(name)) {
        ShowMessage(m_host.Window(), IDS_BROWSER_BAD_FOLDER_NAME, MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    const std::string path = WithTrailingSeparator(context) + name;
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int error = errno;
        ShowMessageText(
            m_host.Window(),
            FormatResString(IDS_BROWSER_NEW_FOLDER_FAILED, std::string(std::strerror(error))),
            MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    if (CFolderTreeCtrl* tree = m_host.FolderTree())
        tree->SelectPath(m_host.GetCurrentFolder(), false);
}

// --- renaming and the catalogue ---

void CBrowserFileCommands::RenameFirstSelected()
{
    const std::string path = m_host.GetFirstSelectedFile();
    if (path.empty() || path == kParentItemPath || m_host.IsOfflineFolder()) return;
    const CThumbnailList::Item item = m_host.Thumbnails().Find(path);
    CImageView* view = m_host.CurrentView();
    if (view && item && view->RenameItem(item)) return;

    const bool folder = item ? item->IsFolder() : DirectoryExists(path);
    const std::string source = WithoutTrailingSeparator(path);
    const std::string name = AskNewName(m_host.Window(), GetFileName(source), folder);
    if (name.empty() || IsNameUnchanged(GetFileName(source), name)) return;
    const std::shared_ptr<void> guard = m_host.HoldViewRefresh();
    m_host.RenamePath(path, name);
    // The album follows a rename that happened.
    const std::string target = GetFileFolder(source) + name;
    if (!folder && !PathExists(source) && PathExists(target) && m_host.IsInCurrentAlbum(source))
        m_host.ReplaceInAlbum({{source, target}});
}

void CBrowserFileCommands::ForgetSelectionInCatalogue()
{
    CWaitCursor wait;
    const std::shared_ptr<void> guard = m_host.HoldViewRefresh();
    m_host.BeginCatalogueBatch();
    for (const std::string& path : m_host.GetSelectedFiles()) {
        if (path == kParentItemPath) continue;
        m_host.GetCatalogue().DeleteFile(m_host.GetThumbnailKey(path));
        if (CImageView* view = m_host.CurrentView()) view->LoadThumbnail(path, nullptr, true);
    }
    m_host.EndCatalogueBatch();
}

void CBrowserFileCommands::ShowFileProperties()
{
    const std::string path = m_host.GetFirstSelectedFile();
    if (path.empty() || path == kParentItemPath) return;
    CFilePropertiesDlg dialog(path, m_host.Window());
    if (!dialog.IsValid()) {
        ShowMessageText(m_host.Window(),
                        FormatResString(IDS_BROWSER_PROPERTIES_UNREADABLE, GetDisplayPath(path),
                                        dialog.Error()),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    (void)dialog.exec();
}
