// Files dragged onto the browser's views, folder tree and album list. The windows only say what
// lies under the cursor and mark it; here it is decided whether a drag is taken, which folder a
// drop goes into, whether the files are moved or copied there, and how the catalogue and the
// view follow (the way pasted files go).
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/SystemUtils.h"
#include "main/browser/ui/BrowserFileCommands.h"
#include "main/catalogue/AlbumStore.h"
#include "main/core/FileHelpers.h"

namespace {

// The folder is the path itself or lies below it: a folder cannot go there.
bool IsSameOrBelow(const std::string& folder, const std::string& path)
{
    const std::string top = WithTrailingSeparator(path);
    return WithTrailingSeparator(folder).compare(0, top.size(), top) == 0;
}

// At least one path is a picture, a movie or a folder (which may hold some).
bool HasMedia(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if ((FileExists(path) && IsImageOrVideoFile(path)) || DirectoryExists(path)) return true;
    return false;
}

}  // namespace

std::string CBrowserFileCommands::GetDropFolder(IFileDropSite& site, const QPoint& point) const
{
    if (site.DropSiteKind() == IFileDropSite::Kind::Album) return {};
    std::string folder = site.DropItemAt(point);
    // The view takes a drop beside its folder items into the folder it shows.
    if (site.DropSiteKind() == IFileDropSite::Kind::View &&
        (folder.empty() || !DirectoryExists(folder)))
        folder = m_host.GetCurrentFolder();
    if (folder.empty()) return {};
    folder = WithTrailingSeparator(folder);
    // Only an existing folder of this computer takes files (not an offline volume's key).
    if (!IsUsableDroppedPath(folder) || !DirectoryExists(folder)) return {};
    return folder;
}

Qt::DropAction CBrowserFileCommands::FollowDrag(IFileDropSite& site, QDragMoveEvent* event,
                                                const QPoint& point,
                                                const std::vector<std::string>& paths)
{
    if (site.DropSiteKind() == IFileDropSite::Kind::Album) {
        if (!m_bDragHasMedia) return Qt::IgnoreAction;
        site.MarkDropPlace(point, std::string());
        return Qt::CopyAction;
    }
    const std::string folder = GetDropFolder(site, point);
    site.MarkDropPlace(point, folder);
    return folder.empty()
               ? Qt::IgnoreAction
               : DropEffectFor(folder, paths, event->modifiers(), event->possibleActions());
}

void CBrowserFileCommands::OnDragEnter(IFileDropSite& site, QDragMoveEvent* event,
                                       const QPoint& point)
{
    const std::vector<std::string> paths = GetDroppedFiles(event->mimeData());
    m_bDragAccepted = AllDroppedPathsExist(paths);
    m_bDragHasMedia = HasMedia(paths);
    if (!m_bDragAccepted ||
        (site.DropSiteKind() == IFileDropSite::Kind::Album && !m_bDragHasMedia)) {
        event->ignore();
        return;
    }
    // The drag stays with the window for the moves that follow, also while no folder is under
    // the point yet; those moves tell where a drop is possible.
    const Qt::DropAction effect = FollowDrag(site, event, point, paths);
    event->setDropAction(effect == Qt::IgnoreAction ? event->proposedAction() : effect);
    event->accept();
}

void CBrowserFileCommands::OnDragMove(IFileDropSite& site, QDragMoveEvent* event,
                                      const QPoint& point)
{
    const std::vector<std::string> paths = GetDroppedFiles(event->mimeData());
    if (!m_bDragAccepted || paths.empty()) {
        event->ignore();
        return;
    }
    const Qt::DropAction effect = FollowDrag(site, event, point, paths);
    if (effect == Qt::IgnoreAction) {
        // The album leaves the action alone where it takes nothing.
        if (site.DropSiteKind() != IFileDropSite::Kind::Album)
            event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

void CBrowserFileCommands::OnDragLeave(IFileDropSite& site)
{
    site.ClearDropMarks();
    m_bDragAccepted = false;
}

void CBrowserFileCommands::OnDrop(IFileDropSite& site, QDropEvent* event, const QPoint& point)
{
    const std::vector<std::string> paths = GetDroppedFiles(event->mimeData());
    // A file may have vanished since the drag began: the paths are checked again now.
    const bool usable = m_bDragAccepted && AllDroppedPathsExist(paths);
    bool done = false;
    Qt::DropAction effect = Qt::IgnoreAction;
    if (site.DropSiteKind() == IFileDropSite::Kind::Album) {
        done = usable && m_bDragHasMedia && DropOnAlbum(site, paths, point);
        effect = Qt::CopyAction;
    } else if (usable) {
        done = DropIntoFolder(site, paths, point, event->modifiers(), event->possibleActions(),
                              effect);
    }
    site.ClearDropMarks();
    m_bDragAccepted = false;
    if (!done) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

bool CBrowserFileCommands::DropOnAlbum(IFileDropSite& site, const std::vector<std::string>& paths,
                                       const QPoint& point)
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
    int position = site.DropPositionAt(point, after);
    for (const std::string& file : media) {
        // Each file goes behind the one added before it, so they keep the collected order;
        // without a position (an empty list) they are appended in that order.
        if (m_host.AddToCurrentAlbumAt(file, position, after) && position >= 0) ++position;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

bool CBrowserFileCommands::DropIntoFolder(IFileDropSite& site,
                                          const std::vector<std::string>& paths,
                                          const QPoint& point, Qt::KeyboardModifiers keys,
                                          Qt::DropActions allowed, Qt::DropAction& done)
{
    const std::string folder = GetDropFolder(site, point);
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
        sources.push_back(WithoutTrailingSeparator(path));
    }
    if (sources.empty()) return false;
    site.ClearDropMarks();
    done = effect;
    // A failed or cancelled operation is no drop: the source must not take it for one.
    return TransferFiles(sources, folder, !copy, renameOnCollision ? FOF_RENAMEONCOLLISION : 0u);
}
