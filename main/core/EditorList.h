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

// The installed editors in the order DetectExternalEditors takes them. Reads only the machine's
// settings and the desktop's entries, so a worker may call it.
std::vector<std::string> FindExternalEditors();
// Fills an empty editor list from the installed programs: Photoshop and Photoshop Elements by
// their keys of the machine's settings, Paint Shop Pro by the program that opens ".psp" and
// ".pspimage" files, Paint.NET by its install folder, and then the desktop's image editors
// (FindDesktopImageEditors). Only programs that exist are added; a list that is not empty
// stays as it is.
void DetectExternalEditors();

// The folder that the newest "Software\Adobe\<product>\<version>" key of the machine gives as
// its "ApplicationPath" (a version whose number is above 0; the last such key wins), or empty.
std::string FindAdobeApplicationPath(const std::string& product);
// The Paint Shop Pro program that opens files with the extension (".psp"), or empty when the
// extension's open command starts another program.
std::string FindOpenCommandProgram(const std::string& extension);
// The image editors among the desktop's applications: entries shown in menus, in the
// categories of raster graphics or photography but not mere viewers, that open some "image/"
// type, with a program that exists (this program excepted). Full program paths, by entry id.
std::vector<std::string> FindDesktopImageEditors();
