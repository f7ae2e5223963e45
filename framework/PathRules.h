// The path rules every module follows: which characters separate folders, what the root is,
// the folder above a path, joining, comparing, and the characters a file name may not hold.
//
// Paths are native: only '/' separates folders, and a backslash is an ordinary character of a
// file name. Folder masks the user types are another matter: there a backslash is read as a
// separator too (IsMaskSeparator), because users type Windows-style masks. No rule here
// rewrites a path's bytes.
#pragma once

#include <string>
#include <string_view>

inline constexpr char kNativeSeparator = '/';

// Characters no file name may hold on this system.
inline constexpr std::string_view kForbiddenNameChars{"/\0", 2};
// Characters a file name may not hold when it must stay usable on Windows file systems too
// (names built from masks, names written to removable media).
inline constexpr std::string_view kPortableForbiddenNameChars{"\\/:*?\"<>|"};

// '/', the one separator of a path.
bool IsSeparator(char c);
// '/' and '\\': the separators of a typed folder or file-name mask.
bool IsMaskSeparator(char c);
bool EndsWithSeparator(std::string_view path);

// The root: a non-empty path made of separators only ("/").
bool IsRoot(std::string_view path);

// The path without one trailing separator; a root keeps it.
std::string WithoutTrailingSeparator(std::string_view path);
// The path ending in one separator ("/a" and "/a/" give "/a/"); an empty path stays empty.
std::string WithTrailingSeparator(std::string_view path);

// The folder above path, without a trailing separator: "/a/b/" and "/a/b" give "/a", "/a"
// gives "/", the root gives itself, a bare name gives "".
std::string ParentOf(std::string_view path);

// folder + one separator + name; either part may be empty. Separators at the start of name
// are dropped so that name always lands below folder's text.
std::string JoinPath(std::string_view folder, std::string_view name);

// The same path: both without their trailing separator, compared byte for byte (Linux file
// names are case-sensitive).
bool SamePath(std::string_view a, std::string_view b);

// A character that may not stand in a file name: kForbiddenNameChars, and with portable also
// kPortableForbiddenNameChars and the control characters 1 to 31 that Windows refuses.
bool IsForbiddenNameChar(char c, bool portable = false);
// A single name that stays inside its folder: not empty, not "." or "..", and no forbidden
// character.
bool IsValidFileName(std::string_view name, bool portable = false);
// A name the user typed for a file or folder (renaming in place, a new folder): a valid file
// name that also holds no control character, which cannot be typed and only arrives by
// pasting. A backslash is an ordinary character of a name.
bool IsValidTypedName(std::string_view name);
