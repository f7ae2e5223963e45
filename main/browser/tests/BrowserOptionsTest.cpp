// The browser page's settings as an empty settings root receives them: the keys and defaults
// the browser window, its thumbnail grid and the page have always stored.
#include <gtest/gtest.h>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "main/browser/BrowserOptions.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SavedDefaults.h"

namespace {

// Settings are found again by section and key name, so renaming a key here means that a value
// stored under the old name is no longer read.
TEST(BrowserOptionsTest, EveryKeyIsSavedWithTheDefaultItHasAlwaysHad)
{
    CqvApp app;
    // With an empty root, no value left from an earlier run can pass for a default.
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer bound;
    BrowserOptions options;
    BrowserViewOptions views;
    options.Bind(bound);
    views.Bind(bound);
    // This and the toolbar flag below start out different from their expected defaults, so the
    // test fails if the variable's starting value is saved instead of the key's default.
    std::string directory = "elsewhere";
    Bind(bound, BrowserWindowOptions::kDirectory, &directory);
    bool gradient = false;
    Bind(bound, BrowserWindowOptions::kGradientToolbar, &gradient);
    std::string printFolder, printPage;
    Bind(bound, BrowserToolOptions::kPrintOrderFolder, &printFolder);
    Bind(bound, BrowserToolOptions::kPrintOrderPage, &printPage);

    const char* b = "Image Browser";
    // All the bindings gathered in one serializer are checked in a single pass. Spell text
    // defaults as std::string: a bare literal converts to bool in preference to a string class.
    testsupport::ExpectSavedDefaults(
        app, bound,
        {
            {b, "Show Filenames", true},
            {b, "Use Exif Thumbnail", true},
            {b, "Cache Thumbnails", true},
            {b, "Automatic Preview", false},
            {b, "Automatic Album", true},
            {b, "Show What", 1},
            {b, "Show Tooltips", true},
            {b, "Enlarge Small Thumbnails", false},
            {b, "Start Folder", 0},
            {b, "Start Folder Name", std::string()},
            {b, "Framed Thumbnails", true},
            {b, "Yellow Background", false},
            {b, "Thumbnail Display Size", 128},
            {b, "Thumbnail Size", 256},
            {b, "Proportional Scroll Thumb", true},
            {b, "Sort Order", 1},
            {b, "Sort Column", 3},
            {b, "Directory", std::string()},
            {b, "Gradient Toolbar", true},
            {b, "Print Order Folder", std::string("Print Order")},
            {b, "Print Order Page", std::string("https://www.dravelux.com/lumbra/prints")},
        });
}

}  // namespace
