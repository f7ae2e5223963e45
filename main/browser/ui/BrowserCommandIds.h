// The browser frame's commands: its menus, toolbar buttons and accelerators carry the numbers
// of resources/English/commands.txt (menu 4006 and the folder menus 4008), and RunCommand,
// IsCommandEnabled and GetCommandCheck answer them.
#pragma once

#include "resources/CommandIds.h"

// Commands the navigation code runs and rules on (back, forward, up, recent folders,
// favourites, history entries, ...).
bool IsNavigationCommand(int command);
