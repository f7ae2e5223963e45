// Command numbers of the application core, shared by the tray menu, the hand-over from a
// second start and the windows that offer the same commands.
#pragma once

#include <cstdint>

enum CoreCommand : int
{
    ID_APP_QUIT = 32771,
    ID_APP_ABOUT = 32779,
    ID_PREFERENCES = 32780,
    ID_STAY_RESIDENT = 32782,
    ID_HELP_CONTENTS = 32786,
    ID_BROWSE = 32794,
    ID_CATALOG_OPTIONS = 32838,
    ID_TRANSFER = 32841,
    ID_REMOVE_WALLPAPER = 32843,
    ID_NEXT_WALLPAPER = 32853,
    ID_PRODUCT_WEB_PAGE = 32871,
    ID_FORUM_WEB_PAGE = 32872,
    ID_VIEW = 32896,
    ID_UNPLUG_USB = 32899,
    ID_CATALOG_FOLDER = 33034,
    ID_HELP = 57670,
};

// Resources of the main window: its menu (the tray menu is the first submenu) and its icon.
enum : int
{
    IDR_MAINFRAME_MENU = 4003,
    IDI_MAINFRAME = 500
};
