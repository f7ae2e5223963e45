// The browser's file commands: deleting, importing through the download's sorting, renaming,
// forgetting catalogue rows, and showing files in the viewer, refreshing and the properties
// window. Every command that changes files runs inside a CDisableRefresh guard, so the folder
// watch does not list the folder half-way and the view lists it again at the end. A path is
// checked against what the browser shows before it is deleted or handed on: a file that has
// vanished or been replaced by something else since it was listed is left alone.
#include <QApplication>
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
#include "main/browser/ui/DisableRefresh.h"
#include "main/browser/ui/FilePropertiesDlg.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/browser/ui/InsertOfflineDlg.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Unavailable.h"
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

// The local path of an offline name once its volume is mounted at drive: the drive followed by
// the name's path part. Empty for a name that is no volume key or whose path part would climb
// out of the volume.
std::string OfflineNameOnDrive(const std::string& name, const std::string& drive)
{
    if (!IsVolumeKey(name) || drive.empty()) return {};
    const size_t first = name.find(':');
    const size_t second = name.find(':', first + 1);
    std::string rest = name.substr(second + 1);
    // Keys of the old thumbnail archive wrote their path part with backslashes.
    if (!rest.empty() && rest.front() == '\\') std::replace(rest.begin(), rest.end(), '\\', '/');
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = std::min(rest.find('/', start), rest.size());
        if (rest.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    std::string path = drive;
    AppendBackslash(path);
    return path + rest;
}

// Asks for a new name, the part before the extension selected; empty when cancelled.
std::string AskNewName(QWidget* parent, const std::string& current, bool folder)
{
    QDialog dialog(parent);
    SetControlId(&dialog, kRenamePromptDialog);
    dialog.setWindowTitle(ResText(IDS_BROWSER_RENAME_TITLE));
    auto* edit = new QLineEdit(QString::fromStdString(current), &dialog);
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
    return edit->text().toStdString();
}

}  // namespace

bool CImageBrowser::RunFileCommand(int command)
{
    const AppLinks& links = GetAppLinks();
    switch (command) {
        case ID_BROWSER_IMPORT_MOVE:
        case ID_BROWSER_IMPORT_COPY:
            if (!links.importFiles) return false;
            ImportSelection(command == ID_BROWSER_IMPORT_MOVE);
            return true;
        case ID_BROWSER_RENAME_DISPATCH: {
            const int count = GetSelectedCount();
            if (count == 0 || IsOfflineFolder()) return true;
            if (count == 1) {
                RenameFirstSelected();
                return true;
            }
            if (!IsImageSelection(false, false)) return true;
            if (!links.renameFiles) return false;
            RenameSelection();
            return true;
        }
        case ID_BROWSER_FORGET_IN_CATALOGUE:
            ForgetSelectionInCatalogue();
            return true;
        case ID_BROWSER_VIEW:
        case ID_SLIDESHOW:
            ViewSelection(command == ID_SLIDESHOW);
            return true;
        case ID_BROWSER_SLIDESHOW_FOLDER:
            ViewContextFolderAsSlideShow();
            return true;
        case ID_BROWSER_PROPERTIES:
            ShowFileProperties();
            return true;
        default:
            return false;
    }
}

// --- deleting and importing ---

