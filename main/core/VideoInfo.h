// Facts about movie files read straight from the container, without playing them.
#pragma once

#include <cstdint>
#include <string>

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
