// The global full-screen viewer: one frameless window on the primary screen that shows a list of
// pictures and movies one by one, with prefetching, zoom and pan, an on-screen display, a
// slideshow with transitions and commands on the shown file. Callers wait in ShowImageViewer,
// which runs a private event loop until the user leaves the viewer.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvSerializer.h"
#include "framework/Worker.h"
#include "main/viewer/ViewerOptions.h"
#include "imaging/ops/QvHistogram.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/RectTracker.h"
#include "main/viewer/ImageCacheThread.h"
#include "main/viewer/ViewerGeometry.h"
#include "imaging/transitions/TransitionEngine.h"
#include "resources/CommandIds.h"

class CDisableScreenSaver;
class CExifInfo;
class CMediaPlayer;
class CqvImage;
class CqvImageLoader;
class CTransitionRunner;
class QEventLoop;
class QMenu;
class QMouseEvent;
class QPainter;
class QRegion;

// Timers of the viewer.
enum : int
{
    kSlideshowTimer = 9641,
    kWrapNoticeTimer = 4586,
    kPointerTimer = 2678,
};

class CImageViewer : public QWidget, public COptionsWatcher
{
    Q_OBJECT

public:
    explicit CImageViewer(bool standAlone);
    ~CImageViewer() override;

    // Builds the window (hidden, disabled) on the primary screen.
    void CreateViewerWindow();

    // ---- The file list and loading (ImageViewer.cpp) ----
    // Stops a slideshow, replaces the list by a copy, forgets the bad files and makes the entry
    // equal to firstFile current (else the first entry).
    void SetFileList(const std::vector<std::string>& files, const std::string& firstFile);
    // Makes the current entry the shown one; false, nothing changed, at the list's end or for a
    // bad file, and false when nothing could be shown.
    bool LoadCurrentPicture(bool bypassPrefetch);
    void CloseViewer();
    // Runs the command as the menus, keys and buttons do.
    void RunCommand(int command);
    void SetViewerTimer(int id, int milliseconds);
    void KillViewerTimer(int id);
    bool IsViewerTimerArmed(int id) const;
    // ID_BROWSE: leaves the viewer for the browser (ShowImageViewer then returns true).
    void OnViewInBrowser();
    // True when every file of a non-empty list failed to load.
    bool AllFilesBad() const;
    // The wrap notice of the navigation: shown for one second.
    void ShowWrapNotice();
    void ClearWrapNotice();
    // Makes the entry current again when a search stops at the list's end; reload: files
    // tried on the way replaced the shown picture.
    void StayOn(int index, bool reload);
    bool IsWrapNoticeShown() const { return m_wrapNotice; }
    // The owner when it is the image browser (the album commands use it), else null.
    QWidget* Browser() const;

    // ---- State the window's parts and tests read ----
    const std::string& GetShownPath() const { return m_shownPath; }
    const CqvImage* GetShownPicture() const { return m_picture.get(); }
    int CurrentIndex() const { return m_current; }
    const std::vector<std::string>& Files() const { return *m_files; }
    bool IsSlideshowRunning() const { return m_slideshowTimerId == kSlideshowTimer; }
    bool IsMovieMode() const { return m_movieMode; }
    bool IsCropMode() const { return m_cropMode; }
    const QRect& Selection() const { return m_selection; }
    const CViewerGeometry& Geometry() const { return m_geo; }
    bool LeftForBrowser() const { return m_leftForBrowser; }
    bool IsStandAlone() const { return m_standAlone; }
    void SetStandAlone(bool standAlone) { m_standAlone = standAlone; }
    void SetOwner(QWidget* owner);
    bool IsPointerShown() const { return m_pointerShown; }
    // Plays the slideshow's transitions; its frames reach the window through it.
    CTransitionRunner* Transitions() const { return m_transitions.get(); }

    // ---- Pointer (ViewerInput.cpp) ----
    void ShowPointer();
    void UpdatePointer();
    // Timer 2678 fired: hides the pointer when the window has the focus.
    void OnPointerTimer();

