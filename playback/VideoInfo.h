// Facts about movie files read straight from the container, without playing them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/image/QvImage.h"

namespace videomodule {
struct Api;
}

// Programs that carry the decoder in themselves (the show players, which must not load
// lumbra's modules) hand it over here before the first question; the module is then never
// loaded.
void SetBuiltInVideoDecoder(const videomodule::Api* api);

// The frame size of the first video stream of a movie file. Both outputs are set to 0 first and
// stay 0 when the file cannot be opened, holds no video stream or is too broken to tell; the
// result says whether a size was found. Never throws.
bool GetVideoSize(const std::string& path, int& width, int& height);

// What a media file holds, as far as its container tells without decoding.
struct MediaStreams
{
    bool hasVideo = false;  // a moving picture (cover pictures of sound files do not count)
    bool hasAudio = false;
    int64_t durationMs = -1;  // -1 when the container does not say
};

// Reads which streams a media file holds. False (and an empty result) when the file is not a
// media container we can read. Never throws.
bool GetMediaStreams(const std::string& path, MediaStreams& streams);

// One frame of a movie as a new 8-bit colour image: the first frame that decodes when position
// is -1, else the first one at or after position milliseconds. Null when the file cannot be
// opened, has no video stream, no frame decodes within a bounded number of packets, or the
// frame's pixel layout is not one we convert (8-bit planar YUV, NV12/NV21, packed 4:2:2 YUV,
// grey, packed or planar RGB; any other layout gives no frame rather than a wrong one).
[[nodiscard]] std::unique_ptr<CqvImage> GrabVideoFrame(const std::string& path, int position = -1);

// The frames of a movie's first video stream.
struct VideoFrames
{
    int64_t count = 0;        // frames (the container's count, else its packets counted)
    double frameRate = 0.0;   // frames per second; 0 when the file does not tell
    int64_t durationMs = -1;  // -1 when the container does not say
};

// Counts the frames of the first video stream. False (and an empty result) when the file
// cannot be read or holds no video. Never throws; any thread.
bool CountVideoFrames(const std::string& path, VideoFrames& frames);

// Orders and bounds a range of frames (first inclusive, last exclusive) of a movie of count
// frames as the movie tools take it: a negative first becomes 0, a last beyond the movie the
// count, a reversed pair is swapped and an empty one made one frame long.
void NormalizeFrameRange(int64_t& first, int64_t& last, int64_t count);

enum class CopyOutcome
{
    Done,
    Failed,
    Cancelled,
};

// Writes frames first (inclusive) to last (exclusive) of a movie to target as a stream copy
// (no frame is encoded again): the range widens to the key frames at or before first and at or
// after last, and the sound that plays meanwhile goes with it. The container follows target's
// extension. progress gets 0 to 1000 now and then and returns false to stop. target exists
// only after Done. Any thread.
CopyOutcome CopyVideoRange(const std::string& source, const std::string& target, int64_t first,
                           int64_t last, const std::function<bool(int permille)>& progress = {});

// CopyVideoRange into a hidden temporary file beside target that ends in target's extension,
// synced and renamed over target only when whole: a failed, cancelled or killed save leaves
// target as it was (or absent) and no file of its own. reason, when given, gets the file and
// the system's cause of a write that failed. Any thread.
CopyOutcome SaveVideoRange(const std::string& source, const std::string& target, int64_t first,
                           int64_t last, const std::function<bool(int permille)>& progress = {},
                           std::string* reason = nullptr);
