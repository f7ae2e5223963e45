#include "playback/MediaPlayer.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPalette>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QKeyEvent>
#include <algorithm>
#include <functional>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "playback/VideoInfo.h"
#include "playback/MediaModule.h"
#include "playback/ModuleLoader.h"
#include "framework/FileUtils.h"
#include "platform/FileOps.h"

namespace {

// Shared by every player of the process (see the header).
bool g_muted = false;

constexpr int kButtonWidth = 17;
constexpr int kSeparatorWidth = 7;
constexpr int kSliderRange = 10000;
constexpr int kSliderTimerMs = 100;
// How often a clip that fails at its start is tried again with a fresh back-end.
constexpr int kRestarts = 2;
// The first part of a clip (milliseconds), in which such a failure counts as one at its start.
constexpr int64_t kStartMs = 1000;
// How often, and for how long, a playing clip's position is watched for standing still.
constexpr int kStallCheckMs = 250;
constexpr int kStallMs = 3000;
// How often a clip playing a part of itself is checked for the end of that part.
constexpr int kSelectionCheckMs = 20;

std::string LowerExtension(const std::string& path)
{
    const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The back-end module, loaded when the first clip opens and kept for the process; null when it
// is missing or of another build, so that clips then simply do not open.
const mediamodule::Api* g_builtInBackEnd = nullptr;

const mediamodule::Api* BackEndModule()
{
    if (g_builtInBackEnd != nullptr) return g_builtInBackEnd;
    static const mediamodule::Api* const api = modules::LoadApi<mediamodule::Api>(
        mediamodule::kModuleName, mediamodule::kEntryName, mediamodule::kApiVersion,
        "movies and sounds cannot be played");
    return api;
}

}  // namespace

void CMediaPlayer::SetBuiltInBackEnd(const mediamodule::Api* api) { g_builtInBackEnd = api; }

bool IsAudioOnlyFile(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    return ext == ".wav" || ext == ".mp3" || ext == ".wma";
}

// The clip's picture: the back-end hands over its frames as images, and the widget paints the
// latest one scaled into itself.
class CMediaVideoSurface : public QWidget
{
public:
    explicit CMediaVideoSurface(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

    void SetFrame(const QImage& frame)
    {
        m_frame = frame;
        update();
    }
    const QImage& Frame() const { return m_frame; }

    // Shows the picture over the whole screen, or back in its place in the player.
    void SetFullScreen(bool on)
    {
        if (on == m_fullScreen) return;
        m_fullScreen = on;
        if (on) {
            // The screen the player is on, covered also where no window manager does it.
            const QRect screen = this->screen()->geometry();
            setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
            setGeometry(screen);
            showFullScreen();
        } else {
            setWindowFlags(windowFlags() & ~(Qt::Window | Qt::FramelessWindowHint));
            showNormal();
            show();
        }
    }
    bool IsFullScreen() const { return m_fullScreen; }
    // What a double click or Escape does while the picture fills the screen.
    void SetLeaveFullScreen(std::function<void()> leave) { m_leave = std::move(leave); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (!m_fullScreen) return QWidget::mouseDoubleClickEvent(event);
        if (m_leave) m_leave();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_fullScreen || event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
        if (m_leave) m_leave();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_frame.isNull()) return;
        QSize size = m_frame.size();
        size.scale(this->size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }

private:
    QImage m_frame;
    std::function<void()> m_leave;
    bool m_fullScreen = false;
};

// The player window: the picture on top, the control bar (play/pause, separator, position
// slider, separator, mute) along the bottom. It watches the mouse over itself and its children
// so that double clicks and moves can reach the viewer behind it.
class CMediaPlayerWindow : public QWidget
{
public:
    CMediaPlayerWindow(CMediaPlayer& owner, QWidget* parent, bool showControls)
        : QWidget(parent), m_owner(&owner)
    {
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setMouseTracking(true);

        m_video = new CMediaVideoSurface(this);
        m_video->SetLeaveFullScreen([this] {
            if (m_owner) m_owner->ToggleFullScreen();
        });
        Watch(m_video);
        if (showControls) {
            m_playButton = new QToolButton(this);
            m_playButton->setAutoRaise(true);
            m_playButton->setFocusPolicy(Qt::NoFocus);
            m_slider = new QSlider(Qt::Horizontal, this);
            m_slider->setRange(0, kSliderRange);
            m_slider->setEnabled(false);
            m_slider->setFocusPolicy(Qt::NoFocus);
            m_muteButton = new QToolButton(this);
            m_muteButton->setAutoRaise(true);
            m_muteButton->setFocusPolicy(Qt::NoFocus);
            for (QWidget* child :
                 {static_cast<QWidget*>(m_playButton), static_cast<QWidget*>(m_slider),
                  static_cast<QWidget*>(m_muteButton)})
                Watch(child);
        }
    }

