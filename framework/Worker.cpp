#include "framework/Worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Carries a job's callbacks to its receiver. Qt's queued connections make this safe against the
// receiver being destroyed on its own thread: the connection goes with it, and so do the calls
// already queued for it.
class CWorkerRelay : public QObject
{
    Q_OBJECT
signals:
    void Deliver(const std::function<void()>& callback);
};

// Exit codes of a waiting loop: woken by the worker, or out of time.
constexpr int kLoopWoken = 1;
constexpr int kLoopTimedOut = 2;

// Ends a waiting loop from any thread; the caller makes sure the loop still exists.
void WakeLoop(QEventLoop* loop)
{
    QMetaObject::invokeMethod(
        loop, [loop] { loop->exit(kLoopWoken); }, Qt::QueuedConnection);
}

bool OnEventLoopThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

struct CWorker::State
{
    struct QueuedJob
    {
        std::unique_ptr<CWorkerRelay> relay;
        Job job;
        Progress progress;
        uint64_t generation = 0;
    };

    // Cancel and destruction move to a new generation; a job, and each of its callbacks, is
    // live only while the generation it was scheduled in is current.
    std::atomic<uint64_t> generation{0};

    // Guards everything below; the callbacks of the jobs never run under it.
    std::mutex mutex;
    // Jobs queued, or the worker stopping.
    std::condition_variable jobsChanged;
    // A job ended, a blocked call moved on, or a cancel.
    std::condition_variable progressed;
    std::deque<QueuedJob> queue;
    int running = 0;
    bool stopping = false;
    std::vector<std::thread::id> threadIds;
    // The local loops of the waits under way, woken when the worker goes idle.
    std::vector<QEventLoop*> waitingLoops;

    std::vector<std::thread> threads;

    bool IsIdleLocked() const { return queue.empty() && running == 0; }
};

struct CWorker::CJobContext::Impl
{
    // A blocked call's progress, guarded by the state's mutex.
    enum class CallStatus
    {
        Pending,
        Running,
        Done,
        Dropped,
        Abandoned
    };
    struct PendingCall
    {
        CallStatus status = CallStatus::Pending;
    };
    // Lives as long as some copy of the queued callback: when the last copy goes without the
    // callback having run (the receiver was destroyed), the waiting job is let go.
    struct CallTicket
    {
        CallTicket(std::shared_ptr<State> jobState, std::shared_ptr<PendingCall> pendingCall)
            : state(std::move(jobState)), call(std::move(pendingCall))
        {
        }
        CallTicket(const CallTicket&) = delete;
        CallTicket& operator=(const CallTicket&) = delete;
        std::shared_ptr<State> state;
        std::shared_ptr<PendingCall> call;
        ~CallTicket()
        {
            std::lock_guard lock(state->mutex);
            if (call->status == CallStatus::Pending) call->status = CallStatus::Dropped;
            state->progressed.notify_all();
        }
    };
    struct ProgressSlot
    {
        Progress callback;
        // Position in the high half, range in the low half, so a report is never torn.
        std::atomic<uint64_t> latest{0};
        std::atomic<bool> queued{false};
    };

    std::shared_ptr<State> state;
    uint64_t generation = 0;
    CWorkerRelay* relay = nullptr;
    std::shared_ptr<ProgressSlot> progress;

    bool IsCancelled() const { return state->generation.load() != generation; }

    void Deliver(std::function<void()> callback) const
    {
        if (!relay || IsCancelled()) return;
        emit relay->Deliver(
            [state = state, generation = generation, callback = std::move(callback)] {
                if (state->generation.load() == generation) callback();
            });
    }
};

bool CWorker::CJobContext::IsCancelled() const { return m_impl.IsCancelled(); }

void CWorker::CJobContext::ReportProgress(int position, int range)
{
    const auto& slot = m_impl.progress;
    if (!slot) return;
    slot->latest.store((uint64_t(uint32_t(position)) << 32) | uint32_t(range));
    // One delivery in flight at a time: it reads the latest report when it runs.
    if (slot->queued.exchange(true)) return;
    m_impl.Deliver([slot] {
        slot->queued.store(false);
        const uint64_t latest = slot->latest.load();
        slot->callback(int(uint32_t(latest >> 32)), int(uint32_t(latest)));
    });
}

