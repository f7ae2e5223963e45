// Paths and files: existence tests, the program's own path, splitting a path and changing its
// extension, trailing separators, system and user folders, private temporary files and folders,
// creating and deleting whole folder trees.
//
// Paths are native: only '/' separates, and a backslash is part of a name (see PathRules.h),
// both where a path is split by text and where the kernel gets it. `SamePath` lives in
// PathRules.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/PathRules.h"

// Shell folder identifiers understood by GetSpecialFolder, numbered as on Windows so that
// stored numbers keep their meaning.
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_MYMUSIC = 0x000d;
inline constexpr int CSIDL_MYVIDEO = 0x000e;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_MYPICTURES = 0x0027;

// Following symlinks: the path exists and is not a directory / is a directory / exists.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool PathExists(const std::string& path);
// What the file system tells of what path names (following symlinks), read by the path's
// bytes; empty when it cannot be read.
struct FileFacts
{
    int64_t size = 0;
    // The last modification, in whole seconds since the epoch.
    int64_t modifiedSeconds = 0;
};
std::optional<FileFacts> GetFileFacts(const std::string& path);

std::string GetModulePath();
// No trailing separator.
std::string GetModuleFolder();

// Splits path into drive (always empty here), folder (up to and including its last separator),
// base name and extension (from the last point of the name, point included). An empty path
// leaves the four outputs untouched.
void SplitPath(const std::string& path, std::string& drive, std::string& folder,
               std::string& baseName, std::string& ext);
std::string GetFileName(const std::string& path);
std::string GetFileBaseName(const std::string& path);
// ".gz" for "archive.tar.gz"; empty for a name without a point.
std::string GetFileExt(const std::string& path);
std::string GetFileExtLower(const std::string& path);
// Drive and folder, with the trailing separator.
std::string GetFileFolder(const std::string& path);
// The folder above (path without its trailing separator, then GetFileFolder), with a trailing
// separator; the root gives the root.
std::string GetParentFolder(const std::string& folder);
// Replaces or adds the extension; a point goes in front of an extension that lacks one; an
// empty extension leaves the path ending in a point.
void ChangeFileExt(std::string& path, const std::string& ext);

// Appends '/' unless the path already ends with a separator; an empty path becomes "/".
void AppendBackslash(std::string& path);
// Removes one trailing separator; the root "/" keeps its slash.
void RemoveBackslash(std::string& path);

// Where the suite installs programs shared between its parts: DataHome()/dravelux/, with a
// trailing separator, computed once per process.
std::string GetWindowsFolder();
// The folder for a CSIDL_ identifier above, mapped to the XDG folders; "" for any other.
std::string GetSpecialFolder(int csidl);
// The folder for an Explorer shell-folder name ("My Pictures", "Personal", "Desktop",
// "AppData", "Local AppData", "My Music", "My Video"; names without regard to case); "" for
// any other.
std::string GetShellFolder(const std::string& name);

// The per-user private work folder on disk (platform::WorkFolder), with a trailing separator
// ("" when none is usable).
std::string GetTempFolder();
// Creates a new empty file (mode 0600) named qv<pid>-XXXXXX.tmp in GetTempFolder() and returns
// its path; "" on failure. The caller deletes it; the process number in the name lets a later
// start remove it when this process was killed first (platform::RemoveAbandonedWorkFiles).
std::string GetTempFilePath();
// Creates a new empty file (mode 0600) named qv<pid>-XXXXXX<ext> in GetTempFolder(); a point
// goes in front of an extension that lacks one. "" on failure or when ext holds a '/'.
std::string CreateTempFileWithExt(const std::string& ext);
// Creates a new empty folder (mode 0700) named qv<pid>-XXXXXX in GetTempFolder(); no trailing
// separator; "" on failure.
std::string CreateTempFolder();
// A path whose name is free: "_tmp" goes after the base name until no entry (of any kind,
// dangling symlinks included) has that name. A free path comes back unchanged; "" when no
// free name is found within 100 tries or the name cannot be checked.
std::string MakeUniquePath(const std::string& path);

// Creates the folder and every missing folder above it. True when the folder exists at the
// end; false with errno EEXIST when something that is not a folder stands in the way.
bool CreateFolderTree(const std::string& folder);
// Deletes the folder with all its contents and answers whether the folder is gone. Symbolic
// links are never followed: a link inside the tree is removed as a link, its target untouched,
// and a path that is itself a link is refused. Entries that cannot be deleted stay, and the
// folder then stays too.
bool DeleteFolderTree(const std::string& folder);
