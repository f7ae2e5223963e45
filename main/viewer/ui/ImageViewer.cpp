// The viewer's life: the one process-wide viewer and its blocking show, the file list,
// loading the current file, navigation, the viewer's timers and its settings.
#include "main/viewer/ui/ImageViewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>

#include "framework/FileTypes.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/CommandIds.h"
#include "main/core/FileHelpers.h"
#include "playback/VideoInfo.h"
#include "playback/UxThemeLoader.h"
#include "main/core/ui/CommandHelpers.h"
#include "playback/MediaPlayer.h"
#include "main/core/ui/MessageBox.h"
#include "main/metadata/ExifInfo.h"
#include "main/viewer/ViewerFileCheck.h"
#include "imaging/transitions/TransitionClock.h"
#include "imaging/transitions/TransitionRunner.h"
#include "resources/TextIds.h"

namespace {

// The process-wide state around the one viewer. Everything runs on the user-interface thread;
// the ready event is a real event all the same, so that a viewer built while another part of
// start-up waits for it is complete before it is shown or closed.
struct ViewerGlobals
{
    // Owns the viewer from CreateImageViewer until CloseImageViewer (or the end of a show that
    // was asked to close it).
    std::unique_ptr<CImageViewer> viewer;
    bool created = false;
    bool leftForBrowser = false;
    bool closeRequest = false;
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    bool ready = true;  // auto-reset: a wait consumes it

    ~ViewerGlobals()
    {
        // A viewer still alive when the process ends after its application object is gone can
        // no longer be destroyed as a window: leave it to the process's end.
        if (!QCoreApplication::instance()) (void)viewer.release();
    }
};

ViewerGlobals& Globals()
{
    static ViewerGlobals globals;
    return globals;
}

void SetReady()
{
    ViewerGlobals& g = Globals();
    {
        std::lock_guard<std::mutex> lock(g.readyMutex);
        g.ready = true;
    }
    g.readyChanged.notify_all();
}

void ResetReady()
{
    ViewerGlobals& g = Globals();
    std::lock_guard<std::mutex> lock(g.readyMutex);
    g.ready = false;
}

void WaitReady()
{
    ViewerGlobals& g = Globals();
    std::unique_lock<std::mutex> lock(g.readyMutex);
    g.readyChanged.wait(lock, [&g] { return g.ready; });
    g.ready = false;
}

bool ReadHalfSizeRaw() { return ReadOption(ViewerRawOptions::kHalfSizeRaw); }

// The settings hive is a text file that may be edited by hand: values that would make the
// slideshow's timer, a transition's end or the zoom's divisions undefined are held in range
// after every load.
void HoldSettingsInRange(CImageViewer::Settings& set)
{
    if (!std::isfinite(set.delayBetweenImages))
        set.delayBetweenImages = SlideshowOptions::kDelayBetweenImages.defaultValue;
    // A day at most, which also keeps the timer's milliseconds inside an int.
    set.delayBetweenImages = std::clamp(set.delayBetweenImages, 0.0, 86400.0);
    set.transitionDuration = ClampTransitionSeconds(set.transitionDuration);
    if (!std::isfinite(set.zoom) || set.zoom <= 0) set.zoom = ViewerOptions::kZoom.defaultValue;
    set.zoom = std::min(set.zoom, kMaxViewerZoom);
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the picture at path cannot be shown, naming it: the system's reason when it cannot be
// opened, that it is no regular file (never opened), or else that it does not decode.
std::string CannotShowText(const std::string& path)
{
    const std::string name = BaseName(path);
    const ViewerFileCheck check = CheckViewerFile(path);
    if (check.error != 0)
        return FormatResString(IDS_VIEWER_CANNOT_OPEN_REASON, name, std::strerror(check.error));
    if (!check.regular) return FormatResString(IDS_VIEWER_NOT_REGULAR_FILE, name);
    return FormatResString(IDS_VIEWER_CANNOT_OPEN, name);
}

}  // namespace

// ---- Construction and the window ----

CImageViewer::CImageViewer(bool standAlone)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_files(std::make_shared<const std::vector<std::string>>()),
      m_badFiles(std::make_shared<CViewerBadFiles>()),
      m_loader(std::make_unique<CqvImageLoader>()),
      m_standAlone(standAlone),
      m_transitions(std::make_unique<CTransitionRunner>(this))
{
    m_set.Bind(m_serializer);
    m_serializer.Load();
    HoldSettingsInRange(m_set);
    m_geo.Z = m_set.zoom;
    LoadTransitionUsage();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        m_geo.SetClientSize(area.width(), area.height());
    }
}