    CMediaVideoSurface* Video() const { return m_video; }
    QToolButton* PlayButton() const { return m_playButton; }
    QToolButton* MuteButton() const { return m_muteButton; }
    QSlider* Slider() const { return m_slider; }
    int BarHeight() const { return m_slider != nullptr ? CMediaPlayer::kControlBarHeight : 0; }

    void LayoutChildren()
    {
        const int w = width();
        const int h = height();
        const int bar = BarHeight();
        if (!m_video->IsFullScreen()) m_video->setGeometry(0, 0, w, std::max(0, h - bar));
        if (bar == 0) return;
        const int top = h - bar;
        m_playButton->setGeometry(0, top, kButtonWidth, bar);
        m_muteButton->setGeometry(std::max(0, w - kButtonWidth), top, kButtonWidth, bar);
        const int sliderLeft = kButtonWidth + kSeparatorWidth;
        m_slider->setGeometry(sliderLeft, top, std::max(0, w - 2 * sliderLeft), bar);
    }

    void ShowPlaying(bool playing)
    {
        if (m_playButton != nullptr)
            m_playButton->setIcon(
                style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    }
    void ShowMuted(bool muted)
    {
        if (m_muteButton != nullptr)
            m_muteButton->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted
                                                              : QStyle::SP_MediaVolume));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        LayoutChildren();
    }

    // Double clicks and moves over the picture, and those the controls leave, end here: they go
    // on to the parent only as the player's flags say.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_owner) m_owner->OnDoubleClick(event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_owner)
            m_owner->OnMouseMove(event->position().toPoint(), event->buttons(), event->modifiers());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The picture's own surface may come as a child of the video widget later: moves over
        // it must reach this window as well.
        if (event->type() == QEvent::ChildAdded)
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                Watch(child);
        (void)watched;
        return false;
    }

private:
    void Watch(QWidget* widget)
    {
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->setMouseTracking(true);
            child->installEventFilter(this);
        }
    }

    QPointer<CMediaPlayer> m_owner;
    CMediaVideoSurface* m_video = nullptr;
    QToolButton* m_playButton = nullptr;
    QToolButton* m_muteButton = nullptr;
    QSlider* m_slider = nullptr;
};

CMediaPlayer::CMediaPlayer()
{
    g_muted = false;
    m_sliderTimer = std::make_unique<QTimer>();
    m_sliderTimer->setInterval(kSliderTimerMs);
    connect(m_sliderTimer.get(), &QTimer::timeout, this, &CMediaPlayer::UpdateSlider);
    m_stallTimer = std::make_unique<QTimer>();
    m_stallTimer->setInterval(kStallCheckMs);
    connect(m_stallTimer.get(), &QTimer::timeout, this, &CMediaPlayer::CheckStall);
    m_selectionTimer = std::make_unique<QTimer>();
    m_selectionTimer->setInterval(kSelectionCheckMs);
    connect(m_selectionTimer.get(), &QTimer::timeout, this, &CMediaPlayer::CheckSelectionEnd);
}

CMediaPlayer::~CMediaPlayer() { Close(); }

void CMediaPlayer::ReleaseBackEnd::operator()(mediamodule::BackEnd* backEnd) const
{
    backEnd->Release();
}

void CMediaPlayer::RetireBackEnd()
{
    // Freed later by the back-end itself: Close may run inside one of its own reports.
    m_player.reset();
}

