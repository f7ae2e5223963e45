#include "main/browser/ui/FolderTreeCtrl.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/SystemUtils.h"
#include "framework/VolumeKeys.h"
#include "main/browser/BrowserHistory.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/FolderTreeModel.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/EditedName.h"
#include "main/browser/ui/FileDropForwarder.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/ui/DropFileList.h"
#include "main/core/ui/MessageBox.h"
#include "platform/FileOps.h"
#include "resources/TextIds.h"

// Hands the text of a finished label edit to the tree. The rename runs once the editor has
// closed, so that its messages cannot start a second commit of the same editor.
class CFolderNameDelegate : public QStyledItemDelegate
{
public:
    explicit CFolderNameDelegate(CFolderTreeCtrl* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Keys typed into the label belong to it, not to the frame's shortcuts.
        if (editor) editor->installEventFilter(m_tree);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && m_tree->IsFolderItem(index))
            line->setText(EditableName(m_tree->FolderName(index)));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return;
        const QPersistentModelIndex item(index);
        // A folder's name keeps the bytes the edit left as they were, text or not.
        const std::string text = m_tree->IsFolderItem(index)
                                     ? EditedNameBytes(m_tree->FolderName(index), line->text())
                                     : line->text().toStdString();
        QPointer<CFolderTreeCtrl> tree(m_tree);
        QTimer::singleShot(0, m_tree, [tree, item, text] {
            if (tree && item.isValid()) (void)tree->OnEndLabelEdit(item, text);
        });
    }

private:
    CFolderTreeCtrl* m_tree;
};

CFolderTreeCtrl::CFolderTreeCtrl(QWidget* parent)
    : QTreeView(parent), m_model(new CFolderTreeModel(this))
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click only opens or closes a folder; the single click already showed it.
    setExpandsOnDoubleClick(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    new CFileDropForwarder(this, viewport(), *this,
                           [this] { return m_browser ? m_browser->FileDrops() : nullptr; });
    setItemDelegate(new CFolderNameDelegate(this));
    m_model->SetIconProvider(&m_icons);
    // Painting asks every shown folder whether it has subfolders: the answers come from a
    // worker, so a folder beside thousands of files (or on a slow disk) never holds it up.
    m_model->SetProbeInBackground(true);
    m_model->LoadVolumeNames();
    m_model->BuildRoots();
    setModel(m_model);

    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CFolderTreeCtrl::OnCurrentChanged);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // A folder opened again may have changed while nobody watched it.
        if (m_model->IsListed(index)) m_model->Refresh(index);
        m_model->SetWatched(index, true);
    });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_model->SetWatched(index, false); });
    connect(m_model, &CFolderTreeModel::rootsChanged, this, &CFolderTreeCtrl::RebuildRoots);
    connect(m_model, &CFolderTreeModel::offlineEmpty, this, &CFolderTreeCtrl::ShowOfflineEmpty);
    // Folders that appear or go above the folder shown (another program at work beside it)
    // move its row: one that showed stays in view until the user scrolls the tree.
    const auto noteInView = [this] { m_currentWasInView = CurrentInView(); };
    const auto keepInView = [this] {
        if (m_keepCurrentInView && m_currentWasInView && !CurrentInView())
            ScrollToFolder(currentIndex());
    };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, noteInView);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, noteInView);
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, noteInView);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, keepInView);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, keepInView);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, keepInView);
    // Dragging the scroll bar is the user scrolling too.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { m_keepCurrentInView = false; });
}

CFolderTreeCtrl::~CFolderTreeCtrl()
{
    // Default names of the volumes shown are kept, so that they stay when a label changes.
    m_model->SaveVolumeNames();
}

void CFolderTreeCtrl::SetBrowser(IImageBrowser* browser)
{
    m_browser = browser;
    if (!browser) {
        m_model->SetOfflineSource({});
        return;
    }
    m_model->SetOfflineSource([browser](const std::string& prefix) {
        std::set<std::string> names;
        browser->GetCatalogue().GetOfflineContents(prefix, names);
        return names;
    });
}

