// The common base of the browser's two views of the shown folder or album (the thumbnail grid
// and the details list): listing a folder or offline volume into the browser's item list, the
// thumbnail pass and the folder watch on worker threads, opening items, the item context menu,
// dragging files out, the drop-target mark and starting an in-place rename. It is not a widget
// itself; each derived view is one and answers Window().
//
// Threads: everything runs on the UI thread except LoadThumbnail, which the thumbnail pass and
// the folder watch call on their workers, and the listing and comparing part of the watch's
// Refresh. Workers never touch widgets: they change items under the item list's lock and hand
// redraws, arranging and list changes to the UI thread through PostToView, which drops whatever
// a stopped worker still sends. The list's structure changes on the UI thread only (Fill,
// Refresh's removals and additions, the end of a pass). Nothing asks the catalogue (or the
// type database) while holding the list's lock: the UI thread may hold the catalogue's lock
// while it pumps messages and paints, and painting takes the list's lock.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Worker.h"
#include "main/browser/FileDrops.h"
#include "main/browser/ThumbnailList.h"

class CInPlaceEdit;
class IImageBrowser;
class QMenu;
class QMimeData;
class QScrollBar;
class QWidget;

class CImageView : public IFileDropSite
{
public:
    using Item = CThumbnailList::Item;

    explicit CImageView(CThumbnailList* thumbnails);
    virtual ~CImageView();
    CImageView(const CImageView&) = delete;
    CImageView& operator=(const CImageView&) = delete;

    // The derived view's widget.
    virtual QWidget* Window() = 0;
    virtual const QWidget* Window() const = 0;

    virtual void SetBrowser(IImageBrowser* browser);
    IImageBrowser* Browser() const { return m_pBrowser; }
    CThumbnailList* Thumbnails() const { return m_pThumbnails; }

    // The browser's current folder (with trailing "/"), empty without browser.
    virtual std::string GetFolder() const;
    // Progress of the thumbnail pass, 0-100, to the browser's status bar; any thread.
    virtual void ReportProgress(int percent);
    virtual int GetShowWhat() const;
    virtual bool GetShowFolders() const;

    // Geometry of the derived view.
    virtual QScrollBar* GetScrollBar() = 0;
    // The visible band in content coordinates (top, height): what the thumbnail pass builds
    // first. Any thread: the view publishes it whenever it scrolls or resizes.
    void GetVisibleBand(int& top, int& height) const;
    virtual bool IsItemVisible(const Item& item) = 0;
    virtual Item GetFirstVisibleItem(int& offset) = 0;
    virtual void ScrollToItem(const Item& item, int offset) = 0;
    virtual void EnsureVisible(const Item& item);

    virtual void Show();
    virtual void Hide();
    // Compares the list with the folder on disk and applies the differences: 0 nothing
    // changed (also when the folder cannot be read, or only part-way: nothing is removed
    // then), 1 something changed, 2 stopped. On the UI thread it builds nothing itself: new
    // and changed pictures wait for the thumbnail pass, which it starts.
    virtual int Refresh();
    // Empties the list, lists the shown folder or offline volume anew and starts the pass.
    virtual void Fill();
    virtual void StartThumbnailThread();
    // End of a complete pass, on the UI thread (the pass has ended its catalogue batch): the
    // items that got neither thumbnail nor icon leave the list and the folder watch starts,
    // with what changed since the folder was listed pending.
    virtual void OnThumbnailsFinished(bool builtAny);
    // Stops the pass and the watch; waits at most 2 s with the event loop running (user input
    // excluded). A worker still busy then runs out on its own: its job is cancelled, so it
    // posts nothing, and the next pass runs on a fresh worker.
    virtual void StopMonitoring();
    virtual void RemoveAll();
    virtual void LowerThreadPriority();
    virtual void RestoreThreadPriority();
    virtual void OnItemRemoved(const Item& item) = 0;
    // Sorts and lays out the items (UI thread).
    virtual void Arrange(bool redraw) = 0;
    // Builds one item's thumbnail and information (from the catalogue or the file), stores
    // them through the browser and marks the item ready; any thread. picture: one the caller
    // already has, or null.
    virtual void LoadThumbnail(const std::string& path, const QImage* picture, bool reload) = 0;
    virtual void RedrawItem(const Item& item) = 0;
    void RedrawItemsOfPath(const std::string& path);
    // ".." unchanged; otherwise the last component of the path.
    virtual std::string GetDisplayName(const std::string& path) const;
    // The path an item stands for: its own, or for "..", the parent of the shown folder.
    std::string GetItemPath(const CThumbnail& item) const;

