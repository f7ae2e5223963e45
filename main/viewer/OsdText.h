// The texts and places of the viewer's on-screen display: the nine screen positions, the file
// information at its four levels, the contrast colour of the text and the toggles' cycles.
// No drawing: the window measures and paints what these give.
#pragma once

#include <QPoint>
#include <Qt>
#include <cstdint>
#include <string>

class CExifInfo;

// Top-left corner of a block bw x bh placed by a position code in a W x H window.
QPoint OsdBlockPosition(int code, int bw, int bh, int W, int H);
// The comment block's text alignment for a position code (left, centre or right).
Qt::Alignment OsdAlignment(int code);
// A colour (0x00BBGGRR) counts as light when any channel is above 128.
bool IsLightOsdColor(uint32_t color);
// New red = old green, new green = old blue, new blue = old red.
uint32_t RotateOsdColor(uint32_t color);

// What the file-information block shows.
struct OsdFileInfo
{
    std::string path;
    int width = 0, height = 0;  // unscaled size of the shown picture
    double zoom = 1.0;
    bool sizeWithoutZoom = false;     // while a slideshow runs or a movie is shown
    int64_t fileSize = 0;             // bytes
    const CExifInfo* exif = nullptr;  // null or without lines: the file has no EXIF
    bool cleanExposureTime = true;
    bool showComment = true;  // "OSD Comment"
    int commentLocation = 0;  // "OSD Comment Location"
    std::string comment;      // the EXIF user comment, trimmed
};
// The block's text at level 0 to 3, lines joined with "\r\n".
std::string BuildOsdFileInfoText(int level, const OsdFileInfo& info);
// The exposure and ISO parts of the level 3 line, from an entry's "name: value" text: the text
// in the last parentheses when there are any; otherwise the exposure's value cut before the
// character in front of "Sec." and the ISO's text from ": " on. "s." after the exposure, "ISO"
// before the ISO.
std::string CompactExposureText(const std::string& entryText);
std::string CompactIsoText(const std::string& entryText);

// ID_VIEWER_OSD_FILE_INFO: with shift toggles "OSD File Info"; otherwise off -> on at level 0, then
// the level rises, and level 4 switches it off at level 0.
void CycleOsdFileInfo(bool shift, bool& on, int& level);
// ID_VIEWER_OSD_HISTOGRAM: the same over the histogram types 0 to 4.
void CycleOsdHistogram(bool shift, bool& on, int& type);