void CMediaPlayer::Open(const std::string& path, QWidget* parent, const QRect& rect)
{
    Close();
    if (path.empty() || !FileExists(path) || access(path.c_str(), R_OK) != 0) return;
    // The container is read first so that a file that is no clip fails here, at once, and so
    // that HasAudio answers before the back-end has loaded the clip.
    MediaStreams streams;
    if (!GetMediaStreams(path, streams)) return;
    m_streams = streams;
    m_selectionFirst = 0;
    m_selectionLast = -1;

    if (parent != nullptr) {
        // Sound-only files show no bar, as their window shows no picture to go with it.
        m_window = new CMediaPlayerWindow(*this, parent, m_showControls && !IsAudioOnlyFile(path));
        m_window->setGeometry(rect);
        m_window->LayoutChildren();
        m_window->ShowMuted(g_muted);
        m_window->ShowPlaying(true);
        if (QSlider* slider = m_window->Slider()) {
            connect(slider, &QSlider::sliderPressed, this, &CMediaPlayer::OnSliderPressed);
            connect(slider, &QSlider::sliderMoved, this, &CMediaPlayer::OnSliderMoved);
            connect(slider, &QSlider::sliderReleased, this, &CMediaPlayer::OnSliderReleased);
            connect(m_window->PlayButton(), &QToolButton::clicked, this,
                    &CMediaPlayer::OnPlayButton);
            connect(m_window->MuteButton(), &QToolButton::clicked, this,
                    [this] { Mute(!g_muted); });
        }
        m_window->show();
    }

    m_path = path;
    m_open = true;
    ++m_generation;
    m_dragResume = -1;
    m_soughtMs = -1;
    m_restartsLeft = kRestarts;
    m_outputMuted = g_muted;
    if (!StartBackEnd()) {
        Close();
        return;
    }
    if (m_window && m_window->Slider() != nullptr) m_sliderTimer->start();
    m_stallTimer->start();
}

bool CMediaPlayer::StartBackEnd()
{
    // Every clip gets a back-end of its own: one that played a clip into a video output that
    // is gone does not take a second output reliably, and a new clip must never wait for the
    // old one's state.
    const mediamodule::Api* module = BackEndModule();
    if (module == nullptr) return false;
    mediamodule::Events events;
    events.ended = [this] { OnEndOfMedia(); };
    events.failed = [this](const QString& reason) { OnPlayingFailed(reason); };
    events.playingChanged = [this](bool playing) {
        if (m_window) m_window->ShowPlaying(playing);
    };
    events.frame = [this](const QImage& frame) {
        if (m_window) m_window->Video()->SetFrame(frame);
    };
    // Qt names files in UTF-16, so a name that is not UTF-8 would reach the back-end changed:
    // such a clip goes to it as the file this player holds open, named by its number.
    QString source = QString::fromStdString(m_path);
    if (source.toStdString() != m_path) {
        if (m_source < 0) m_source = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_source < 0) return false;
        source = QString("/proc/self/fd/%1").arg(m_source);
    }
    // Without any sound device the back-end plays the sound to none, at its pace.
    m_player.reset(module->open(QFileInfo(source).absoluteFilePath(), m_window != nullptr,
                                m_streams.hasAudio, m_outputMuted, std::move(events)));
    return m_player != nullptr;
}

bool CMediaPlayer::IsOpen() const { return m_open; }

void CMediaPlayer::Close()
{
    m_open = false;
    ++m_generation;
    m_path.clear();
    m_streams = MediaStreams{};
    m_frames = VideoFrames{};
    m_framesCounted = false;
    m_selectionFirst = 0;
    m_selectionLast = -1;
    m_dragResume = -1;
    if (m_selectionTimer) m_selectionTimer->stop();
    if (m_sliderTimer) m_sliderTimer->stop();
    if (m_stallTimer) m_stallTimer->stop();
    m_stallChecks = 0;
    m_lastPosition = -1;
    RetireBackEnd();
    // The back-end opened the clip through its own handle, if at all.
    if (m_source >= 0) close(m_source);
    m_source = -1;
    if (m_window) {
        m_window->hide();
        // A parent that closes the player from a double click or move passed on to it runs
        // inside the window's own event handling: the window then goes once that is over.
        if (m_forwarding > 0)
            m_window->deleteLater();
        else
            delete m_window.data();
        m_window.clear();
    }
}

