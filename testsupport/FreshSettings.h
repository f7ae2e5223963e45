// The program's application object started over an empty settings root, as at a first start,
// for tests of windows and commands that read and write the settings.
#pragma once

#include "framework/QvApp.h"
#include "platform/Registry.h"

namespace testsupport {

// Names the application "lumbra", initialises it and removes every setting of the maker's;
// false when the application could not be initialised.
[[nodiscard]] inline bool InitAppWithEmptySettings(CqvApp& app)
{
    app.SetAppName("lumbra");
    if (!app.InitApp("")) return false;
    platform::RegKey::Create(platform::RegRoot::CurrentUser, "Software")
        .DeleteSubKeyTree("dravelux.");
    return true;
}

}  // namespace testsupport
