// Change notifications of one folder (not of its subfolders): names created, deleted or moved,
// attributes, sizes and write times. A stop that any thread may raise ends every wait. Without
// the descriptor that carries the stop (no descriptors left), nothing is watched and every
// wait returns at once as stopped, so that no waiter is left that nothing can wake.
#pragma once

#include <string>

namespace platform {

class DirectoryWatch
{
public:
    enum class Result
    {
        Changed,
        Stopped,
        Timeout,
    };

    DirectoryWatch();
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Starts watching folder. False when the folder cannot be watched; waits then end only by
    // Stop or their time-out (or at once, when the watch has no way to be stopped).
    bool Watch(const std::string& folder);
    bool IsWatching() const { return m_watch >= 0; }
    // Any thread; lasting: every wait from now on returns Stopped.
    void Stop();
    // Waits for a change (the notifications that came until then are taken, so the next wait
    // waits for new ones), for the stop, or timeoutMs (negative: no limit).
    Result Wait(int timeoutMs);
    // Waits for the stop alone, at most timeoutMs; changes meanwhile stay pending. True when
    // stopped.
    bool WaitForStop(int timeoutMs);

private:
    int m_inotify = -1;
    int m_watch = -1;
    int m_stop = -1;
};

}  // namespace platform
