// Shows built for the players' tests the way the show builder builds them: a copy of a player
// program, the items and the music put in as resources by the resource updater, the payload
// appended; and small JPEG pictures of one colour, with or without an EXIF comment.
#pragma once

#include <QColor>
#include <string>
#include <vector>

#include "showformat/ShowPayload.h"
#include "testsupport/FileBytes.h"

namespace showtest {

struct ShowContent
{
    std::vector<std::string> items;       // the bytes of each item, in order
    std::vector<std::string> extensions;  // ".jpg" for every item unless given
    std::string music;                    // with payload.playMusic
    std::string name;                     // text 102, when not empty
    media::SlideshowPayload payload;      // extensions are filled in from the items
};

// Copies program to destination (executable) and makes it the show. False with the reason.
bool BuildShow(const std::string& program, const std::string& destination, ShowContent content,
               std::string& error);

// A JPEG of width x height filled with colour; with a comment, an EXIF block whose user
// comment holds it (ASCII code).
std::string MakeJpeg(int width, int height, const QColor& colour, const std::string& comment = {});

// Replaces the file with the bytes.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace showtest
