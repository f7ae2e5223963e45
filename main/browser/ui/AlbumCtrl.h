// The list inside the album window: the entries of the browser's current album in album order,
// as thumbnails with names or as a plain list of names. The user reorders entries by dragging
// them inside the list, removes them by dragging them out, sorts them by name or date, opens
// the viewer by double-clicking, and drops files onto it. Every change of order is written back
// to the current album through the browser.
#pragma once

#include <QCursor>
#include <QRect>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/OleDate.h"
#include "main/browser/FileDrops.h"
#include "main/core/ui/ImageListCtrl.h"

class IImageBrowser;
class QMenu;

// Menu, cursors and texts of the album list.
enum : int
{
    IDR_ALBUM_MENU = 4009,
    IDC_ALBUM_CURSOR_NO_DROP = 30989,
    IDC_ALBUM_CURSOR_DROP = 30990,
};

class CAlbumCtrl : public CImageListCtrl, public IFileDropSite
{
    Q_OBJECT
public:
    CAlbumCtrl(IImageBrowser* browser, bool iconView, QWidget* parent = nullptr);
    ~CAlbumCtrl() override;

    // An outside drag of files is over the list (the insertion mark shows where they go).
    void SetDropHighlight(bool on);
    bool DropHighlight() const { return m_bDropHighlight; }
    // The insertion mark for the cursor at point (viewport coordinates): the old one and the
    // new one are repainted. Hiding repaints the last one.
    void ShowInsertMark(const QPoint& point);
    void HideInsertMark();
    // The browser that dropped files go to; null without one.
    IImageBrowser* Browser() const { return m_browser; }
    // Files dragged in from outside (points in viewport coordinates): the list lights up and
    // the insertion mark follows the cursor; the browser's file drops add them to the album.
    Kind DropSiteKind() const override { return Kind::Album; }
    std::string DropItemAt(const QPoint&) override { return {}; }
    void MarkDropPlace(const QPoint& point, const std::string& folder) override;
    void ClearDropMarks() override { SetDropHighlight(false); }
    int DropPositionAt(const QPoint& point, bool& after) override
    {
        return HitTestInsert(point, after);
    }
    // The item under the cursor (widget coordinates) and whether the point lies in its right
    // half; beside the items: the last item with after set; outside the list: -1.
    int HitTestInsert(const QPoint& point, bool& after) const;
    // The area to repaint for the insertion mark at point.
    QRect GetInsertMarkRect(const QPoint& point) const;
    // Lays the items out in item order.
    void ArrangeInOrder();
    // 0 name ascending, 1 name descending, 2 date ascending, 3 date descending; any other mode
    // sorts nothing but still writes the order back.
    virtual void Sort(int mode);

    bool SetThumbnail(const std::string& path, const QImage* picture, int position) override;
    void RemoveFile(const std::string& path) override;
    // The catalogue's thumbnail, else one built and stored in the catalogue, else a decode at
    // the list's thumbnail size. UI thread: it reads the size from the widget.
    QImage LoadThumbnail(const std::string& path) override;
    // The same at size (a decode fits into a size square). Safe on any thread: no widget and no
    // member the UI thread changes is touched, so a worker passes the size it was given.
    QImage LoadThumbnail(const std::string& path, int size);

    // The horizontal place of the insertion mark beside an item's rectangle: its right edge
    // (after) or left edge, one pixel left of it, at least 2.
    static int InsertMarkX(const QRect& itemRect, bool after);

    // The date an entry sorts by (catalogue creation date, else the file's shooting date, else
    // its file time), from the cache the current sort filled.
    OleDate SortDate(const std::string& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void EnsureSortDate(const std::string& path);
    // Puts the items in the order of paths (every listed path once), keeping the selection.
    void ReorderItems(const std::vector<std::string>& paths);
    std::vector<std::string> AllPaths() const;
    void WriteOrderBack();
    // Moves the selected items before insertion position (an index of the unselected ones'
    // order, see the internal move).
    void MoveSelectedTo(int target, bool after);

    IImageBrowser* m_browser;
    QMenu* m_menu = nullptr;
    bool m_bDragging = false;
    bool m_bDropHighlight = false;
    // A press on an item that was already selected keeps the selection, so that several
    // selected items can be moved; a release without a move selects that item alone.
    int m_pressedSelectedItem = -1;
    // Where the cursor was last seen during a move or an outside drag (viewport coordinates).
    QPoint m_markPoint;
    QRect m_insertMark;
    QCursor m_dropCursor;
    QCursor m_noDropCursor;
    std::map<std::string, OleDate> m_dateCache;
};
