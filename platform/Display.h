// Whether the session's display answers, asked before Qt opens it: Qt ends the program when the
// display it is given cannot be opened (a DISPLAY that nothing listens on, or one whose server
// refuses this user, as after su or sudo -E, or a stale one of an ssh session).
#pragma once

#include <string>
#include <vector>

namespace platform {

// What became of the question whether the display answers.
enum class DisplayAnswer
{
    NotSet,    // no display variable this process can use
    Answers,   // the handshake completed
    Refuses,   // nothing listens there, or the server refused this process
    Silent,    // the server took the connection and did not answer within a few seconds
    Missing,   // Qt is told to use a platform (Wayland) whose plugin is not installed
    NotNeeded  // Qt's platform needs no display server (offscreen, minimal, vnc ...)
};

struct DisplayProbe
{
    DisplayAnswer answer = DisplayAnswer::NotSet;
    // The display asked: DISPLAY's value, or the Wayland display's name; for Missing and
    // NotNeeded the name of Qt's platform.
    std::string name;
};

// The platforms Qt 6.4 tries on Linux, in its order, each without its ":arguments": the list
// of the -platform argument (platformArgument) or of QT_QPA_PLATFORM ("wayland;xcb"), else
// "wayland" first where WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland", then "xcb".
std::vector<std::string> QtPlatformOrder(const std::string& platformArgument = {});

// The -platform value of a program's command line (Qt takes it before QT_QPA_PLATFORM); empty
// when there is none.
std::string PlatformArgument(int argc, char** argv);

// Asks the Wayland compositor whose socket is name (a path, or a name in XDG_RUNTIME_DIR) for a
// round trip (the display object's sync request); it answers when it replies within a few
// seconds.
DisplayAnswer AskWaylandCompositor(const std::string& name);

// Asks the display of each platform Qt will try, in Qt's order (QtPlatformOrder), as Qt will:
// the X server of DISPLAY for xcb, the Wayland compositor of WAYLAND_DISPLAY (or "wayland-0")
// for wayland when Qt has that plugin. The first that answers is the one Qt opens. A display
// that does not answer ends the question there, since Qt would wait for it without end and
// never try the next; one that refuses lets Qt go on to the next, and when none is left the
// most telling failure comes back (a refusal before a missing variable before a missing
// plugin). Ends within a few seconds whatever the peers do.
DisplayProbe ProbeDisplay(const std::string& platformArgument = {});

// True when the display server Qt will open (ProbeDisplay) accepts a connection of this
// process, its authorisation included. False for a platform without a display server, without
// a display to ask, and for a server that takes the connection and does not answer within a
// few seconds: the question always ends.
bool DisplayAnswers();

}  // namespace platform
