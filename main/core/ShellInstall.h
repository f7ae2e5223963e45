// What the program's install and uninstall modes register with the desktop and the system, and
// the tasks a start with administrator rights runs to bring a fresh or older installation up to
// date.
#pragma once

#include <optional>
#include <string>

// The associations the product's setup asked for in "AssocInstall" (a value directly under the
// settings root), compared ignoring case.
enum class AssocInstallChoice
{
    None,
    All,     // every picture type
    Unused,  // the types no other program opens
    Custom   // the user picks them on the preferences' desktop page
};

// Reads "AssocInstall" and deletes it, so that it is acted on once.
AssocInstallChoice TakeAssocInstallChoice();

// The install mode's registrations: the browser's start folder when it has none, the start at
// log-on written again for this installation when it is on, the browse handler for connected
// media, and the picture types the setup chose (telling the desktop when any changed). Returns
// the choice, so that the caller opens the preferences for Custom.
AssocInstallChoice InstallShellRegistrations();
// The uninstall mode: every picture type given back, the start at log-on, the folder verb and
// every camera and media registration removed, and the program's own picture classes deleted.
void UninstallShellRegistrations();

// Whether an older renaming mask writes its running number as "%n" (with an optional width
// "[4]"); the mask with the first such number written as "%{num}" or "%{num:4}", or nothing
// when it has none.
std::optional<std::string> ConvertOldRenamingMask(const std::string& mask);