CImageViewer::~CImageViewer()
{
    // Nothing a worker may still touch goes before the workers: the transition first, then
    // the prefetch threads. Closing has ended any transition already; one still running here
    // is stopped and ends after its frame, without events run in the middle of destruction.
    m_transitions.reset();
    m_prefetch.AbandonAll();
    m_set.zoom = m_geo.Z;
    m_serializer.Save();
    if (m_moviePlayer) m_moviePlayer->Close();
    if (m_soundPlayer) m_soundPlayer->Close();
}

void CImageViewer::CreateViewerWindow()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QString::fromStdString(LoadResString(IDS_VIEWER_TITLE)));
    setWindowIcon(ResIcon(IDI_MAINFRAME));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->geometry());
        m_geo.SetClientSize(screen->geometry().width(), screen->geometry().height());
        connect(screen, &QScreen::geometryChanged, this,
                [this](const QRect& area) { OnScreenSizeChanged(area); });
    }
    hide();
    setEnabled(false);
}

void CImageViewer::OnScreenSizeChanged(const QRect& area)
{
    if (area.width() == int(m_geo.W) && area.height() == int(m_geo.H)) return;
    m_geo.SetClientSize(area.width(), area.height());
    setGeometry(area);
    // The load frees the old picture before it decodes: a file that fails now is marked bad
    // and the window shows nothing until the user moves on.
    if (isVisible()) (void)LoadCurrentPicture(true);
}

void CImageViewer::SetOwner(QWidget* owner)
{
    m_owner = owner;
    m_ownerIsBrowser = owner && owner->inherits("CImageBrowser");
}

QWidget* CImageViewer::Browser() const { return m_ownerIsBrowser ? m_owner.data() : nullptr; }

// ---- The file list ----

void CImageViewer::SetFileList(const std::vector<std::string>& files, const std::string& firstFile)
{
    StopSlideshow();
    // The threads keep the snapshot they walk alive; they are dropped before the list changes
    // so that none goes on working for a list that is gone.
    m_prefetch.AbandonAll();
    if (&files != m_files.get()) m_files = std::make_shared<const std::vector<std::string>>(files);
    m_badFiles->Clear();
    const std::vector<std::string>& list = *m_files;
    m_current = 0;
    if (!firstFile.empty()) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == firstFile) {
                m_current = int(i);
                break;
            }
        }
    }
    if (list.empty()) m_current = 0;  // the end of an empty list: no file
}

bool CImageViewer::AllFilesBad() const
{
    return !m_files->empty() && m_badFiles->Size() >= m_files->size();
}

// ---- Loading the current file ----

