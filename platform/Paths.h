// Where the program and its files live on this system: the program's own file and folder, the
// XDG base folders, the program's data folder, installed data, and a private temporary folder.
#pragma once

#include <string>
#include <vector>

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
// XDG_RUNTIME_DIR is usable (a folder of this user's that it may write), else
// <system temp>/lumbra-<uid>. The folder is created with mode
// 0700 and used only when it is a real directory (not a symlink) owned by this user with no
// group or other rights. Otherwise (another user made the name first in the shared temporary
// folder, say) CacheHome()/dravelux/lumbra/run-<machine mark>, under the same test, which every
// process of the user on this machine finds; else a fresh folder made by mkdtemp in the system
// temporary folder, kept for the rest of the process and removed when it ends. Empty when no
// folder can be had at all.
std::string PrivateTempFolder();
// The test PrivateTempFolder() applies: a real directory owned by this user, mode 0700 or less.
bool IsPrivateFolder(const std::string& path);

// The home of work files (prepared pictures, intermediate movies, a player's music), which may
// run to hundreds of megabytes and so belong on disk, not in the small memory-backed runtime
// folder: CacheHome()/dravelux/lumbra/work, made with mode 0700 and used under the same test as
// PrivateTempFolder(). When it cannot be had, a folder made by mkdtemp beside it, then
// PrivateTempFolder() (a folder made by mkdtemp is removed when the process ends). Nothing is
// made in, or used below, a folder of another user's (a process
// of root with a user's cache). Sockets and locks that must live in the runtime folder stay
// there.
std::string WorkFolder();

// The name of a work file or folder made in WorkFolder() by this process: prefix, the process
// number, '-', eight hexadecimal digits that name this machine, '-' and six characters that
// mkdtemp / mkstemp fill in ("qv1234-0a1b2c3d-XXXXXX"). The process number and the machine let a
// later start tell whose it is: a home shared between machines (NFS) holds the work of
// processes that no process table here knows.
std::string WorkNamePattern(const std::string& prefix);
// The process number in name when it has the form WorkNamePattern(prefix) gives on this
// machine (filled in, with anything after the six characters that starts with a point, such as
// an extension); 0 when it has not, and for the names of another machine.
long WorkNameOwner(const std::string& name, const std::string& prefix);
// Removes from WorkFolder() (and from PrivateTempFolder(), where earlier runs made them) the
// work files and folders of ours whose process is gone: only names of the form above with one
// of the prefixes "qv" and "player-", made on this machine, owned by this user, real files or
// folders (never a link, never followed), whose process number no longer exists. A live process
// keeps its own, and so does any process that now has the number. Returns how many entries went.
int RemoveAbandonedWorkFiles();

// The folder of another user's that a process of root would write in: its home folder, or else
// the first of its XDG base folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_STATE_HOME) that belongs to another user, as with sudo -E, su without "-", or sudo
// --preserve-env and su -m with root's home but the user's XDG variables. A folder that does
// not exist yet belongs to the owner of the folder it would be made in. Empty when there is
// none, and always for a process that is not root.
std::string AnotherUsersFolder();
// A process of root whose home folder, or one of whose XDG base folders (XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME), belongs to another user (sudo -E, su without
// "-", sudo --preserve-env or su -m with root's home but the user's XDG variables) would leave
// there folders and files that user can neither change nor remove, and then the user's own runs
// could not use them. A folder that does not exist yet belongs to the owner of the folder it
// would be made in. Such a process takes root's own home instead (HOME names it, unless HOME
// is root's already), the XDG base folders are the defaults below it, XDG_RUNTIME_DIR goes when
// it is not root's, and XAUTHORITY names the display's cookie in the home it leaves when it
// named none. Returns the folder of
// the other user (the home when it is one), empty when the process stays where it is. Call it
// first, before anything reads the environment.
std::string LeaveAnotherUsersHome();
// The program's folders and files in the user's home and runtime folder (settings, hives,
// data, cache, work, desktop entries, and the folder PrivateTempFolder() uses when it can in
// the user's runtime folder, where the instance's socket lives; not the name in the shared
// temporary folder, which any user can take first) that exist but belong to
// another user, as a run of root with this home leaves them: this process cannot rely on
// them. Empty for root, which can use every one.
std::vector<std::string> OwnFilesOfAnotherUser();

// The user's XDG folders (user-dirs.dirs, with the usual defaults below the home folder).
std::string PicturesFolder();
std::string DocumentsFolder();
std::string DesktopFolder();
std::string MusicFolder();
std::string VideosFolder();

}  // namespace platform
