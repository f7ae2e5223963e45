/*
 * Converts file paths to file: URLs and back, working on bytes without regard to text encoding.
 * Building a URL percent-encodes the path behind an empty host. Parsing strips scheme, query,
 * fragment and host before it decodes, and yields no value for input it can't map to an absolute
 * local path.
 */
#include "platform/FileUrls.h"

namespace platform {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int FileUrlsHexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only text is folded to lower case, and only ASCII letters, so prefix must be given in lower
// case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string PercentEncodePath(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up are negative and would index outside kHex; as
        // unsigned, 0xE9 becomes "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte) || c == '/') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        }
    }
    return encoded;
}

std::optional<std::string> PercentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must exist: "%4" fails here, while "%41" passes and gives 0x41, "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = FileUrlsHexValue(text[i + 1]);
        const int low = FileUrlsHexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::string FileUrlFromPath(std::string_view path) { return "file://" + PercentEncodePath(path); }

std::optional<std::string> PathFromFileUrl(std::string_view url)
{
    if (!StartsWithNoCase(url, "file:")) return std::nullopt;
    std::string_view rest = url.substr(5);
    // A query or a fragment follows the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // The size test turns the prefix match into an exact one, so "localhostx" is refused.
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return std::nullopt;
        // The slash stays as the path's root.
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Decoding comes after the cut at "?" and "#", so "%23" survives as "#" in a name.
    std::optional<std::string> path = PercentDecode(rest);
    // "%00" decodes to a NUL, which would end the path early in C calls.
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

}  // namespace platform
