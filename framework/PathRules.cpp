// Path rules for native paths.
#include "framework/PathRules.h"

#include <algorithm>

bool IsSeparator(char c) { return c == kNativeSeparator; }

bool IsMaskSeparator(char c) { return c == '/' || c == '\\'; }

bool EndsWithSeparator(std::string_view path) { return !path.empty() && IsSeparator(path.back()); }

bool IsRoot(std::string_view path)
{
    // The test for empty is needed because all_of is true for an empty range.
    return !path.empty() && std::all_of(path.begin(), path.end(), IsSeparator);
}

std::string WithoutTrailingSeparator(std::string_view path)
{
    // The length test keeps "/" whole. Only one separator goes, so "/a//" becomes "/a/".
    if (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
    return std::string(path);
}

std::string WithTrailingSeparator(std::string_view path)
{
    std::string result(path);
    if (!result.empty() && !IsSeparator(result.back())) result += kNativeSeparator;
    return result;
}

std::string ParentOf(std::string_view path)
{
    // Without this the loops below would consume all of a root and return an empty path.
    if (IsRoot(path)) return std::string(path);
    // For "/a/b/" end goes from 5 to 4 (trailing separator), to 3 (the name b), to 2 (the
    // separator before it), which leaves "/a".
    size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    if (end == 0) return {};
    // Drop the whole run of separators in front of the last name; when nothing is left in front
    // of that run, the parent is the root.
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    if (end == 0) return std::string(path.substr(0, 1));
    return std::string(path.substr(0, end));
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    std::string joined(folder);
    // With an empty name nothing is added, so joining "/a" and "" gives "/a", not "/a/".
    if (!joined.empty() && !name.empty() && !EndsWithSeparator(joined)) joined += kNativeSeparator;
    joined += name;
    return joined;
}

bool SamePath(std::string_view a, std::string_view b)
{
    // A text comparison only: "/a/" equals "/a", but "." and ".." parts and links are not
    // resolved.
    return WithoutTrailingSeparator(a) == WithoutTrailingSeparator(b);
}

bool IsForbiddenNameChar(char c, bool portable)
{
    // The set is a view with an explicit length of 2, so its zero byte is searched for as well.
    if (kForbiddenNameChars.find(c) != std::string_view::npos) return true;
    if (!portable) return false;
    // Where char is signed, bytes from 0x80 up, as in UTF-8 names, would be negative and pass for
    // control characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || kPortableForbiddenNameChars.find(c) != std::string_view::npos;
}

bool IsValidFileName(std::string_view name, bool portable)
{
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(),
                        [portable](char c) { return IsForbiddenNameChar(c, portable); });
}

bool IsValidTypedName(std::string_view name)
{
    // Checked without the portable rule, so names such as "a:b" are accepted.
    if (!IsValidFileName(name)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}
