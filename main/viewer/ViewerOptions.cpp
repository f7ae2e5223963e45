/*
 * Connects the viewer's option constants to the fields that hold their values. Each group passes
 * its options and the addresses of its fields to the global Bind functions, along with the
 * caller's serializer. ViewerOptions joins three of the groups and adds two values of its own,
 * while the raw and resolution groups are bound separately.
 */
#include "main/viewer/ViewerOptions.h"

#include "framework/QvSerializer.h"

// A default outside its own range would be refused by a page on an untouched OK.
static_assert(
    InRange(ViewerDisplayOptions::kViewerQuality,
            ViewerDisplayOptions::kViewerQuality.defaultValue) &&
    InRange(ViewerDisplayOptions::kFitWhat, ViewerDisplayOptions::kFitWhat.defaultValue) &&
    InRange(ViewerDisplayOptions::kEndAction, ViewerDisplayOptions::kEndAction.defaultValue) &&
    InRange(ViewerRawOptions::kRawWhiteBalance, ViewerRawOptions::kRawWhiteBalance.defaultValue) &&
    InRange(ViewerOsdOptions::kOsdSize, ViewerOsdOptions::kOsdSize.defaultValue) &&
    InRange(SlideshowOptions::kDelayBetweenImages,
            SlideshowOptions::kDelayBetweenImages.defaultValue));

// The leading :: is required: inside a member function a plain Bind finds the member and hides the
// global overloads. The movie zoom is bound as text, unlike the numeric zoom in ViewerOptions.
void ViewerDisplayOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kViewerQuality, &viewerQuality);
    ::Bind(s, kZoomLock, &zoomLock);
    ::Bind(s, kFitWhat, &fitWhat);
    ::Bind(s, kAutoCenter, &autoCenter);
    ::Bind(s, kHideCursor, &hideCursor);
    ::Bind(s, kPlayMovies, &playMovies);
    ::Bind(s, kMovieZoom, &movieZoom);
    ::Bind(s, kEndAction, &endAction);
}

void ViewerRawOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kHalfSizeRaw, &halfSizeRaw);
    ::Bind(s, kRawWhiteBalance, &rawWhiteBalance);
}

// By default the four blocks take different cells: file information 0 (top left), histogram 4
// (bottom right), comment 5 (bottom middle) and pixel information 6 (bottom left).
void ViewerOsdOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kOsdFont, &osdFont);
    ::Bind(s, kOsdSize, &osdSize);
    ::Bind(s, kOsdColor, &osdColor);
    ::Bind(s, kOsdBackground, &osdBackground);
    ::Bind(s, kOsdFileInfo, &osdFileInfo);
    ::Bind(s, kOsdFileInfoLevel, &osdFileInfoLevel);
    ::Bind(s, kOsdFileInfoPosition, &osdFileInfoPosition);
    ::Bind(s, kOsdComment, &osdComment);
    ::Bind(s, kOsdCommentLocation, &osdCommentLocation);
    ::Bind(s, kOsdCommentPosition, &osdCommentPosition);
    ::Bind(s, kOsdHistogram, &osdHistogram);
    ::Bind(s, kOsdHistogramPosition, &osdHistogramPosition);
    ::Bind(s, kOsdHistogramType, &osdHistogramType);
    ::Bind(s, kOsdPixelInfo, &osdPixelInfo);
    ::Bind(s, kOsdPixelInfoPosition, &osdPixelInfoPosition);
}

void SlideshowOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kRandom, &slideRandom);
    ::Bind(s, kLoopAtEnd, &loopAtEnd);
    ::Bind(s, kDelayBetweenImages, &delayBetweenImages);
    ::Bind(s, kDisplayIcon, &displayIcon);
    ::Bind(s, kPlaySound, &playSound);
    ::Bind(s, kSoundFile, &soundFile);
    ::Bind(s, kSoundOverridesTrack, &soundOverridesTrack);
    ::Bind(s, kUseTransitions, &useTransitions);
    ::Bind(s, kTransitionDuration, &transitionDuration);
}

// The transitions usage key is a bare name without an option or field, so it is not bound here.
void SlideshowResolutionOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kReduceResolution, &reduceResolution);
    ::Bind(s, kResolution, &resolution);
}

void ViewerOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, GeneralOptions::kCleanExposureTime, &cleanExposureTime);
    // The base must be named, because this Bind hides the inherited ones: an unqualified Bind(s)
    // would call itself without end.
    ViewerDisplayOptions::Bind(s);
    ::Bind(s, kZoom, &zoom);
    ViewerOsdOptions::Bind(s);
    SlideshowOptions::Bind(s);
}
