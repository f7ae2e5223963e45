// The global image browser window: created, opened at a folder and closed by start-up, the
// main window and the viewer. The browser itself is not built yet: opening it says so.
#pragma once

#include <string>
#include <vector>

// Creates the global browser when it does not exist yet; with setUp its set-up runs at once.
void CreateImageBrowser(bool setUp);
// Asks an existing browser to run its set-up when its thread next handles events.
void PostBrowserSetup();
// Shows the browser at the folder (empty: the configured start folder) with the file selected,
// and returns when the browser is closed.
void OpenImageBrowser(const std::string& folder, const std::string& fileToSelect);
void CloseImageBrowser();
// Appends the folder's files to the list, by "Image Browser"/"Show What".
void GetFolderFiles(const std::string& folder, std::vector<std::string>& files);
