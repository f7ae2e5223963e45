// The global full-screen viewer: created and shown by start-up, the main window and the
// browser. The viewer itself is not built yet: showing it says so.
#pragma once

#include <string>
#include <vector>

class QWidget;

void CreateImageViewer(bool standAlone);
// Shows the files full-screen from the first one and returns when the viewer closes; true
// when the user left it for the browser.
bool ShowImageViewer(QWidget* owner, const std::vector<std::string>& files, bool slideshow,
                     bool standAlone, const std::string& firstFile);
void CloseImageViewer();
// The picture the viewer showed last, or empty.
std::string GetViewerFileName();
