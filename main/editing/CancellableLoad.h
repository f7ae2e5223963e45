// Decoding a picture that the user may give up on while it decodes: a long decode (a large
// picture, a raw file) stops within a few rows of the cancel instead of running to its end.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CqvImage;
class CqvImageLoader;

// Loads path with loader while a watcher thread asks cancelled every 10 ms and passes a cancel on
// to the running decoder, which then gives null. cancelled is asked from that thread, so it must
// be safe to ask from any thread (an atomic flag, a job's IsCancelled).
std::unique_ptr<CqvImage> LoadCancellable(CqvImageLoader& loader, const std::string& path,
                                          const std::function<bool()>& cancelled);