void CMediaPlayer::SetRepeat(bool repeat) { m_repeat = repeat; }

bool CMediaPlayer::Pause()
{
    if (!m_open) return false;
    m_player->Pause();
    return true;
}

bool CMediaPlayer::Resume()
{
    if (!m_open) return false;
    m_player->Play();
    return true;
}

bool CMediaPlayer::HasAudio() const { return m_open && m_streams.hasAudio; }

bool CMediaPlayer::HasVideo() const { return m_open && m_streams.hasVideo; }

void CMediaPlayer::Mute(bool mute)
{
    g_muted = mute;
    m_outputMuted = mute;
    if (m_player) m_player->SetMuted(mute);
    if (m_window) m_window->ShowMuted(mute);
}

bool CMediaPlayer::IsMuted() { return g_muted; }

bool CMediaPlayer::OutputMuted() const { return m_player ? m_player->IsMuted() : m_outputMuted; }

bool CMediaPlayer::IsPlaying() const { return m_open && m_player->IsPlaying(); }

int64_t CMediaPlayer::GetLength() const
{
    if (!m_open) return -1;
    const int64_t duration = m_player->Duration();
    if (duration > 0) return duration;
    return m_streams.durationMs;
}

int64_t CMediaPlayer::GetPositionMs() const { return m_open ? m_player->Position() : -1; }

const VideoFrames& CMediaPlayer::Frames() const
{
    if (m_open && !m_framesCounted) {
        m_framesCounted = true;
        if (m_streams.hasVideo) (void)CountVideoFrames(m_path, m_frames);
    }
    return m_frames;
}

int64_t CMediaPlayer::GetFrameCount() const { return m_open ? Frames().count : -1; }

double CMediaPlayer::GetFrameRate() const { return m_open ? Frames().frameRate : -1.0; }

int64_t CMediaPlayer::SelectionLast() const
{
    return m_selectionLast < 0 ? std::max<int64_t>(Frames().count, 0) : m_selectionLast;
}

int64_t CMediaPlayer::GetPosition() const
{
    if (!m_open) return -1;
    const VideoFrames& frames = Frames();
    if (frames.frameRate <= 0.0) return 0;
    const auto frame = static_cast<int64_t>(
        std::llround(static_cast<double>(m_player->Position()) * frames.frameRate / 1000.0));
    return std::clamp<int64_t>(frame, 0, std::max<int64_t>(0, frames.count - 1));
}

int64_t CMediaPlayer::FrameToMs(int64_t frame) const
{
    const VideoFrames& frames = Frames();
    if (frames.frameRate <= 0.0) return 0;
    return static_cast<int64_t>(static_cast<double>(frame) * 1000.0 / frames.frameRate);
}

void CMediaPlayer::SetSelection(int64_t first, int64_t last)
{
    if (!m_open) return;
    NormalizeFrameRange(first, last, Frames().count);
    m_selectionFirst = first;
    m_selectionLast = last;
    SeekTo(FrameToMs(first));
    if (m_selectionLast < Frames().count)
        m_selectionTimer->start();
    else
        m_selectionTimer->stop();
}

void CMediaPlayer::CheckSelectionEnd()
{
    if (!m_open || !m_player->IsPlaying() || m_dragResume >= 0) return;
    if (m_player->Position() >= FrameToMs(SelectionLast())) OnEndOfMedia();
}

bool CMediaPlayer::SaveSelection(const std::string& output)
{
    if (!m_open || output.empty()) return false;
    const std::string source = m_path;
    const int64_t first = m_selectionFirst;
    const int64_t last = SelectionLast();
    const bool overOpenClip = platform::IsSameFile(output, source);
    if (SaveVideoRange(source, output, first, last) != CopyOutcome::Done) return false;
    // The clip played was replaced: the player lets it go.
    if (overOpenClip) Close();
    return true;
}

void CMediaPlayer::SetShowControls(bool show) { m_showControls = show; }

void CMediaPlayer::SetForwardMouse(bool forward) { m_forwardMouse = forward; }

void CMediaPlayer::SetFullScreenAllowed(bool allowed) { m_fullScreenAllowed = allowed; }

