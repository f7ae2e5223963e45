// The desktop's background picture, set through the running desktop's own interface: the
// gsettings keys of GNOME, Cinnamon and MATE, Plasma's scripting call on D-Bus, Xfce's xfconf,
// and on a bare X server a picture on the root window.
#pragma once

#include <string>

namespace platform {

enum class DesktopKind
{
    Gnome,
    Cinnamon,
    Mate,
    Plasma,
    Xfce,
    // No desktop we know of: the root window of the X server, when there is one.
    BareX,
};

// The desktop this session runs, from XDG_CURRENT_DESKTOP (then DESKTOP_SESSION). A session
// that names none of the known desktops counts as GNOME when its background schema is
// installed (so gsettings keeps the choice), else as bare X.
DesktopKind CurrentDesktopKind();

// Shows the picture file centred and untiled as the background; an empty path takes the
// picture away. False when the desktop refused or could not be reached.
bool SetDesktopPicture(const std::string& path);
bool SetDesktopPicture(DesktopKind desktop, const std::string& path);

}  // namespace platform
