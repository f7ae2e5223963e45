// Which desktop the wallpaper is handed to, by the session's environment, and what happens with
// a desktop whose keys are not installed; on a bare X server (an Xvfb of the test's own), that
// the root window's picture is reported as it is, whatever the drawing program's status says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Wallpaper.h"
#include "testsupport/Fixtures.h"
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

namespace {

// A 24-bit bitmap of one colour.
void WriteBitmap(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    const int row = (width * 3 + 3) / 4 * 4;
    const uint32_t size = 54 + uint32_t(row * height);
    std::string bytes(size, '\0');
    const auto put = [&bytes](size_t at, uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = 54 + size_t(y * row + x * 3);
            bytes[at] = char(b);
            bytes[at + 1] = char(g);
            bytes[at + 2] = char(r);
        }
    std::ofstream(path, std::ios::binary) << bytes;
}

// What an X tool prints, its status being of no account.
std::string ToolOutput(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000)) return "(did not end)";
    return tool.readAllStandardOutput().trimmed().toStdString();
}

// The colour at the middle of the root window of a 320 x 240 screen, as ImageMagick reads it.
std::string MiddleOfTheRootWindow()
{
    const std::string pixel =
        ToolOutput("import", {"-window", "root", "-crop", "1x1+160+120", "-depth", "8", "txt:-"});
    const size_t hash = pixel.rfind('#');
    return hash == std::string::npos ? pixel : pixel.substr(hash, 7);
}

}  // namespace

// ImageMagick's display ends with status 1 after it has drawn on the root window: the picture is
// set all the same. A stand-in that draws nothing is refused whether it ends with 1 or 0, and the
// root window keeps the picture it had, with its record.
TEST(WallpaperTest, TheRootWindowItselfSaysWhetherThePictureWasSet)
{
    REQUIRE_TOOL("Xvfb");
    REQUIRE_TOOL("display");
    REQUIRE_TOOL("import");
    REQUIRE_TOOL("xprop");
    QProcess server;
    server.start("Xvfb",
                 {"-displayfd", "1", "-screen", "0", "320x240x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(server.waitForReadyRead(30000)) << server.readAllStandardError().toStdString();
    const std::string display = ":" + server.readLine().trimmed().toStdString();
    testsupport::ScopedEnv onDisplay("DISPLAY", display.c_str());

    const std::string folder = testsupport::PrivateHome() + "/wallpaper-root";
    std::filesystem::create_directories(folder);
    const std::string red = folder + "/red.bmp";
    WriteBitmap(red, 40, 30, 255, 0, 0);

    // The real display: status 1, and the picture on the root window.
    EXPECT_TRUE(platform::SetDesktopPicture(platform::DesktopKind::BareX, red));
    EXPECT_EQ(MiddleOfTheRootWindow(), "#FF0000");
    const std::string record = ToolOutput("xprop", {"-root", "_XSETROOT_ID"});
    EXPECT_NE(record.find("pixmap id"), std::string::npos) << record;

    // Stand-ins first in PATH that draw nothing.
    const std::string bin = folder + "/bin";
    std::filesystem::create_directories(bin);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    testsupport::ScopedEnv standIns("PATH", (bin + ":" + path).c_str());
    for (const int status : {1, 0}) {
        SCOPED_TRACE(status);
        std::ofstream(bin + "/display") << "#!/bin/sh\nexit " << status << "\n";
        ::chmod((bin + "/display").c_str(), 0755);
        EXPECT_FALSE(platform::SetDesktopPicture(platform::DesktopKind::BareX, red));
        EXPECT_FALSE(platform::SetDesktopPicture(platform::DesktopKind::BareX, std::string()));
        EXPECT_EQ(MiddleOfTheRootWindow(), "#FF0000");
        EXPECT_EQ(ToolOutput("xprop", {"-root", "_XSETROOT_ID"}), record);
    }

    // Taking the picture away with the real display paints the root window black.
    std::filesystem::remove(bin + "/display");
    EXPECT_TRUE(platform::SetDesktopPicture(platform::DesktopKind::BareX, std::string()));
    EXPECT_EQ(MiddleOfTheRootWindow(), "#000000");

    server.kill();
    server.waitForFinished(5000);
}
