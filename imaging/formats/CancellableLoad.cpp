#include "imaging/formats/CancellableLoad.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"

std::unique_ptr<CqvImage> LoadCancellable(CqvImageLoader& loader, const std::string& path,
                                          int sizeHint, const std::function<bool()>& cancelled)
{
    if (!cancelled) return loader.Load(path, false, sizeHint);
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::thread watcher([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The loader forgets a cancel that comes before its decoder starts: it is asked again
        // on every round until the decode ends.
        while (!finishedChanged.wait_for(lock, std::chrono::milliseconds(10),
                                         [&] { return finished; }))
            if (cancelled()) loader.Cancel();
    });
    std::unique_ptr<CqvImage> picture = loader.Load(path, false, sizeHint);
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    finishedChanged.notify_all();
    watcher.join();
    return picture;
}
