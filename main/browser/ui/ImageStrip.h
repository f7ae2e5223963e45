// The browser's thumbnail grid: square cells with each item's thumbnail (or folder picture or
// icon) and its name, selection frames, marks, its own scroll bar, zoom and sort order; mouse
// and keyboard selection with a rubber band; hover tips and renaming in place.
#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/browser/GridLayout.h"
#include "main/browser/ThumbnailCache.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/OptionsWatcher.h"

class CImageStripTip;
class QElapsedTimer;
class QScrollBar;

class CImageStrip : public QWidget, public CImageView, public COptionsWatcher
{
    Q_OBJECT
public:
    explicit CImageStrip(CThumbnailList* thumbnails, QWidget* parent = nullptr);
    ~CImageStrip() override;

    QWidget* Window() override { return this; }
    const QWidget* Window() const override { return this; }

    void SetBrowser(IImageBrowser* browser) override;

    // 1 by date, anything else by name; stored in "Image Browser"/"Sort Order".
    void SetSortOrder(int order);
    int GetSortOrder() const;
    void ZoomIn(int step);
    void ZoomOut(int step);
    // Makes the item of path the anchor and focus of keyboard selection.
    void SetFocusItem(const std::string& path);
    void HideTip();
    int GetScrollPosition() const;
    // Scrolls so that the content's row at position is at the top (clamped to the range).
    void ScrollTo(int position);

    // The first shown item whose cell with caption holds the point (client co-ordinates); the
    // parent item only with withParent.
    Item HitTest(const QPoint& point, bool withParent) const;
    // Arrow-key moves (Part of the grid's keyboard input), also for tests.
    void MoveSelection(GridDirection direction, bool extend);

    // CImageView
    QScrollBar* GetScrollBar() override;
    bool IsItemVisible(const Item& item) override;
    Item GetFirstVisibleItem(int& offset) override;
    void ScrollToItem(const Item& item, int offset) override;
    void OnThumbnailsFinished(bool builtAny) override;
    void RemoveAll() override;
    void OnItemRemoved(const Item& item) override;
    void Arrange(bool redraw) override;
    void LoadThumbnail(const std::string& path, const QImage* picture, bool reload) override;
    void RedrawItem(const Item& item) override;
    std::string GetItemPathAt(const QPoint& point) override;
    void GetEditRect(const Item& item, QRect& rect, int& style) override;
    // The selected items near the point, drawn highlighted, for dragging them out.
    QImage MakeDragImage(const QPoint& point, QPoint& hotSpot) override;

    // COptionsWatcher
    void OnOptionsChanged() override;
    void OnSaveOptions() override;