void CMediaPlayer::ToggleFullScreen()
{
    if (!m_fullScreenAllowed || !m_window) return;
    CMediaVideoSurface* video = m_window->Video();
    if (video->IsFullScreen()) {
        video->SetFullScreen(false);
        m_window->LayoutChildren();
        m_window->setFocus();
    } else {
        video->SetFullScreen(true);
    }
}

bool CMediaPlayer::IsFullScreen() const { return m_window && m_window->Video()->IsFullScreen(); }

void CMediaPlayer::MoveTo(const QRect& rect)
{
    if (!m_window) return;
    m_window->setGeometry(rect);
    m_window->LayoutChildren();
}

QWidget* CMediaPlayer::Window() const { return m_window.data(); }

QSlider* CMediaPlayer::PositionSlider() const { return m_window ? m_window->Slider() : nullptr; }

QToolButton* CMediaPlayer::PlayButton() const
{
    return m_window ? m_window->PlayButton() : nullptr;
}

QToolButton* CMediaPlayer::MuteButton() const
{
    return m_window ? m_window->MuteButton() : nullptr;
}

QRect CMediaPlayer::GetDisplayRect(int width, int height, const QRect& area, bool enlarge,
                                   bool withControls)
{
    if (width <= 0 || height <= 0) return QRect(0, 0, 0, 0);
    int64_t w = width;
    int64_t h = height + (withControls ? kControlBarHeight : 0);
    const int64_t areaW = area.width();
    const int64_t areaH = area.height();
    if (areaW <= 0 || areaH <= 0) return QRect(0, 0, 0, 0);
    if (w > areaW || h > areaH || (enlarge && w < areaW && h < areaH)) {
        const double scale = std::max(static_cast<double>(h) / static_cast<double>(areaH),
                                      static_cast<double>(w) / static_cast<double>(areaW));
        w = static_cast<int64_t>(static_cast<double>(w) / scale);
        h = static_cast<int64_t>(static_cast<double>(h) / scale);
    }
    const int64_t left = area.left() + (areaW - w) / 2;
    const int64_t top = area.top() + (areaH - h) / 2;
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(w),
                 static_cast<int>(h));
}

QRect CMediaPlayer::GetClipDisplayRect(const std::string& path, const QRect& area, bool enlarge,
                                       bool withControls)
{
    int width = 0;
    int height = 0;
    (void)GetVideoSize(path, width, height);  // an unreadable movie stays 0 x 0: empty rectangle
    return GetDisplayRect(width, height, area, enlarge, withControls);
}

void CMediaPlayer::OnEndOfMedia()
{
    if (!m_open) return;
    const int64_t startMs = m_selectionFirst > 0 ? FrameToMs(m_selectionFirst) : 0;
    if (m_repeat) {
        m_player->SetPosition(startMs);
        m_player->Play();
        return;
    }
    // The clip rests at the start of its selection, ready to play again from the control bar.
    if (startMs > 0) {
        m_player->Pause();
        m_player->SetPosition(startMs);
    } else {
        m_player->Stop();
    }
    if (m_window) {
        m_window->ShowPlaying(false);
        if (QSlider* slider = m_window->Slider()) {
            const int64_t duration = m_player->Duration();
            slider->setValue(duration > 0 ? static_cast<int>(startMs * kSliderRange / duration)
                                          : 0);
        }
    }
    PostClipEnded();
}

void CMediaPlayer::CheckStall()
{
    // Some readers of the back-end play a clip to its last frame and never say it has ended:
    // a clip whose position stands still while it should be playing counts as ended, so that
    // a show waiting for it moves on.
    if (!m_open || !m_player->IsPlaying()) {
        m_stallChecks = 0;
        return;
    }
    // A clip that has not started yet is loading, not standing still.
    const int64_t position = m_player->Position();
    if (position != m_lastPosition || position <= 0) {
        m_lastPosition = position;
        m_stallChecks = 0;
        return;
    }
    if (++m_stallChecks * kStallCheckMs >= kStallMs) {
        m_stallChecks = 0;
        OnEndOfMedia();
    }
}

