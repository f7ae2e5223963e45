// The browser and the clipboard: files put on it for copying or moving (here or in a file
// manager), pasting them into a folder with the catalogue following, the marks of files that
// are on it, the selected picture copied as a picture, and the watch that offers to save a
// picture copied anywhere.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sys/stat.h>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/SystemUtils.h"
#include "framework/VolumeKeys.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/BrowserFileCommands.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/BrowserOptions.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/catalogue/ThumbnailItem.h"
#include "main/core/FileHelpers.h"
#include "framework/Option.h"
#include "main/core/ui/MessageBox.h"
#include "main/browser/ui/SaveClipBoardDlg.h"
#include "platform/FileUrls.h"
#include "resources/TextIds.h"

namespace {

// The save dialog of the clipboard's picture: one for the program, made on first use.
QPointer<CSaveClipBoardDlg> g_saveClipboardDlg;

// How long a reading of the clipboard is trusted without a change notice: the clipboard says
// when it changes, and this covers a desktop that does not.
constexpr int64_t kClipboardTrustMs = 1000;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Text formats keep the watch from offering the picture: a spreadsheet's cells come with a
// picture of themselves, and that is not a picture the user copied.
bool IsTextFormat(const QString& format)
{
    return format.startsWith(QLatin1String("text/plain")) ||
           format.contains(QLatin1String("sylk"), Qt::CaseInsensitive) ||
           format == QLatin1String("text/x-dif") || format == QLatin1String("application/x-dif") ||
           format == QLatin1String("UTF8_STRING") || format == QLatin1String("STRING") ||
           format == QLatin1String("TEXT") || format == QLatin1String("COMPOUND_TEXT");
}

// The drop effect says cut (move) only when it is exactly one value of 2; without it, the
// copied-files list's first line says so.
bool IsCutData(const QMimeData* data)
{
    if (data->hasFormat(kDropEffectMimeType)) {
        const QByteArray effect = data->data(kDropEffectMimeType);
        return effect.size() == 4 &&
               qFromLittleEndian<uint32_t>(effect.constData()) == kDropEffectMove;
    }
    if (data->hasFormat(kCopiedFilesMimeType)) {
        const QByteArray list = data->data(kCopiedFilesMimeType);
        return list.left(list.indexOf('\n')).trimmed() == "cut";
    }
    return false;
}

// Size and modification time of a file before it was pasted.
struct FileStatus
{
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
};

bool ReadStatus(const std::string& path, FileStatus& status)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    status = {int64_t(info.st_size), int64_t(info.st_mtim.tv_sec), int64_t(info.st_mtim.tv_nsec)};
    return true;
}

}  // namespace

void CBrowserFileCommands::BindSettings(CqvSerializer& settings)
{
    Bind(settings, BrowserWindowOptions::kWatchClipboard, &m_bWatchClipboard);
}

// --- following the clipboard ---

void CBrowserFileCommands::JoinClipboardChain()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_clipboardWatch || !clipboard) return;
    m_clipboardWatch = QObject::connect(clipboard, &QClipboard::dataChanged, m_host.Window(),
                                        [this] { OnClipboardChanged(); });
}

void CBrowserFileCommands::LeaveClipboardChain()
{
    if (m_clipboardWatch) QObject::disconnect(m_clipboardWatch);
    m_clipboardWatch = {};
}

void CBrowserFileCommands::OnClipboardChanged()
{
    m_bClipboardRead = false;
    // Whether an item is drawn as cut or copied depends on the clipboard.
    CImageView* view = m_host.CurrentView();
    if (view && !m_host.IsClosing())
        for (const CThumbnailList::Item& item : m_host.Thumbnails().Snapshot())
            view->RedrawItem(item);

    if (!m_bWatchClipboard || m_bCopyingToClipboard) return;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* offered = clipboard ? clipboard->mimeData() : nullptr;
    if (!offered) return;
    for (const QString& format : offered->formats())
        if (IsTextFormat(format)) return;
    if (!offered->hasImage()) return;
    // The dialog runs after the notice, not inside the clipboard's change.
    QWidget* window = m_host.Window();
    QTimer::singleShot(0, window, [this, window] {
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
        m_host.RunCommand(ID_BROWSER_SAVE_CLIPBOARD_PICTURE);
    });
}

