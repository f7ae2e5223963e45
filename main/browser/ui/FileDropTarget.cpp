#include "main/browser/ui/FileDropTarget.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <string_view>
#include <sys/stat.h>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/SystemUtils.h"
#include "framework/VolumeKeys.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/FolderTreeModel.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/FileHelpers.h"
#include "platform/FileUrls.h"

namespace {

// The folder is the path itself or lies below it: a folder cannot go there.
bool IsSameOrBelow(const std::string& folder, const std::string& path)
{
    const std::string top = WithTrailingSeparator(path);
    return WithTrailingSeparator(folder).compare(0, top.size(), top) == 0;
}

// The local path of an address as its bytes: a name that is not valid UTF-8 arrives
// percent-encoded byte by byte, and a QString would replace those bytes.
void AddLocalFile(const QByteArray& url, std::vector<std::string>& files)
{
    const std::optional<std::string> path = platform::PathFromFileUrl(url.toStdString());
    if (path && !path->empty()) files.push_back(*path);
}

// The addresses of a text/uri-list: one a line, lines starting with '#' are comments.
void AddUriList(const QByteArray& list, std::vector<std::string>& files)
{
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray url = line.trimmed();
        if (!url.isEmpty() && !url.startsWith('#')) AddLocalFile(url, files);
    }
}

}  // namespace

CFileDropTarget::CFileDropTarget(CImageView* view)
    : QObject(view->Window()), m_kind(Kind::View), m_view(view)
{
    Install(view->Window());
}

CFileDropTarget::CFileDropTarget(CFolderTreeCtrl* tree)
    : QObject(tree), m_kind(Kind::Tree), m_tree(tree)
{
    Install(tree);
}

CFileDropTarget::CFileDropTarget(CAlbumCtrl* album)
    : QObject(album), m_kind(Kind::Album), m_album(album)
{
    Install(album);
}

CFileDropTarget::~CFileDropTarget() = default;

void CFileDropTarget::Install(QWidget* window)
{
    // A scrolling window gets its drags on its viewport; the window itself otherwise.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(window)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

QWidget* CFileDropTarget::Window() const
{
    switch (m_kind) {
        case Kind::View:
            return m_view->Window();
        case Kind::Tree:
            return m_tree;
        case Kind::Album:
            return m_album;
    }
    return nullptr;
}

// --- reading file lists ---

std::vector<std::string> CFileDropTarget::GetDroppedFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (!data) return files;
    if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        AddUriList(data->data(QStringLiteral("text/uri-list")), files);
        return files;
    }
    if (data->hasUrls()) {
        // Addresses that reach Qt in another form: their encoded form keeps the bytes.
        for (const QUrl& url : data->urls()) AddLocalFile(url.toEncoded(), files);
        return files;
    }
    if (data->hasFormat(kCopiedFilesMimeType)) {
        const QList<QByteArray> lines = data->data(kCopiedFilesMimeType).split('\n');
        // The first line says "copy" or "cut".
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (!line.isEmpty()) AddLocalFile(line, files);
        }
    }
    return files;
}

bool CFileDropTarget::IsUsableDroppedPath(const std::string& path)
{
    if (path.empty() || path[0] != '/' || IsVolumeKey(path)) return false;
    if (path.find('\0') != std::string::npos) return false;
    // Every part between separators is a real name: "a//b", "a/./b" and "a/../b" are refused,
    // so the path names exactly the file that was checked.
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part.empty()) return false;
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool CFileDropTarget::AllDroppedPathsExist(const std::vector<std::string>& paths)
{
    if (paths.empty()) return false;
    return std::all_of(paths.begin(), paths.end(), [](const std::string& path) {
        return IsUsableDroppedPath(path) && PathExists(path);
    });
}

// --- where a drop goes ---

std::string CFileDropTarget::GetDropFolder(const QPoint& point, QModelIndex* item) const
{
    std::string folder;
    switch (m_kind) {
        case Kind::View: {
            const std::string at = m_view->GetItemPathAt(ViewPoint(point));
            folder = !at.empty() && DirectoryExists(at) ? at : m_view->GetFolder();
            break;
        }
        case Kind::Tree: {
            const QModelIndex index = m_tree->indexAt(point);
            if (!index.isValid() || m_tree->Model()->IsOfflineItem(index)) return {};
            // Only the icon and the label take a drop, not the free width of the row.
            QRect label = m_tree->visualRect(index);
            int width = m_tree->fontMetrics().horizontalAdvance(index.data().toString());
            const int margin =
                m_tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tree) + 1;
            width += 4 * margin;
            if (!index.data(Qt::DecorationRole).isNull()) {
                const QSize icon = m_tree->iconSize();
                width += icon.isValid() ? icon.width()
                                        : m_tree->style()->pixelMetric(QStyle::PM_SmallIconSize,
                                                                       nullptr, m_tree);
            }
            label.setWidth(std::min(label.width(), width));
            if (!label.contains(point)) return {};
            folder = m_tree->Model()->PathOf(index);
            if (item) *item = index;
            break;
        }
        case Kind::Album:
            return {};
    }
    folder = WithTrailingSeparator(folder);
    // Only an existing folder of this computer takes files (not an offline volume's key).
    if (!IsUsableDroppedPath(folder) || !DirectoryExists(folder)) return {};
    return folder;
}

