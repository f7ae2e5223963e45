// Which desktop the wallpaper is handed to, by the session's environment, and what happens with
// a desktop whose keys are not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Wallpaper.h"
#include "testsupport/TestEnvironment.h"

using platform::DesktopKind;

TEST(WallpaperTest, TheSessionsDesktopChoosesTheInterface)
{
    struct Case
    {
        const char* current;
        const char* session;
        const char* display;
        DesktopKind kind;
    };
    const std::vector<Case> cases = {
        {"GNOME", nullptr, ":0", DesktopKind::Gnome},
        {"ubuntu:GNOME", nullptr, ":0", DesktopKind::Gnome},
        {"X-Cinnamon", nullptr, ":0", DesktopKind::Cinnamon},
        {"MATE", nullptr, ":0", DesktopKind::Mate},
        {"KDE", nullptr, ":0", DesktopKind::Plasma},
        {"XFCE", nullptr, ":0", DesktopKind::Xfce},
        {nullptr, "plasma", ":0", DesktopKind::Plasma},
        // An X server without a desktop we know: its root window.
        {nullptr, nullptr, ":0", DesktopKind::BareX},
        {"i3", nullptr, ":0", DesktopKind::BareX},
        // No display at all: the GNOME keys keep the choice for a desktop that starts later.
        {nullptr, nullptr, nullptr, DesktopKind::Gnome},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv current("XDG_CURRENT_DESKTOP", c.current);
        testsupport::ScopedEnv session("DESKTOP_SESSION", c.session);
        testsupport::ScopedEnv display("DISPLAY", c.display);
        EXPECT_EQ(platform::CurrentDesktopKind(), c.kind)
            << (c.current ? c.current : "-") << " " << (c.session ? c.session : "-");
    }
}

TEST(WallpaperTest, ADesktopWhoseKeysAreMissingRefusesTheChange)
{
    // Only the GNOME background schema is installed with the program's packages.
    EXPECT_FALSE(platform::SetDesktopPicture(DesktopKind::Cinnamon, "/tmp/picture.bmp"));
    EXPECT_FALSE(platform::SetDesktopPicture(DesktopKind::Mate, "/tmp/picture.bmp"));
    testsupport::ScopedEnv display("DISPLAY", nullptr);
    EXPECT_FALSE(platform::SetDesktopPicture(DesktopKind::BareX, "/tmp/picture.bmp"));
}