    virtual void UpdateClipboardMarks(bool hide);
    virtual void BeginDrag();
    virtual QImage MakeDragImage(const QPoint& point, QPoint& hotSpot);
    virtual std::string GetItemPathAt(const QPoint& point) = 0;
    virtual void SetDropTarget(const std::string& path);
    // Files dragged onto the view (points in the coordinates of its window): the item under
    // the point is marked; the browser's file drops decide where they go.
    Kind DropSiteKind() const override { return Kind::View; }
    std::string DropItemAt(const QPoint& point) override { return GetItemPathAt(point); }
    void MarkDropPlace(const QPoint& point, const std::string& folder) override;
    void ClearDropMarks() override { SetDropTarget(std::string()); }
    virtual void ShowContextMenu(const QPoint& globalPoint);
    // The item context menu as ShowContextMenu shows it for the current selection (open-with
    // entries and albums filled in); null without browser or menu resource. Owned by the view.
    QMenu* PrepareContextMenu();
    // What dragging the selection out carries: the selected files as URLs (text/uri-list) and
    // as the file-drop block; null when nothing is selected, the parent item is among them or
    // only offline items are.
    std::unique_ptr<QMimeData> CreateDragData() const;
    // The selected paths a drag takes; none when the parent item is among them.
    std::vector<std::string> DragPaths() const;
    virtual void OpenItem(const Item& item);
    virtual bool RenameItem(const Item& item);
    // Client rectangle of the item's caption and the edit's alignment for renaming; an empty
    // rectangle refuses.
    virtual void GetEditRect(const Item& item, QRect& rect, int& style) = 0;
    bool IsEditing() const;
    void EndEditing();

    // Fills the item's information from its file (movie size, picture header, EXIF summary).
    void ReadFileInfo(CThumbnail& item);
    void ReadExifInfo(CThumbnail& item);

    // Runs callback on the UI thread later, unless the pass or watch that sent it has been
    // stopped by then. Any thread.
    void PostToView(std::function<void()> callback);
    // True on a worker of this view whose pass or watch has been stopped. LoadThumbnail checks
    // it while holding the item list's lock before it sets an item found by path, so that a
    // worker stopped late never writes into the next folder's items.
    bool IsStopRequested() const;

    // A thumbnail pass is under way.
    std::atomic<bool> m_bThumbnailsRunning{false};
    // True only while UpdateClipboardMarks repaints with the marks hidden.
    bool m_bHideClipboardMarks = false;
    // The folder item marked as drop target; empty when none.
    std::string m_strDropTarget;

protected:
    // Called by the derived view whenever its scroll position or height changes.
    void PublishVisibleBand(int top, int height);
    // Items of the running pass that got neither thumbnail nor icon (any thread, under the
    // item list's lock).
    void AddFailedItem(const Item& item);
    // Stops both workers and waits for them without limit; the derived view's destructor calls
    // it, since a late worker may still call the derived view's LoadThumbnail.
    void JoinWorkers();

    CThumbnailList* m_pThumbnails = nullptr;
    IImageBrowser* m_pBrowser = nullptr;
    std::string m_strDesktop;
    CInPlaceEdit* m_pEdit = nullptr;

private:
    void RunThumbnailPass(CWorker::CJobContext& context, uint64_t batch);
    // The pass's first part: the catalogue information of the items listed without it, then
    // the view arranged again; false when the pass was stopped.
    bool LoadPendingInfo(CWorker::CJobContext& context);
    // Starts watching the folder for the folder watch that follows the pass (UI thread).
    void ArmWatch(const std::string& folder);
    void StartWatch(const std::string& folder);
    // The view's catalogue batch, owned by whoever began it (any thread): BeginBatch gives the
    // owner's number, 0 when the view has a batch open already (the owner of that one ends
    // it); EndBatch ends the batch only while that owner still has it; EndAnyBatch ends the
    // view's batch whoever began it (the stop). A batch the view did not begin is never ended.
    uint64_t BeginBatch();
    void EndBatch(uint64_t batch);
    void EndAnyBatch();
    // Refresh of folder; context is the watch's job, or null on the UI thread.
    int RefreshFolder(const std::string& folder, int showWhat, bool showFolders,
                      CWorker::CJobContext* context);

    struct Workers;
    std::unique_ptr<Workers> m_workers;
    std::atomic<int> m_bandTop{0};
    std::atomic<int> m_bandHeight{0};
    QImage m_dragImage;
    QPoint m_dragHotSpot;
};
