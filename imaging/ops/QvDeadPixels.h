// The pixel work behind dead-pixel maps: finding stuck pixels in one calibration shot, finding
// pixels that stand out in nearly every one of several ordinary pictures, and repairing listed
// pixels from their nearest unlisted neighbours. 24-bit (suffix 8) and 48-bit (suffix 16) colour.
#pragma once

#include <QPoint>
#include <cstdint>
#include <string>
#include <vector>

class CqvImage;

// Pixel positions (x column, y row, row 0 at the top) in the order they were found.
using DeadPixelList = std::vector<QPoint>;

// How a calibration shot is read; the automatic mode may settle on one of the other two.
enum DeadPixelMode : int32_t
{
    DEAD_PIXEL_MODE_AUTO = 0,
    // The shot should be black: bright pixels are listed.
    DEAD_PIXEL_MODE_DARK_SHOT = 1,
    // The shot should be white: dark pixels are listed.
    DEAD_PIXEL_MODE_BRIGHT_SHOT = 2,
};

// Called with the user value, the number of the loaded picture counted from 1, its path, and
// true before / false after it is analysed; false after a picture cancels the run.
using DeadPixelProgress = bool (*)(uintptr_t userValue, int index, std::string path, bool starting);

// Appends the suspicious pixels of a calibration shot in scan order. Mode 0 draws 20 samples
// from RandomNumber and may turn into mode 1 or 2; the mode used is handed back. False (nothing
// listed) only for a null picture or one that is not 24-bit (48-bit for the 16 variant).
bool FindDeadPixels8(const CqvImage* image, DeadPixelList& list, int& mode);
bool FindDeadPixels16(const CqvImage* image, DeadPixelList& list, int& mode);

// Appends the pixels that are clearly brighter than their 3 x 3 surroundings.
void FindOutlierPixels8(const CqvImage* image, DeadPixelList& list);
void FindOutlierPixels16(const CqvImage* image, DeadPixelList& list);

// Appends the 5 x 5 neighbourhoods (ordered by x, then y) of the outliers found in more than
// 90 % of the loadable pictures of the first picture's size; positions may lie outside the
// picture. False for an empty path list or a cancelled run; true without results when fewer
// than three pictures could be analysed.
bool FindDeadPixelsInFiles(const std::vector<std::string>& paths, DeadPixelList& list,
                           DeadPixelProgress progress, uintptr_t userValue);

// Replaces every listed pixel inside the picture by the rounded mean of the unlisted pixels of
// the smallest square around it that holds any; a pixel with no unlisted pixel anywhere stays.
void CorrectDeadPixels8(CqvImage* image, const DeadPixelList& list);
void CorrectDeadPixels16(CqvImage* image, const DeadPixelList& list);