bool CImageViewer::LoadCurrentPicture(bool bypassPrefetch)
{
    const ViewerFileSnapshot files = m_files;
    if (m_current < 0 || m_current >= int(files->size())) return false;
    const std::string path = (*files)[size_t(m_current)];
    if (m_badFiles->Contains(path)) return false;
    // Only a regular file is opened: a FIFO or a device at the name would hold the window until
    // something writes to it. Such an entry is passed over like a damaged file, and the picture
    // shown so far stays with its own path.
    if (!NamesRegularFile(path)) {
        m_badFiles->Add(path);
        return false;
    }

    // A running transition reads the shown picture: it ends before anything changes.
    WaitForTransition();

    m_cropMode = false;
    m_selection = QRect();

    std::unique_ptr<CqvImage> prefetched;
    if (bypassPrefetch)
        m_prefetch.AbandonAll();
    else
        prefetched = m_prefetch.TakeFor(m_current);

    // The old picture goes before the new one is decoded, so that two full-size pictures are
    // never held at once: when the decode fails the window shows nothing, not the old picture.
    // The picture being replaced goes to the thread of the direction the user came from. When
    // a show fitted it onto the canvas of a change it is not the file's picture: it is not
    // handed over, and released here like any other replaced picture.
    const bool canvas = m_pictureIsCanvas;
    std::unique_ptr<CqvImage> replaced = std::move(m_picture);
    m_pictureIsCanvas = false;
    m_prefetch.Prepare(files, m_badFiles, m_current, canvas ? std::string() : m_shownPath, replaced,
                       bypassPrefetch, m_set.playMovies);
    replaced.reset();

    if (m_movieMode || (m_moviePlayer && m_moviePlayer->IsOpen())) StopMovie();

    m_shownPath = path;
    m_movieMode = false;
    m_exifNeedsReload = true;
    m_histogramNeedsRecompute = true;
    m_readyToPaint = false;

    const bool halfSizeRaw = ReadHalfSizeRaw();
    std::unique_ptr<CqvImage> picture = std::move(prefetched);
    if (!picture && !IsVideoFile(path)) {
        ShowPointer();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_loader->SetRawSettings(RawDevelopSettings());
        picture = m_loader->Load(path, false, halfSizeRaw && IsRawFile(path) ? 1 : 0);
        if (picture && !ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) picture.reset();
        QApplication::restoreOverrideCursor();
        UpdatePointer();
    }

    std::unique_ptr<CqvImage> source;
    if (picture) {
        m_fileFormat = picture->fileFormat;
        m_unscaledWidth = picture->width;
        m_unscaledHeight = picture->height;
        if (m_set.osdHistogram) {
            m_histogram.Clear();
            m_histogram.Compute(picture.get(), false);
            m_histogram.Normalize(128);
            m_histogramNeedsRecompute = false;
        }
        if (m_soundPlayer && m_soundPlayer->IsOpen()) m_soundPlayer->Resume();
        if (IsSlideshowRunning())
            source = PrepareTransitionPictures(std::move(picture));
        else
            m_picture = std::move(picture);
    } else if (m_set.playMovies && IsVideoFile(path) && StartMovie(path)) {
        // The movie plays inside the viewer; a running show drops its canvas and waits for the
        // movie's end.
        m_previousFitted.reset();
    } else {
        if (!IsVideoFile(path)) m_badFiles->Add(path);
        m_prefetch.AbandonAll();
        m_readyToPaint = true;
        update();
        return false;
    }

    PictureReplaced();
    if (!IsSlideshowRunning() && !m_movieMode) ApplyFitRules();

    m_readyToPaint = true;
    if (IsSlideshowRunning() && source && m_picture && !m_slideshowStarting) {
        StartTransition(std::move(source));
    } else {
        source.reset();
        m_transitions->ClearFrames();
        repaint();
        if (IsSlideshowRunning()) StartSlideshowTimer();
    }
    m_prefetch.Start(halfSizeRaw);
    return true;
}

bool CImageViewer::StartMovie(const std::string& path)
{
    int width = 0, height = 0;
    if (!GetVideoSize(path, width, height)) width = height = 0;
    m_movieWidth = width;
    m_movieHeight = height;
    double zoom = std::atof(m_set.movieZoom.c_str());
    if (zoom <= 0) zoom = kMovieZoomFit;
    if (!m_moviePlayer) {
        m_moviePlayer = std::make_unique<CMediaPlayer>();
        connect(m_moviePlayer.get(), &CMediaPlayer::clipEnded, this, [this] {
            if (IsSlideshowRunning() && m_movieMode) AdvanceSlideshow();
        });
        // A movie that opened but cannot be played (no decoder for its streams, a damaged
        // file) is named with the reason rather than left as a black window; a running show
        // moves on without stopping for a message.
        connect(m_moviePlayer.get(), &CMediaPlayer::clipFailed, this,
                [this](const QString& failedPath, const QString& reason) {
                    if (IsSlideshowRunning()) return;
                    const std::string file = failedPath.toStdString();
                    (void)ShowMessageText(
                        this,
                        reason.isEmpty()
                            ? FormatResString(IDS_MOVIE_CANNOT_PLAY_UNKNOWN, file.c_str())
                            : FormatResString(IDS_MOVIE_CANNOT_PLAY, file.c_str(),
                                              reason.toStdString().c_str()),
                        MB_ICONERROR, MB_OK);
                });
    }
    m_moviePlayer->SetShowControls(true);
    m_moviePlayer->SetForwardMouse(true);
    m_moviePlayer->SetFullScreenAllowed(false);
    m_moviePlayer->SetRepeat(false);
    const QRect area(0, 0, int(m_geo.W), int(m_geo.H));
    QRect rect = CMediaPlayer::GetDisplayRect(int(width * zoom), int(height * zoom), area,
                                              zoom >= kMovieZoomFit);
    if (rect.isEmpty()) rect = area;  // a size that cannot be read: the player fits it
    m_moviePlayer->Open(path, this, rect);
    if (!m_moviePlayer->IsOpen()) return false;
    m_movieMode = true;
    if (IsSlideshowRunning()) {
        if (m_set.soundOverridesTrack) {
            m_moviePlayer->Mute(true);
        } else if (m_moviePlayer->HasAudio() && m_soundPlayer && m_soundPlayer->IsOpen()) {
            m_soundPlayer->Pause();
        }
    } else {
        m_moviePlayer->Mute(false);
    }
    return true;
}

