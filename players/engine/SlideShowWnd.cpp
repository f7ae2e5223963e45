/*
 * Plays the items of a show in one window. ShowNextPicture is the hub: the start, the slide timer,
 * the end of a clip and the step back all lead to it, and it either fits a decoded picture or
 * hands the item to the movie player. StartTransition then blends from the picture before or
 * paints at once, and only after that does the delay of a picture begin; a movie moves on by its
 * clip end instead. The transition runner reads m_current, so a running transition is waited for
 * before that picture is replaced. Once StopPlaying has set m_stopped, neither the timer nor a
 * clip can bring up another item.
 */
#include "players/engine/SlideShowWnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
#include <cstdio>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "playback/VideoInfo.h"
#include "playback/MediaPlayer.h"
#include "imaging/transitions/GlTransitions.h"
#include "players/engine/PlayerPicture.h"

namespace players {

CSlideShowWnd::CSlideShowWnd(std::unique_ptr<CPlayerShow> show, QWidget* parent)
    : QWidget(parent),
      m_show(std::move(show)),
      m_movie(std::make_unique<CMediaPlayer>()),
      m_music(std::make_unique<CMediaPlayer>()),
      m_transitions(std::make_unique<CTransitionRunner>(this))
{
    // The window must therefore be made with new and must not be deleted by its owner after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // Every pixel is painted in one pass over a black fill: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Single shot, because each picture arms its own delay once its transition is over; a
    // repeating timer would count the transition in.
    m_slideTimer.setSingleShot(true);
    connect(&m_slideTimer, &QTimer::timeout, this, &CSlideShowWnd::ShowNextPicture);
    m_movie->SetShowControls(false);
    m_movie->SetFullScreenAllowed(false);
    connect(m_movie.get(), &CMediaPlayer::clipEnded, this, &CSlideShowWnd::OnClipEnded);
    connect(m_music.get(), &CMediaPlayer::clipEnded, this, &CSlideShowWnd::OnClipEnded);

    const media::SlideshowPayload& payload = m_show->Payload();
    if (payload.useTransitions)
        for (int k = 0; k < kBuiltInTransitionCount; ++k)
            m_effects[k] = payload.effectFlags[size_t(k)] != 0;
}

CSlideShowWnd::~CSlideShowWnd()
{
    // StopPlaying clears the flag when it restores the pointer, so the override cursor is taken
    // back once, whichever of the two comes first.
    if (m_cursorHidden) QGuiApplication::restoreOverrideCursor();
    // Closing has ended any transition already; one still running here (a window destroyed
    // without being closed) is stopped and ends after its frame.
    m_transitions.reset();
    // Both players let go of their files before the folder holding them is deleted.
    m_movie->Close();
    m_music->Close();
    m_temp.Clear();
}

int CSlideShowWnd::ItemCount() const { return m_show->ItemCount(); }

void CSlideShowWnd::Start(const QRect& rect)
{
    const media::SlideshowPayload& payload = m_show->Payload();
    ClearTransitionMasks();
    if (payload.useTransitions) {
        for (const media::PayloadMask& mask : payload.masks) {
            std::string error;
            const std::string path = m_temp.Write(mask.bitmap, ".bmp", &error);
            if (path.empty()) {
                std::fprintf(stderr, "A transition mask of the show is left out: %s\n",
                             error.c_str());
                continue;
            }
            // The stored flag asks for the coarse scaling; the smooth one is the default.
            AddTransitionMask({path, mask.resize == 0 ? 1 : 0});
        }
    }

    // The size is taken from rect and has to be set before ShowNextPicture, which fits each
    // picture to it.
    setGeometry(rect);
    m_windowWidth = rect.width();
    m_windowHeight = rect.height();
    show();

    if (const std::optional<std::string> music = m_show->Music()) {
        std::string error;
        const std::string path = m_temp.Write(*music, payload.musicExtension, &error);
        // Music that cannot be written or opened is simply not heard.
        if (!path.empty())
            m_music->Open(path, nullptr, QRect());
        else
            std::fprintf(stderr, "The show's music cannot be played: %s\n", error.c_str());
    }
    // ShowNextPicture counts up first, so -1 makes it begin with item 0.
    m_index = -1;
    ShowNextPicture();
}

void CSlideShowWnd::StartFullScreen()
{
    // Set before the window is shown, since changing the flags of a visible window hides it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QGuiApplication::applicationName());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_cursorHidden = true;
    Start(area);
    // A show without items and without loop has already closed the window inside Start. Its
    // deletion waits for the event loop, so the object is still valid here, but showing it again
    // would undo the close.
    if (!isVisible()) return;
    showFullScreen();
    raise();
    activateWindow();
    setFocus();
}

void CSlideShowWnd::ShowNextPicture()
{
    if (m_stopped) return;
    // The runner still reads m_current, which is reset below. The stop flag is looked at again in
    // case the window was stopped during the wait, and the timer is stopped only afterwards
    // because the end of a transition arms it.
    WaitForTransition();
    if (m_stopped) return;
    m_slideTimer.stop();
    if (m_itemIsMovie) m_movie->Close();
    m_current.reset();
    m_currentImage = QImage();

    ++m_index;
    m_itemIsMovie = false;
    // With three looping items, index 2 becomes 3 and then 0. Without loop, close() runs
    // StopPlaying through closeEvent.
    if (m_index >= ItemCount()) {
        if (!m_show->Payload().loop) {
            close();
            return;
        }
        m_index = 0;
    }
    if (ItemCount() == 0) {
        // A looping show without items stays on a black window.
        m_index = -1;
        update();
        return;
    }

    std::unique_ptr<CqvImage> from;
    // A movie already written out is not read again.
    const std::optional<std::string> bytes =
        m_movieCache.count(m_index) == 0 ? m_show->Item(m_index) : std::nullopt;
    // Whatever does not decode as a picture is tried as a movie. A movie already in the cache has
    // no bytes here and goes straight to that branch.
    std::unique_ptr<CqvImage> decoded;
    if (bytes) decoded = DecodeShowPicture(*bytes, int(m_windowWidth), int(m_windowHeight));
    if (decoded) {
        m_caption = ReadJpegUserComment(*bytes);
        // A movie with sound may have paused the music.
        m_music->Resume();
        std::unique_ptr<CqvImage> fitted = FitPicture(*decoded, m_windowWidth, m_windowHeight);
        decoded.reset();
        if (fitted) {
            // Both pictures are padded to one common size, so that the transition works on equal
            // frames. In a 1920 x 1080 window, 800 x 600 followed by 1000 x 500 gives 1000 x 600,
            // with m_origin at (460, 240). For the first picture, or the first after a movie, from
            // stays null.
            const int w = std::max(fitted->width, m_previous ? m_previous->width : 0);
            const int h = std::max(fitted->height, m_previous ? m_previous->height : 0);
            if (m_previous) from = FitPicture(*m_previous, m_windowWidth, m_windowHeight, w, h);
            m_previous.reset();
            SetCurrent(FitPicture(*fitted, m_windowWidth, m_windowHeight, w, h));
            // Kept without the padding: otherwise the common size could only grow from picture to
            // picture.
            m_previous = std::move(fitted);
            m_origin = QPoint(int((m_windowWidth - w) * 0.5), int((m_windowHeight - h) * 0.5));
        }
    } else {
        ShowMovie(m_index, MovieFile(m_index, bytes));
    }
    emit itemShown(m_index);
    StartTransition(std::move(from));
}

void CSlideShowWnd::ShowPreviousPicture()
{
    if (m_stopped || ItemCount() == 0) return;
    WaitForTransition();
    // Two back, because ShowNextPicture adds one. With five items, index 3 becomes 1 and then 2;
    // index 0 becomes -2, is lifted to 3 and ends at 4, the last item.
    m_index -= 2;
    if (m_index < -1) m_index += ItemCount();
    ShowNextPicture();
}

std::string CSlideShowWnd::MovieFile(int index, const std::optional<std::string>& bytes)
{
    // The file stays until the window is destroyed, so a looping show writes each movie once.
    if (auto it = m_movieCache.find(index); it != m_movieCache.end()) return it->second;
    if (!bytes) return {};
    std::string error;
    const std::string path = m_temp.Write(*bytes, m_show->Extension(index), &error);
    if (path.empty()) {
        std::fprintf(stderr, "Item %d of the show cannot be played: %s\n", index + 1,
                     error.c_str());
        // Nothing is cached on failure, so the item is read and written anew the next time it
        // comes up.
        return {};
    }
    m_movieCache[index] = path;
    return path;
}

void CSlideShowWnd::ShowMovie(int index, const std::string& path)
{
    (void)index;
    m_itemIsMovie = true;
    // The picture after a movie has nothing to blend from and appears without a transition.
    m_previous.reset();
    if (!path.empty()) {
        // At its own size when it fits, else shrunk to the window keeping its aspect ratio.
        int width = 0, height = 0;
        (void)GetVideoSize(path, width, height);  // 0 x 0 when unknown: the whole window
        QRect area(0, 0, int(m_windowWidth), int(m_windowHeight));
        const QRect place = CMediaPlayer::GetDisplayRect(width, height, area, false, false);
        m_movie->Open(path, this, place.isEmpty() ? area : place);
    }
    if (!m_movie->IsOpen()) {
        // An item that neither decodes nor plays stays on screen for the delay, black, and the
        // show goes on.
        m_itemIsMovie = false;
        // With the flag cleared, StartTransition arms the slide timer; no clip end would come to
        // move the show on.
        return;
    }
    // One sound at a time: the music wins over a muted movie if the show asks for it, else a movie
    // with sound pauses the music, and a silent movie leaves it playing.
    if (m_show->Payload().musicOverMovies) {
        m_movie->Mute(true);
        m_music->Resume();
    } else if (m_movie->HasAudio()) {
        m_music->Pause();
    } else {
        m_music->Resume();
    }
}

void CSlideShowWnd::SetCurrent(std::unique_ptr<CqvImage> picture)
{
    // The two are kept in step: transitions read m_current, while paintEvent draws m_currentImage.
    m_current = std::move(picture);
    m_currentImage = m_current ? ToQImage(*m_current) : QImage();
}

void CSlideShowWnd::StartTransition(std::unique_ptr<CqvImage> from)
{
    // No blend for a movie (m_current is null), without a picture before, or in a window that is
    // not visible. The item is painted at once, and only a picture gets the timer.
    if (!m_show->Payload().useTransitions || !from || !m_current || !isVisible()) {
        from.reset();
        repaint();
        if (!m_itemIsMovie) ArmSlideTimer();
        return;
    }
    PrepareGlTransitions();
    // The runner takes over from but only borrows m_current, which must stay alive until the
    // transition has ended.
    m_transitions->StartRandom(std::move(from), m_current.get(), m_effects,
                               float(m_show->Payload().transitionDuration),
                               [this](bool) { OnTransitionEnded(); });
}

void CSlideShowWnd::OnTransitionEnded()
{
    // paintEvent prefers a frame of the runner to the still picture, so the frames have to go
    // before the repaint.
    m_transitions->ClearFrames();
    repaint();
    ArmSlideTimer();
}

void CSlideShowWnd::WaitForTransition()
{
    // The window keeps painting while the engine finishes its frame; input waits and is
    // handled afterwards, in its order.
    m_transitions->Wait();
    m_transitions->ClearFrames();
}

void CSlideShowWnd::ArmSlideTimer()
{
    if (m_stopped) return;
    // The delay is in seconds: 3.5 gives 3500 ms. It is capped as a double, because converting a
    // value beyond the range of int is undefined.
    m_slideTimer.start(int(std::min(m_show->Payload().delay * 1000.0, 2147483647.0)));
}

void CSlideShowWnd::OnClipEnded()
{
    // The end of the music moves the show on as well when a movie is playing: the show never
    // waits for a sound that has stopped.
    if (m_itemIsMovie) ShowNextPicture();
}

void CSlideShowWnd::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    bool drewFrame = false;
    QImage frame;
    QRect frameRect;
    // A frame's position is relative to the padded picture, hence the shift by m_origin. While a
    // movie plays there is neither frame nor picture, and the window stays black around it.
    if (m_transitions->LatestFrame(frame, frameRect)) {
        painter.drawImage(m_origin + frameRect.topLeft(), frame);
        drewFrame = true;
        ++m_paintedFrames;
    }
    if (!drewFrame && !m_currentImage.isNull()) painter.drawImage(m_origin, m_currentImage);

