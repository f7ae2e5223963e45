// A movie's thumbnail as cameras keep it: a small JPEG with EXIF beside the movie, named like it
// with the extension ".thm". The thumbnail loader takes it before any frame of the movie, so the
// picture stored here is what the browser and the other lists show for the movie.
//
// Threads: any thread.
#pragma once

#include <string>

#include "imaging/image/QvImage.h"

// The companion that holds the movie's thumbnail: the one beside it in either letter case, else
// the movie's path with ".thm" (".THM" when the movie's extension is upper case, as a camera
// names it).
std::string MovieThumbnailPath(const std::string& movie);

// Stores picture as the movie's thumbnail: fitted into 160 x 120 pixels and written as the
// companion JPEG. An existing companion keeps its EXIF (the camera's shooting data); a new one
// gets the movie's frame size and dates. The companion takes the movie's file times. It is
// replaced only by a complete file: false, and an old companion as it was, when writing fails;
// reason, when given, then gets the file and the cause.
bool StoreMovieThumbnail(const std::string& movie, const CqvImage& picture,
                         std::string* reason = nullptr);
