// Red-eye correction inside a rectangle drawn around an eye: a region of reddish pixels is grown
// from the rectangle's middle row, its strongly red pixels and two looser rings around them have
// their red pulled towards the mean of green and blue. Colour formats 3 to 6; grey is left alone.
#pragma once

#include <QPoint>
#include <vector>

class CqvImage;

using RedEyePointList = std::vector<QPoint>;

// The rectangle covers columns left ... right - 1 and rows top ... bottom - 1; the part of it
// outside the picture is ignored. threshold scales the three redness limits (6, its square root
// and fourth root at 1); strength 0 leaves the red, 1 replaces it by the mean of green and blue.
// Every corrected pixel is appended to corrected. A non-empty region replaces the detection
// (its points outside the picture are skipped); otherwise the detected region is written to it.
void CorrectRedEye(CqvImage* image, int left, int top, int right, int bottom,
                   RedEyePointList& corrected, double threshold, double strength,
                   RedEyePointList* region);
// The same, without the list of corrected pixels.
void CorrectRedEyeRegion(CqvImage* image, int left, int top, int right, int bottom,
                         double threshold, double strength, RedEyePointList* region);
