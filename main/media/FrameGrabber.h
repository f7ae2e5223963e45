// One frame of a movie as a new picture, for movie thumbnails and the still pictures of movies.
//
// Threads: any thread; a grabber is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/image/QvImage.h"
#include "main/media/QuickTime.h"

// Takes one frame of a movie file. position counts frames from 0; -1 asks for the middle of
// the movie. The picture is a new 8-bit colour image (pixel format 3), null when the movie
// cannot be read, has no picture or no frame decodes there.
class IGrabber
{
public:
    virtual ~IGrabber() = default;
    [[nodiscard]] virtual std::unique_ptr<CqvImage> Grab(const std::string& path,
                                                         int64_t position) = 0;
};

// The grabber over the movie reader: it opens the movie to count its frames, turns the frame
// number into the frame's time and decodes the first frame at or after it.
class CMovieGrabber : public IGrabber, public CQuickTime
{
public:
    [[nodiscard]] std::unique_ptr<CqvImage> Grab(const std::string& path,
                                                 int64_t position) override;
    // The same on the movie already open.
    [[nodiscard]] std::unique_ptr<CqvImage> GrabOpenMovie(int64_t position) const;
    // The time in milliseconds at which frame position of the open movie starts (-1: the
    // middle of the movie, half the last frame's time).
    int64_t FrameTime(int64_t position) const;
};

namespace grabbers {

// One frame of the movie at path by frame number (-1: the middle), through the grabber its
// kind of file needs; null as IGrabber::Grab says. Never throws.
[[nodiscard]] std::unique_ptr<CqvImage> GrabVideoFrame(const std::string& path, int64_t position);

}  // namespace grabbers
