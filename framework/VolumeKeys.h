// Volume keys: how the catalogue names a file on removable media so that its entry survives the
// medium's removal ("serial:label:" followed by the path below the volume's mount point), and
// how such a location is recognised and shown.
#pragma once

#include <string>

// True when text has the shape of a volume key: decimal digits up to a first colon, and a
// second colon after it.
bool IsVolumeKey(const std::string& text);
// True when the path lies on a removable volume (a card, a stick, an optical disc).
bool IsRemovablePath(const std::string& path);
// The catalogue identity of a path: its volume key on removable media, the path unchanged
// elsewhere (and for a key), the empty string for a removable volume without a serial number.
std::string GetVolumeKey(const std::string& path);
// The text a location (path or key) is shown as: a key without its serial number and colon.
std::string GetDisplayPath(const std::string& location);
// Forgets what is known of each volume's type; a new catalogue object asks again.
void ResetVolumeTypeCache();