void CBrowserFileCommands::ReadClipboard() const
{
    const int64_t now = NowMs();
    if (m_bClipboardRead && now - m_clipboardReadAt < kClipboardTrustMs) return;
    m_bClipboardRead = true;
    m_clipboardReadAt = now;
    m_clipboardFiles.clear();
    m_bClipboardFilesCut = false;
    m_bClipboardBitmap = false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* offered = clipboard ? clipboard->mimeData() : nullptr;
    if (!offered) return;
    m_clipboardFiles = GetDroppedFiles(offered);
    m_bClipboardFilesCut = IsCutData(offered);
    m_bClipboardBitmap = offered->hasImage();
}

bool CBrowserFileCommands::ClipboardHasFiles() const
{
    ReadClipboard();
    return !m_clipboardFiles.empty();
}

bool CBrowserFileCommands::ClipboardHasBitmap() const
{
    ReadClipboard();
    return m_bClipboardBitmap;
}

std::vector<std::string> CBrowserFileCommands::GetClipboardFiles() const
{
    ReadClipboard();
    return m_clipboardFiles;
}

bool CBrowserFileCommands::IsFolderOnClipboard(const std::string& path) const
{
    ReadClipboard();
    for (const std::string& file : m_clipboardFiles)
        if (SamePath(file, path)) return true;
    return false;
}

bool CBrowserFileCommands::IsClipboardCut() const
{
    ReadClipboard();
    return m_bClipboardFilesCut;
}

// --- copy, cut and paste ---

void CBrowserFileCommands::CopyFilesToClipboard(const std::vector<std::string>& paths, bool cut)
{
    // Only files of this computer can be handed on: not the parent item, not offline keys.
    QByteArray uriList;
    QByteArray copiedFiles = cut ? "cut" : "copy";
    for (const std::string& path : paths) {
        if (path == kParentItemPath || !IsUsableDroppedPath(path)) continue;
        // Built from the path's bytes: a name that is not valid UTF-8 keeps its bytes.
        const QByteArray url =
            QByteArray::fromStdString(platform::FileUrlFromPath(WithoutTrailingSeparator(path)));
        uriList += url + "\r\n";
        copiedFiles += '\n' + url;
    }
    if (uriList.isEmpty()) return;

    CImageView* view = m_host.CurrentView();
    if (view) view->UpdateClipboardMarks(true);
    auto* files = new QMimeData;
    files->setData(QStringLiteral("text/uri-list"), uriList);
    files->setData(QString::fromLatin1(kCopiedFilesMimeType), copiedFiles);
    QByteArray effect(4, '\0');
    qToLittleEndian<uint32_t>(cut ? kDropEffectMove : kDropEffectCopy, effect.data());
    files->setData(QString::fromLatin1(kDropEffectMimeType), effect);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(files);
    else
        delete files;
    QApplication::restoreOverrideCursor();
    m_bClipboardRead = false;
    if (view) view->UpdateClipboardMarks(false);
}

void CBrowserFileCommands::PasteFiles(const std::string& folder)
{
    std::string target = folder;
    if (target.empty()) return;
    AppendBackslash(target);
    // Files go only into an existing folder of this computer (not an offline volume's key).
    if (!IsUsableDroppedPath(target) || !DirectoryExists(target)) return;

    m_bClipboardRead = false;
    std::vector<std::string> sources = GetClipboardFiles();
    if (sources.empty()) return;
    // Every path is checked before anything is done: a file that went away since it was
    // copied, or a path that names something else than it says, stops the whole paste.
    for (std::string& source : sources) {
        if (!IsUsableDroppedPath(source) || !PathExists(source)) {
            ShowMessageText(m_host.Window(),
                            FormatResString(IDS_BROWSER_CLIPBOARD_FILE_GONE, source),
                            MB_ICONEXCLAMATION, MB_OK);
            return;
        }
        source = WithoutTrailingSeparator(source);
    }

    unsigned flags = 0;
    for (const std::string& source : sources)
        if (SamePath(GetParentFolder(source), target)) flags |= FOF_RENAMEONCOLLISION;
    const bool cut = IsClipboardCut();
    const bool ok = TransferFiles(sources, target, cut, flags);
    // Moved files are no longer where the clipboard says.
    const bool movedAny =
        std::any_of(sources.begin(), sources.end(),
                    [](const std::string& source) { return !PathExists(source); });
    if (cut && (ok || movedAny))
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
}

