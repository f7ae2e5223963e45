#include "platform/FileNames.h"

namespace platform {
namespace {

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string CutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    // A UTF-8 character has at most three bytes after its first; bytes that are not UTF-8 at
    // all (a Latin-1 name) are cut where they stand.
    for (int back = 0; back < 3 && end > 0 && IsContinuationByte(text[end]); ++back) --end;
    if (IsContinuationByte(text[end])) end = maxBytes;
    return text.substr(0, end);
}

std::string FitFileName(const std::string& name, size_t maxBytes, size_t reserve)
{
    if (name.size() + reserve <= maxBytes) return name;
    const size_t dot = name.rfind('.');
    // A name that starts with its only dot (".profile") has no extension.
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const size_t extension = hasExtension ? name.size() - dot : 0;
    if (hasExtension && extension + reserve < maxBytes) {
        const size_t room = maxBytes - extension - reserve;
        return CutUtf8(name.substr(0, dot), room) + name.substr(dot);
    }
    return CutUtf8(name, maxBytes > reserve ? maxBytes - reserve : 0);
}

}  // namespace platform
