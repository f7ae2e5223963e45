/*
 * Feeds argument lists to ParseSaverCommandLine and compares the mode and window number it returns
 * with a table. The rows don't depend on each other, and the checks are EXPECTs, so a wrong row is
 * reported and the rest still run.
 */
#include <gtest/gtest.h>

#include "players/screensaver/SaverCommandLine.h"

using players::ParseSaverCommandLine;
using players::SaverMode;

TEST(SaverCommandLine, LettersNumbersAndSeparators)
{
    struct Case
    {
        std::vector<std::string> args;
        SaverMode mode;
        // 0 when no usable number is given: "/s" has none, and "0x" has no digits after its
        // prefix.
        uint64_t window;
    };
    // Hex digits count in either case: "/p:0X1f" is 1 * 16 + 15 = 31. Decimal reading stops at the
    // first other character, so "12abc" gives 12.
    const Case cases[] = {
        {{}, SaverMode::Configure, 0},
        {{"  "}, SaverMode::Configure, 0},
        {{"/c:1234"}, SaverMode::Configure, 1234},
        {{"/c", "1234"}, SaverMode::Configure, 1234},
        {{"-C"}, SaverMode::Configure, 0},
        {{"/p", "1234"}, SaverMode::Preview, 1234},
        {{"/l", "1234"}, SaverMode::Preview, 1234},
        {{"/P:77"}, SaverMode::Preview, 77},
        {{"/S"}, SaverMode::Run, 0},
        {{"-s"}, SaverMode::Run, 0},
        {{"/a", "5"}, SaverMode::ChangePassword, 5},
        {{"/x"}, SaverMode::None, 0},
        {{"/"}, SaverMode::None, 0},
        // A number too large for a window gives none, rather than a wrapped one.
        {{"/p", "99999999999999999999999"}, SaverMode::Preview, 0},
        {{"/p", "12abc"}, SaverMode::Preview, 12},
        // Window ids as X11 tools write them.
        {{"/p", "0x400001"}, SaverMode::Preview, 0x400001},
        {{"/p:0X1f"}, SaverMode::Preview, 31},
        {{"/p", "0x"}, SaverMode::Preview, 0},
        {{"/p", "0x1ffffffffffffffff"}, SaverMode::Preview, 0},
    };
    for (const Case& c : cases) {
        const players::SaverCommand command = ParseSaverCommandLine(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(command.mode, c.mode) << joined;
        EXPECT_EQ(command.window, c.window) << joined;
    }
}
