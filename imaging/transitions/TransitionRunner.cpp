#include "imaging/transitions/TransitionRunner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/image/QvImage.h"

// What one run hands its frames to: the runner, with the run's number.
class CTransitionRunner::CJobSink : public ITransitionSink
{
public:
    CJobSink(CTransitionRunner& runner, unsigned serial) : m_runner(runner), m_serial(serial) {}
    void ShowFrame(const QImage& frame, const QRect& rect, const TransitionFrame& info) override
    {
        m_runner.TakeFrame(m_serial, frame, rect, info);
    }

private:
    CTransitionRunner& m_runner;
    const unsigned m_serial;
};

namespace {

// Holds back, while it exists, the input events that code posts or sends to any object of the
// application (the window system's own input is held back by the waiting loop), and hands them
// to their receivers again afterwards, in their order. A modal loop that something opens during
// the wait (a message box) gets its input: it is not held back there.
class CInputHold : public QObject
{
public:
    CInputHold() : m_loopLevel(QThread::currentThread()->loopLevel())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CInputHold() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : m_held) {
            if (receiver) QCoreApplication::postEvent(receiver, event.release());
        }
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!event->isInputEvent() || QThread::currentThread()->loopLevel() > m_loopLevel)
            return false;
        m_held.emplace_back(QPointer<QObject>(receiver), std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    const int m_loopLevel;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};

bool OnApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

CTransitionRunner::CTransitionRunner(QObject* window)
    : m_window(window), m_repaint(window), m_worker(std::make_unique<CWorker>(1))
{
}

CTransitionRunner::~CTransitionRunner()
{
    {
        std::lock_guard lock(m_mutex);
        m_acceptSerial = 0;
        m_repaint = nullptr;
    }
    // The engine asks after every frame whether to go on and never waits for the window's
    // thread: the worker's end (cancel, then join) comes after the frame in hand.
    m_worker.reset();
}

void CTransitionRunner::SetRepaintTarget(QObject* target)
{
    std::lock_guard lock(m_mutex);
    m_repaint = target;
}

void CTransitionRunner::Start(PlayFn play, EndFn ended)
{
    Wait();
    const unsigned serial = ++m_serial;
    {
        std::lock_guard lock(m_mutex);
        m_acceptSerial = serial;
        m_frame = QImage();
        m_rect = QRect();
        m_hasFrame = false;
        m_count = 0;
        // The run is under way from now until its drawing has ended, or until the worker
        // drops it unstarted: either way the marker below goes, and with it the mark.
        m_playing = true;
    }
    m_running = true;
    std::shared_ptr<void> played(nullptr, [this](void*) { PlayEnded(); });
    m_worker->Schedule(
        m_window, [this, serial, play = std::move(play), ended = std::move(ended),
                   played = std::move(played)](CWorker::CJobContext& context) mutable {
            CJobSink sink(*this, serial);
            const bool completed = play(
                &sink,
                [](void* job) { return !static_cast<CWorker::CJobContext*>(job)->IsCancelled(); },
                &context);
            played.reset();
            // Dropped when the run was stopped meanwhile: the one who stopped it decides what
            // comes next.
            context.Post([this, completed, ended] {
                m_running = false;
                if (ended) ended(completed);
            });
        });
}

void CTransitionRunner::StartRandom(std::unique_ptr<CqvImage> from, const CqvImage* to,
                                    const bool* enabled, float seconds, EndFn ended)
{
    struct Job
    {
        std::unique_ptr<CqvImage> from;
        const CqvImage* to = nullptr;
        float seconds = 0;
        bool enabled[kBuiltInTransitionCount] = {};
    };
    auto job = std::make_shared<Job>();
    job->from = std::move(from);
    job->to = to;
    job->seconds = seconds;
    if (enabled) std::copy(enabled, enabled + kBuiltInTransitionCount, job->enabled);
    Start(
        [job](ITransitionSink* sink, TransitionContinueFn keepGoing, void* user) {
            const int width = job->to ? job->to->width : 0;
            const int height = job->to ? job->to->height : 0;
            const bool completed =
                PlayRandomTransition(sink, 0, 0, width, height, job->from.get(), job->to,
                                     job->enabled, job->seconds, keepGoing, user);
            // The source goes on the runner's thread, as soon as it is no longer drawn.
            job->from.reset();
            return completed;
        },
        std::move(ended));
}

void CTransitionRunner::PlayEnded()
{
    {
        std::lock_guard lock(m_mutex);
        m_playing = false;
    }
    m_played.notify_all();
    // Wakes a wait on the application's thread: an empty call, since the end notice of a
    // stopped run is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] {}, Qt::QueuedConnection);
}

void CTransitionRunner::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_acceptSerial = 0;
    }
    m_running = false;
    m_worker->Cancel();
}

void CTransitionRunner::Wait()
{
    const auto playing = [this] {
        std::lock_guard lock(m_mutex);
        return m_playing;
    };
    // A run not yet begun is dropped by the stop; one under way ends after its frame.
    Stop();
    if (!playing()) return;
    if (!OnApplicationThread()) {
        std::unique_lock lock(m_mutex);
        m_played.wait(lock, [this] { return !m_playing; });
        return;
    }
    // The windows keep painting, timers and queued calls run; input waits until the end of
    // the wait. The run's end wakes the loop. A run that something here started is stopped
    // too, so that none reads the pictures once this returns.
    const CInputHold hold;
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
        Stop();
    } while (playing());
}

void CTransitionRunner::TakeFrame(unsigned serial, const QImage& frame, const QRect& rect,
                                  const TransitionFrame& info)
{
    // The engine's image is valid only during its call: keep a deep copy, made outside the
    // lock so that painting never waits for it.
    QImage copy = frame.copy();
    std::lock_guard lock(m_mutex);
    if (serial != m_acceptSerial) return;
    m_frame = std::move(copy);
    m_rect = rect;
    m_info = info;
    m_hasFrame = true;
    ++m_count;
    if (m_repaint) QMetaObject::invokeMethod(m_repaint, "update", Qt::QueuedConnection);
}

bool CTransitionRunner::LatestFrame(QImage& frame, QRect& rect) const
{
    std::lock_guard lock(m_mutex);
    if (!m_hasFrame) return false;
    frame = m_frame;
    rect = m_rect;
    return true;
}

TransitionFrame CTransitionRunner::LatestInfo() const
{
    std::lock_guard lock(m_mutex);
    if (!m_hasFrame) {
        TransitionFrame none;
        none.index = -1;
        return none;
    }
    return m_info;
}

int CTransitionRunner::FrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

void CTransitionRunner::ClearFrames()
{
    std::lock_guard lock(m_mutex);
    m_frame = QImage();
    m_rect = QRect();
    m_hasFrame = false;
    m_count = 0;
}
