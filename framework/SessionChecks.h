// What every program of the suite settles before Qt starts: a display that the platform Qt
// will pick can open, and a session bus that answers or none at all. Qt ends the program when
// its display cannot be opened and waits without end for a display or a bus that takes the
// connection and never answers; these checks end within seconds and say what is wrong in one
// line on the error output ("<program>: <text>").
#pragma once

#include <cstdint>
#include <string>

// The numbers of a program's start texts in its current resources; a text the resources lack
// is said in English.
struct StartLineTexts
{
    uint32_t noDisplay;        // no variable names a display for the platform Qt will use
    uint32_t displayRefused;   // %s: the display
    uint32_t displaySilent;    // %s: the display
    uint32_t platformMissing;  // %s: Qt's platform
    uint32_t busSilent;        // %s: the bus address
};

// The stand-alone programs' texts (the players and the screensaver installer).
StartLineTexts StandAloneStartTexts();

// Asks the display of the platform Qt will use (platform::ProbeDisplay, with the command line's
// -platform). True when Qt can open it, or when Qt's platform needs no display. Otherwise, with
// offscreenWithout, Qt's offscreen platform is chosen in silence and true comes back (modes
// that open no window); without it the line is said and false comes back: the program ends.
bool DisplayUsableBeforeQt(const std::string& program, int argc, char** argv,
                           const StartLineTexts& texts, bool offscreenWithout = false);

// Asks the session bus for a bounded hello (platform::ProbeSessionBus). A bus that takes the
// connection and does not answer is switched off for this process, so that Qt's accessibility
// bridge, the tray, the keyring and the desktop's other services fail at once rather than
// holding the windows, and the line says so. True when the bus was left as it is.
bool LeaveSilentSessionBus(const std::string& program, const StartLineTexts& texts);

// The same for the system bus (platform::ProbeSystemBus), for a program that watches or ejects
// media through it; text (%s: the bus address) says what the run goes without.
bool LeaveSilentSystemBus(const std::string& program, uint32_t text);
