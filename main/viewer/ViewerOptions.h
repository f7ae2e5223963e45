// The viewer's settings, each with its one key, default and range: the full-screen window and
// the viewer's preference pages bind the same groups, so neither names a key or default again.
#pragma once

#include <cstdint>
#include <string>

#include "main/core/GeneralOptions.h"
#include "framework/Option.h"

class CqvSerializer;

inline constexpr const char* kViewerSection = "Full-screen Viewing";
inline constexpr const char* kSlideshowSection = "Slideshow";

// The picture a second start of the program hands over to the running one for the viewer.
struct ViewerStartOptions
{
    static constexpr StringOption kSource{kViewerSection, "Source", ""};
};

// How pictures and movies are shown: the window reads them, the viewer page edits them.
struct ViewerDisplayOptions
{
    // 0 fast, 1 normal, 2 best.
    static constexpr IntOption kViewerQuality{kViewerSection, "Viewer Quality", 1, 0, 2};
    static constexpr BoolOption kZoomLock{kViewerSection, "Zoom Lock", false};
    // 0 shrink large pictures, 1 enlarge small ones, 2 both.
    static constexpr IntOption kFitWhat{kViewerSection, "Fit What", 0, 0, 2};
    static constexpr BoolOption kAutoCenter{kViewerSection, "Auto Center", true};
    static constexpr BoolOption kHideCursor{kViewerSection, "Hide Cursor", true};
    static constexpr BoolOption kPlayMovies = SharedViewerOptions::kPlayMovies;
    // The "%g" text of the movie zoom; 1000 fits the movie to the screen.
    static constexpr StringOption kMovieZoom{kViewerSection, "Movie Zoom", "1"};
    // At the last picture: 0 stay, 1 wrap to the first, 2 close the viewer.
    static constexpr IntOption kEndAction{kViewerSection, "End Action", 1, 0, 2};

    int32_t viewerQuality = kViewerQuality.defaultValue;
    bool zoomLock = kZoomLock.defaultValue;
    int32_t fitWhat = kFitWhat.defaultValue;
    bool autoCenter = kAutoCenter.defaultValue;
    bool hideCursor = kHideCursor.defaultValue;
    bool playMovies = kPlayMovies.defaultValue;
    std::string movieZoom = kMovieZoom.defaultValue;
    int32_t endAction = kEndAction.defaultValue;

    void Bind(CqvSerializer& s);
};

// How raw pictures are decoded for the viewer. The window reads them where it decodes and the
// application hands the white balance to the raw decoder, so only the page binds them.
struct ViewerRawOptions
{
    static constexpr BoolOption kHalfSizeRaw{kViewerSection, "Half-size RAW", true};
    // 0 none, 1 automatic, 2 the camera's (the raw decoder's numbers).
    static constexpr IntOption kRawWhiteBalance{kViewerSection, "Raw White-Balance", 2, 0, 2};

    bool halfSizeRaw = kHalfSizeRaw.defaultValue;
    int32_t rawWhiteBalance = kRawWhiteBalance.defaultValue;

    void Bind(CqvSerializer& s);
};

// The texts and graphs drawn over the picture. Positions are the nine cells of the screen,
// 0 top left clockwise to 7 middle left, 8 the centre.
struct ViewerOsdOptions
{
    static constexpr StringOption kOsdFont{kViewerSection, "OSD Font", "Verdana"};
    // In points.
    static constexpr IntOption kOsdSize{kViewerSection, "OSD Size", 10, 1, 100};
    // RGB(0, 255, 0).
    static constexpr ColorOption kOsdColor{kViewerSection, "OSD Color", 0x0000FF00u};
    // 0 none, 1 half transparent, 2 solid.
    static constexpr IntOption kOsdBackground{kViewerSection, "OSD Background", 1, 0, 2};
    static constexpr BoolOption kOsdFileInfo{kViewerSection, "OSD File Info", false};
    // 0 name, 1 size, 2 shooting data, 3 compact.
    static constexpr IntOption kOsdFileInfoLevel{kViewerSection, "OSD File Info Level", 2, 0, 3};
    static constexpr IntOption kOsdFileInfoPosition{kViewerSection, "OSD File Info Position", 0, 0,
                                                    8};
    static constexpr BoolOption kOsdComment{kViewerSection, "OSD Comment", true};
    // 0 inside the file information, 1 in a box of its own.
    static constexpr IntOption kOsdCommentLocation{kViewerSection, "OSD Comment Location", 0, 0, 1};
    static constexpr IntOption kOsdCommentPosition{kViewerSection, "OSD Comment Position", 5, 0, 8};
    static constexpr BoolOption kOsdHistogram{kViewerSection, "OSD Histogram", false};
    static constexpr IntOption kOsdHistogramPosition{kViewerSection, "OSD Histogram Position", 4, 0,
                                                     8};
    // 0 brightness, 1 red, 2 green, 3 blue, 4 all.
    static constexpr IntOption kOsdHistogramType{kViewerSection, "OSD Histogram Type", 0, 0, 4};
    static constexpr BoolOption kOsdPixelInfo{kViewerSection, "OSD Pixel Info", false};
    static constexpr IntOption kOsdPixelInfoPosition{kViewerSection, "OSD Pixel Info Position", 6,
                                                     0, 8};