    // COptionsWatcher
    void OnOptionsChanged() override;
    void OnSaveOptions() override;

    // The settings bound to the registry (public so that the windows' tests can set them).
    using Settings = ViewerOptions;
    Settings& Options() { return m_set; }
    ViewerFitOptions FitOptions() const
    {
        return {m_set.zoomLock, m_set.fitWhat, m_set.autoCenter};
    }

    // ---- Navigation (ImageViewer.cpp) ----
    void OnFirstPicture();
    void OnPreviousPicture();
    void OnNextPicture();
    void OnLastPicture();

    // ---- Slideshow (ViewerSlideshow.cpp) ----
    void OnSlideshow();
    void StartSlideshowTimer();
    bool EndSlideshowTimer();
    void StopSlideshow();
    void LoadTransitionUsage();
    // A new 24-bit picture fitted for a transition on a canvas (0 x 0: not padded).
    std::unique_ptr<CqvImage> FitForTransition(const CqvImage& picture, int canvasWidth,
                                               int canvasHeight) const;
    void StartTransition(std::unique_ptr<CqvImage> from);
    void WaitForTransition();
    void PickRandomPicture();
    void AdvanceSlideshow();
    // While a show runs, fits the decoded picture for the screen and makes it the shown
    // picture on the canvas of the change; the source of the change (null when there is none).
    std::unique_ptr<CqvImage> PrepareTransitionPictures(std::unique_ptr<CqvImage> decoded);
    bool IsTransitionRunning() const;
    // A transition's end by itself, on the window's thread.
    void OnTransitionEnded(bool completed);

    // ---- Painting, zoom and pan (ViewerPaint.cpp) ----
    void SetZoom(double zoom, bool keepPan = false);
    void FitPicture();
    void ApplyFitRules();
    bool ScrollBy(double dx, double dy, bool fullRedraw);
    // Draws the visible part of the shown picture into the rectangle of the painter's device
    // (at the origin); the rectangle drawn.
    QRect DrawPicture(QPainter& painter, const QRect& destination, QPoint origin);
    // Resamples the visible part of the shown picture inside the window rectangle into the
    // 32-bit image (grown when smaller, drawn from its top-left corner); the window rectangle
    // it covers, empty when nothing is shown there.
    QRect RenderPicture(const QRect& destination, QImage& target);
    void SetMovieZoom(double factor);
    void OnZoomIn(bool ctrl);
    void OnZoomOut(bool ctrl);
    // The display blocks' places from the last paint.
    QRect FileInfoBox() const { return m_fileInfoBox; }
    QRect CommentBox() const { return m_commentBox; }
    QRect HistogramBox() const { return m_histogramBox; }
    QRect PixelInfoBox() const { return m_pixelInfoBox; }

    // ---- Input, menus and pointer (ViewerInput.cpp) ----
    // The context menu as the viewer builds it for a right click (caller owns it).
    std::unique_ptr<QMenu> BuildContextMenu();
    // Enables and checks the items of a menu by the command rules.
    void UpdateMenuItems(QMenu* menu);
    bool IsCommandEnabled(int command) const;
    bool IsCommandChecked(int command) const;