void CMediaPlayer::OnPlayingFailed(const QString& reason)
{
    if (!m_open) return;
    // The back-end now and then fails a clip at its start when it links the streams of the
    // file later than the file starts flowing ("internal data stream error"), and so it does
    // now and then just after a seek; a fresh back-end plays the same clip, from the place
    // sought. A clip that keeps failing, or fails later on, is given up.
    const int64_t position = m_player->Position();
    const bool afterSeek = m_soughtMs >= 0 && position < m_soughtMs + kStartMs;
    if (m_restartsLeft > 0 && (position < kStartMs || afterSeek)) {
        --m_restartsLeft;
        RetireBackEnd();
        if (StartBackEnd() && m_soughtMs > 0) m_player->SetPosition(m_soughtMs);
        return;
    }
    // A clip that cannot be played is over: the player closes, and a show waiting for the
    // clip's end moves on rather than waiting for ever. Whoever shows the clip is told why
    // (queued: a receiver may show a message or open the next clip).
    const QString path = QString::fromStdString(m_path);
    Close();
    PostClipEnded();
    QMetaObject::invokeMethod(
        this, [this, path, reason] { emit clipFailed(path, reason); }, Qt::QueuedConnection);
}

void CMediaPlayer::PostClipEnded()
{
    // Queued, so that a receiver may open the next clip in this player; a notice that an Open
    // or Close overtook is dropped.
    const uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation) emit clipEnded();
        },
        Qt::QueuedConnection);
}

void CMediaPlayer::OnDoubleClick(const QPoint& posInWindow)
{
    if (m_fullScreenAllowed) {
        ToggleFullScreen();
        return;
    }
    ForwardToParent(QEvent::MouseButtonDblClick, posInWindow, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
}

void CMediaPlayer::OnMouseMove(const QPoint& posInWindow, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers modifiers)
{
    if (m_forwardMouse)
        ForwardToParent(QEvent::MouseMove, posInWindow, Qt::NoButton, buttons, modifiers);
}

void CMediaPlayer::ForwardToParent(QEvent::Type type, const QPoint& posInWindow,
                                   Qt::MouseButton button, Qt::MouseButtons buttons,
                                   Qt::KeyboardModifiers modifiers)
{
    if (!m_window) return;
    QWidget* parent = m_window->parentWidget();
    if (parent == nullptr) return;
    const QPoint inParent = m_window->mapToParent(posInWindow);
    QMouseEvent event(type, QPointF(inParent), QPointF(parent->mapToGlobal(inParent)), button,
                      buttons, modifiers);
    // The parent may close this player, or delete it, while it handles the event.
    const QPointer<CMediaPlayer> self(this);
    ++m_forwarding;
    QCoreApplication::sendEvent(parent, &event);
    if (self) --m_forwarding;
}

void CMediaPlayer::UpdateSlider()
{
    QSlider* slider = PositionSlider();
    if (slider == nullptr) return;
    const int64_t duration = m_player->Duration();
    slider->setEnabled(duration > 0 && m_player->IsSeekable());
    if (duration <= 0 || m_dragResume >= 0 || !m_player->IsPlaying()) return;
    slider->setValue(static_cast<int>(m_player->Position() * kSliderRange / duration));
}

void CMediaPlayer::OnSliderPressed()
{
    const bool playing = m_player->IsPlaying();
    m_dragResume = playing ? 1 : 0;
    if (playing) m_player->Pause();
}

void CMediaPlayer::OnSliderMoved(int value)
{
    const int64_t duration = m_player->Duration();
    if (duration > 0) SeekTo(static_cast<int64_t>(value) * duration / kSliderRange);
}

void CMediaPlayer::SeekTo(int64_t ms)
{
    m_soughtMs = ms;
    // A seek gets a fresh back-end of its own should the back-end fail just after it.
    m_restartsLeft = std::max(m_restartsLeft, 1);
    m_player->SetPosition(ms);
}

void CMediaPlayer::OnSliderReleased()
{
    if (QSlider* slider = PositionSlider()) OnSliderMoved(slider->value());
    if (m_dragResume == 1) m_player->Play();
    m_dragResume = -1;
}

void CMediaPlayer::OnPlayButton()
{
    if (!m_open) return;
    if (m_player->IsPlaying())
        m_player->Pause();
    else
        m_player->Play();
}