    std::string osdFont = kOsdFont.defaultValue;
    int32_t osdSize = kOsdSize.defaultValue;
    uint32_t osdColor = kOsdColor.defaultValue;
    int32_t osdBackground = kOsdBackground.defaultValue;
    bool osdFileInfo = kOsdFileInfo.defaultValue;
    int32_t osdFileInfoLevel = kOsdFileInfoLevel.defaultValue;
    int32_t osdFileInfoPosition = kOsdFileInfoPosition.defaultValue;
    bool osdComment = kOsdComment.defaultValue;
    int32_t osdCommentLocation = kOsdCommentLocation.defaultValue;
    int32_t osdCommentPosition = kOsdCommentPosition.defaultValue;
    bool osdHistogram = kOsdHistogram.defaultValue;
    int32_t osdHistogramPosition = kOsdHistogramPosition.defaultValue;
    int32_t osdHistogramType = kOsdHistogramType.defaultValue;
    bool osdPixelInfo = kOsdPixelInfo.defaultValue;
    int32_t osdPixelInfoPosition = kOsdPixelInfoPosition.defaultValue;

    void Bind(CqvSerializer& s);
};

// The slide show as the window runs it and the slide show page edits it.
struct SlideshowOptions
{
    static constexpr BoolOption kRandom{kSlideshowSection, "Random", false};
    static constexpr BoolOption kLoopAtEnd{kSlideshowSection, "Loop at end", true};
    // In seconds; the page accepts this range, the window holds any stored value to a day.
    static constexpr DoubleOption kDelayBetweenImages{kSlideshowSection, "Delay Between Images",
                                                      3.0, 0.5, 999.0};
    static constexpr BoolOption kDisplayIcon{kSlideshowSection, "Display Icon", true};
    static constexpr BoolOption kPlaySound{kSlideshowSection, "Play Sound", false};
    static constexpr StringOption kSoundFile{kSlideshowSection, "Sound File", ""};
    static constexpr BoolOption kSoundOverridesTrack{kSlideshowSection,
                                                     "Sound Override Sound Track", false};
    static constexpr BoolOption kUseTransitions{kSlideshowSection, "Use Transitions", true};
    // In seconds.
    static constexpr DoubleOption kTransitionDuration{kSlideshowSection, "Transition Duration",
                                                      2.0};

    bool slideRandom = kRandom.defaultValue;
    bool loopAtEnd = kLoopAtEnd.defaultValue;
    double delayBetweenImages = kDelayBetweenImages.defaultValue;
    bool displayIcon = kDisplayIcon.defaultValue;
    bool playSound = kPlaySound.defaultValue;
    std::string soundFile = kSoundFile.defaultValue;
    bool soundOverridesTrack = kSoundOverridesTrack.defaultValue;
    bool useTransitions = kUseTransitions.defaultValue;
    double transitionDuration = kTransitionDuration.defaultValue;

    void Bind(CqvSerializer& s);
};

// The screen resolution a slide show switches to. The slide show reads them when it starts, so
// only the page binds them.
struct SlideshowResolutionOptions
{
    static constexpr BoolOption kReduceResolution{kSlideshowSection, "Reduce Resolution", false};
    // "WIDTHxHEIGHT".
    static constexpr StringOption kResolution{kSlideshowSection, "Resolution", "640x480"};
    // The raw bytes of one usage flag per built-in transition effect.
    static constexpr const char* kTransitionsUsageKey = "Transitions Usage";

    bool reduceResolution = kReduceResolution.defaultValue;
    std::string resolution = kResolution.defaultValue;

    void Bind(CqvSerializer& s);
};

// Everything the full-screen window binds: what the pages edit plus the zoom it keeps between
// runs and the general choice of how exposure times are written.
struct ViewerOptions : ViewerDisplayOptions, ViewerOsdOptions, SlideshowOptions
{
    static constexpr DoubleOption kZoom{kViewerSection, "Zoom", 1.0};

    bool cleanExposureTime = GeneralOptions::kCleanExposureTime.defaultValue;
    double zoom = kZoom.defaultValue;

    void Bind(CqvSerializer& s);
};
