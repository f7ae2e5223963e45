// The window that plays a show: each picture centred on black at most at its own size, with its
// EXIF comment as a caption, an animated transition from the picture before, movies in a media
// player inside the window, and the show's music behind it all. It moves on by a timer, at the
// end of a movie (or of the music while a movie plays), or when the deriving window asks it to
// (keys, mouse). The slideshow player and the screensaver derive their windows from it; the
// screensaver's preview uses it as it is.
//
// The window owns every temporary file it writes (masks, music, movies) and removes them all
// when it is destroyed. Transitions run on the transition runner's thread, which composes frames
// and hands them over; the window's thread paints them and never blocks on that thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "imaging/transitions/TransitionEngine.h"
#include "imaging/transitions/TransitionRunner.h"
#include "players/engine/PlayerShow.h"
#include "players/engine/PlayerTempFolder.h"

class CMediaPlayer;
class CqvImage;

namespace players {

class CSlideShowWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CSlideShowWnd(std::unique_ptr<CPlayerShow> show, QWidget* parent = nullptr);
    ~CSlideShowWnd() override;

    // Writes the masks and the music out, places the window at rect (in its parent's
    // co-ordinates, or the screen's for a top-level window), shows it, starts the music and shows
    // the first item. The window deletes itself when it is closed.
    void Start(const QRect& rect);

    // The players' own windows: frameless and on top, over the whole primary screen, with the
    // pointer hidden over the whole screen until the window closes; then Start.
    void StartFullScreen();

    // Shows the item after the current one; after the last one the show starts again (loop) or
    // the window closes.
    void ShowNextPicture();
    // Shows the item before the current one; from the first item the last, also without loop.
    void ShowPreviousPicture();

    int ItemIndex() const { return m_index; }
    int ItemCount() const;
    bool ItemIsMovie() const { return m_itemIsMovie; }
    const std::string& Caption() const { return m_caption; }
    bool TransitionRunning() const { return m_transitions->Running(); }
    const CPlayerShow& Show() const { return *m_show; }
    const std::string& TempFolder() const { return m_temp.Folder(); }
    // Transition frames that reached the screen since the window was made (for measuring).
    int PaintedTransitionFrames() const { return m_paintedFrames; }

signals:
    // An item went on screen (for the tests and the programs' own bookkeeping).
    void itemShown(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Stops the transition, the movie and the music (the window is about to go).
    void StopPlaying();

private:
    void WaitForTransition();
    void StartTransition(std::unique_ptr<CqvImage> from);
    void OnTransitionEnded();
    void ArmSlideTimer();
    void OnClipEnded();
    void SetCurrent(std::unique_ptr<CqvImage> picture);
    void ShowMovie(int index, const std::string& path);
    // The file of a movie item (written once from bytes and kept until the end); empty when it
    // cannot be.
    std::string MovieFile(int index, const std::optional<std::string>& bytes);

    std::unique_ptr<CPlayerShow> m_show;
    std::unique_ptr<CqvImage> m_current;   // fitted and padded; null while a movie plays
    QImage m_currentImage;                 // m_current as Qt paints it
    std::unique_ptr<CqvImage> m_previous;  // fitted, not padded: the next transition's start
    std::string m_caption;
    double m_windowWidth = 0, m_windowHeight = 0;
    int m_index = -1;
    bool m_itemIsMovie = false;
    bool m_effects[kBuiltInTransitionCount] = {};
    std::unique_ptr<CMediaPlayer> m_movie;
    std::unique_ptr<CMediaPlayer> m_music;
    QTimer m_slideTimer;
    QPoint m_origin;
    CPlayerTempFolder m_temp;
    std::map<int, std::string> m_movieCache;
    bool m_stopped = false;
    bool m_cursorHidden = false;

    int m_paintedFrames = 0;
    // After the pictures its transitions read (m_current): it ends before they go.
    std::unique_ptr<CTransitionRunner> m_transitions;
};

}  // namespace players
