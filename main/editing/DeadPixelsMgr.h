// The one keeper of dead-pixel maps. Its settings and maps come with the editing subsystem;
// start-up already prepares it.
#pragma once

class CDeadPixelsMgr
{
public:
    // Loads the manager's settings and writes them back, so missing values get defaults.
    void RefreshSettings();
    // Reads the stored maps; a missing file leaves the store empty.
    void LoadMaps();
};

CDeadPixelsMgr& GetDeadPixelsMgr();
