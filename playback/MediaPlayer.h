// The one player through which the program shows a movie or plays a sound clip: the viewer shows
// movies with it and plays the slideshow's sound file with a second one; the players of shows
// will use it too.
//
// A clip opened with a parent widget plays in a child window placed at a rectangle of that
// parent, with an optional control bar (play/pause button and position slider, 16 pixels high)
// below the picture. A clip opened without a parent plays its sound only. The player window
// exists only while a clip is open. Playing runs through Qt Multimedia; a clip that cannot be
// opened or played leaves the player closed (IsOpen false) and shows no message: callers test
// IsOpen, and clipFailed tells them of a clip that failed once playing.
//
// The mute state is shared by every player of the process: muting one mutes the next clip opened
// in any player, and constructing a player clears it.
//
// Threads: a player is used on the UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include <QEvent>

#include "playback/VideoInfo.h"

class QSlider;
class QTimer;
class QToolButton;
class QWidget;
class CMediaPlayerWindow;
namespace mediamodule {
class BackEnd;
struct Api;
}  // namespace mediamodule

// True for the extensions the player treats as sound only (".wav", ".mp3", ".wma").
bool IsAudioOnlyFile(const std::string& path);

class CMediaPlayer : public QObject
{
    Q_OBJECT
public:
    // Height of the control bar under the picture, in pixels.
    static constexpr int kControlBarHeight = 16;

    CMediaPlayer();
    ~CMediaPlayer() override;
    CMediaPlayer(const CMediaPlayer&) = delete;
    CMediaPlayer& operator=(const CMediaPlayer&) = delete;

    // Programs that carry the back-end in themselves (the show players, which must not load
    // lumbra's modules) hand it over here before the first clip opens; the module is then
    // never loaded.
    static void SetBuiltInBackEnd(const mediamodule::Api* api);

    // Closes any open clip and opens path. With a parent the player window becomes a child of
    // the parent at rect (in the parent's coordinates) and shows the picture, with the control
    // bar below it when SetShowControls is on (never for a sound-only file, IsAudioOnlyFile);
    // without a parent only the sound plays. The clip
    // starts playing at once. Success shows as IsOpen.
    void Open(const std::string& path, QWidget* parent, const QRect& rect);
    // True while a clip is open (from a successful Open until Close or a playing error).
    bool IsOpen() const;
    // Stops playing, releases the clip and removes the player window; harmless when closed.
    void Close();
    // The path of the open clip; empty when closed.
    const std::string& Path() const { return m_path; }

    // Whether the clip starts again at its end instead of ending (default off); takes effect at
    // once.
    void SetRepeat(bool repeat);
    bool Repeat() const { return m_repeat; }
    // Pause and resume the open clip; false when nothing is open.
    bool Pause();
    bool Resume();
    // True when the open clip has a sound track, respectively a moving picture (false when
    // nothing is open). Known as soon as Open returns.
    bool HasAudio() const;
    bool HasVideo() const;
    // True while the open clip is playing (not paused, not ended).
    bool IsPlaying() const;
    // Mutes (true) or unmutes the sound of this clip and of every clip opened later in any
    // player.
    void Mute(bool mute);
    static bool IsMuted();
    // Whether this player's sound output is muted at the moment.
    bool OutputMuted() const;

    // The length of the open clip in milliseconds and the position in it; -1 when nothing is
    // open or the length is not known (yet).
    int64_t GetLength() const;
    int64_t GetPositionMs() const;

    // The open clip's frames (-1 when nothing is open, 0 for a clip without a picture), its
    // frames per second (-1.0 when nothing is open, 0 when the file does not tell) and the frame
    // shown now, counted from 0 (-1 when nothing is open).
    int64_t GetFrameCount() const;
    double GetFrameRate() const;
    int64_t GetPosition() const;
    // Plays only frames first to last (exclusive) of the open clip: a negative first becomes
    // 0, a last beyond the clip its frame count, a reversed pair is swapped and an empty one
    // made one frame long. The clip goes to first and keeps playing or resting as it was; at
    // last it ends as at the clip's end (and starts again at first when repeating). Every Open
    // selects the whole clip.
    void SetSelection(int64_t first, int64_t last);
    int64_t SelectionFirst() const { return m_selectionFirst; }
    int64_t SelectionLast() const;
    // Writes the selection to output as a stream copy (see CopyVideoRange): through a new file
    // beside it that then replaces it, so that a failure leaves output as it was. Writing over
    // the open clip closes it first. False when nothing is open or the copy fails.
    bool SaveSelection(const std::string& output);
    // The control bar has no frame step buttons to hide: kept for callers that ask.
    void HideStepButtons() {}