void CImageViewer::StopMovie()
{
    if (m_moviePlayer) m_moviePlayer->Close();
    m_movieMode = false;
}

// ---- Closing ----

void CImageViewer::CloseViewer()
{
    StopSlideshow();
    StopMovie();
    if (m_soundPlayer) m_soundPlayer->Close();
    m_picture.reset();
    m_prefetch.AbandonAll();
    // Stands for the message that ends the private loop: the flag keeps the request when no
    // loop runs yet (the loop then does not start), the signal ends a loop that runs.
    m_closePosted = true;
    emit viewerClosed();
}

void CImageViewer::closeEvent(QCloseEvent* event)
{
    // The window stays: the loop of the show hides it.
    event->ignore();
    CloseViewer();
}

void CImageViewer::OnViewInBrowser()
{
    Globals().leftForBrowser = true;
    m_leftForBrowser = true;
    CloseViewer();
}

// ---- Navigation ----

void CImageViewer::ShowWrapNotice()
{
    m_wrapNotice = true;
    SetViewerTimer(kWrapNoticeTimer, 1000);
}

void CImageViewer::ClearWrapNotice()
{
    if (!m_wrapNotice) return;
    m_wrapNotice = false;
    KillViewerTimer(kWrapNoticeTimer);
    update();
}

void CImageViewer::OnFirstPicture()
{
    EndSlideshowTimer();
    ClearWrapNotice();
    const int n = int(m_files->size());
    for (m_current = 0; m_current < n; ++m_current) {
        if (LoadCurrentPicture(false)) return;
        if (AllFilesBad()) break;
    }
    // A full round found nothing to show.
    CloseViewer();
}

void CImageViewer::OnLastPicture()
{
    EndSlideshowTimer();
    ClearWrapNotice();
    const int n = int(m_files->size());
    for (m_current = n - 1; m_current >= 0; --m_current) {
        if (LoadCurrentPicture(false)) return;
        if (AllFilesBad()) break;
    }
    if (m_current < 0) m_current = 0;
    CloseViewer();
}

void CImageViewer::OnPreviousPicture()
{
    EndSlideshowTimer();
    ClearWrapNotice();
    const int n = int(m_files->size());
    const int start = m_current;
    for (int tries = 0; tries < n; ++tries) {
        if (m_current <= 0) {
            if (m_set.endAction == 0) {
                QApplication::beep();
                StayOn(start, tries > 0);
                return;
            }
            if (m_set.endAction == 2) {
                CloseViewer();
                return;
            }
            m_current = n;
            ShowWrapNotice();
        }
        --m_current;
        if (LoadCurrentPicture(false)) return;
        if (AllFilesBad()) break;
    }
    CloseViewer();
}

void CImageViewer::OnNextPicture()
{
    EndSlideshowTimer();
    ClearWrapNotice();
    const int n = int(m_files->size());
    const int start = m_current;
    for (int tries = 0; tries < n; ++tries) {
        ++m_current;
        if (m_current >= n) {
            if (m_set.endAction == 0) {
                QApplication::beep();
                StayOn(start, tries > 0);
                return;
            }
            if (m_set.endAction == 2) {
                m_current = n - 1;
                CloseViewer();
                return;
            }
            m_current = 0;
            ShowWrapNotice();
        }
        if (LoadCurrentPicture(false)) return;
        if (AllFilesBad()) break;
    }
    CloseViewer();
}

