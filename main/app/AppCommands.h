// The application's own commands that open a subsystem's window, and the links through which
// the subsystems reach each other (see main/core/AppLinks.h).
#pragma once

#include <string>

class QWidget;

// Fills in every link of GetAppLinks() with the subsystems of this program.
void RegisterAppLinks();
// Gives the preferences the pages of the subsystems (part of RegisterAppLinks).
void RegisterPreferencePages();

// Runs the download dialog modally for the source (a folder, a volume or "sti:"), or for the
// configured camera when the source is empty.
void RunDownloadDialog(QWidget* parent, const std::string& source);

// The catalogue's maintenance commands, for the browser's menu: cataloguing a folder tree and
// the catalogue options (moving and compacting the file), both modal over the parent.
void RunCatalogDialog(QWidget* parent);
void RunCatalogueOptionsDialog(QWidget* parent);
