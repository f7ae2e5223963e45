// How long a file name may be on this system, and how a name that came from elsewhere (a
// camera, a mask, a description) is shortened to fit without losing its type.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The longest name of one file or folder, in bytes (NAME_MAX of Linux file systems).
inline constexpr size_t kMaxFileNameBytes = 255;

// The longest start of text that holds at most maxBytes bytes and does not end inside a UTF-8
// character.
std::string CutUtf8(const std::string& text, size_t maxBytes);

// name when it fits in maxBytes; otherwise its base name cut (by CutUtf8) so that the base,
// reserve more bytes the caller will add behind it (a number such as " (2)") and the extension
// fit together. The extension (from the last dot) is kept whole unless it leaves no room for
// even one byte of the base, in which case the whole name is cut like a base without one.
std::string FitFileName(const std::string& name, size_t maxBytes = kMaxFileNameBytes,
                        size_t reserve = 0);

}  // namespace platform
