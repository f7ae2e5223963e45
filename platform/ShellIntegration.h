// The desktop's side of the program's start registrations: the handler the desktop runs when a
// camera or a memory card with pictures is connected (a desktop entry of ours made the user's
// default for x-content/image-dcf), and the start in the tray at log-on (an autostart entry).
// Everything here is per user: $XDG_DATA_HOME/applications, $XDG_CONFIG_HOME/mimeapps.list and
// $XDG_CONFIG_HOME/autostart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The content type the desktop gives cards with a DCIM folder, and cameras seen through the
// gphoto2 volume monitor.
inline constexpr char kCardContentType[] = "x-content/image-dcf";
// The desktop file id of the handler, and the file name of the autostart entry.
inline constexpr char kCardHandlerEntry[] = "lumbra-transfer.desktop";
inline constexpr char kAutostartEntry[] = "lumbra.desktop";

// One argument of an Exec line as the Desktop Entry rules want it, before the file's own string
// escaping: quoted when it holds a reserved character (blank, quote, backslash, '$' ...), with
// '"', '`', '$' and '\' escaped inside the quotes; '%' is doubled so that it never reads as a
// field code.
std::string QuoteExecArgument(std::string_view argument);
// The Exec command made of arguments (program first), each quoted as above, joined by blanks;
// fieldCode ("%f", "%u" ...) is appended as it stands when not empty.
std::string BuildExecCommand(const std::vector<std::string>& arguments,
                             std::string_view fieldCode = {});
// A value escaped for a desktop or mimeapps file: '\' as "\\", newline, tab and carriage return
// as "\n", "\t", "\r", a leading blank as "\s".
std::string EscapeDesktopValue(std::string_view value);

// What a desktop entry of ours shows and runs.
struct DesktopEntryText
{
    std::string name;
    std::string comment;
    // The program and its arguments; fieldCode follows them on the Exec line.
    std::vector<std::string> command;
    std::string fieldCode;
};

// The whole text of a desktop entry of type Application with these texts; mimeTypes are listed
// in MimeType=, noDisplay keeps it out of the menus.
std::string BuildDesktopEntry(const DesktopEntryText& entry,
                              const std::vector<std::string>& mimeTypes, bool noDisplay);

// Files of the registrations.
std::string CardHandlerEntryPath();  // $XDG_DATA_HOME/applications/lumbra-transfer.desktop
std::string AutostartEntryPath();    // $XDG_CONFIG_HOME/autostart/lumbra.desktop
std::string UserMimeAppsPath();      // $XDG_CONFIG_HOME/mimeapps.list

// The groups of a mimeapps.list file that the program edits: the user's default handlers of a
// type, and the handlers the user added for it.
inline constexpr char kDefaultApplicationsGroup[] = "Default Applications";
inline constexpr char kAddedAssociationsGroup[] = "Added Associations";

// The raw value of type's line in the group of a mimeapps.list file ("a.desktop;b.desktop;"),
// as the desktop reads it: a group that appears more than once counts as one, and of a type
// set on several lines the last one counts. Nothing when the file, the group or the line is
// missing.
std::optional<std::string> ReadMimeAppsValue(const std::string& file, std::string_view group,
                                             std::string_view type);
// Sets (value) or removes (no value) type's lines in the group, in every occurrence of the
// group and every line that sets the type, keeping every other line as it was; a missing line
// goes to the end of the group's first occurrence, a missing group to the end of the file. The
// file is replaced atomically and made, with its folder, when missing. False (errno set) when
// it cannot be written.
[[nodiscard]] bool WriteMimeAppsValue(const std::string& file, std::string_view group,
                                      std::string_view type,
                                      const std::optional<std::string>& value);
// Takes the entry out of type's lines in the group (every line then holds what the desktop
// read, without the entry; no line when nothing is left); the file stays as it is when no line
// lists the entry. False when the file cannot be written.
[[nodiscard]] bool DropFromMimeAppsList(const std::string& file, std::string_view group,
                                        std::string_view type, std::string_view entry);