Qt::DropAction CFileDropTarget::DropEffectFor(const std::string& folder,
                                              const std::vector<std::string>& paths,
                                              Qt::KeyboardModifiers keys, Qt::DropActions allowed)
{
    Qt::DropAction effect = Qt::CopyAction;
    if (keys & Qt::ShiftModifier) {
        effect = Qt::MoveAction;
    } else if (keys & Qt::ControlModifier) {
        effect = Qt::CopyAction;
    } else if (!paths.empty()) {
        // Within one file system a move is a rename; onto another one the files are copied.
        struct stat target
        {
        };
        struct stat source
        {
        };
        if (::stat(folder.c_str(), &target) == 0 && ::lstat(paths[0].c_str(), &source) == 0 &&
            target.st_dev == source.st_dev)
            effect = Qt::MoveAction;
    }
    if (allowed & effect) return effect;
    const Qt::DropAction other = effect == Qt::MoveAction ? Qt::CopyAction : Qt::MoveAction;
    return (allowed & other) ? other : Qt::IgnoreAction;
}

// --- the drag events ---

QPoint CFileDropTarget::ViewPoint(const QPoint& point) const
{
    QWidget* window = m_view ? m_view->Window() : nullptr;
    if (!window || !m_eventWidget || m_eventWidget == window) return point;
    return window->mapFromGlobal(m_eventWidget->mapToGlobal(point));
}

