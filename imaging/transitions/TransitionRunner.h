// Plays transitions for a window: the one way the viewer, the players and the transitions
// dialog run the engine. Each transition runs as a job of the runner's own worker thread and
// hands its frames to the runner, which keeps the latest one for the window to paint and asks
// the window to repaint by a queued call; the window's thread never blocks on that thread.
//
// Input meets a transition the same way in every window: while it plays, the window handles
// keys and clicks as usual (a step to another picture stops it); stopping it ends it after the
// frame in hand, and a caller that must wait for that (to change the pictures the transition
// reads) waits with Wait, a local event loop that keeps the windows painting and holds user
// input back until the wait is over, also input posted or sent by code. Held-back input is
// handled afterwards, in its order; none is lost and none runs in the middle of the stop.
#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "framework/Worker.h"
#include "imaging/transitions/TransitionEngine.h"

class QObject;

class CTransitionRunner
{
public:
    // Plays one transition on the runner's thread into the sink it is given, asking keepGoing
    // with user after every frame (the engine's PlayTransition or PlayRandomTransition); true
    // when it ran to its end.
    using PlayFn =
        std::function<bool(ITransitionSink* sink, TransitionContinueFn keepGoing, void* user)>;
    // Runs on the window's thread once a transition has ended by itself (completed) or could not
    // run; never for one that was stopped.
    using EndFn = std::function<void(bool completed)>;

    // window: the object whose thread receives the end notices (they are dropped once it is
    // gone), and which is asked to repaint (its "update" slot) for each new frame. The runner
    // must be destroyed before the window and before the pictures its transitions read:
    // declare it after them.
    explicit CTransitionRunner(QObject* window);
    // Stops a running transition and lets its thread end, which is after the frame in hand.
    ~CTransitionRunner();
    CTransitionRunner(const CTransitionRunner&) = delete;
    CTransitionRunner& operator=(const CTransitionRunner&) = delete;

    // Another object to repaint for each frame than the window (a pane of a dialog).
    void SetRepaintTarget(QObject* target);

    // Starts play on the runner's thread; a transition still running is waited for first. The
    // frames kept from before are forgotten. The pictures play reads must stay untouched until
    // the transition has ended or Wait has returned.
    void Start(PlayFn play, EndFn ended);
    // Starts a random effect among the enabled ones (PlayRandomTransition; enabled holds
    // kBuiltInTransitionCount flags, copied) from `from`, which the run owns, to `to`, which
    // must stay untouched until the run has ended, in the rectangle of `to`.
    void StartRandom(std::unique_ptr<CqvImage> from, const CqvImage* to, const bool* enabled,
                     float seconds, EndFn ended);
    // Asks the running transition to stop and returns at once: its end notice never comes, it
    // draws nothing after the frame in hand, and Running is false from now on.
    void Stop();
    // Stops the running transition and waits for its thread to leave the pictures, keeping the
    // windows painting and holding user input back meanwhile (at most a frame). A transition
    // started by something the wait ran (a timer, a queued call) is stopped as well: when Wait
    // returns, no transition reads any picture. Returns at once when none plays.
    void Wait();
    // True from Start until the transition's end notice has run, or until Stop or Wait.
    bool Running() const { return m_running; }

    // The latest frame of the current or last transition and its rectangle (the coordinates
    // the transition was played in); false when there is none.
    bool LatestFrame(QImage& frame, QRect& rect) const;
    // The place of the latest frame in its transition (index -1 when there is none).
    TransitionFrame LatestInfo() const;
    // Frames received since the last Start or ClearFrames.
    int FrameCount() const;
    // Forgets the kept frame (the window shows a picture of its own again).
    void ClearFrames();

private:
    class CJobSink;

    // The runner's thread: keeps a copy of a frame of run `serial` and queues a repaint; frames
    // of a run that was stopped are dropped.
    void TakeFrame(unsigned serial, const QImage& frame, const QRect& rect,
                   const TransitionFrame& info);
    // A run has left the pictures (any thread).
    void PlayEnded();

    QObject* const m_window;
    bool m_running = false;
    unsigned m_serial = 0;  // numbers the runs

    mutable std::mutex m_mutex;   // guards what the runner's thread writes below
    unsigned m_acceptSerial = 0;  // the run whose frames are kept; 0 none
    bool m_playing = false;       // a run is between its start and the end of its drawing
    std::condition_variable m_played;
    QObject* m_repaint = nullptr;
    QImage m_frame;
    QRect m_rect;
    TransitionFrame m_info;
    bool m_hasFrame = false;
    int m_count = 0;

    // Last: destroyed first, so its thread has ended before anything it uses goes.
    std::unique_ptr<CWorker> m_worker;
};