// ReadMimeAppsValue and WriteMimeAppsValue for the [Default Applications] group.
std::optional<std::string> ReadMimeAppsDefault(const std::string& file, std::string_view type);
[[nodiscard]] bool WriteMimeAppsDefault(const std::string& file, std::string_view type,
                                        const std::optional<std::string>& value);
// The handler the user chose for type in $XDG_CONFIG_HOME: the first entry of the line in the
// desktop's own list ("<desktop>-mimeapps.list" for each name in XDG_CURRENT_DESKTOP) or else
// in mimeapps.list, as the desktop looks them up; empty when the user has chosen none there.
std::string UserDefaultHandler(std::string_view type);

// Writes our handler entry (running entry.command with "%f", listed for x-content/image-dcf)
// and makes it the user's default for that type with `xdg-mime default`, or, without that
// tool or when it fails, by writing mimeapps.list. The handler the user had before is
// remembered in the user's hive so that UnregisterCardHandler can give it back. False when a
// file cannot be written.
[[nodiscard]] bool RegisterCardHandler(const DesktopEntryText& entry);
// Gives the user's default back to the handler remembered at registration (or removes our line
// when there was none) as long as ours is still the default, drops our entry from any list of
// the line, and deletes our desktop entry. False when a file cannot be written.
[[nodiscard]] bool UnregisterCardHandler();
// Our entry exists and is the user's default for x-content/image-dcf.
bool IsCardHandlerRegistered();

// The "browse the pictures" choice for a connected camera or card: an entry of ours listed for
// x-content/image-dcf, which the desktop offers among the programs for a card that arrives,
// without taking the default (the transfer handler's place). False when it cannot be written.
inline constexpr char kMediaBrowseEntry[] = "lumbra-browse-media.desktop";
std::string MediaBrowseEntryPath();  // $XDG_DATA_HOME/applications/lumbra-browse-media.desktop
[[nodiscard]] bool RegisterMediaBrowseHandler(const DesktopEntryText& entry);
[[nodiscard]] bool UnregisterMediaBrowseHandler();
bool IsMediaBrowseHandlerRegistered();

// The autostart entry that starts entry.command at log-on; written atomically.
[[nodiscard]] bool WriteAutostartEntry(const DesktopEntryText& entry);
// Deletes it; true when it is gone (also when it never existed).
[[nodiscard]] bool RemoveAutostartEntry();
bool HasAutostartEntry();

// Picture types and the folder verb. Our entry for opening pictures and our "browse this folder"
// entry live in $XDG_DATA_HOME/applications; the user's defaults for the picture types are the
// lines of [Default Applications] in $XDG_CONFIG_HOME/mimeapps.list (ReadMimeAppsDefault,
// WriteMimeAppsDefault above).
inline constexpr char kPictureHandlerEntry[] = "lumbra-open.desktop";
inline constexpr char kFolderVerbEntry[] = "lumbra-browse.desktop";
std::string PictureHandlerEntryPath();  // $XDG_DATA_HOME/applications/lumbra-open.desktop
std::string FolderVerbEntryPath();      // $XDG_DATA_HOME/applications/lumbra-browse.desktop

// Writes a desktop entry's text to path (atomically, with its folder) unless the file already
// holds exactly that text; changed tells whether it was written. False when it cannot be
// written.
[[nodiscard]] bool WriteDesktopEntryFile(const std::string& path, const std::string& text,
                                         bool* changed = nullptr);
// Deletes the file; true when it is gone (also when it never existed).
[[nodiscard]] bool RemoveDesktopEntryFile(const std::string& path);
bool DesktopEntryFileExists(const std::string& path);

// The entries of a mimeapps.list value ("a.desktop;b.desktop;"), and the value of a list.
std::vector<std::string> SplitDesktopList(std::string_view list);
std::string JoinDesktopList(const std::vector<std::string>& entries);

// The handler the desktop's own tool names for the type now (`xdg-mime query default`),
// whichever list or fallback it came from; empty when it names none or the tool is missing.
std::string DesktopDefaultHandler(std::string_view type);

// Lets the desktop know that the user's applications folder changed: runs
// `update-desktop-database` on it when that tool is installed (its absence is no failure; the
// desktops read mimeapps.list again by themselves).
void RefreshDesktopDatabase();

}  // namespace platform