    // Settings and state, for the browser's commands and for tests.
    int GetDisplaySize() const { return m_displaySize; }
    int GetThumbnailSize() const { return m_thumbnailSize; }
    int GetCaptionLineHeight() const { return m_captionLineHeight; }
    int GetLastColumn() const { return m_lastColumn; }
    int GetLastRow() const { return m_lastRow; }
    bool IsScrollingEnabled() const { return m_scrollingEnabled; }
    const std::string& GetAnchor() const { return m_strAnchor; }
    // The rubber band in client co-ordinates while the left button is held; empty otherwise.
    QRect GetRubberBand() const;
    // Thumbnails kept decoded, and kept at all.
    size_t GetDecodedThumbnailCount() const { return m_cache.DecodedCount(); }
    size_t GetKeptThumbnailCount() const { return m_cache.Count(); }
    size_t GetDecodedThumbnailCapacity() const { return m_cache.DecodedCapacity(); }
    // The picture the grid draws for the item (decoding it when it was let go); null without.
    QImage GetThumbnailPicture(const Item& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct DrawItem;

    GridMetrics Metrics() const;
    void BindSettings();
    void ApplySettings();
    void CreateCaptionFont();
    int MeasureCaption(const CThumbnail& item, const QFontMetrics& metrics) const;
    int MeasureText(const QString& name, const QFontMetrics& metrics) const;
    // True when the name certainly fits on one caption line, found without shaping it.
    bool SurelyFitsOneLine(const QString& name) const;
    // A file is shown by Show What, a folder by Show Folders; the parent item only when asked.
    bool IsShown(const CThumbnail& item, bool withParent) const;
    bool IsPlaced(const CThumbnail& item) const;
    QSize ThumbnailSizeOf(const Item& item) const;
    QRect PictureRectOf(const Item& item, const QRect& cell) const;
    QImage FitThumbnail(const QImage& picture) const;
    // Lets go of items' decoded pictures the cache no longer keeps.
    void ReleaseDropped(const CThumbnailCache::Dropped& dropped);
    // A newly built thumbnail reached the UI thread: place its picture and repaint it.
    void OnThumbnailReady(const Item& item);
    void UpdateScrollBar();
    void OnScrollValueChanged(int value);
    // The items whose repaint areas meet contentArea, split by how they are drawn.
    void CollectDrawItems(const QRect& contentArea, const QRect& band, bool selectedOnly,
                          std::vector<DrawItem>& plain, std::vector<DrawItem>& highlighted) const;
    // Name, marks and picture of an item to draw; false when its picture must wait for a later
    // paint (budget: the paint's decoding time so far; none for no limit).
    bool CompleteDrawItem(DrawItem& draw, const QElapsedTimer* budget,
                          CThumbnailCache::Dropped& dropped);
    void PaintItem(QPainter& painter, const DrawItem& item, QPoint offset, bool highlighted);
    // Where the item's thumbnail is drawn (content co-ordinates), frame room included.
    QRect DrawnPictureRect(const DrawItem& item) const;
    // The thumbnail resampled to the size it is drawn at, kept for the next paints.
    QImage FindScaled(const Item& item, const QImage& source, QSize size) const;
    QImage MakeScaled(const Item& item, const QImage& source, QSize size);
    void FillHighlight(QPainter& painter, const QRect& rect, bool strong) const;
    QRect RepaintAreaOf(const CThumbnail& item) const;
    Item FindByPath(const std::string& path) const;
    void SelectOnly(const Item& item);
    void ToggleItemsInBand(const QRect& contentBand);
    void UpdateBand(const QPoint& clientPoint);
    void EndBand(bool apply);
    void ScrollItemIntoView(const Item& item, bool towardsEnd);
    const QImage& FolderPicture(bool parent, bool selected);

    // Settings of "Image Browser".
    CqvSerializer m_settings;
    bool m_bShowFileNames = true;
    bool m_bUseExifThumbnail = true;
    int32_t m_displaySize = 128;
    int32_t m_thumbnailSize = 256;
    bool m_bShowTooltips = true;
    bool m_bProportionalThumb = true;
    bool m_bEnlargeSmall = false;
    bool m_bFramedThumbnails = true;
    int32_t m_sortOrder = 1;
    // What the thumbnail pass's workers read.
    std::atomic<int> m_workSize{256};
    std::atomic<bool> m_workUseExif{true};

    int m_cellHeight = 128;
    int m_captionLineHeight = 12;
    int m_hoverDelay = 700;
    int m_lastColumn = 0;
    int m_lastRow = 0;
    int m_contentHeight = 0;
    bool m_scrollingEnabled = false;
    int m_scrollPosition = 0;
    QFont m_captionFont;
    // Caption heights by display name for the font and cell width they were measured with
    // (UI thread only).
    mutable std::unordered_map<std::string, int> m_captionHeights;
    mutable int m_measuredWidth = 0;
    // Advances of single characters in the caption font, by code; -1 not measured yet.
    mutable std::vector<qreal> m_charAdvances;

    // Selection state of the mouse and keyboard.
    std::string m_strAnchor;
    std::string m_strPressed;
    bool m_bFocusedAtPress = false;
    QPoint m_keyboardOffset;
    QPoint m_pressPoint;
    bool m_bDragStarted = false;
    // The rubber band in content co-ordinates while tracking; the start point of it.
    bool m_bTracking = false;
    QPoint m_bandStart;
    QRect m_band;

    QScrollBar* m_pScrollBar = nullptr;
    std::unique_ptr<CImageStripTip> m_pTip;
    QPixmap m_clipboardMark;
    QPixmap m_cutMark;
    QPixmap m_albumMark;
    QPixmap m_movieIcon;
    QImage m_folderPictures[4];
    bool m_folderPicturesLoaded = false;
    mutable CThumbnailCache m_cache;
    struct ScaledPicture
    {
        std::weak_ptr<CThumbnail> owner;
        qint64 sourceKey = 0;
        QImage picture;
    };
    // UI thread only.
    std::unordered_map<const CThumbnail*, ScaledPicture> m_scaled;
};
