// Volume keys: how the catalogue names a file on removable media so that its entry survives the
// medium's removal ("serial:label:" followed by the path below the volume's mount point), and
// how such a location is recognised, shown and turned back into a path.
//
// The volume of a path is the mounted volume (platform/Volumes.h) with the longest mount point
// that is a prefix of the path at a '/'. Its serial is written in unsigned decimal; its label
// is written with ':', '/', '\\' and control characters replaced by '_', so that a label can
// never add a colon or a separator to the key's grammar. Example: /media/me/EOS_DIGITAL/DCIM/
// IMG_0001.JPG on a card with serial 987 has the key "987:EOS_DIGITAL:/DCIM/IMG_0001.JPG", the
// card's mount point itself "987:EOS_DIGITAL:/".
#pragma once

#include <string>

// True when text has the shape of a volume key: decimal digits up to a first colon, and a
// second colon after it.
bool IsVolumeKey(const std::string& text);
// True when the path lies on a removable volume (a card, a stick, an optical disc). Each mount
// point's type is kept from its first look until ResetVolumeTypeCache.
bool IsRemovablePath(const std::string& path);
// The catalogue identity of a path: its volume key on removable media, the path unchanged
// elsewhere (and for a key, and when the volume cannot be read), the empty string for a
// removable volume whose serial number is 0.
std::string GetVolumeKey(const std::string& path);
// The text a location (path or key) is shown as: a key without its serial number and colon.
std::string GetDisplayPath(const std::string& location);
// Forgets what is known of each mount point's type, and the mount table read last; a new
// catalogue object asks again.
void ResetVolumeTypeCache();

// The volume id of a key, its serial and label ("987:EOS_DIGITAL"); empty for a text that is
// no key.
std::string GetVolumeId(const std::string& key);
// The label as a key writes it: ':', '/', '\\' and control characters become '_'.
std::string SanitizeVolumeLabel(const std::string& label);
// The path a key stands for while its volume is mounted: the mount point of the removable
// volume whose volume id equals the key's (ignoring case), followed by the key's path part.
// Empty when the text is no key, no such volume is mounted, or the path part would leave the
// volume (".."). A path part that starts with a backslash (keys of the old thumbnail archive)
// has its backslashes read as separators.
std::string VolumeKeyToPath(const std::string& key);