bool CBrowserFileCommands::TransferFiles(const std::vector<std::string>& sources,
                                         const std::string& target, bool move, unsigned flags)
{
    // What the files were before, so that only those that arrived unchanged take their rows.
    std::map<std::string, FileStatus> before;
    std::set<std::string> folders;
    for (const std::string& source : sources) {
        FileStatus status;
        if (DirectoryExists(source)) {
            folders.insert(source);
            std::vector<std::string> files;
            (void)ListFiles(source, files, true, "*.*");  // what could be read is followed
            for (const std::string& file : files)
                if (ReadStatus(file, status)) before[file] = status;
        } else if (ReadStatus(source, status)) {
            before[source] = status;
        }
    }
    const std::string shown = WithTrailingSeparator(m_host.GetCurrentFolder());

    std::map<std::string, std::string> collisions;
    bool ok = false;
    // Where each source went: beside its own name in the target, or the name the collision
    // rule gave it.
    std::map<std::string, std::string> pairs;
    {
        const std::shared_ptr<void> guard = m_host.HoldViewRefresh();
        ok = ShellFileOperation(move ? FO_MOVE : FO_COPY, sources, target,
                                flags | FOF_WANTMAPPINGHANDLE, m_host.Window(), &collisions);
        // A failed or cancelled copy changes nothing more. A failed or cancelled move may
        // already have moved some files: their rows follow them, or they would point at files
        // that are gone.
        if (!ok && !move) return false;
        for (const std::string& source : sources) pairs[source] = target + GetFileName(source);
        for (const auto& [source, renamed] : collisions)
            pairs[WithoutTrailingSeparator(source)] = renamed;
        if (m_host.IsCachingThumbnails()) {
            CThumbnailDatabase& catalogue = m_host.GetCatalogue();
            catalogue.SetAutoCommit(false);
            auto follow = [&](const std::string& source, const std::string& destination) {
                if (source == destination) return;
                const auto recorded = before.find(source);
                FileStatus now;
                if (recorded == before.end() || !ReadStatus(destination, now)) return;
                const FileStatus& old = recorded->second;
                if (now.size != old.size || now.modifiedSeconds != old.modifiedSeconds ||
                    now.modifiedNanoseconds != old.modifiedNanoseconds)
                    return;
                if (move) {
                    // A file the user chose not to move stays, and keeps its row.
                    if (PathExists(source)) return;
                    catalogue.RenameFile(m_host.GetThumbnailKey(source),
                                         m_host.GetThumbnailKey(destination));
                } else {
                    catalogue.CopyFile(m_host.GetThumbnailKey(source),
                                       m_host.GetThumbnailKey(destination));
                }
            };
            for (const auto& [source, destination] : pairs) {
                if (!folders.count(source)) {
                    follow(source, destination);
                    continue;
                }
                // The files below a folder arrive at the same places below its copy.
                const std::string prefix = source + '/';
                for (auto it = before.lower_bound(prefix);
                     it != before.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
                    follow(it->first, destination + '/' + it->first.substr(prefix.size()));
            }
            catalogue.SetAutoCommit(true);
        }
    }
    // A shown folder that moved (or the folder it lies in) is shown at its new place.
    if (move) {
        for (const std::string& source : folders) {
            const std::string old = source + '/';
            if (shown.compare(0, old.size(), old) != 0 || PathExists(source)) continue;
            const std::string moved = WithTrailingSeparator(pairs[source]);
            if (DirectoryExists(moved))
                m_host.BrowseFolder(moved + shown.substr(old.size()), false, std::string());
            break;
        }
    }
    return ok;
}

// --- the picture ---

void CBrowserFileCommands::CopyPictureToClipboard()
{
    const std::string file = m_host.GetFirstSelectedFile();
    if (file.empty() || IsVolumeKey(file)) return;
    CqvImageLoader loader;
    const std::unique_ptr<CqvImage> picture = loader.Load(file);
    if (!picture) return;
    const QImage image = ToQImage(*picture);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (image.isNull() || !clipboard) return;
    m_bCopyingToClipboard = true;
    clipboard->setImage(image);
    m_bCopyingToClipboard = false;
}

void CBrowserFileCommands::SaveClipboardPicture()
{
    if (!g_saveClipboardDlg) g_saveClipboardDlg = new CSaveClipBoardDlg(m_host.Window());
    g_saveClipboardDlg->OnClipboardCommand();
}
