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
};

// Raised whenever Api changes, so that a module of another build is refused.
inline constexpr int kApiVersion = 1;

// The module's file name and the one symbol it exports: a function returning its Api.
inline constexpr const char* kModuleName = "liblumbra-video.so";
inline constexpr const char* kEntryName = "lumbra_video_api";
using EntryFunction = const Api* (*)();

}  // namespace videomodule
