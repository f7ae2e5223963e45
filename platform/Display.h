// Whether the session's display answers, asked before Qt opens it: Qt ends the program when the
// display it is given cannot be opened (a DISPLAY that nothing listens on, or one whose server
// refuses this user, as after su or sudo -E, or a stale one of an ssh session).
#pragma once

namespace platform {

// True when the X server of DISPLAY accepts a connection of this process (its authorisation
// included), or when the Wayland compositor of WAYLAND_DISPLAY accepts one and Qt has a Wayland
// platform to talk to it with. False without either variable.
bool DisplayAnswers();

}  // namespace platform
