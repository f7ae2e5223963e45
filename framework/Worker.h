// Background jobs: a queue of jobs run in order on one or a few threads of their own, with a
// cancel flag the jobs poll and results and progress handed to a receiver's thread by queued
// calls. Jobs never touch widgets; they hand data (or QImage frames) to their receiver.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;

// Life of a job: Schedule queues it; a worker thread runs it; Cancel (or destroying the worker)
// drops it while still queued, or raises the flag that the running job polls through
// CJobContext::IsCancelled. Everything a job posts runs later on the thread of its receiver, in
// the order posted, and only while the receiver exists and the job has not been cancelled: after
// Cancel returns on the receiver's thread, no callback of a cancelled job runs there.
//
// Deadlock rules: a job may wait for the receiver's thread (CJobContext::Call); so the
// receiver's thread never blocks on the worker, it waits with Wait, which on the application's
// main thread runs a local event loop (user input excluded) that also delivers such calls.
// Destroying the worker cancels every job and joins its threads; a job that polls IsCancelled
// ends soon, and a job blocked in Call is let go at once.
class CWorker
{
public:
    // What a running job gets: its cancel flag and its ways to the receiver's thread.
    class CJobContext
    {
    public:
        // True once the job is cancelled or the worker is being destroyed: stop soon, post
        // nothing more.
        bool IsCancelled() const;
        // Hands position out of range to the job's progress callback on the receiver's thread.
        // Reports are coalesced: when several come faster than the receiver takes them, it gets
        // the latest.
        void ReportProgress(int position, int range);
        // Runs callback later on the receiver's thread; dropped when the receiver is gone or
        // the job cancelled by then.
        void Post(std::function<void()> callback);
        // Runs callback on the receiver's thread and waits until it has run. False, without
        // running it, when the job is cancelled first or the receiver is gone.
        bool Call(std::function<void()> callback);

    private:
        friend class CWorker;
        struct Impl;
        explicit CJobContext(Impl& impl) : m_impl(impl) {}
        Impl& m_impl;
    };

    using Job = std::function<void(CJobContext&)>;
    using Progress = std::function<void(int position, int range)>;

    // threadCount threads (at least one) run the queue; with one, jobs run in the order
    // scheduled, one after the other.
    explicit CWorker(int threadCount = 1);
    ~CWorker();
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;

    // Queues job. Its posts, calls and progress go to receiver's thread (a null receiver
    // drops them); progress may be empty.
    void Schedule(QObject* receiver, Job job, Progress progress = {});
    // Drops the queued jobs and cancels the running ones; jobs scheduled afterwards run.
    void Cancel();
    // Waits until no job is queued or running, at most timeoutMs (negative: no limit); true
    // when that happened. On the application's main thread it runs a local event loop that
    // excludes user input, so the posts and calls of the jobs are delivered meanwhile and all
    // posts of the finished jobs to that thread have run when it returns. The application
    // quitting does not end the wait early: the caller's data that the jobs use must outlive
    // them. From a job of this worker it returns false at once, since it would wait for itself.
    bool Wait(int timeoutMs = -1);
    // True while a job is queued or running.
    bool IsBusy() const;

    // For quitting the program (application's main thread): cancels the jobs of every worker
    // that the main thread waits for now, so that the waits end soon; and whether there is
    // such a wait.
    static void CancelWaitedJobs();
    static bool AnyWaitInProgress();

private:
    struct State;

    static void CancelState(State& state);
    // The workers the main thread waits for now, innermost wait last (main thread only).
    static std::vector<std::shared_ptr<State>>& WaitedWorkers();

    void Run();
    bool WaitWithEventLoop(int timeoutMs);
    bool WaitBlocking(int timeoutMs);

    std::shared_ptr<State> m_state;
};
