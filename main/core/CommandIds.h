// The command numbers every window shares (named in resources/English/commands.txt) and the
// resources of the main window.
#pragma once

#include "resources/CommandIds.h"

// Resources of the main window: its menu (the tray menu is the first submenu) and its icon.
enum : int
{
    IDR_MAINFRAME_MENU = 4003,
    IDI_MAINFRAME = 500
};
