// Starting the whole program in a test: settings that keep the start quiet (no splash window,
// no update check, the catalogue in the test's own folder), and a resident start that answers
// every message box and ends as the resident process would.
#pragma once

#include <string>
#include <vector>

#include "main/app/LumbraApp.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/ui/ImageViewer.h"

inline void WriteQuietStartSettings(CLumbraApp& app, const std::string& folder)
{
    app.WriteProfileBool("General", "Show Splash Screen", false);
    app.WriteProfileBool("General", "Auto Update", false);
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
}

struct ResidentStart
{
    bool started = false;
    // The texts of the message boxes shown meanwhile, each answered with OK.
    std::vector<std::string> told;
};

// Starts the program resident ("/tray") and ends it again; its windows go with it, as when its
// process ends.
inline ResidentStart StartAndEndResident(CLumbraApp& app)
{
    ResidentStart result;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        result.told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    result.started = app.InitInstance({"/tray"});
    CloseImageBrowser();
    CloseImageViewer();
    (void)app.ExitInstance();
    return result;
}