void CWorker::CJobContext::Post(std::function<void()> callback)
{
    m_impl.Deliver(std::move(callback));
}

bool CWorker::CJobContext::Call(std::function<void()> callback)
{
    using CallStatus = Impl::CallStatus;
    if (!m_impl.relay || m_impl.IsCancelled()) return false;
    const std::shared_ptr<State>& state = m_impl.state;
    auto call = std::make_shared<Impl::PendingCall>();
    auto ticket = std::make_shared<Impl::CallTicket>(state, call);
    const uint64_t generation = m_impl.generation;
    emit m_impl.relay->Deliver([ticket = std::move(ticket), generation, &callback] {
        const std::shared_ptr<State>& shared = ticket->state;
        {
            std::lock_guard lock(shared->mutex);
            // The job stops waiting only while the call is pending, so once running, the
            // callback (and the job's data it refers to) stays valid until it is done.
            if (ticket->call->status != CallStatus::Pending) return;
            if (shared->generation.load() != generation) return;
            ticket->call->status = CallStatus::Running;
        }
        callback();
        std::lock_guard lock(shared->mutex);
        ticket->call->status = CallStatus::Done;
        shared->progressed.notify_all();
    });

    std::unique_lock lock(state->mutex);
    state->progressed.wait(lock, [&] {
        return call->status == CallStatus::Done || call->status == CallStatus::Dropped ||
               (call->status == CallStatus::Pending && m_impl.IsCancelled());
    });
    if (call->status == CallStatus::Pending) call->status = CallStatus::Abandoned;
    return call->status == CallStatus::Done;
}

CWorker::CWorker(int threadCount) : m_state(std::make_shared<State>())
{
    std::lock_guard lock(m_state->mutex);
    for (int i = 0; i < std::max(1, threadCount); ++i) {
        m_state->threads.emplace_back([this] { Run(); });
        m_state->threadIds.push_back(m_state->threads.back().get_id());
    }
}

CWorker::~CWorker()
{
    std::deque<State::QueuedJob> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        ++m_state->generation;
        dropped.swap(m_state->queue);
        m_state->jobsChanged.notify_all();
        m_state->progressed.notify_all();
    }
    for (std::thread& thread : m_state->threads) thread.join();
}

void CWorker::Schedule(QObject* receiver, Job job, Progress progress)
{
    State::QueuedJob queued;
    if (receiver) {
        queued.relay = std::make_unique<CWorkerRelay>();
        // Without a thread of its own, the relay may be used and deleted on any thread.
        queued.relay->moveToThread(nullptr);
        QObject::connect(
            queued.relay.get(), &CWorkerRelay::Deliver, receiver,
            [](const std::function<void()>& callback) { callback(); }, Qt::QueuedConnection);
    }
    queued.job = std::move(job);
    queued.progress = std::move(progress);
    std::lock_guard lock(m_state->mutex);
    queued.generation = m_state->generation.load();
    m_state->queue.push_back(std::move(queued));
    m_state->jobsChanged.notify_one();
}

void CWorker::Cancel() { CancelState(*m_state); }

std::vector<std::shared_ptr<CWorker::State>>& CWorker::WaitedWorkers()
{
    static std::vector<std::shared_ptr<State>> waited;
    return waited;
}

void CWorker::CancelState(State& state)
{
    std::deque<State::QueuedJob> dropped;
    std::lock_guard lock(state.mutex);
    ++state.generation;
    dropped.swap(state.queue);
    state.progressed.notify_all();
    // The dropped jobs are destroyed after the lock is released (declared first).
}

void CWorker::CancelWaitedJobs()
{
    // A copy: the cancels run no callback, but keep the list out of reach of any change.
    const std::vector<std::shared_ptr<State>> waited = WaitedWorkers();
    for (const std::shared_ptr<State>& state : waited) CancelState(*state);
}

bool CWorker::AnyWaitInProgress() { return !WaitedWorkers().empty(); }

bool CWorker::IsBusy() const
{
    std::lock_guard lock(m_state->mutex);
    return !m_state->IsIdleLocked();
}