void CFolderTreeCtrl::SetCurrentQuietly(const QModelIndex& index)
{
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

QModelIndex CFolderTreeCtrl::FindOfflineKey(const std::string& key, bool deepest)
{
    QModelIndex current = m_model->OfflineRoot();
    if (!current.isValid()) return {};
    const std::string path = IsVolumeKey(key) ? WithTrailingSeparator(key) : key;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const QModelIndex next = m_model->FindChildByPath(current, path.substr(0, slash + 1));
        if (!next.isValid())
            return deepest && current != m_model->OfflineRoot() ? current : QModelIndex();
        current = next;
    }
    return current;
}

bool CFolderTreeCtrl::SelectPath(const std::string& path, bool expand)
{
    if (path.empty()) return false;
    if (WithTrailingSeparator(GetSelectedPath()) == WithTrailingSeparator(path)) {
        m_keepCurrentInView = true;
        // A folder the user is clicking stays under the pointer: the view selects what lies
        // there once the click made it current, so a scroll now would select another row, or
        // none at all and lose the folder shown.
        if (!m_mousePressing) ScrollToFolder(currentIndex());
        return true;
    }
    const QModelIndex found =
        IsVolumeKey(path) ? FindOfflineKey(path, true) : m_model->FindFolder(path);
    if (!found.isValid()) return false;
    for (QModelIndex above = found.parent(); above.isValid(); above = above.parent())
        QTreeView::expand(above);
    SetCurrentQuietly(found);
    if (expand) QTreeView::expand(found);
    ScrollToFolder(found);
    m_keepCurrentInView = true;
    return true;
}

void CFolderTreeCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    if (m_keepCurrentInView && currentIndex().isValid()) ScrollToFolder(currentIndex());
}

void CFolderTreeCtrl::ScrollToFolder(const QModelIndex& folder)
{
    // An open folder is scrolled to after its last subfolder, so that the subfolders come into
    // view below it as far as the tree has room, the folder itself always visible.
    if (isExpanded(folder))
        if (const int children = m_model->rowCount(folder); children > 0)
            scrollTo(m_model->index(children - 1, 0, folder));
    scrollTo(folder);
}

bool CFolderTreeCtrl::CurrentInView() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && viewport()->rect().contains(visualRect(current));
}

void CFolderTreeCtrl::RebuildRoots()
{
    const std::string selected = GetSelectedPath();
    const bool wasExpanded = currentIndex().isValid() && isExpanded(currentIndex());
    m_model->BuildRoots();
    if (selected.empty()) return;
    setUpdatesEnabled(false);
    (void)SelectPath(selected, wasExpanded);
    setUpdatesEnabled(true);
}

bool CFolderTreeCtrl::FindOfflinePath(const std::string& key)
{
    return FindOfflineKey(key, false).isValid();
}

std::string CFolderTreeCtrl::GetSelectedPath() const
{
    const QModelIndex current = currentIndex();
    if (m_model->IsSpecialRoot(current)) return {};
    return m_model->PathOf(current);
}

void CFolderTreeCtrl::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_userAction == 0 || !current.isValid()) return;
    if (m_model->IsSpecialRoot(current)) {
        // The offline branch stands for no folder: the folder shown stays selected.
        const QPersistentModelIndex back(previous);
        QTimer::singleShot(0, this, [this, back] {
            if (back.isValid()) SetCurrentQuietly(back);
        });
        return;
    }
    const std::string path = WithTrailingSeparator(m_model->PathOf(current));
    if (!m_browser || path == WithTrailingSeparator(m_browser->GetCurrentFolder())) return;
    m_browser->BrowseFolder(path, false, std::string());
}

void CFolderTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    m_keepCurrentInView = false;
    m_pressPos = event->position().toPoint();
    // A right click selects through the context menu's handling, which does not navigate.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    ++m_userAction;
    m_mousePressing = true;
    QTreeView::mousePressEvent(event);
    m_mousePressing = false;
    --m_userAction;
}

void CFolderTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    m_keepCurrentInView = false;
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
        // Paging and the ends scroll the tree; the selection stays where it is.
        case Qt::Key_PageUp:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            return;
        case Qt::Key_PageDown:
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return;
        case Qt::Key_Home:
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            return;
        case Qt::Key_End:
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            return;
        case Qt::Key_Delete:
        case Qt::Key_F2:
            m_keyModifiers = event->modifiers();
            (void)OnTreeCommand(event->key() == Qt::Key_Delete ? ID_TREE_DELETE : ID_TREE_RENAME);
            m_keyModifiers.reset();
            return;
        default:
            break;
    }
    ++m_userAction;
    QTreeView::keyPressEvent(event);
    --m_userAction;
}

void CFolderTreeCtrl::wheelEvent(QWheelEvent* event)
{
    m_keepCurrentInView = false;
    // Each whole notch scrolls a page, then the ordinary wheel scrolling follows.
    const int delta = event->angleDelta().y();
    const int pages = std::abs(delta) / 120;
    for (int i = 0; i < pages; ++i)
        verticalScrollBar()->triggerAction(delta > 0 ? QAbstractSlider::SliderPageStepSub
                                                     : QAbstractSlider::SliderPageStepAdd);
    QTreeView::wheelEvent(event);
}

void CFolderTreeCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (!m_browser) return;
    const QPersistentModelIndex remembered(currentIndex());
    QModelIndex target = currentIndex();
    if (event->reason() == QContextMenuEvent::Mouse) {
        target = indexAt(event->pos());
        SetCurrentQuietly(target);
    }
    const QPersistentModelIndex clicked(target);
    m_browser->SetFolderContext(m_model->IsSpecialRoot(target) ? std::string()
                                                               : m_model->PathOf(target));
    if (!m_browser->ShowFolderMenu(event->globalPos())) {
        // Rename was chosen: the clicked item stays selected so that its label can be edited.
        if (clicked.isValid()) OnRename(clicked);
        return;
    }
    // The command may have selected another folder itself; only the menu's own selection goes.
    if (currentIndex() == QModelIndex(clicked) && remembered.isValid())
        SetCurrentQuietly(remembered);
    setFocus();
}

bool CFolderTreeCtrl::OnTreeCommand(int command)
{
    switch (command) {
        case ID_TREE_DELETE:
            DeleteFolder(currentIndex());
            return true;
        case ID_TREE_RENAME:
            OnRename(currentIndex());
            return true;
        case ID_TREE_REBUILD:
            RebuildRoots();
            return true;
        default:
            return false;
    }
}

void CFolderTreeCtrl::OnRename(const QModelIndex& index)
{
    if (!index.isValid()) return;
    const std::string path = m_model->PathOf(index);
    if (m_model->IsOfflineVolume(index)) {
        // The browser asks for the volume's new name.
        if (!m_browser) return;
        m_browser->SetFolderContext(path);
        m_browser->RunCommand(ID_BROWSER_RENAME_OFFLINE_VOLUME);
        return;
    }
    if (!(m_model->flags(index) & Qt::ItemIsEditable)) return;
    SetCurrentQuietly(index);
    if (m_browser) m_browser->SetFolderContext(path);
    edit(index);
}

bool CFolderTreeCtrl::DeleteFolder(const QModelIndex& index)
{
    const std::string path = m_model->PathOf(index);
    if (path.empty()) return false;
    if (m_model->IsOfflineItem(index)) {
        // Offline entries exist only in the catalogue: the browser's removal drops them.
        if (!m_browser) return false;
        m_browser->SetFolderContext(path);
        m_browser->RunCommand(ID_REMOVE_OFFLINE_ITEM);
        return true;
    }
    // Home, Desktop, Pictures and the volumes' roots stand for places, never for a folder that
    // could go.
    if (m_model->KindOf(index) != CFolderTreeModel::Kind::Folder) return false;
    // Shift as it was when the command came, not after the question was answered.
    const Qt::KeyboardModifiers modifiers =
        m_keyModifiers ? *m_keyModifiers : QGuiApplication::keyboardModifiers();
    const bool forGood = modifiers.testFlag(Qt::ShiftModifier);
    // The tree may be rebuilt while the question is open (a card inserted, the folder changed
    // on disk): the item is held by a persistent index and the folder by its path.
    const QPersistentModelIndex item(index);
    if (ShowMessage(this, IDS_TREE_CONFIRM_DELETE, MB_ICONQUESTION, MB_YESNO | MB_DEFBUTTON2,
                    int(IDS_TREE_CONFIRM_DELETE), false) != IDYES)
        return false;
    if (m_browser) {
        // The views let go of the folder before it goes.
        const std::string current = WithTrailingSeparator(m_browser->GetCurrentFolder());
        if (current.compare(0, path.size(), path) == 0)
            m_browser->BrowseFolder(WithTrailingSeparator(ParentOf(path)), false, std::string());
    }
    const bool notifications = m_model->SetNotifications(false);
    const bool deleted = ShellFileOperationPairs(
        FO_DELETE, {{WithoutTrailingSeparator(path), std::string()}},
        FOF_NOCONFIRMATION | (forGood ? 0u : unsigned(FOF_ALLOWUNDO)), this);
    if (deleted) {
        if (item.isValid() && m_model->PathOf(item) == path) m_model->RemoveItem(item);
        if (m_browser) m_browser->RunCommand(ID_BROWSER_REFRESH);
    }
    m_model->SetNotifications(notifications);
    return deleted;
}