    // ---- Commands on the shown file (ViewerCommands.cpp) ----
    void OnCropMode();
    void OnLeaveCropMode();
    void OnSaveSelection();
    void OnCropJpeg();
    void OnAlignSelection();
    void OnRotate(int code);
    // Turns only the picture shown, not the file, and fits it again.
    void TurnShownPicture(int code);
    void OnDelete();
    void OnEnhance();
    void OnExifView();
    void OnIptc();
    void OnPrint();
    void OnExternalEditor(int index);
    void OnAddToAlbum();
    void OnRemoveFromAlbum();
    void SetSelection(const QRect& selection) { m_selection = selection; }
    // Draws the crop overlay (tracker, handles' icons, shaded surroundings, size label).
    void DrawCropOverlay(QPainter& painter);
    // Crop-mode keys; true when consumed.
    bool HandleCropKey(int key, Qt::KeyboardModifiers modifiers);
    // Crop-mode mouse: true when consumed.
    bool CropMousePress(QMouseEvent* event);
    bool CropMouseMove(QMouseEvent* event);
    bool CropMouseRelease(QMouseEvent* event);
    // The selection's tracker in window coordinates, covering the selected pixels.
    CDynamicRectTracker GetCropTracker();
    // A window rectangle back in picture pixels: normalised, each edge converted and held
    // inside the picture (right and bottom inclusive); empty when nothing is covered.
    QRect SelectionFromClient(const QRect& clientRect) const;
    // After the shown file was deleted: the list without its entry, the next entry loaded.
    void RemoveShownEntry();
    // The crop overlay's size label and marks from the last paint (empty when none was drawn).
    QRect CropLabelRect() const { return m_cropLabelRect; }
    const QString& CropLabelText() const { return m_cropLabelText; }
    const std::vector<std::pair<uint32_t, QPoint>>& CropMarks() const { return m_cropMarks; }

    // Plays the movie inside the viewer (false when it cannot be played) and stops it.
    bool StartMovie(const std::string& path);
    void StopMovie();
    void OnScreenSizeChanged(const QRect& area);

signals:
    // Emitted when a loop of ShowImageViewer should end (the stand-in for WM_USER+11).
    void viewerClosed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The client size follows the window (ViewerPaint.cpp).
    void resizeEvent(QResizeEvent* event) override;

public:
    // ---- Members, by role ----
    // File list: an immutable snapshot shared with the prefetch threads; replaced (never
    // changed in place) when the list changes.
    ViewerFileSnapshot m_files;
    int m_current = -1;  // index of the current entry; -1 or size() is no file
    std::shared_ptr<CViewerBadFiles> m_badFiles;
    std::string m_shownPath;
    std::unique_ptr<CqvImage> m_picture;  // 24-bit, or null
    bool m_pictureIsCanvas = false;       // m_picture was fitted onto a show's canvas
    int m_fileFormat = 0;                 // the shown picture's file-format code (2 JPEG)
    int m_unscaledWidth = 0, m_unscaledHeight = 0;
    int m_movieWidth = 0, m_movieHeight = 0;
    bool m_movieMode = false;
    std::unique_ptr<CMediaPlayer> m_moviePlayer;
    std::unique_ptr<CMediaPlayer> m_soundPlayer;
    std::unique_ptr<CqvImageLoader> m_loader;
    CViewerGeometry m_geo;
    bool m_standAlone = false;
    bool m_readyToPaint = false;
    bool m_leftForBrowser = false;
    QPointer<QWidget> m_owner;
    bool m_ownerIsBrowser = false;

    // Pointer state.
    bool m_pointerShown = true;
    bool m_dialogOpen = false;
    bool m_panning = false;
    QPoint m_lastMouse;
    bool m_zoomBand = false;  // dragging a zoom rectangle
    QRect m_zoomBandRect;

    // Crop mode and selection (picture pixels, right and bottom inclusive; empty is none).
    bool m_cropMode = false;
    QRect m_selection;
    bool m_rotateReload = false;
    CDynamicRectTracker m_cropTracker;  // while a crop drag runs
    bool m_cropDragging = false;
    QRect m_cropLabelRect;
    QString m_cropLabelText;
    std::vector<std::pair<uint32_t, QPoint>> m_cropMarks;  // icon number, place

    bool m_wrapNotice = false;
    // The viewer was closed: set by CloseViewer, so that a close that comes before the private
    // loop runs still ends the show; cleared by ShowImageViewer.
    bool m_closePosted = false;

