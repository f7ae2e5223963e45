// Command numbers the shared menu helpers know about beyond the core commands: the ones every
// window's menu loses before it is shown.
#pragma once

// Commands whose features this version leaves out of the menus; their handlers stay in place,
// so only the menu items go.
enum MenuCommand : int
{
    ID_NO_ACTION = 33031,
    ID_ALBUM_COMMAND_33033 = 33033,
    ID_ALBUM_COMMAND_32906 = 32906,
    ID_TUTORIAL = 33077,
    ID_VERSION_HISTORY = 33023,
};

inline constexpr int kPrunedMenuCommands[] = {
    ID_NO_ACTION, ID_ALBUM_COMMAND_33033, ID_ALBUM_COMMAND_32906, ID_TUTORIAL, ID_VERSION_HISTORY};
