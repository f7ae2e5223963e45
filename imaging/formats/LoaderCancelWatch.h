// Watches a cancel question while a loader decodes, and stops the loader when the answer turns
// true, so that a large picture does not hold a cancel up for more than a moment. The question
// is asked every 50 ms on a thread of the watch's own, which ends with the watch.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "imaging/formats/QvImageLoader.h"

class CLoaderCancelWatch
{
public:
    // An empty question watches nothing. Both the loader and the question must outlive the
    // watch.
    CLoaderCancelWatch(CqvImageLoader& loader, std::function<bool()> cancelled)
        : m_cancelled(std::move(cancelled))
    {
        if (!m_cancelled) return;
        m_thread = std::thread([this, &loader] {
            while (!m_done) {
                if (m_cancelled()) {
                    loader.Cancel();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~CLoaderCancelWatch()
    {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
    }
    CLoaderCancelWatch(const CLoaderCancelWatch&) = delete;
    CLoaderCancelWatch& operator=(const CLoaderCancelWatch&) = delete;

private:
    std::function<bool()> m_cancelled;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
