/*
 * Implements the viewer's interface without a viewer: a request to show it reports it unavailable
 * and returns false.
 */
#include "main/viewer/ImageViewer.h"

#include "main/core/ui/Unavailable.h"

void CreateImageViewer(bool) {}

bool ShowImageViewer(QWidget*, const std::vector<std::string>&, bool, bool, const std::string&)
{
    ShowUnavailable("The full-screen viewer");
    return false;
}

void CloseImageViewer() {}

std::string GetViewerFileName() { return {}; }
