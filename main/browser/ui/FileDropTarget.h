// The drop target of the browser's windows: files and folders dragged from a file manager or
// from the program itself onto a view of the shown folder, the folder tree or the album list.
// Dropped onto a folder they are copied or moved into it; dropped onto the album list the
// pictures and movies join the current album. It is also the one reader of file lists, which
// pasting uses on the clipboard's data.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

class CAlbumCtrl;
class CFolderTreeCtrl;
class CImageView;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QMimeData;
class QWidget;

// The file list that file managers put on the clipboard for copy and cut: the first line
// "copy" or "cut", then one file:// address a line.
inline constexpr const char* kCopiedFilesMimeType = "x-special/gnome-copied-files";
// The drop effect of a file list on the clipboard: one 32-bit little-endian value, 2 when the
// files were cut (they are to be moved), 1 when they were copied.
inline constexpr const char* kDropEffectMimeType = "application/x-lumbra-drop-effect";
inline constexpr uint32_t kDropEffectCopy = 1;
inline constexpr uint32_t kDropEffectMove = 2;

class CFileDropTarget : public QObject
{
    Q_OBJECT
public:
    // Each registers itself with its window (the view's widget, or the viewport of a view that
    // scrolls one) and lives as long as that window.
    explicit CFileDropTarget(CImageView* view);
    explicit CFileDropTarget(CFolderTreeCtrl* tree);
    explicit CFileDropTarget(CAlbumCtrl* album);
    ~CFileDropTarget() override;

    // The local paths of a file list (text/uri-list, else the copied-files list), in order;
    // addresses that are not local files are left out. Any other data gives an empty list.
    static std::vector<std::string> GetDroppedFiles(const QMimeData* data);
    // A path from outside that may be copied, moved or deleted once it exists: absolute, with
    // no "." or ".." parts and no empty parts, and not an offline volume key.
    static bool IsUsableDroppedPath(const std::string& path);
    // Every path is usable and exists now; false for an empty list.
    static bool AllDroppedPathsExist(const std::vector<std::string>& paths);

    // The folder (with trailing '/') that a drop at the point (in the coordinates of the widget
    // that receives the drags) goes into; empty when none. For the tree, item receives the
    // item hit.
    std::string GetDropFolder(const QPoint& point, QModelIndex* item = nullptr) const;

    // What a drag of paths into the folder does with the keys held: move on the same file
    // system, copy onto another; Ctrl copies, Shift moves (Shift wins). Only an action that the
    // source allows is given; Qt::IgnoreAction when it allows neither.
    static Qt::DropAction DropEffectFor(const std::string& folder,
                                        const std::vector<std::string>& paths,
                                        Qt::KeyboardModifiers keys, Qt::DropActions allowed);

    // Whether the current drag carries existing files / at least one picture, movie or folder.
    bool IsAccepting() const { return m_bAccept; }
    bool HasMedia() const { return m_bHasMedia; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind
    {
        View,
        Tree,
        Album
    };

    void Install(QWidget* window);
    void OnDragEnter(QDragMoveEvent* event);
    void OnDragOver(QDragMoveEvent* event);
    void OnDragLeave();
    void OnDrop(QDropEvent* event);
    bool DropOnAlbum(const std::vector<std::string>& paths, const QPoint& point);
    bool DropIntoFolder(const std::vector<std::string>& paths, const QPoint& point,
                        Qt::KeyboardModifiers keys, Qt::DropActions allowed, Qt::DropAction& done);
    // Marks the drop folder under the point in the tree or the view.
    void MarkDropFolder(const QPoint& point, std::string* folder);
    // Follows a drag to the event's point (the album's insert mark or the marked folder) and
    // gives what a drop there would do: a copy into the album, the folder's move or copy, or
    // IgnoreAction where nothing can go.
    Qt::DropAction FollowDrag(QDragMoveEvent* event, const std::vector<std::string>& paths);
    void ClearMarks();
    QWidget* Window() const;

    Kind m_kind;
    CImageView* m_view = nullptr;
    CFolderTreeCtrl* m_tree = nullptr;
    CAlbumCtrl* m_album = nullptr;
    bool m_bAccept = false;
    bool m_bHasMedia = false;
    QRect m_insertMark;
    // The widget the current drag event came to (a scrolling view's viewport, or the view).
    QPointer<QWidget> m_eventWidget;
    // A point of the current drag event in the coordinates of the view's window, which
    // GetItemPathAt takes.
    QPoint ViewPoint(const QPoint& point) const;
    // After files and folders were moved into folder: their catalogue rows follow them.
    void FollowMoves(const std::vector<std::string>& sources, const std::string& folder);
};