void CFolderTreeCtrl::SetVolumeDisplayName(const std::string& key, const std::string& name)
{
    const QModelIndex volume = FindOfflineKey(key, false);
    if (m_model->IsOfflineVolume(volume)) m_model->SetVolumeDisplayName(volume, name);
}

std::string CFolderTreeCtrl::GetVolumeText(const std::string& key)
{
    const QModelIndex volume = FindOfflineKey(key, false);
    if (!m_model->IsOfflineVolume(volume)) return {};
    return volume.data(Qt::DisplayRole).toString().toStdString();
}

bool CFolderTreeCtrl::IsFolderItem(const QModelIndex& index) const
{
    return index.isValid() && !m_model->IsOfflineVolume(index) &&
           m_model->KindOf(index) == CFolderTreeModel::Kind::Folder;
}

std::string CFolderTreeCtrl::FolderName(const QModelIndex& index) const
{
    return GetFileName(WithoutTrailingSeparator(m_model->PathOf(index)));
}

bool CFolderTreeCtrl::OnEndLabelEdit(const QModelIndex& index, const std::string& text)
{
    if (!index.isValid()) return false;
    if (m_model->IsOfflineVolume(index)) {
        m_model->SetVolumeDisplayName(index, text);
        return true;
    }
    if (m_model->KindOf(index) != CFolderTreeModel::Kind::Folder) return false;
    const std::string oldPath = m_model->PathOf(index);
    if (text == FolderName(index)) return false;
    // A typed name stays one name inside the folder's parent.
    if (!IsValidTypedName(text)) {
        ShowMessage(window(), IDS_TREE_BAD_FOLDER_NAME, MB_ICONEXCLAMATION, MB_OK);
        return false;
    }
    const std::string newPath = WithTrailingSeparator(JoinPath(ParentOf(oldPath), text));
    // The folder moves on disk first; the tree and the catalogue follow only a move that
    // happened, never one that failed or would have replaced another folder.
    const int error = platform::RenameInto(WithoutTrailingSeparator(oldPath),
                                           WithoutTrailingSeparator(newPath), false);
    if (error == EEXIST || error == ENOTEMPTY) {
        ShowMessageText(window(), FormatResString(IDS_TREE_FOLDER_EXISTS, text), MB_ICONEXCLAMATION,
                        MB_OK);
        return false;
    }
    if (error != 0) {
        ShowMessageText(window(),
                        FormatResString(IDS_TREE_RENAME_FAILED, GetDisplayPath(oldPath),
                                        std::string(std::strerror(error))),
                        MB_ICONHAND, MB_OK);
        return false;
    }
    const QModelIndex renamed = m_model->SetRenamed(index, newPath);
    scrollTo(renamed);
    if (m_browser) m_browser->OnFolderRenamed(oldPath, newPath);
    return true;
}

void CFolderTreeCtrl::ShowOfflineEmpty()
{
    ShowMessage(window(), IDS_TREE_NO_OFFLINE_VOLUMES, MB_ICONASTERISK, MB_OK,
                int(IDS_TREE_NO_OFFLINE_VOLUMES), true);
}

