// Whether the session's display answers, asked before Qt opens it: Qt ends the program when the
// display it is given cannot be opened (a DISPLAY that nothing listens on, or one whose server
// refuses this user, as after su or sudo -E, or a stale one of an ssh session).
#pragma once

#include <string>

namespace platform {

// What became of the question whether the display answers.
enum class DisplayAnswer
{
    NotSet,   // no display variable this process can use
    Answers,  // the handshake completed
    Refuses,  // nothing listens there, or the server refused this process
    Silent    // the server took the connection and did not answer within a few seconds
};

struct DisplayProbe
{
    DisplayAnswer answer = DisplayAnswer::NotSet;
    // The display asked: DISPLAY's value, or WAYLAND_DISPLAY's when only it was asked.
    std::string name;
};

// Asks the Wayland compositor whose socket is name (a path, or a name in XDG_RUNTIME_DIR) for a
// round trip (the display object's sync request); it answers when it replies within a few
// seconds.
DisplayAnswer AskWaylandCompositor(const std::string& name);

// Asks the display of DISPLAY, then the Wayland compositor of WAYLAND_DISPLAY when Qt has a
// Wayland platform; ends within a few seconds whatever the peer does.
DisplayProbe ProbeDisplay();

// True when the X server of DISPLAY accepts a connection of this process (its authorisation
// included), or when the Wayland compositor of WAYLAND_DISPLAY answers one and Qt has a Wayland
// platform to talk to it with. False without either variable, and for a server that takes the
// connection and does not answer within a few seconds: the question always ends.
bool DisplayAnswers();

}  // namespace platform