void CImageBrowser::DeleteSelection()
{
    // Shift is read before any question, which would take the keyboard.
    const bool permanent = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    if (IsFolderTreeFocused() || GetSelectedCount() == 0) {
        ShowMessage(this, IDS_BROWSER_DELETE_NOTHING, MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    if (ShowMessage(this, IDS_BROWSER_DELETE_CONFIRM, MB_ICONQUESTION, MB_YESNO,
                    IDS_BROWSER_DELETE_CONFIRM, false) != IDYES)
        return;

    CDisableRefresh guard(*this);
    std::map<std::string, std::string> pairs;
    std::string refused;
    for (const std::string& path : GetSelectedFiles()) {
        if (path == kParentItemPath || IsVolumeKey(path)) continue;
        const CThumbnailList::Item item = m_thumbnails.Find(path);
        if (!item || !IsStillAsShown(path, item->IsFolder())) {
            if (refused.empty()) refused = path;
            continue;
        }
        pairs[WithoutTrailingSeparator(path)] = std::string();
    }
    if (!refused.empty())
        ShowMessageText(this, FormatResString(IDS_BROWSER_PATH_CHANGED, GetDisplayPath(refused)),
                        MB_ICONEXCLAMATION, MB_OK);
    if (pairs.empty()) return;

    QWidget* window = m_pView ? m_pView->Window() : nullptr;
    if (window) window->setUpdatesEnabled(false);
    const unsigned flags = permanent ? FOF_NOCONFIRMATION : FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
    // The catalogue rows of the deleted files stay: a file restored from the trash finds its
    // thumbnail again.
    (void)ShellFileOperationPairs(FO_DELETE, pairs, flags, this);
    OfferDeleteEmptyFolder();
    if (window) window->setUpdatesEnabled(true);
}

void CImageBrowser::ImportSelection(bool move)
{
    std::vector<std::string> files;
    std::string refused;
    for (const std::string& path : GetSelectedFiles()) {
        if (path == kParentItemPath || IsVolumeKey(path)) continue;
        if (!IsStillAsShown(path, false)) {
            if (refused.empty()) refused = path;
            continue;
        }
        files.push_back(path);
    }
    if (!refused.empty())
        ShowMessageText(this, FormatResString(IDS_BROWSER_PATH_CHANGED, GetDisplayPath(refused)),
                        MB_ICONEXCLAMATION, MB_OK);
    if (files.empty()) return;
    CDisableRefresh guard(*this);
    // The import keeps the catalogue as it is whether it completes or not: its rows follow
    // paths, and the sorted copies get theirs when they are shown.
    (void)GetAppLinks().importFiles(this, files, move);
    OfferDeleteEmptyFolder();
}

void CImageBrowser::OfferDeleteEmptyFolder()
{
    if (m_strCurrentFolder.empty() || IsOfflineFolder()) return;
    const std::string folder = WithoutTrailingSeparator(m_strCurrentFolder);
    if (IsRoot(folder) || !DirectoryExists(folder)) return;
    // Hidden entries count too: the folder is removed only when nothing at all is left in it.
    if (!IsFolderEmpty(folder)) return;
    if (ShowMessage(this, IDS_BROWSER_DELETE_EMPTY_FOLDER, MB_ICONQUESTION,
                    MB_YESNO | MB_DEFBUTTON2, IDS_BROWSER_DELETE_EMPTY_FOLDER, true) != IDYES)
        return;
    // Removing the empty folder itself cannot take along a file that arrived after the look.
    if (::rmdir(folder.c_str()) != 0) {
        const int error = errno;
        ShowMessageText(this,
                        FormatResString(IDS_BROWSER_FOLDER_NOT_DELETED, GetDisplayPath(folder),
                                        std::string(std::strerror(error))),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    BrowseFolder(GetParentFolder(folder), false, std::string());
}

// --- renaming and the catalogue ---

void CImageBrowser::RenameFirstSelected()
{
    const std::string path = GetFirstSelectedFile();
    if (path.empty() || path == kParentItemPath || IsOfflineFolder()) return;
    const CThumbnailList::Item item = m_thumbnails.Find(path);
    if (m_pView && item && m_pView->RenameItem(item)) return;

    const bool folder = item ? item->IsFolder() : DirectoryExists(path);
    const std::string source = WithoutTrailingSeparator(path);
    const std::string name = AskNewName(this, GetFileName(source), folder);
    if (name.empty() || IsNameUnchanged(GetFileName(source), name)) return;
    CDisableRefresh guard(*this);
    RenamePath(path, name);
    // The album follows a rename that happened.
    const std::string target = GetFileFolder(source) + name;
    if (!folder && !PathExists(source) && PathExists(target) && IsInCurrentAlbum(source))
        ReplaceInAlbum({{source, target}});
}

void CImageBrowser::ForgetSelectionInCatalogue()
{
    CWaitCursor wait;
    CDisableRefresh guard(*this);
    BeginCatalogueBatch();
    for (const std::string& path : GetSelectedFiles()) {
        if (path == kParentItemPath) continue;
        GetCatalogue().DeleteFile(GetThumbnailKey(path));
        if (m_pView) m_pView->LoadThumbnail(path, nullptr, true);
    }
    EndCatalogueBatch();
}

void CImageBrowser::OnFolderRenamed(const std::string& oldPath, const std::string& newPath)
{
    if (WithTrailingSeparator(m_strContextFolder) == WithTrailingSeparator(oldPath))
        m_strContextFolder = WithTrailingSeparator(newPath);
    IImageBrowser::OnFolderRenamed(oldPath, newPath);
}

// --- viewing ---

void CImageBrowser::RemoveNonViewable(std::vector<std::string>& files)
{
    const bool movies = IsPlayMoviesOn();
    files.erase(
        std::remove_if(files.begin(), files.end(),
                       [movies](const std::string& file) { return !IsViewableFile(file, movies); }),
        files.end());
}

void CImageBrowser::ViewFiles(const std::vector<std::string>& files, bool slideShow,
                              const std::string& first)
{
    std::vector<std::string> list;
    std::string start = first;
    if (IsOfflineFolder()) {
        // The pictures of a removed medium are shown from the medium once it is back.
        CInsertOfflineDlg wait(this);
        wait.SetVolume(m_strCurrentFolder);
        if (wait.exec() != QDialog::Accepted || wait.GetDrive().empty()) return;
        const std::string drive = wait.GetDrive();
        for (const std::string& name : files) {
            const std::string local = OfflineNameOnDrive(name, drive);
            if (!local.empty()) list.push_back(local);
        }
        if (!start.empty()) start = OfflineNameOnDrive(start, drive);
    } else {
        const bool movies = IsPlayMoviesOn();
        for (const std::string& entry : files) {
            if (entry == kParentItemPath) continue;
            if (DirectoryExists(entry)) {
                std::vector<std::string> inside;
                (void)ListFiles(entry, inside, false, "*.*");
                for (const std::string& file : inside)
                    if (IsViewableFile(file, movies)) list.push_back(file);
            } else if (FileExists(entry) && IsViewableFile(entry, movies)) {
                list.push_back(entry);
            }
        }
    }
    RemoveNonViewable(list);
    if (list.empty()) {
        ShowMessage(this, IDS_BROWSER_NOTHING_TO_VIEW, MB_ICONSTOP, MB_OK);
        return;
    }
    const AppLinks& links = GetAppLinks();
    if (!links.showImageViewer) {
        ShowUnavailable(ResText(IDS_BROWSER_THIS_COMMAND).toStdString(), this);
        return;
    }
    // The viewer gets the processor; the view's thumbnail pass waits meanwhile.
    if (m_pView) m_pView->LowerThreadPriority();
    (void)links.showImageViewer(this, list, slideShow, false, start);
    if (m_pView) m_pView->RestoreThreadPriority();
    raise();
    activateWindow();
}

void CImageBrowser::ViewSelection(bool slideShow)
{
    std::vector<std::string> files = GetSelectedFiles();
    const std::string start = files.empty() ? std::string() : files.front();
    bool oneFile = false;
    if (files.size() == 1) {
        const CThumbnailList::Item item = m_thumbnails.Find(files.front());
        oneFile = item && !item->IsFolder();
    }
    if (files.empty() || oneFile) {
        // One picture, or none, stands for the whole view.
        files.clear();
        for (const CThumbnailList::Item& item : m_thumbnails.Snapshot())
            files.push_back(item->m_path);
    }
    ViewFiles(files, slideShow, start);
}

void CImageBrowser::ViewFile(const std::string& path)
{
    std::vector<std::string> files;
    bool found = false;
    for (const CThumbnailList::Item& item : m_thumbnails.Snapshot()) {
        files.push_back(item->m_path);
        if (SamePath(item->m_path, path)) found = true;
    }
    if (found) ViewFiles(files, false, path);
}

void CImageBrowser::ViewContextFolderAsSlideShow()
{
    std::vector<std::string> files;
    {
        CWaitCursor wait;
        if (!m_strContextFolder.empty() && !IsVolumeKey(m_strContextFolder))
            (void)ListFiles(m_strContextFolder, files, true, "*.*");
        RemoveNonViewable(files);
    }
    ViewFiles(files, true, std::string());
}

// --- refreshing and the properties ---

void CImageBrowser::RefreshAll()
{
    EndCatalogueBatch();
    {
        CWaitCursor wait;
        if (m_pFolderTree) m_pFolderTree->RebuildRoots();
        if (m_pView && !m_strCurrentFolder.empty()) m_pView->Fill();
    }
    RefreshAlbum(false);
}

void CImageBrowser::ShowFileProperties()
{
    const std::string path = GetFirstSelectedFile();
    if (path.empty() || path == kParentItemPath) return;
    CFilePropertiesDlg dialog(path, this);
    if (!dialog.IsValid()) {
        ShowMessageText(this,
                        FormatResString(IDS_BROWSER_PROPERTIES_UNREADABLE, GetDisplayPath(path),
                                        dialog.Error()),
                        MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    (void)dialog.exec();
}
