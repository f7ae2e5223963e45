// Where the program and its files live on this system: the program's own file and folder, the
// XDG base folders, the program's data folder, installed data, and a private temporary folder.
#pragma once

#include <string>

namespace platform {

// Full path of the running program (read from /proc/self/exe); empty when it cannot be read.
std::string ProgramPath();
// The folder of ProgramPath(), without a trailing '/'.
std::string ProgramFolder();

// XDG base folders: the environment variable when it holds an absolute path, else the default
// below the home folder (~/.config, ~/.local/share, ~/.cache). No trailing '/'.
std::string HomeFolder();
std::string ConfigHome();
std::string DataHome();
std::string CacheHome();

// The program's data folder (catalogue, albums, history): DataHome()/dravelux/lumbra.
std::string UserDataFolder();
// Installed data beside the program: ProgramFolder()/../share/lumbra (".." resolved by text).
std::string ShareFolder();
// True when the program runs from a build tree (ProgramFolder()/../CMakeCache.txt exists);
// development-folder lookups are allowed only then.
bool IsBuildTree();

// The system's temporary folder: $TMPDIR when it is an absolute path, else /tmp.
std::string SystemTempFolder();

// A folder for temporary files that only this user can reach: $XDG_RUNTIME_DIR/lumbra when
// XDG_RUNTIME_DIR is usable, else <system temp>/lumbra-<uid>. The folder is created with mode
// 0700 and used only when it is a real directory (not a symlink) owned by this user with no
// group or other rights; otherwise a fresh folder made by mkdtemp in the system temporary folder
// is used (kept for the rest of the process). Empty when no folder can be had at all.
std::string PrivateTempFolder();
// The test PrivateTempFolder() applies: a real directory owned by this user, mode 0700 or less.
bool IsPrivateFolder(const std::string& path);

// The user's XDG folders (user-dirs.dirs, with the usual defaults below the home folder).
std::string PicturesFolder();
std::string DocumentsFolder();
std::string DesktopFolder();
std::string MusicFolder();
std::string VideosFolder();

}  // namespace platform