void CFolderTreeCtrl::startDrag(Qt::DropActions)
{
    QModelIndex index = indexAt(m_pressPos);
    if (!index.isValid()) index = currentIndex();
    // Only folders: a place or a volume's root is not something to move or copy.
    if (!(m_model->flags(index) & Qt::ItemIsDragEnabled)) return;
    const std::string path = m_model->PathOf(index);
    if (path.empty()) return;

    QPoint hotSpot;
    const QPixmap image = DragImage(index, &hotSpot);
    QDrag* drag = CreateFileDrag(this, {path}, image, hotSpot);
    if (!drag) return;
    // The tree does not follow the disk while the drop may move the folder; the roots are
    // built afresh afterwards, whatever the drop did.
    const bool notifications = m_model->SetNotifications(false);
    (void)RunDrag(drag, Qt::CopyAction | Qt::MoveAction);
    SetDropHighlight(QModelIndex());
    RebuildRoots();
    m_model->SetNotifications(notifications);
}

Qt::DropAction CFolderTreeCtrl::RunDrag(QDrag* drag, Qt::DropActions actions)
{
    return drag->exec(actions);
}

QPixmap CFolderTreeCtrl::DragImage(const QModelIndex& index, QPoint* hotSpot) const
{
    const QRect cell = visualRect(index);
    const int rowHeight = cell.height();
    if (rowHeight <= 0 || viewport()->width() <= 0) return {};
    const qreal ratio = devicePixelRatioF();
    QPixmap image(QSize(viewport()->width(), rowHeight * 3) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = QRect(cell.left(), rowHeight, cell.width(), rowHeight);
        option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
    // The row lies under the pointer where it was when the drag began.
    if (hotSpot) *hotSpot = QPoint(m_pressPos.x(), m_pressPos.y() - cell.top() + rowHeight);
    return image;
}

bool CFolderTreeCtrl::event(QEvent* event)
{
    // Delete (with Shift: for good) and F2 belong to the tree while it has the focus, before
    // any shortcut of the frame.
    if (event->type() == QEvent::ShortcutOverride && !IsEditingLabel()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_F2) {
            event->accept();
            return true;
        }
    }
    return QTreeView::event(event);
}

QModelIndex CFolderTreeCtrl::DropIndexAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || m_model->IsOfflineItem(index)) return {};
    QRect label = visualRect(index);
    int width = fontMetrics().horizontalAdvance(index.data().toString());
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    width += 4 * margin;
    if (!index.data(Qt::DecorationRole).isNull()) {
        const QSize icon = iconSize();
        width += icon.isValid() ? icon.width()
                                : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    }
    label.setWidth(std::min(label.width(), width));
    return label.contains(point) ? index : QModelIndex();
}

std::string CFolderTreeCtrl::DropItemAt(const QPoint& point)
{
    const QModelIndex index = DropIndexAt(point);
    return index.isValid() ? m_model->PathOf(index) : std::string();
}

void CFolderTreeCtrl::MarkDropPlace(const QPoint& point, const std::string& folder)
{
    SetDropHighlight(folder.empty() ? QModelIndex() : DropIndexAt(point));
}

void CFolderTreeCtrl::SetDropHighlight(const QModelIndex& index)
{
    if (QModelIndex(m_dropHighlight) == index) return;
    if (m_dropHighlight.isValid()) viewport()->update(visualRect(m_dropHighlight));
    m_dropHighlight = index;
    if (index.isValid()) viewport()->update(visualRect(index));
}

void CFolderTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    if (!m_dropHighlight.isValid() || index != QModelIndex(m_dropHighlight)) return;
    QColor colour = palette().color(QPalette::Highlight);
    colour.setAlpha(96);
    painter->fillRect(visualRect(index), colour);
}

bool CFolderTreeCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // Every key typed into a label edit goes to the edit, also those the frame has shortcuts
    // for.
    if (event->type() == QEvent::ShortcutOverride && watched != this && watched != viewport()) {
        event->accept();
        return false;
    }
    return QTreeView::eventFilter(watched, event);
}
