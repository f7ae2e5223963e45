#include "players/screensaver/SaverCommandLine.h"

#include <cctype>

namespace players {

namespace {

// The decimal number after blanks and colons at pos; 0 when there is none. Digits beyond what
// a window number can hold leave it at 0.
uint64_t WindowNumber(const std::string& line, size_t pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ':')) ++pos;
    uint64_t value = 0;
    for (; pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])); ++pos) {
        const uint64_t digit = uint64_t(line[pos] - '0');
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

SaverCommand ParseSaverCommandLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
    size_t pos = 0;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    SaverCommand command;
    if (pos == line.size()) {
        command.mode = SaverMode::Configure;
        return command;
    }
    if (line[pos] == '-' || line[pos] == '/') ++pos;
    if (pos == line.size()) return command;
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
