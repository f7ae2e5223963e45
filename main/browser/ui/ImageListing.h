// The browser's details view: one row per shown item of the browser's shared item list, with
// seventeen columns of file and shooting data. The list is virtual: it keeps only the order of
// its rows and composes every cell from the item when the view asks for it.
//
// Threads: LoadThumbnail runs on the view base's workers; what it changes on the window
// (redrawing a row, sorting) goes to the UI thread through PostToView. The rows, the model and
// the selection model belong to the UI thread.
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QTreeView>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/OptionsWatcher.h"

class CImageListingModel;
class QMenu;

// The text of a size cell: "%d KB" of the size rounded to the nearest kilobyte, at least 1 KB
// for a size that is not zero.
std::string ListingSizeText(int64_t size);
// The text of one cell of the details list for the item (the caller holds the item list's
// lock); displayName is the item's name as the view shows it.
std::string ListingCellText(const CThumbnail& item, int column, const std::string& displayName,
                            bool cleanExposureTime);

class CImageListing : public QTreeView, public CImageView, public COptionsWatcher
{
    Q_OBJECT
public:
    static constexpr int kColumnCount = 17;
    // The saved column state: count, sort code, then shown flag, width and position per column.
    static constexpr size_t kColumnStateSize = 8 + 9 * kColumnCount;

    explicit CImageListing(CThumbnailList* thumbnails, QWidget* parent = nullptr);
    ~CImageListing() override;

    QWidget* Window() override { return this; }
    const QWidget* Window() const override { return this; }

    // Sorts the shared item list by the sort column code (a stable sort, so the grid sees the
    // same order), numbers the rows afresh and repaints.
    virtual void Sort();
    // The sort column code: the column number counted from 1, negative for descending, 0 none.
    int GetSortCode() const { return m_nSortCode; }

    // The column state as "Image Browser"/"Columns" keeps it, and restoring one: false when the
    // value was ignored or the restore stopped part-way.
    std::string SaveColumnState() const;
    bool RestoreColumnState(const std::string& bytes);
    // Writes the column state and the bound settings (closing, the preferences opening).
    void SaveSettings();

    // A command of the column menu: a column number toggles that column; false otherwise.
    bool OnCommand(int command);
    // The header's column menu for the current columns (null when no column can be hidden);
    // the caller owns it. Its items run OnCommand.
    QMenu* CreateColumnMenu();
    bool IsColumnShown(int column) const;

    // The item list's selection marks follow the list's selected rows, and the browser hears of
    // it.
    void SynchronizeSelection();

    // The rows as shown, for the browser and tests.
    int RowCount() const;
    Item ItemAtRow(int row) const;
    int RowOf(const Item& item) const;
    // A cell's text and a row's image index as the list shows them.
    QString CellText(int row, int column) const;
    int RowImageIndex(int row);
    QPixmap ImageCell(int index) const;

    // CImageView
    QScrollBar* GetScrollBar() override { return nullptr; }
    bool IsItemVisible(const Item& item) override;
    Item GetFirstVisibleItem(int& offset) override;
    void ScrollToItem(const Item& item, int offset) override;
    void OnThumbnailsFinished(bool builtAny) override;
    void RemoveAll() override;
    void OnItemRemoved(const Item&) override {}
    // Hiding lets go of the rows (and with them of the items of a folder no longer shown).
    void Hide() override;
    void Arrange(bool redraw) override;
    void LoadThumbnail(const std::string& path, const QImage* picture, bool reload) override;
    void RedrawItem(const Item& item) override;
    std::string GetItemPathAt(const QPoint& point) override;
    void GetEditRect(const Item& item, QRect& rect, int& style) override;

    // COptionsWatcher
    void OnOptionsChanged() override;
    void OnSaveOptions() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    friend class CImageListingModel;

    void OnHeaderClicked(int column);
    void ShowColumnMenu(const QPoint& globalPoint);
    void ApplySortIndicator();
    // The selection model follows the items' selection marks (after a sort, a programmatic
    // selection).
    void SelectRowsFromItems();
    void SetRowSelected(int row, bool selected);
    // A file or folder of the list is shown (folders only while the browser shows folders).
    bool IsShown(const CThumbnail& item) const;
    void StartPendingRename();

    CImageListingModel* m_model = nullptr;
    // Image cells: 0 the program's icon, then per small icon a plain cell and one with the album
    // mark. UI thread.
    std::vector<QPixmap> m_smallIcons;
    std::unordered_map<qint64, int> m_iconIndex;
    QPixmap m_albumMark;
    // The selection as it was when the left button went down on the focused list.
    std::vector<std::string> m_clickSelection;
    bool m_bClickPending = false;
    // The rows in display order and each item's row; rebuilt by every sort. UI thread.
    std::vector<Item> m_rows;
    std::unordered_map<const CThumbnail*, int> m_rowOf;
    // The sort column code in use (the saved state's, else m_nSortColumn).
    int m_nSortCode = 3;
    // A second click on the only selected row renames it once the double-click time has passed
    // without a second click, so a double click opens the item instead.
    QTimer m_renameTimer;
    std::string m_strRenamePath;
    // Updating the selection model from the items: not a user's change.
    bool m_bSelectingFromItems = false;
    // The selection model changed through the user's input since the marks were last taken.
    bool m_bSelectionChangedByUser = false;
    // The focus came with the click now being pressed.
    bool m_bFocusFromClick = false;
    // Each column's width while shown, kept for a hidden column.
    std::array<int, kColumnCount> m_columnWidths{};

    CqvSerializer m_settings;
    int32_t m_nSortColumn = 3;
    bool m_bCleanExposureTime = true;
};
