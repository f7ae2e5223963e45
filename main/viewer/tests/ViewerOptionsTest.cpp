// The viewer's settings as an empty settings root receives them: the window's and the pages'
// groups together write every key the viewer has always stored, with the same defaults.
#include <gtest/gtest.h>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "main/viewer/ViewerOptions.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SavedDefaults.h"

namespace {

// The three groups are bound to one serializer, so a single table can check them together. The
// check runs against settings that start out empty, which makes each expected value the default of
// a fresh installation and not something left over from an earlier run. Section and key strings in
// the table are the stored names: changing one here and in the options would leave values that
// users already saved under the old name unread.
TEST(ViewerOptionsTest, EveryKeyIsSavedWithTheDefaultTheViewerHasAlwaysUsed)
{
    // Declared first and so destroyed last: the application outlives the serializer and the option
    // groups that are used with it.
    CqvApp app;
    // An ASSERT, not an EXPECT: if the empty settings cannot be set up, the test ends here, since
    // comparing defaults against them would mean nothing.
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer bound;
    ViewerOptions window;
    ViewerRawOptions raw;
    SlideshowResolutionOptions screen;
    // All three groups bind before the check below, because the table mixes keys from all of them
    // and is not split by group.
    window.Bind(bound);
    raw.Bind(bound);
    screen.Bind(bound);

    // Two sections hold all the rows but one; the first row, under General, is spelled out.
    const char* fs = "Full-screen Viewing";
    const char* ss = "Slideshow";
    // Each row is section, key and expected default, and the literals differ in type on purpose:
    // Zoom is the number 1.0, while Movie Zoom is the text "1", and OSD Color is unsigned. A new
    // setting in one of these groups needs its row here, with the type it is stored as.
    testsupport::ExpectSavedDefaults(app, bound,
                                     {
                                         {"General", "Clean Exposure Time", true},
                                         {fs, "Viewer Quality", 1},
                                         {fs, "Zoom Lock", false},
                                         {fs, "Fit What", 0},
                                         {fs, "Auto Center", true},
                                         {fs, "Zoom", 1.0},
                                         {fs, "Hide Cursor", true},
                                         {fs, "Play Movies", true},
                                         {fs, "Movie Zoom", std::string("1")},
                                         {fs, "End Action", 1},
                                         {fs, "OSD Font", std::string("Verdana")},
                                         {fs, "OSD Size", 10},
                                         {fs, "OSD Color", 0x0000FF00u},
                                         {fs, "OSD Background", 1},
                                         {fs, "OSD File Info", false},
                                         {fs, "OSD File Info Level", 2},
                                         {fs, "OSD File Info Position", 0},
                                         {fs, "OSD Comment", true},
                                         {fs, "OSD Comment Location", 0},
                                         {fs, "OSD Comment Position", 5},
                                         {fs, "OSD Histogram", false},
                                         {fs, "OSD Histogram Position", 4},
                                         {fs, "OSD Histogram Type", 0},
                                         {fs, "OSD Pixel Info", false},
                                         {fs, "OSD Pixel Info Position", 6},
                                         {fs, "Half-size RAW", true},
                                         {fs, "Raw White-Balance", 2},
                                         {ss, "Random", false},
                                         {ss, "Loop at end", true},
                                         {ss, "Delay Between Images", 3.0},
                                         {ss, "Display Icon", true},
                                         {ss, "Play Sound", false},
                                         {ss, "Sound File", std::string()},
                                         {ss, "Sound Override Sound Track", false},
                                         {ss, "Use Transitions", true},
                                         {ss, "Transition Duration", 2.0},
                                         {ss, "Reduce Resolution", false},
                                         {ss, "Resolution", std::string("640x480")},
                                     });
}

}  // namespace