    // Whether the control bar is shown under the picture (default on); set before Open.
    void SetShowControls(bool show);
    bool ShowControls() const { return m_showControls; }
    // Whether mouse moves over the player window are passed on to the parent (default off), so
    // the parent's pointer handling keeps working over the movie. Moves without a button held
    // reach a parent only when it tracks the mouse (QWidget::setMouseTracking).
    void SetForwardMouse(bool forward);
    // Whether a double click toggles full-screen playback (default on); when off the double
    // click is passed on to the parent instead.
    void SetFullScreenAllowed(bool allowed);
    // Switches full-screen playback of the open clip's picture on or off; nothing when not
    // allowed or when no picture is shown.
    void ToggleFullScreen();
    bool IsFullScreen() const;

    // Moves the player window to rect of the parent; the picture takes the rectangle less the
    // control bar.
    void MoveTo(const QRect& rect);
    // The player window while a clip with a parent is open, else null; and the controls of its
    // bar (null when the bar is off).
    QWidget* Window() const;
    QSlider* PositionSlider() const;
    QToolButton* PlayButton() const;
    QToolButton* MuteButton() const;

    // The rectangle in which a clip of frame size width x height is shown inside area, control
    // bar included (its height is added to the frame height when withControls is set): shrunk to
    // fit when larger than the area, enlarged to fit when enlarge is set and it is smaller in
    // both directions, aspect ratio kept, centred. Empty (all zero) when width or height is 0.
    static QRect GetDisplayRect(int width, int height, const QRect& area, bool enlarge,
                                bool withControls = true);
    // GetDisplayRect for the frame size of a movie file (empty when the size cannot be read).
    static QRect GetClipDisplayRect(const std::string& path, const QRect& area, bool enlarge,
                                    bool withControls = true);

signals:
    // The open clip played to its end and does not repeat (queued to the UI thread).
    void clipEnded();
    // The clip at path could not be played after it had opened (no decoder for its streams, a
    // damaged file) and the player has closed; reason is the back-end's, maybe empty. Queued
    // to the UI thread, after clipEnded.
    void clipFailed(const QString& path, const QString& reason);

private:
    friend class CMediaPlayerWindow;
    void RetireBackEnd();
    // Makes the back-end of the open clip and starts it; false when none can be made.
    bool StartBackEnd();
    void CheckStall();
    void OnEndOfMedia();
    void OnPlayingFailed(const QString& reason);
    void PostClipEnded();
    void OnDoubleClick(const QPoint& posInWindow);
    void OnMouseMove(const QPoint& posInWindow, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers modifiers);
    void ForwardToParent(QEvent::Type type, const QPoint& posInWindow, Qt::MouseButton button,
                         Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void UpdateSlider();
    void OnSliderPressed();
    void OnSliderMoved(int value);
    void OnSliderReleased();
    void OnPlayButton();
    void CheckSelectionEnd();
    void SeekTo(int64_t ms);
    int64_t FrameToMs(int64_t frame) const;
    // The open clip's frames, counted when first asked for: most clips are only played.
    const VideoFrames& Frames() const;

    struct ReleaseBackEnd
    {
        void operator()(mediamodule::BackEnd* backEnd) const;
    };
    // The back-end exists while a clip is open (IsOpen implies it); it lives in a module loaded
    // with the first clip (playback/MediaModule.h).
    std::unique_ptr<mediamodule::BackEnd, ReleaseBackEnd> m_player;
    std::unique_ptr<QTimer> m_sliderTimer;
    std::unique_ptr<QTimer> m_stallTimer;
    int64_t m_lastPosition = -1;
    int m_stallChecks = 0;
    QPointer<CMediaPlayerWindow> m_window;
    std::string m_path;
    // The clip held open for a back-end that cannot name it; -1 when none.
    int m_source = -1;
    MediaStreams m_streams;
    mutable VideoFrames m_frames;
    mutable bool m_framesCounted = false;
    int64_t m_selectionFirst = 0;
    int64_t m_selectionLast = -1;  // -1: to the clip's end
    std::unique_ptr<QTimer> m_selectionTimer;
    uint64_t m_generation = 0;
    int m_dragResume = -1;    // while the slider is dragged: 1 the clip was playing, 0 it was not
    int m_forwarding = 0;     // depth of mouse events being passed on to the parent
    int m_restartsLeft = 0;   // fresh back-ends the open clip may still get after a failure
    int64_t m_soughtMs = -1;  // the place last sought in the open clip, -1 before any seek
    bool m_open = false;
    bool m_outputMuted = false;  // the sound output's mute state, for the next back-end too
    bool m_repeat = false;
    bool m_showControls = true;
    bool m_forwardMouse = false;
    bool m_fullScreenAllowed = true;
};
