// Placeholder until the volume keys land: every path is its own key.
#include "framework/VolumeKeys.h"

bool IsVolumeKey(const std::string& text)
{
    const size_t first = text.find(':');
    if (first == std::string::npos || text.find(':', first + 1) == std::string::npos) return false;
    for (size_t i = 0; i < first; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}
bool IsRemovablePath(const std::string&) { return false; }
std::string GetVolumeKey(const std::string& path) { return path; }
std::string GetDisplayPath(const std::string& location)
{
    return IsVolumeKey(location) ? location.substr(location.find(':') + 1) : location;
}
void ResetVolumeTypeCache() {}
