// The desktop entries (freedesktop ".desktop" files) of the installed applications: where they
// lie, what their main group says, and the program their Exec line starts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DesktopEntry
{
    std::string id;    // the file's name below its applications folder, "org.gimp.GIMP.desktop"
    std::string path;  // the file
    // The [Desktop Entry] group's keys without a locale, their string escapes undone.
    std::map<std::string, std::string> values;

    std::string Value(const std::string& key) const;
    // A list value ("a;b;c;") split at its semicolons, empty parts dropped.
    std::vector<std::string> List(const std::string& key) const;
    bool Flag(const std::string& key) const { return Value(key) == "true"; }
};

// Reads the main group of a desktop entry; nothing for a file that is missing, too large to be
// one, or has no [Desktop Entry] group.
std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path);

// The folders that hold application entries, the user's first: $XDG_DATA_HOME/applications,
// then each of $XDG_DATA_DIRS (default /usr/local/share and /usr/share) with /applications.
std::vector<std::string> ApplicationFolders();

// Every application entry, each id once (the user's entry hides a system one of the same id),
// ordered by id.
std::vector<DesktopEntry> InstalledApplications();

// The program an Exec line starts, as a full path: its first word, unquoted, looked up in PATH
// when it has no slash. Empty when there is no such executable.
std::string ExecProgramPath(const std::string& exec);

}  // namespace platform