bool CFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            m_eventWidget = qobject_cast<QWidget*>(watched);
            break;
        default:
            break;
    }
    switch (event->type()) {
        case QEvent::DragEnter:
            OnDragEnter(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            OnDragOver(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::DragLeave:
            OnDragLeave();
            event->accept();
            return true;
        case QEvent::Drop:
            OnDrop(static_cast<QDropEvent*>(event));
            return true;
        default:
            return QObject::eventFilter(watched, event);
    }
}

void CFileDropTarget::MarkDropFolder(const QPoint& point, std::string* folder)
{
    QModelIndex item;
    *folder = GetDropFolder(point, &item);
    if (m_kind == Kind::Tree)
        m_tree->SetDropHighlight(folder->empty() ? QModelIndex() : item);
    else if (m_kind == Kind::View)
        m_view->SetDropTarget(m_view->GetItemPathAt(ViewPoint(point)));
}

void CFileDropTarget::ClearMarks()
{
    switch (m_kind) {
        case Kind::View:
            m_view->SetDropTarget(std::string());
            break;
        case Kind::Tree:
            m_tree->SetDropHighlight(QModelIndex());
            break;
        case Kind::Album:
            m_album->SetDropHighlight(false);
            if (!m_insertMark.isEmpty()) m_album->viewport()->update(m_insertMark);
            m_insertMark = QRect();
            break;
    }
}

Qt::DropAction CFileDropTarget::FollowDrag(QDragMoveEvent* event,
                                           const std::vector<std::string>& paths)
{
    const QPoint point = event->position().toPoint();
    if (m_kind == Kind::Album) {
        if (!m_bHasMedia) return Qt::IgnoreAction;
        m_album->ShowInsertMark(point);
        m_insertMark = m_album->GetInsertMarkRect(point);
        return Qt::CopyAction;
    }
    std::string folder;
    MarkDropFolder(point, &folder);
    return folder.empty()
               ? Qt::IgnoreAction
               : DropEffectFor(folder, paths, event->modifiers(), event->possibleActions());
}

void CFileDropTarget::OnDragEnter(QDragMoveEvent* event)
{
    const std::vector<std::string> paths = GetDroppedFiles(event->mimeData());
    m_bAccept = AllDroppedPathsExist(paths);
    m_bHasMedia = false;
    for (const std::string& path : paths)
        if ((FileExists(path) && IsImageOrVideoFile(path)) || DirectoryExists(path))
            m_bHasMedia = true;
    if (!m_bAccept || (m_kind == Kind::Album && !m_bHasMedia)) {
        event->ignore();
        return;
    }
    if (m_kind == Kind::Album) m_album->SetDropHighlight(true);
    // The drag stays with the window for the moves that follow, also while no folder is under
    // the point yet; those moves tell where a drop is possible.
    const Qt::DropAction effect = FollowDrag(event, paths);
    event->setDropAction(effect == Qt::IgnoreAction ? event->proposedAction() : effect);
    event->accept();
}

void CFileDropTarget::OnDragOver(QDragMoveEvent* event)
{
    const std::vector<std::string> paths = GetDroppedFiles(event->mimeData());
    if (!m_bAccept || paths.empty()) {
        event->ignore();
        return;
    }
    const Qt::DropAction effect = FollowDrag(event, paths);
    if (effect == Qt::IgnoreAction) {
        // The album leaves the action alone where it takes nothing.
        if (m_kind != Kind::Album) event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

void CFileDropTarget::OnDragLeave()
{
    ClearMarks();
    m_bAccept = false;
}

void CFileDropTarget::OnDrop(QDropEvent* event)
{
    const QPoint point = event->position().toPoint();
    const std::vector<std::string> paths = GetDroppedFiles(event->mimeData());
    // A file may have vanished since the drag began: the paths are checked again now.
    const bool usable = m_bAccept && AllDroppedPathsExist(paths);
    bool done = false;
    Qt::DropAction effect = Qt::IgnoreAction;
    if (m_kind == Kind::Album) {
        done = usable && m_bHasMedia && DropOnAlbum(paths, point);
        effect = Qt::CopyAction;
    } else if (usable) {
        done = DropIntoFolder(paths, point, event->modifiers(), event->possibleActions(), effect);
    }
    ClearMarks();
    m_bAccept = false;
    if (!done) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

bool CFileDropTarget::DropOnAlbum(const std::vector<std::string>& paths, const QPoint& point)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::string> media;
    for (const std::string& path : paths) {
        if (DirectoryExists(path)) {
            std::vector<std::string> files;
            (void)ListFiles(path, files, true, "*.*");  // what could be read goes in
            for (const std::string& file : files)
                if (IsImageOrVideoFile(file)) media.push_back(file);
        } else if (FileExists(path) && IsImageOrVideoFile(path)) {
            media.push_back(path);
        }
    }
    bool after = false;
    int position = m_album->HitTestInsert(point, after);
    m_album->SetDropHighlight(false);
    int added = 0;
    if (IImageBrowser* browser = m_album->Browser()) {
        for (const std::string& file : media) {
            // Each file goes behind the one added before it, so they keep the collected order;
            // without a position (an empty list) they are appended in that order.
            if (!browser->AddToCurrentAlbumAt(file, position, after)) continue;
            ++added;
            if (position >= 0) ++position;
        }
    }
    if (added == 0 && !m_insertMark.isEmpty()) m_album->viewport()->update(m_insertMark);
    QApplication::restoreOverrideCursor();
    return true;
}

void CFileDropTarget::FollowMoves(const std::vector<std::string>& sources,
                                  const std::string& folder)
{
    IImageBrowser* browser = m_kind == Kind::View   ? m_view->Browser()
                             : m_kind == Kind::Tree ? m_tree->Browser()
                                                    : nullptr;
    if (!browser) return;
    // The catalogue rows go with what moved (also when a cancelled move moved only some), and a
    // moved folder that the browser shows is shown at its new place.
    for (const std::string& path : sources) {
        const std::string source = WithoutTrailingSeparator(path);
        const std::string target = WithTrailingSeparator(folder) + GetFileName(source);
        if (PathExists(source) || !PathExists(target)) continue;
        if (DirectoryExists(target))
            browser->OnFolderRenamed(WithTrailingSeparator(source), WithTrailingSeparator(target));
        else
            browser->GetCatalogue().RenameFile(browser->GetThumbnailKey(source),
                                               browser->GetThumbnailKey(target));
    }
}

bool CFileDropTarget::DropIntoFolder(const std::vector<std::string>& paths, const QPoint& point,
                                     Qt::KeyboardModifiers keys, Qt::DropActions allowed,
                                     Qt::DropAction& done)
{
    const std::string folder = GetDropFolder(point);
    if (folder.empty() || paths.empty()) return false;
    const Qt::DropAction effect = DropEffectFor(folder, paths, keys, allowed);
    if (effect == Qt::IgnoreAction) return false;
    const bool copy = effect == Qt::CopyAction;
    bool renameOnCollision = false;
    std::vector<std::string> sources;
    for (const std::string& path : paths) {
        if (SamePath(GetParentFolder(path), folder)) {
            // Already there: a move has nothing to do, a copy makes a copy under a new name.
            if (!copy) continue;
            renameOnCollision = true;
        }
        // A folder cannot go into itself or into a folder below it.
        if (DirectoryExists(path) && IsSameOrBelow(folder, path)) continue;
        sources.push_back(path);
    }
    if (sources.empty()) return false;
    const bool ok =
        ShellFileOperation(copy ? FO_COPY : FO_MOVE, sources, folder,
                           renameOnCollision ? FOF_RENAMEONCOLLISION : 0u, Window()->window());
    if (!copy) FollowMoves(sources, folder);
    if (m_kind == Kind::View) {
        m_view->SetDropTarget(std::string());
        (void)m_view->Refresh();
    } else if (m_kind == Kind::Tree) {
        m_tree->SetDropHighlight(QModelIndex());
    }
    done = effect;
    // A failed or cancelled operation is no drop: the source must not take it for one.
    return ok;
}