void CImageViewer::StayOn(int index, bool reload)
{
    m_current = std::clamp(index, 0, std::max(0, int(m_files->size()) - 1));
    // Files tried on the way replaced the shown picture: show the one the user stays on again.
    if (reload) (void)LoadCurrentPicture(false);  // a failure leaves the window empty, as any
}

// ---- Timers ----

void CImageViewer::SetViewerTimer(int id, int milliseconds)
{
    KillViewerTimer(id);
    const int qtId = startTimer(std::max(0, milliseconds));
    if (qtId != 0) m_timers[id] = qtId;
}

void CImageViewer::KillViewerTimer(int id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    killTimer(it->second);
    m_timers.erase(it);
}

bool CImageViewer::IsViewerTimerArmed(int id) const { return m_timers.count(id) != 0; }

void CImageViewer::timerEvent(QTimerEvent* event)
{
    int id = 0;
    for (const auto& [viewerId, qtId] : m_timers) {
        if (qtId == event->timerId()) id = viewerId;
    }
    switch (id) {
        case kSlideshowTimer:
            AdvanceSlideshow();
            break;
        case kWrapNoticeTimer:
            KillViewerTimer(kWrapNoticeTimer);
            if (m_wrapNotice) {
                m_wrapNotice = false;
                update();
            }
            break;
        case kPointerTimer:
            OnPointerTimer();
            break;
        default:
            QWidget::timerEvent(event);
            break;
    }
}

// ---- Settings ----

void CImageViewer::OnOptionsChanged()
{
    const ViewerFitOptions fitBefore = FitOptions();
    const std::string movieZoomBefore = m_set.movieZoom;
    m_serializer.Load();
    HoldSettingsInRange(m_set);
    LoadTransitionUsage();
    // The pointer follows "Hide Cursor" and "OSD Pixel Info" at once; under a dialog of the
    // viewer it stays shown until the dialog ends.
    if (isVisible() && !m_dialogOpen) UpdatePointer();
    if (!m_picture && !m_movieMode) return;
    if (IsSlideshowRunning()) {
        StopSlideshow();
        OnSlideshow();
        return;
    }
    // A new fit rule or movie size applies to what is shown, as the viewer's own commands do.
    const ViewerFitOptions fit = FitOptions();
    if (m_movieMode) {
        if (m_set.movieZoom != movieZoomBefore) {
            const double zoom = std::atof(m_set.movieZoom.c_str());
            SetMovieZoom(zoom > 0 ? zoom : kMovieZoomFit);
        }
    } else if (fit.zoomLock != fitBefore.zoomLock || fit.fitWhat != fitBefore.fitWhat) {
        ApplyFitRules();
    } else if (fit.autoCenter && !fitBefore.autoCenter) {
        // The zoom the user chose stays; only the picture comes to the middle.
        m_geo.CenterX();
        m_geo.CenterY();
    }
    update();
}

void CImageViewer::OnSaveOptions()
{
    m_set.zoom = m_geo.Z;
    m_serializer.Save();
}

// ---- The process-wide face ----

void CreateImageViewer(bool standAlone)
{
    ViewerGlobals& g = Globals();
    ResetReady();
    if (!g.viewer) {
        g.viewer = std::make_unique<CImageViewer>(standAlone);
        g.viewer->CreateViewerWindow();
    }
    SetReady();
}

CImageViewer* GetImageViewer() { return Globals().viewer.get(); }

bool IsViewerVisible()
{
    const CImageViewer* viewer = Globals().viewer.get();
    return viewer && viewer->isVisible();
}

std::string GetViewerFileName()
{
    const CImageViewer* viewer = Globals().viewer.get();
    return viewer ? viewer->GetShownPath() : std::string();
}