bool CWorker::Wait(int timeoutMs)
{
    {
        std::lock_guard lock(m_state->mutex);
        const auto& ids = m_state->threadIds;
        if (std::find(ids.begin(), ids.end(), std::this_thread::get_id()) != ids.end())
            return false;
    }
    return OnEventLoopThread() ? WaitWithEventLoop(timeoutMs) : WaitBlocking(timeoutMs);
}

bool CWorker::WaitWithEventLoop(int timeoutMs)
{
    // A callback run by the loop may even destroy this worker; the state outlives it.
    const std::shared_ptr<State> state = m_state;
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(kLoopTimedOut); });
    bool wakePending = false;
    {
        std::lock_guard lock(state->mutex);
        state->waitingLoops.push_back(&loop);
        // Even when idle already, the loop runs once: the wake-up queued now comes after
        // everything the finished jobs posted to this thread, which so runs before the return.
        wakePending = state->IsIdleLocked();
        if (wakePending) WakeLoop(&loop);
    }
    std::vector<std::shared_ptr<State>>& waited = WaitedWorkers();
    waited.push_back(state);
    const auto idleNow = [&] {
        std::lock_guard lock(state->mutex);
        return state->IsIdleLocked();
    };
    bool idle = false;
    bool quitting = false;
    for (;;) {
        // Not while that wake-up is pending: a timer of 0 ms could overtake it.
        if (timeoutMs >= 0 && !wakePending && !timer.isActive())
            timer.start(int(deadline.remainingTime()));
        const int reason = loop.exec(QEventLoop::ExcludeUserInputEvents);
        wakePending = false;
        idle = idleNow();
        if (idle || reason == kLoopTimedOut) break;
        // Anything but the worker's wake-up and the timer is the application quitting.
        if (reason != kLoopWoken) {
            quitting = true;
            break;
        }
    }
    if (quitting) {
        // Local loops return at once from now on, but the jobs use the caller's data and may
        // still call this thread: the wait goes on, handling this thread's events itself. A
        // tick wakes it for the deadline and for the worker's end.
        QTimer tick;
        tick.start(20);
        while (!(idle = idleNow()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
    }
    // This wait's entry is the innermost of this worker's.
    waited.erase(std::find(waited.rbegin(), waited.rend(), state).base() - 1);
    std::lock_guard lock(state->mutex);
    auto& loops = state->waitingLoops;
    loops.erase(std::find(loops.begin(), loops.end(), &loop));
    return idle;
}

bool CWorker::WaitBlocking(int timeoutMs)
{
    std::unique_lock lock(m_state->mutex);
    const auto idle = [this] { return m_state->IsIdleLocked(); };
    if (timeoutMs < 0) {
        m_state->progressed.wait(lock, idle);
        return true;
    }
    return m_state->progressed.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

void CWorker::Run()
{
    State& state = *m_state;
    for (;;) {
        State::QueuedJob queued;
        {
            std::unique_lock lock(state.mutex);
            state.jobsChanged.wait(lock, [&] { return state.stopping || !state.queue.empty(); });
            if (state.stopping) return;
            queued = std::move(state.queue.front());
            state.queue.pop_front();
            ++state.running;
        }
        CJobContext::Impl impl;
        impl.state = m_state;
        impl.generation = queued.generation;
        impl.relay = queued.relay.get();
        if (queued.progress) {
            impl.progress = std::make_shared<CJobContext::Impl::ProgressSlot>();
            impl.progress->callback = std::move(queued.progress);
        }
        if (!impl.IsCancelled()) {
            CJobContext context(impl);
            try {
                queued.job(context);
            } catch (const std::exception& error) {
                qWarning("A background job failed: %s", error.what());
            } catch (...) {
                qWarning("A background job failed");
            }
        }
        // The job's data goes before the worker counts as idle, so a wait that returns sees
        // it released.
        impl = {};
        queued = {};

        std::lock_guard lock(state.mutex);
        --state.running;
        if (state.IsIdleLocked()) {
            state.progressed.notify_all();
            // Queued after everything the jobs posted to the same thread, so a waiting loop
            // delivers those first.
            for (QEventLoop* loop : state.waitingLoops) WakeLoop(loop);
        }
    }
}

#include "Worker.moc"
