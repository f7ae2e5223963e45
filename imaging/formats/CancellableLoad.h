// Decoding a picture that the user may give up on while it decodes: a long decode (a large
// picture, a raw file) stops within a few rows of the cancel instead of running to its end.
// Every command that decodes under a Cancel (batch work, exports, shows, mail attachments, the
// dead-pixel search) goes through this one function.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CqvImage;
class CqvImageLoader;

// Loads path with loader at the size hint (0: full size; see CqvImageLoader::Load) while a
// watcher thread asks cancelled every 10 ms and, for as long as it answers true, passes a cancel
// on to the running decoder, which then gives null. The cancel is passed on again on each ask,
// so that one asked for before the decoder has started is not lost. cancelled is asked from the
// watcher thread, so it must be safe to ask from any thread (an atomic flag, a job's
// IsCancelled); an empty one watches nothing. What the decoder gives is returned as it is: the
// caller asks its own question again afterwards where a late cancel matters.
[[nodiscard]] std::unique_ptr<CqvImage> LoadCancellable(CqvImageLoader& loader,
                                                        const std::string& path, int sizeHint,
                                                        const std::function<bool()>& cancelled);