bool ShowImageViewer(QWidget* owner, const std::vector<std::string>& files, bool slideshow,
                     bool standAlone, const std::string& firstFile)
{
    ViewerGlobals& g = Globals();
    if (!g.created || !g.viewer) {
        CreateImageViewer(standAlone);
        WaitReady();
        g.created = true;
    }
    g.leftForBrowser = false;
    if (files.empty()) return false;

    QPointer<CImageViewer> viewer = g.viewer.get();
    QPointer<QWidget> ownerGuard = owner;
    viewer->m_leftForBrowser = false;
    viewer->m_closePosted = false;
    viewer->SetFileList(files, firstFile);
    viewer->SetStandAlone(standAlone);
    viewer->SetOwner(owner);

    const std::vector<std::string>& list = viewer->Files();
    const std::string& current = list[size_t(viewer->CurrentIndex())];
    if (!IsVideoFile(current) && !viewer->LoadCurrentPicture(false)) {
        viewer->ShowPointer();
        ShowMessageText(owner, CannotShowText(firstFile.empty() ? current : firstFile), MB_ICONSTOP,
                        MB_OK);
        return false;
    }
    if (slideshow) {
        viewer->OnSlideshow();
        if (viewer->Options().slideRandom) viewer->AdvanceSlideshow();
    }
    if (viewer->AllFilesBad()) {
        viewer->ShowPointer();
        ShowMessage(owner, IDS_VIEWER_NO_SHOWABLE_FILE, MB_ICONSTOP, MB_OK);
        return false;
    }

    viewer->m_lastMouse = viewer->mapFromGlobal(QCursor::pos());

    // Shown from a modal dialog (the download's "view full-screen"), the viewer must not be
    // blocked by that dialog: it becomes the modal window itself until it is hidden again.
    viewer->setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal
                                                                : Qt::NonModal);
    viewer->show();
    viewer->raise();
    viewer->setEnabled(true);
    viewer->UpdatePointer();
    viewer->activateWindow();
    viewer->repaint();

    if (IsVideoFile(viewer->Files()[size_t(viewer->CurrentIndex())]))
        (void)viewer->LoadCurrentPicture(false);  // a movie that cannot play shows nothing

    if (viewer && viewer->isVisible() && !viewer->m_closePosted) {
        viewer->ShowPointer();
        ShowMessage(viewer, IDS_VIEWER_HINT, MB_ICONINFORMATION, MB_OK, 5303);
        if (viewer) viewer->UpdatePointer();
    }
    if (viewer && viewer->isVisible() && !viewer->m_closePosted &&
        IsRawFile(viewer->GetShownPath()) && ClumMessageBox::GetRememberedAnswer(5403) == 0) {
        viewer->ShowPointer();
        if (ShowMessage(viewer, IDS_VIEWER_RAW_HINT, MB_ICONINFORMATION, MB_YESNO, 5403) == IDYES)
            ShowPreferences(3, viewer);
        if (viewer) viewer->UpdatePointer();
    }

    if (viewer && viewer->isVisible() && !viewer->m_closePosted) {
        viewer->setFocus();
        // The private loop: it ends with the viewer's close, with the window hidden, with the
        // viewer gone, or with the application quitting.
        QEventLoop loop;
        QObject::connect(viewer, &CImageViewer::viewerClosed, &loop, &QEventLoop::quit);
        QObject::connect(viewer, &QObject::destroyed, &loop, &QEventLoop::quit);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
        CHideWatcher hideWatcher(&loop);
        viewer->installEventFilter(&hideWatcher);
        loop.exec();
        if (viewer) viewer->removeEventFilter(&hideWatcher);
    }

    if (viewer) {
        viewer->ShowPointer();
        viewer->hide();
        viewer->setEnabled(false);
        viewer->m_closePosted = false;
        if (g.closeRequest) {
            g.closeRequest = false;
            g.viewer.reset();
            g.created = false;
        }
    }
    if (ownerGuard) {
        ownerGuard->raise();
        ownerGuard->activateWindow();
    }
    return g.leftForBrowser;
}

void CloseImageViewer()
{
    ViewerGlobals& g = Globals();
    if (g.viewer && !g.created) WaitReady();
    if (!g.viewer) return;
    if (g.viewer->isVisible()) {
        g.closeRequest = true;
        g.viewer->CloseViewer();
        return;
    }
    g.viewer.reset();
    g.created = false;
}

bool CHideWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && m_loop) m_loop->quit();
    return QObject::eventFilter(watched, event);
}
