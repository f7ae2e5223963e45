// The screensaver's command line: "/s" runs it over the screen, "/p <window>" (or "/l") draws
// it into that X11 window, "/c" or nothing opens its set-up dialog, "/a <window>" would change
// a password. Either "/" or "-" leads the letter, in either case; blanks or colons may separate
// the number, which is decimal or, after "0x", hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace players {

enum class SaverMode
{
    None,  // an unknown letter: the program ends
    Configure,
    ChangePassword,
    Preview,
    Run,
};

struct SaverCommand
{
    SaverMode mode = SaverMode::None;
    uint64_t window = 0;  // the window of /p, /l, /a and /c; 0 when none was given
};

// A window number as text: decimal, or hexadecimal after "0x" ("0x400001", as xscreensaver
// and xwininfo write them). Reading stops at the first character that is not a digit; 0 when
// there is no number or it does not fit.
uint64_t ParseWindowId(const std::string& text);

// The command from the program's arguments (without the program name), read as one line with
// the arguments joined by blanks.
SaverCommand ParseSaverCommandLine(const std::vector<std::string>& arguments);

}  // namespace players