    // Slideshow.
    int m_slideshowTimerId = -1;
    bool m_slideshowStarting = false;
    std::unique_ptr<CDisableScreenSaver> m_screenSaverGuard;
    std::unique_ptr<CqvImage> m_previousFitted;
    bool m_transitionEnabled[kBuiltInTransitionCount] = {};
    // After the pictures its transitions read (m_picture): it ends before they go.
    std::unique_ptr<CTransitionRunner> m_transitions;

    // Armed timers: identifier -> Qt timer id.
    std::map<int, int> m_timers;

    // Display state.
    std::unique_ptr<CExifInfo> m_exif;
    bool m_exifNeedsReload = true;
    std::string m_comment;
    HistogramSet m_histogram;
    bool m_histogramNeedsRecompute = true;
    QRect m_fileInfoBox, m_commentBox, m_histogramBox, m_pixelInfoBox;
    QImage m_drawBuffer;  // the scaled drawing buffer, client size
    // The shown picture as last drawn over the whole window (32-bit, the drawn rectangle's
    // size), reused by every paint while what it was drawn from stays the same, so that a
    // repaint for the pointer, the display blocks or a grab costs a copy.
    struct DrawnView
    {
        const CqvImage* picture = nullptr;
        uint64_t pictureSerial = 0;
        int pictureWidth = 0, pictureHeight = 0;
        double zoom = 0, panX = 0, panY = 0;
        bool scrollX = false, scrollY = false;
        int quality = -1;
        int clientWidth = 0, clientHeight = 0;
        bool operator==(const DrawnView&) const = default;
    };
    DrawnView m_viewKey;
    QImage m_view;
    QRect m_viewRect;  // where m_view lands in the window; empty: nothing kept
    // Counts the replacements of the shown picture: a new picture may reuse the old one's
    // address, so the kept view is matched on this number too.
    uint64_t m_pictureSerial = 0;
    // To be called whenever m_picture is replaced or its pixels change.
    void PictureReplaced() { ++m_pictureSerial; }
    // What the view would be drawn from now.
    DrawnView CurrentDrawnView() const;
    // Makes m_view current for a paint of the region; false when the region is drawn part by
    // part instead (a part of the window with the view out of date, or nothing to show).
    bool UpdateDrawnView(const QRegion& region);
    // The resampling target behind m_drawBuffer (24-bit, client size), kept for the window's
    // life like the drawing buffer.
    std::unique_ptr<CqvImage> m_scaleBuffer;

    // Input state (ViewerInput.cpp): the pointer's last position in the window, the display
    // blocks switched off while panning (file info, comment, histogram, pixel info), the wheel
    // turn not yet used, and the modifiers of the key that runs a command (a menu's command
    // reads the keyboard's).
    QPoint m_pointerPos{-1, -1};
    bool m_osdBeforePan[4] = {};
    int m_wheelDelta = 0;
    Qt::KeyboardModifiers m_keyModifiers;
    bool m_keyCommand = false;
    // SHIFT, CTRL and ALT as the running command sees them.
    Qt::KeyboardModifiers CommandModifiers() const;

    CViewerPrefetch m_prefetch;
    Settings m_set;
    CqvSerializer m_serializer;
    // Runs the lossless turns of the shown file; last, so that it ends before anything else
    // goes.
    CWorker m_turnWorker;
};

// Ends the private loop of a show when the viewer window is hidden.
class CHideWatcher : public QObject
{
public:
    explicit CHideWatcher(QEventLoop* loop) : m_loop(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEventLoop* m_loop;
};

// ---- The process-wide face of the viewer (ImageViewer.cpp) ----
void CreateImageViewer(bool standAlone);
// Shows the files full-screen from the first one and returns when the viewer closes; true
// when the user left it for the browser.
bool ShowImageViewer(QWidget* owner, const std::vector<std::string>& files, bool slideshow,
                     bool standAlone, const std::string& firstFile);
void CloseImageViewer();
// The picture the viewer shows (or showed last), or empty when there is no viewer.
std::string GetViewerFileName();
bool IsViewerVisible();
// The viewer object, or null (tests).
CImageViewer* GetImageViewer();
