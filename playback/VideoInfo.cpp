#include "playback/VideoInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "framework/FileUtils.h"
#include "platform/AtomicFile.h"
#include "platform/FileContents.h"

#include "playback/VideoModule.h"
#include "playback/ModuleLoader.h"

namespace {

// The decoder module, loaded on the first question about a movie and kept for the process;
// null when it is missing or of another build, so that movies are then simply not read.
const videomodule::Api* g_builtInDecoder = nullptr;

const videomodule::Api* Module()
{
    if (g_builtInDecoder != nullptr) return g_builtInDecoder;
    static const videomodule::Api* const api =
        modules::LoadApi<videomodule::Api>(videomodule::kModuleName, videomodule::kEntryName,
                                           videomodule::kApiVersion, "movies cannot be read");
    return api;
}

// The module for reading the movie at path: none when path names no regular file. The module
// opens files by name, and a FIFO would hold it (and the worker, and the program's end that
// waits for the worker) until some writer came.
const videomodule::Api* ModuleFor(const std::string& path)
{
    if (path.empty() || !platform::IsRegularFile(path)) return nullptr;
    return Module();
}

// Makes the 8-bit colour picture that the module's frame goes into.
class ImageSink final : public videomodule::FrameSink
{
public:
    bool Start(int width, int height) override
    {
        image = std::make_unique<CqvImageColor8>(width, height, CqvUnsetPixels{});
        if (image->IsValid()) return true;
        image.reset();
        return false;
    }
    unsigned char* Row(int y) override { return image->Row(y); }

    std::unique_ptr<CqvImageColor8> image;
};

}  // namespace

void SetBuiltInVideoDecoder(const videomodule::Api* api) { g_builtInDecoder = api; }

bool GetVideoSize(const std::string& path, int& width, int& height)
{
    width = 0;
    height = 0;
    const videomodule::Api* api = ModuleFor(path);
    if (!api || path.empty() || !api->getVideoSize(path.c_str(), &width, &height)) {
        width = height = 0;
        return false;
    }
    return true;
}

bool GetMediaStreams(const std::string& path, MediaStreams& streams)
{
    streams = MediaStreams{};
    const videomodule::Api* api = ModuleFor(path);
    MediaStreams found;
    if (!api || path.empty() ||
        !api->getMediaStreams(path.c_str(), &found.hasVideo, &found.hasAudio, &found.durationMs))
        return false;
    streams = found;
    return true;
}

std::unique_ptr<CqvImage> GrabVideoFrame(const std::string& path, int position)
{
    const videomodule::Api* api = ModuleFor(path);
    ImageSink sink;
    if (!api || path.empty() || !api->grabVideoFrame(path.c_str(), position, &sink)) return nullptr;
    return std::unique_ptr<CqvImage>(std::move(sink.image));
}

bool CountVideoFrames(const std::string& path, VideoFrames& frames)
{
    frames = VideoFrames{};
    const videomodule::Api* api = ModuleFor(path);
    VideoFrames found;
    if (!api || path.empty() ||
        !api->countFrames(path.c_str(), &found.count, &found.frameRate, &found.durationMs))
        return false;
    frames = found;
    return true;
}

CopyOutcome CopyVideoRange(const std::string& source, const std::string& target, int64_t first,
                           int64_t last, const std::function<bool(int permille)>& progress)
{
    const videomodule::Api* api = ModuleFor(source);
    if (!api || source.empty() || target.empty()) return CopyOutcome::Failed;
    const auto report = [](void* user, int permille) {
        const auto* call = static_cast<const std::function<bool(int)>*>(user);
        return !*call || (*call)(permille);
    };
    const int result = api->copyRange(source.c_str(), target.c_str(), first, last, report,
                                      const_cast<std::function<bool(int)>*>(&progress));
    if (result == videomodule::kCopyDone) return CopyOutcome::Done;
    return result == videomodule::kCopyCancelled ? CopyOutcome::Cancelled : CopyOutcome::Failed;
}

CopyOutcome SaveVideoRange(const std::string& source, const std::string& target, int64_t first,
                           int64_t last, const std::function<bool(int permille)>& progress,
                           std::string* reason)
{
    const auto failed = [&](const std::string& path, int error) {
        if (reason) *reason = path + ": " + std::strerror(error != 0 ? error : EIO);
        return CopyOutcome::Failed;
    };
    if (source.empty() || target.empty()) return CopyOutcome::Failed;
    platform::AtomicFileOptions options;
    // The copy chooses its container by the name's extension.
    options.keepExtension = true;
    platform::AtomicFile file(target, platform::Links::Replace, options);
    (void)platform::RemoveStaleTemporaries(GetFileFolder(target));
    if (!file.Open()) return failed(file.Target(), errno);
    const CopyOutcome outcome = CopyVideoRange(source, file.TemporaryPath(), first, last, progress);
    if (outcome != CopyOutcome::Done) return outcome;
    // The copy may have made the file anew under the temporary name: that file is synced.
    const int fd = ::open(file.TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC);
    const int error = fd < 0 ? errno : (::fsync(fd) == 0 ? 0 : errno);
    if (fd >= 0) ::close(fd);
    if (error != 0) return failed(file.Target(), error);
    if (!file.Commit()) return failed(file.Target(), file.Error());
    return CopyOutcome::Done;
}

void NormalizeFrameRange(int64_t& first, int64_t& last, int64_t count)
{
    first = std::max<int64_t>(first, 0);
    last = std::min(last, count);
    if (last < first) std::swap(first, last);
    if (last == first) last = first + 1;
}
