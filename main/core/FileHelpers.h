// Folder, file and file-type helpers every subsystem shares: where the program keeps its data
// and its installed files, the user's folders, which files count as pictures, raw pictures and
// movies, the hidden and read-only attributes, folder listings, copying a file into a folder,
// and opening web addresses and generated pages in the user's browser.
//
// Linux stand-ins: "hidden" is a name starting with a point or a name listed in the folder's
// ".hidden" file (the list file managers honour); "read-only" is a file without any write
// permission bit.
#pragma once

#include <string>
#include <vector>

#include "framework/FileTypes.h"
#include "platform/Registry.h"

class QWidget;

// The program's data folder (catalogue, albums, transfer history ...), with a trailing '/':
// platform::UserDataFolder(), created with its parents. There is one data folder per user, so
// the shared flag changes nothing; the first call fills a process-wide cache.
std::string GetAppDataFolder(bool shared = true);
// Where the installed data files live (language libraries, gallery styles, label sheets ...),
// with a trailing '/': platform::ShareFolder(), that is <prefix>/share/lumbra beside the
// program's <prefix>/bin, in the build tree as in an installation.
std::string GetInstallFolder();
// The installed program: <prefix>/bin/ followed by the running program's file name.
std::string GetInstalledProgramPath();
// The product's name as the language library gives it (text IDS_PRODUCT_NAME), "lumbra"
// when the library has none.
std::string ProductName();

// The user's documents, pictures and desktop folders with a trailing '/'; "" when unknown.
// The pictures folder falls back to the documents folder.
std::string GetPersonalFolder();
std::string GetMyPicturesFolder();
std::string GetDesktopFolder();

// Whether hidden files are listed: the DWORD "Hidden" under HKCU
// "Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced" equals 1. Unlike Windows the
// default (key or value missing) is false, since names starting with a point are the system's
// and cards' housekeeping files. Read once per process.
bool ExplorerShowsHiddenFiles();
// Forgets the cached data folder, hidden-files setting and browser command, so the next call
// reads them again (after the settings were imported, and between tests).
void ForgetFileHelperCaches();

// The camera-raw test of the image library (IsRawFileName); the other file-type tests are in
// framework/FileTypes.h.
bool IsRawFile(const std::string& path);
// A picture the program opens: common, raw, ".pnm", ".ppm", ".psd".
bool IsImageFile(const std::string& path);
// "BMP", "JPEG", "TIFF", "GIF" or "RAW" for those file-format codes of the picture header;
// "" for every other code.
std::string GetImageFormatName(int fileFormat);

// Whether the file or folder at path is hidden (see the top of this file).
bool IsHiddenFile(const std::string& path);
// Adds or removes the file's name in its folder's ".hidden" list. A name starting with a point
// stays hidden whatever the list says. Nothing happens when the file does not exist.
void SetHiddenAttribute(const std::string& path);
void ClearHiddenAttribute(const std::string& path);

// The first shown paths of a list, one a line, and a line that counts the rest ("... and 3
// more"): a question or a report names the files it is about without growing past the screen.
std::string NamedFileList(const std::vector<std::string>& paths, size_t shown = 5);

// The path is an existing file (not a folder) without any write permission bit.
bool IsReadOnlyFile(const std::string& path);
// Every existing file that is not read-only loses all its write bits.
void SetReadOnlyFiles(const std::vector<std::string>& files);
// Every existing read-only file gets its owner's write bit back (group and others stay as
// they were, so clearing never opens a file to other users).
void ClearReadOnlyFiles(const std::vector<std::string>& files);
void ClearReadOnlyFile(const std::string& path);
// Appends the files of the folder (and of its subfolders when recursive) to the list and sorts
// the whole list by byte-wise path. Hidden entries are skipped unless hidden files are shown;
// links to folders are not entered; devices, pipes and sockets are never listed. mask is a
// wildcard pattern matched without regard to case; "*.*" and "*" match every name. False when
// a folder could not be opened or its reading failed part-way (a card pulled, an I/O error):
// the list then holds what was read, which callers must not take for the whole folder.
bool ListFiles(const std::string& folder, std::vector<std::string>& files, bool recursive,
               const std::string& mask);
// Appends the subfolders of the folder (each followed by its own subfolders when recursive) and
// sorts the whole list by byte-wise path. Hidden folders are skipped unless hidden files are
// shown; a link to a folder is listed but never entered. False as ListFiles.
bool ListSubfolders(const std::string& folder, std::vector<std::string>& folders, bool recursive);

// Copies source to target; when target is an existing folder, the copy goes into it under the
// source's file name. The copy is written to a temporary name beside the target and renamed
// into place, keeping the source's permission bits and modification time, so a failed copy
// never leaves a partial target (the temporary name is platform::CreateTemporaryBeside's, so
// the next run can tell one that a killed run left). False on any failure, also when the
// target exists and failIfExists is set; errno then tells the first thing that went wrong.
bool CopyFileTo(const std::string& source, const std::string& target, bool failIfExists);

// Result codes of ShellOpenUrl: above 32 means started.
inline constexpr int kShellOpenStarted = 33;
inline constexpr int kShellOpenNoAssociation = 31;
// Opens a web address or a file with the desktop's opener (xdg-open); when that cannot be
// started, with the program registered for ".htm" in the classes registry. The address always
// goes to the program as one argument of its own.
int ShellOpenUrl(const std::string& address);
// Registry result codes of ReadRegistryDefaultValue (the system's values).
inline constexpr long kRegistrySuccess = 0;
inline constexpr long kRegistryNotFound = 2;
inline constexpr long kRegistryMoreData = 234;
// The unnamed value of a key, at most 259 bytes of text.
long ReadRegistryDefaultValue(const std::string& keyPath, std::string& value,
                              platform::RegRoot root);
// Opens a generated HTML page with the program registered for ".html" (its command's "%1"
// replaced by the path, or the path appended as the last argument), else with xdg-open. Does
// not wait.
void OpenInHtmlBrowser(const std::string& path, QWidget* owner);

// Form and query encoding: letters and digits stay, a blank becomes '+', every other byte
// "%xx" in lower-case hexadecimal.
std::string UrlEncode(const std::string& text);
// Texts are UTF-8 here already: returns the text with malformed sequences made U+FFFD, so the
// result is always valid UTF-8.
std::string AnsiToUtf8(const std::string& text);
