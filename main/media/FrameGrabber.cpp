/*
 * Grabbing opens the movie for its frame count and rate, turns the frame number into milliseconds,
 * and passes path and time to the decoding function.
 */
#include "main/media/FrameGrabber.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "playback/VideoInfo.h"

std::unique_ptr<CqvImage> CMovieGrabber::Grab(const std::string& path, int64_t position)
{
    if (!Open(path)) return nullptr;
    std::unique_ptr<CqvImage> picture = GrabOpenMovie(position);
    Close();
    return picture;
}

int64_t CMovieGrabber::FrameTime(int64_t position) const
{
    if (position < 0) return GetLastFrameTime() / 2;
    if (GetFrameRate() <= 0.0) return 0;
    const double ms = static_cast<double>(position) * 1000.0 / GetFrameRate();
    // Rounds to the nearest millisecond: frame 10 at 29.97 frames a second gives 333.67, so 334.
    return static_cast<int64_t>(std::floor(ms + 0.5));
}

std::unique_ptr<CqvImage> CMovieGrabber::GrabOpenMovie(int64_t position) const
{
    if (!IsOpen() || CountFrames() == 0) return nullptr;
    // A position past the end becomes the last frame; -1 passes through unchanged, so FrameTime
    // still picks the middle.
    const int64_t at = FrameTime(std::min<int64_t>(position, CountFrames() - 1));
    // Capped before the cast, so a huge time cannot wrap.
    return ::GrabVideoFrame(Path(), static_cast<int>(std::min<int64_t>(at, INT32_MAX)));
}

namespace grabbers {

std::unique_ptr<CqvImage> GrabVideoFrame(const std::string& path, int64_t position)
{
    // Every kind of movie goes through the one reader; the grabber is made per call.
    CMovieGrabber grabber;
    return grabber.Grab(path, position);
}

}  // namespace grabbers
