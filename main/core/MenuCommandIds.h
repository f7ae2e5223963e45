// The commands every window's menu loses before it is shown.
#pragma once

#include "resources/CommandIds.h"

// Commands whose features this version leaves out of the menus; their handlers stay in place,
// so only the menu items go.
inline constexpr int kPrunedMenuCommands[] = {ID_NO_ACTION, ID_BROWSER_ALBUM_PRINT_ORDER,
                                              ID_TUTORIAL, ID_VERSION_HISTORY};
