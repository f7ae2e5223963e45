// The bridge to the movie decoder, a module of its own (liblumbra-video.so) that the program loads
// on first use: the movie libraries it needs pull in more than a hundred shared libraries, which
// every start of every program would otherwise load and relocate before its first window.
#pragma once

#include <cstdint>

namespace videomodule {

// Receives a decoded frame: Start gives its size once and returns false when no picture of that
// size can be made; Row gives the 8-bit blue, green, red pixels of row y (top first).
class FrameSink
{
public:
    virtual bool Start(int width, int height) = 0;
    virtual unsigned char* Row(int y) = 0;

protected:
    ~FrameSink() = default;
};

// The module's functions; each is safe on any thread and never throws.
struct Api
{
    int version;
    bool (*getVideoSize)(const char* path, int* width, int* height);
    bool (*getMediaStreams)(const char* path, bool* hasVideo, bool* hasAudio, int64_t* durationMs);
    bool (*grabVideoFrame)(const char* path, int position, FrameSink* sink);
    // The first video stream's number of frames (the container's count, else its packets
    // counted), its frames per second and its length; false when the file has no video.
    bool (*countFrames)(const char* path, int64_t* frames, double* frameRate, int64_t* durationMs);
    // Copies frames first (inclusive) to last (exclusive) of the first video stream, widened to
    // the key frames around them, with the first sound stream's matching part, into target
    // without decoding; the container follows target's extension. progress gets 0 to 1000 and
    // returns false to stop. A CopyResult; target is removed unless the copy succeeded.
    int (*copyRange)(const char* source, const char* target, int64_t first, int64_t last,
                     bool (*progress)(void* user, int permille), void* user);
};

enum CopyResult : int
{
    kCopyDone = 0,
    kCopyFailed = 1,
    kCopyCancelled = 2,
};

// Raised whenever Api changes, so that a module of another build is refused.
inline constexpr int kApiVersion = 2;

// The module's file name and the one symbol it exports: a function returning its Api.
inline constexpr const char* kModuleName = "liblumbra-video.so";
inline constexpr const char* kEntryName = "lumbra_video_api";
using EntryFunction = const Api* (*)();

}  // namespace videomodule
