// The one keeper of dead-pixel maps. Its settings and maps come with the editing subsystem;
// start-up already prepares it.
#pragma once

#include <string>
#include <vector>

class QWidget;

class CDeadPixelsMgr
{
public:
    // Loads the manager's settings and writes them back, so missing values get defaults.
    void RefreshSettings();
    // Reads the stored maps; a missing file leaves the store empty.
    void LoadMaps();
    // Repairs the dead pixels of every file with the map of its camera. The maps and the repair
    // come with the editing subsystem: until then this says so.
    void FixFiles(const std::vector<std::string>& files, QWidget* owner);
};

CDeadPixelsMgr& GetDeadPixelsMgr();
