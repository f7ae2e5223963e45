/*
 * Runs the decode on the calling thread beside a short-lived watcher thread that passes a cancel
 * on to the loader.
 */
#include "main/editing/CancellableLoad.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"

std::unique_ptr<CqvImage> LoadCancellable(CqvImageLoader& loader, const std::string& path,
                                          const std::function<bool()>& cancelled)
{
    std::atomic<bool> decoded{false};
    std::thread watcher([&] {
        while (!decoded.load()) {
            if (cancelled()) loader.Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::unique_ptr<CqvImage> picture = loader.Load(path);
    decoded = true;
    // The watcher uses loader, cancelled and decoded by reference, so it must end before this
    // function returns.
    watcher.join();
    return picture;
}
