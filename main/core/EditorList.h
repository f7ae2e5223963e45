// The external image editors the user configured in the preferences: programs the browser, the
// viewer and the editing dialogs open a picture with, each shown in menus with its own icon.
#pragma once

#include <string>
#include <vector>

class QMenu;

struct EditorEntry
{
    int number = 0;       // the editor's number, counted from 0
    std::string program;  // the program's full path
    std::string name;     // what menus show: the program's file name without extension
};

// Reads the editors from section "Image Browser", values "Image Editor 0", "Image Editor 1" ...
// up to the first missing or empty value. An older single value "Image Editor" is first moved
// to "Image Editor 0". Empty when none are configured or there is no application object.
[[nodiscard]] std::vector<EditorEntry> LoadEditorList();
// Writes the list back in its order as "Image Editor 0", "Image Editor 1" ... and deletes the
// value after the last one, so that the stored list ends there.
void SaveEditorList(const std::vector<std::string>& programs);

// Gives the menu's entry of the command the editor's small icon: its desktop entry's icon when
// the program has one, else the icon the system shows for the file. Cached per path.
void SetEditorMenuIcon(QMenu* menu, int command, const std::string& program);
// Forgets the cached icons.
void ClearEditorIcons();
