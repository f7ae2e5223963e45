/*
 * Turns the screensaver's arguments into a mode and a window number. ParseSaverCommandLine joins
 * them into one line and picks the mode by a single letter; WindowNumber cuts out the word behind
 * that letter, and ParseWindowId converts it. Nothing here reports an error: an unreadable number
 * becomes 0 and an unknown letter leaves the mode at None.
 */
#include "players/screensaver/SaverCommandLine.h"

#include <cctype>

namespace players {

namespace {

// The window number after blanks and colons at pos, in decimal or, after "0x", in hex (as X11
// tools and xscreensaver write window ids); 0 when there is none. Digits beyond what a window
// number can hold leave it at 0.
uint64_t WindowNumber(const std::string& line, size_t pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ':')) ++pos;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // pos may equal the line's length, when the letter came last; the empty text then gives 0.
    return ParseWindowId(line.substr(pos, end - pos));
}

}  // namespace

uint64_t ParseWindowId(const std::string& text)
{
    // "0x" with nothing after it counts as decimal and gives 0, as reading stops at the "x".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned base = hex ? 16 : 10;
    uint64_t value = 0;
    for (size_t pos = hex ? 2 : 0; pos < text.size(); ++pos) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        unsigned digit = 0;
        if (std::isdigit(c))
            digit = unsigned(c - '0');
        else if (hex && std::isxdigit(c))
            digit = unsigned(std::tolower(c) - 'a' + 10);
        else
            break;
        // Tested before multiplying, so the sum cannot wrap: 18446744073709551615 still fits,
        // while a last digit of 6 returns 0.
        if (value > (UINT64_MAX - digit) / base) return 0;
        value = value * base + digit;
    }
    return value;
}

SaverCommand ParseSaverCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    // Joined so that "/p 1234" reads the same as one argument or as two.
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    size_t pos = 0;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    SaverCommand command;
    if (pos == line.size()) {
        command.mode = SaverMode::Configure;
        return command;
    }
    if (line[pos] == '-' || line[pos] == '/') ++pos;
    // A lone "-" or "/" gives None, unlike an empty line, which opens the set-up dialog.
    if (pos == line.size()) return command;
    // Only this letter counts, and the number is looked for right behind it: "/p1234" and
    // "/p:1234" give 1234, but "/preview 12" gives 0.
    switch (std::tolower(static_cast<unsigned char>(line[pos]))) {
        case 'a':
            command.mode = SaverMode::ChangePassword;
            command.window = WindowNumber(line, pos + 1);
            break;
        case 'c':
            command.mode = SaverMode::Configure;
            command.window = WindowNumber(line, pos + 1);
            break;
        case 'p':
        case 'l':
            command.mode = SaverMode::Preview;
            command.window = WindowNumber(line, pos + 1);
            break;
        case 's':
            command.mode = SaverMode::Run;
            break;
        default:
            break;
    }
    return command;
}

}  // namespace players