    if (m_caption.empty()) return;
    QFont font("Verdana");
    font.setPointSize(12);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString caption = QString::fromStdString(m_caption);
    const int cx = metrics.horizontalAdvance(caption);
    const int cy = metrics.height();
    const int wx = metrics.horizontalAdvance(QStringLiteral("WW"));
    const int w = cx + wx;
    // A caption too wide or too tall for the window is not drawn.
    if (w >= m_windowWidth || cy >= m_windowHeight) return;
    // In a 1920 x 1080 window with cx 300, cy 20 and wx 36, the black box is 336 wide at x 792 and
    // runs from y 1030 to 1070. The text starts at 1044, and its rectangle is twice the text's
    // width, centred on the window.
    const int x = int((m_windowWidth - w) * 0.5);
    const int y = int(m_windowHeight - 2.5 * cy);
    painter.fillRect(QRect(x, y, w, 2 * cy), Qt::black);
    painter.setPen(Qt::white);
    const int top = int(m_windowHeight - wx);
    painter.drawText(QRect(int(m_windowWidth * 0.5) - cx, top, 2 * cx, cy),
                     Qt::AlignHCenter | Qt::AlignTop, caption);
}

void CSlideShowWnd::StopPlaying()
{
    // May be called more than once, by a deriving window and again by closeEvent; later calls do
    // nothing.
    if (m_stopped) return;
    // Hidden first, so that the window is gone from the screen while the transition winds down.
    hide();
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
    WaitForTransition();
    m_stopped = true;
    m_slideTimer.stop();
    m_music->Close();
    m_movie->Close();
}

void CSlideShowWnd::closeEvent(QCloseEvent* event)
{
    StopPlaying();
    QWidget::closeEvent(event);
}

}  // namespace players
