// Commands that several windows share: About, preferences, the download dialog.
#pragma once

#include <string>

class QWidget;

// Shows the About box modally over the parent.
void ShowAboutBox(QWidget* parent);
// Runs the download dialog modally for the source (a folder, a volume or "sti:"), or for the
// configured camera when the source is empty.
void RunDownloadDialog(QWidget* parent, const std::string& source);
// Opens the preferences at the given page; true when they were closed with OK.
bool ShowPreferences(int startPage, QWidget* parent);
