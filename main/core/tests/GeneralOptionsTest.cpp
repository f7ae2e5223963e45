// The general settings and the wallpaper rotation as an empty settings root receives them: the
// keys and defaults the tray, the browser, the viewer and the pages have always stored.
#include <gtest/gtest.h>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "main/core/GeneralOptions.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SavedDefaults.h"

namespace {

// Two options objects and several loose variables are bound to one serializer, and a single call
// then compares the result with a table of section, key and default. The strings are the names
// under which values are stored, so a renamed key fails here just as a changed default does.
TEST(GeneralOptionsTest, EveryKeyIsSavedWithTheDefaultItHasAlwaysHad)
{
    CqvApp app;
    // The empty root has to be in place before anything is bound, since a stored value would
    // otherwise stand in for the default. ASSERT ends the test if that setup fails.
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    CqvSerializer bound;
    GeneralOptions general;
    WallpaperRotationOptions wallpaper;
    general.Bind(bound);
    wallpaper.Bind(bound);
    // The program's own state and the viewer setting the browser reads, bound one by one.
    int32_t lastAutoUpdate = 0;
    // Each flag starts at the opposite of the default expected below, so a starting value saved in
    // place of the default shows up as a mismatch.
    bool screenDepthWarned = true, wizardRun = true, playMovies = false;
    std::string language;
    Bind(bound, GeneralStateOptions::kLastAutoUpdate, &lastAutoUpdate);
    Bind(bound, GeneralStateOptions::kScreenDepthWarned, &screenDepthWarned);
    Bind(bound, GeneralStateOptions::kWizardRun, &wizardRun);
    Bind(bound, GeneralStateOptions::kLanguage, &language);
    Bind(bound, SharedViewerOptions::kPlayMovies, &playMovies);
    // Again the reverse of what the table expects: false for the flag and an empty string for the
    // server.
    bool desktopMailer = true;
    std::string mailServer = "x";
    Bind(bound, SharedMailOptions::kDesktopMailer, &desktopMailer);
    Bind(bound, SharedMailOptions::kServer, &mailServer);

    const char* g = "General";
    const char* w = "Wallpapering";
    // The C++ type of a value counts as well as its content: 1, 10 and 0 are integers, true and
    // false are flags, and text is wrapped in std::string so that it is not passed as a bare
    // pointer. Rows are grouped by section, not listed in binding order.
    testsupport::ExpectSavedDefaults(app, bound,
                                     {
                                         {g, "Double Click on Tray Icon Runs", 1},
                                         {g, "Windows XP Menus", true},
                                         {g, "Flat Look", true},
                                         {g, "Clean Exposure Time", true},
                                         {g, "Auto Update", true},
                                         {g, "Show Splash Screen", true},
                                         {g, "HTML Charset", std::string("iso-8859-1")},
                                         {g, "Last Auto Update", 0},
                                         {g, "Already warn for screen depth", false},
                                         {g, "Wizard 3.1 Run", false},
                                         {g, "Language", std::string("English")},
                                         {"Full-screen Viewing", "Play Movies", true},
                                         {"Mail", "MAPI Mailer", false},
                                         {"Mail", "Server", std::string()},
                                         {w, "Rotate", false},
                                         {w, "Hour", 0},
                                         {w, "Minute", 10},
                                         {w, "Second", 0},
                                         {w, "Directory", std::string()},
                                         {w, "Recursive", true},
                                         {w, "Enlarge", false},
                                         {w, "Stretch", true},
                                     });
}

}  // namespace
