// Files dropped onto the browser's windows: the interfaces between the windows that take drags
// (the views, the folder tree, the album list) and the one place that decides what a drop does,
// and the reading of the file lists that drags and the clipboard carry.
#pragma once

#include <Qt>
#include <cstdint>
#include <string>
#include <vector>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QPoint;

// The file list that file managers put on the clipboard for copy and cut: the first line
// "copy" or "cut", then one file:// address a line.
inline constexpr const char* kCopiedFilesMimeType = "x-special/gnome-copied-files";
// The drop effect of a file list on the clipboard: one 32-bit little-endian value, 2 when the
// files were cut (they are to be moved), 1 when they were copied.
inline constexpr const char* kDropEffectMimeType = "application/x-lumbra-drop-effect";
inline constexpr uint32_t kDropEffectCopy = 1;
inline constexpr uint32_t kDropEffectMove = 2;

// The local paths of a file list (text/uri-list, else the copied-files list), in order, as the
// bytes of their names; addresses that are not local files are left out. Any other data gives
// an empty list.
std::vector<std::string> GetDroppedFiles(const QMimeData* data);
// A path from outside that may be copied, moved or deleted once it exists: absolute, with no
// "." or ".." parts and no empty parts, and not an offline volume key.
bool IsUsableDroppedPath(const std::string& path);
// Every path is usable and exists now; false for an empty list.
bool AllDroppedPathsExist(const std::vector<std::string>& paths);
// What a drag of paths into the folder does with the keys held: move on the same file system,
// copy onto another; Ctrl copies, Shift moves (Shift wins). Only an action that the source
// allows is given; Qt::IgnoreAction when it allows neither.
Qt::DropAction DropEffectFor(const std::string& folder, const std::vector<std::string>& paths,
                             Qt::KeyboardModifiers keys, Qt::DropActions allowed);

// A window that takes dropped files. It knows what lies under a point and how to mark it; what
// a drop there does is decided by the browser's file drops. Points are in the coordinates of
// the widget the site names as its own (a scrolling list's viewport).
class IFileDropSite
{
public:
    enum class Kind
    {
        // The shown folder's view: a drop goes into the folder item under the point, or into
        // the shown folder.
        View,
        // The folder tree: a drop goes into the folder whose label is under the point.
        Tree,
        // The album list: pictures and movies join the current album.
        Album
    };
    virtual ~IFileDropSite() = default;
    virtual Kind DropSiteKind() const = 0;
    // The path of the item a drop at the point lands on; empty when none.
    virtual std::string DropItemAt(const QPoint& point) = 0;
    // Marks the drop place at the point while a drag follows it; folder is where a drop there
    // would go (empty: nowhere).
    virtual void MarkDropPlace(const QPoint& point, const std::string& folder) = 0;
    virtual void ClearDropMarks() = 0;
    // The album list: the entry a drop at the point goes before (after); -1 at the end.
    virtual int DropPositionAt(const QPoint& point, bool& after)
    {
        (void)point;
        after = false;
        return -1;
    }
};

// The browser's handling of drags: each site hands it the drag events that reach it, with the
// event's point in the site's coordinates.
class IFileDrops
{
public:
    virtual ~IFileDrops() = default;
    virtual void OnDragEnter(IFileDropSite& site, QDragMoveEvent* event, const QPoint& point) = 0;
    virtual void OnDragMove(IFileDropSite& site, QDragMoveEvent* event, const QPoint& point) = 0;
    virtual void OnDragLeave(IFileDropSite& site) = 0;
    virtual void OnDrop(IFileDropSite& site, QDropEvent* event, const QPoint& point) = 0;
};
