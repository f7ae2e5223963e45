// The folder tree of the browser's folders bar: the roots the desktop has (Desktop, Home,
// Pictures, the mounted volumes) and their folders, lazily listed, and the offline volumes the
// catalogue knows; picking a folder shows it in the browser. Folders can be renamed, deleted
// and dragged to other programs or places.
#pragma once

#include <QFileIconProvider>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <optional>
#include <string>

#include "main/browser/FileDrops.h"
#include "resources/CommandIds.h"

class CFolderTreeModel;
class QDrag;
class IImageBrowser;

class CFolderTreeCtrl : public QTreeView, public IFileDropSite
{
    Q_OBJECT
public:
    explicit CFolderTreeCtrl(QWidget* parent = nullptr);
    ~CFolderTreeCtrl() override;

    void SetBrowser(IImageBrowser* browser);
    IImageBrowser* Browser() const { return m_browser; }
    // Selects (and, with expand, opens the way to) the folder or offline key; false when the
    // tree has no such folder.
    bool SelectPath(const std::string& path, bool expand);
    // Builds the roots afresh (volumes mounted or removed, catalogue changed).
    void RebuildRoots();
    // True when the offline-volume branch holds the key.
    bool FindOfflinePath(const std::string& key);
    // The folder (with trailing "/") or key of the current item; empty for a special root.
    std::string GetSelectedPath() const;

    CFolderTreeModel* Model() const { return m_model; }
    // Runs one of the tree's commands on the current item; false for another command.
    bool OnTreeCommand(int command);
    // A label of the tree is being edited.
    bool IsEditingLabel() const { return state() == QAbstractItemView::EditingState; }
    // The rename command for an item: an offline volume asks for its display name, a folder
    // opens its label for editing; other items cannot be renamed.
    void OnRename(const QModelIndex& index);
    // The delete command for an item: an offline item hands its catalogue entries to the
    // browser's removal without a question; a folder is deleted on disk after the user agreed,
    // into the trash unless Shift is held. Places and volumes are never deleted. True when
    // something was deleted or handed over.
    bool DeleteFolder(const QModelIndex& index);
    // Gives the offline volume of the key its display name, kept in the settings.
    void SetVolumeDisplayName(const std::string& key, const std::string& name);
    // The text the offline volume of the key shows; empty when the tree has no such volume.
    std::string GetVolumeText(const std::string& key);
    // The end of a label edit with the text typed: an offline volume takes it as its display
    // name; a folder is renamed on disk first, and only when that succeeded do its item, its
    // catalogue rows and the browser's shown folder follow. False when nothing was renamed.
    bool OnEndLabelEdit(const QModelIndex& index, const std::string& text);
    // Whether the item is a folder on disk (one that a label edit renames), and its name as
    // the file system holds it.
    bool IsFolderItem(const QModelIndex& index) const;
    std::string FolderName(const QModelIndex& index) const;

    // The folder item marked as the target of a drag of files (invalid: none).
    void SetDropHighlight(const QModelIndex& index);
    QModelIndex DropHighlight() const { return m_dropHighlight; }
    // Files dragged onto the tree (points in viewport coordinates): only a folder's icon and
    // label take them, not the free width of its row; the browser's file drops decide the rest.
    Kind DropSiteKind() const override { return Kind::Tree; }
    std::string DropItemAt(const QPoint& point) override;
    void MarkDropPlace(const QPoint& point, const std::string& folder) override;
    void ClearDropMarks() override { SetDropHighlight(QModelIndex()); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // Runs the drag of a folder to its end; tests put a drop of their own in its place.
    virtual Qt::DropAction RunDrag(QDrag* drag, Qt::DropActions actions);
    bool event(QEvent* event) override;
    // The row marked as the target of a drag of files is drawn highlighted.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    // Makes index current without navigating (selections by the program never navigate).
    void SetCurrentQuietly(const QModelIndex& index);
    // Brings the folder into view with as many of its open subfolders as fit below it.
    void ScrollToFolder(const QModelIndex& folder);
    // Whether the current folder's whole row shows in the viewport.
    bool CurrentInView() const;
    QModelIndex FindOfflineKey(const std::string& key, bool deepest);
    void ShowOfflineEmpty();
    // The picture a dragged folder shows: its row, icon and name, in the middle of three rows.
    QPixmap DragImage(const QModelIndex& index, QPoint* hotSpot) const;
    // The folder item whose icon or label is at the point; invalid elsewhere and for offline
    // items.
    QModelIndex DropIndexAt(const QPoint& point) const;

    IImageBrowser* m_browser = nullptr;
    CFolderTreeModel* m_model = nullptr;
    QFileIconProvider m_icons;
    // Above zero while a mouse press or a key of the user is handled: only those selection
    // changes navigate.
    int m_userAction = 0;
    // While a mouse press is handled: the row pressed must not move before the view has
    // selected it.
    bool m_mousePressing = false;
    // The folder the program selected is kept in view while the tree takes its size (the
    // browser lays its bars out after the first selection), until the user scrolls or clicks.
    bool m_keepCurrentInView = false;
    // Whether the current folder showed before the tree's rows changed last.
    bool m_currentWasInView = false;
    // The keyboard modifiers of the key that runs a tree command now (Shift+Delete deletes for
    // good); unset while a command comes from elsewhere.
    std::optional<Qt::KeyboardModifiers> m_keyModifiers;
    // Where the mouse was pressed last, in viewport coordinates: the item a drag takes.
    QPoint m_pressPos;
    QPersistentModelIndex m_dropHighlight;
    friend class CFolderNameDelegate;
};
