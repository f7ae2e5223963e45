// File names as addresses: file:// URLs and the percent-encoded paths of the trash's
// information files, made from and read back to the exact bytes of a path. Linux file names
// are byte strings that need not be valid UTF-8; going through a QString would replace such
// bytes, and the address would then name another file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path with every byte other than the unreserved ones (letters, digits, "-._~") and '/'
// written as %XX (upper-case hex digits).
std::string PercentEncodePath(std::string_view path);
// The bytes a percent-encoded text stands for; nothing when a '%' is not followed by two hex
// digits.
std::optional<std::string> PercentDecode(std::string_view text);

// "file://" followed by the absolute path percent-encoded.
std::string FileUrlFromPath(std::string_view path);
// The local path of a file URL ("file:///a", "file://localhost/a", "file:/a"), byte for byte;
// nothing for another scheme, another host, a relative or malformed address, or a path that
// would hold a zero byte. A query or fragment is no part of the path.
std::optional<std::string> PathFromFileUrl(std::string_view url);

}  // namespace platform
