// The layering of the whole source tree: no include points up or across the layers. A small
// sample tree with known faults shows that the check finds exactly those.
#include "testsupport/layers/LayerRules.h"
#include "testsupport/BuildPaths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Describe(const layers::Violation& v)
{
    return v.file + ":" + std::to_string(v.line) + ": includes " + v.target + " (" + v.fromUnit +
           " may not include " + v.toUnit + ")";
}

TEST(LayersTest, TheSourceTreeKeepsItsLayers)
{
    const auto found = layers::CheckTree(testsupport::SourceDir());
    std::string report;
    for (const auto& violation : found) report += Describe(violation) + "\n";
    EXPECT_TRUE(found.empty()) << report;
}

TEST(LayersTest, UpwardAndCrossIncludesOfASampleTreeAreFound)
{
    // The sample's rules are read by the same code as the real tree's, but its files live under
    // tests/data, which the check of the real tree leaves out.
    const auto found = layers::CheckTree(testsupport::TestDataDir() + "/sample");
    std::set<std::string> got;
    for (const auto& violation : found) got.insert(Describe(violation));
    const std::set<std::string> expected = {
        // core reaching up into the application
        "main/core/Links.h:3: includes main/app/App.h (main/core may not include main/app)",
        // engines, which run their long jobs on workers, reaching into the widget kit
        "main/browser/Browser.h:2: includes main/core/ui/Button.h (main/browser may not include "
        "main/core/ui)",
        "main/download/Engine.cpp:1: includes main/core/ui/Button.h (main/download may not "
        "include main/core/ui)",
        // one subsystem's engine reaching across into another subsystem
        "main/download/Engine.cpp:2: includes main/browser/Browser.h (main/download may not "
        "include main/browser)",
        // an engine reaching up into its own windows, from a test of the engine
        "main/download/tests/EngineTest.cpp:1: includes main/download/ui/Dialog.h "
        "(main/download may not include main/download/ui)",
        // the programs that run without lumbra reaching into it
        "players/engine/Show.h:3: includes main/core/Links.h (players/engine may not include "
        "main/core)",
        "installer/Install.cpp:2: includes main/core/ui/Button.h (installer may not include "
        "main/core/ui)",
        // the root helper reaching above the platform
        "system/Helper.cpp:2: includes framework/Paths.h (system may not include framework)",
        // the libraries below the program that the players share with it, reaching above
        // their rules: the show formats above the platform, playback into the program core,
        // the transition engine into playback
        "showformat/Pack.cpp:2: includes framework/Paths.h (showformat may not include "
        "framework)",
        "playback/Player.cpp:2: includes main/core/Links.h (playback may not include main/core)",
        "imaging/transitions/Engine.cpp:2: includes playback/Player.h (imaging/transitions may "
        "not include playback)",
        // a module in a folder named build (only the build tree at the top is left unread,
        // and its build/Generated.cpp includes the application)
        "main/media/build/Render.cpp:1: includes main/download/Engine.h (main/media/build may "
        "not include main/download)",
    };
    EXPECT_EQ(got, expected);
}

TEST(LayersTest, UnitsAndRules)
{
    EXPECT_EQ(layers::UnitOf("main/download/ui/DownloadDlg.cpp"), "main/download/ui");
    EXPECT_EQ(layers::UnitOf("main/download/ui/tests/PromptDlgTest.cpp"), "main/download/ui");
    EXPECT_EQ(layers::UnitOf("imaging/formats/QvLoaderJPEG.h"), "imaging/formats");
    EXPECT_EQ(layers::UnitOf("framework/tests/PathRulesTest.cpp"), "framework");
    EXPECT_TRUE(layers::MayInclude("main/download/ui", "platform"));
    EXPECT_TRUE(layers::MayInclude("main/download", "main/metadata"));
    EXPECT_FALSE(layers::MayInclude("main/core/ui", "main/download"));
    EXPECT_FALSE(layers::MayInclude("main/download", "main/core/ui"));
    EXPECT_TRUE(layers::MayInclude("main/download/ui", "main/core/ui"));
    EXPECT_FALSE(layers::MayInclude("main/catalogue", "main/core/ui"));
    EXPECT_FALSE(layers::MayInclude("main/browser", "main/core/ui"));
    EXPECT_TRUE(layers::MayInclude("main/catalogue/ui", "main/core/ui"));
    EXPECT_FALSE(layers::MayInclude("imaging/image", "imaging/formats"));
    EXPECT_FALSE(layers::MayInclude("main/viewer", "main/browser/ui"));
    EXPECT_TRUE(layers::MayInclude("main/app", "main/browser/ui"));
}

// The folders beside main/: the players, the installer, the system helper, and any folder yet
// without a rule, which may include only itself.
TEST(LayersTest, EveryFolderIsAUnit)
{
    for (const auto& [path, unit] : std::vector<std::pair<std::string, std::string>>{
             {"players/engine/SlideShowWnd.cpp", "players/engine"},
             {"players/tests/gl/PlayerProgramsTest.cpp", "players"},
             {"installer/packtool/PlaceholderPack.cpp", "installer"},
             {"system/tests/SystemHelperTest.cpp", "system"},
             {"main/media/build/MovieRenderer.cpp", "main/media/build"},
             {"showformat/tests/ShowPayloadTest.cpp", "showformat"},
             {"playback/video/VideoDecoder.cpp", "playback"},
             {"imaging/transitions/tests/gl/GlTransitionsTest.cpp", "imaging/transitions"},
             {"newfolder/Thing.cpp", "newfolder"},
         })
        EXPECT_EQ(layers::UnitOf(path), unit) << path;
    EXPECT_TRUE(layers::MayInclude("players/screensaver", "imaging/transitions"));
    EXPECT_FALSE(layers::MayInclude("players/engine", "main/viewer/transitions"));
    EXPECT_TRUE(layers::MayInclude("players", "players/slideshow"));
    EXPECT_FALSE(layers::MayInclude("players/engine", "main/core/ui"));
    EXPECT_FALSE(layers::MayInclude("players/screensaver", "players/slideshow"));
    EXPECT_TRUE(layers::MayInclude("installer", "platform"));
    EXPECT_FALSE(layers::MayInclude("installer", "main/media"));
    EXPECT_TRUE(layers::MayInclude("system", "platform"));
    EXPECT_FALSE(layers::MayInclude("system", "framework"));
    EXPECT_TRUE(layers::MayInclude("main/media/build", "main/core"));
    EXPECT_FALSE(layers::MayInclude("main/media/build", "main/media/ui"));
    EXPECT_FALSE(layers::MayInclude("newfolder", "platform"));
    // What the players and the installer share with the program sits below both.
    for (const char* user : {"players/engine", "installer", "main/media", "main/media/build"})
        EXPECT_TRUE(layers::MayInclude(user, "showformat")) << user;
    for (const char* user : {"players/engine", "main/core", "main/core/ui"})
        EXPECT_TRUE(layers::MayInclude(user, "playback")) << user;
    for (const char* user : {"players/engine", "main/viewer", "main/media/ui"})
        EXPECT_TRUE(layers::MayInclude(user, "imaging/transitions")) << user;
    EXPECT_FALSE(layers::MayInclude("installer", "playback"));
    EXPECT_FALSE(layers::MayInclude("showformat", "framework"));
    EXPECT_FALSE(layers::MayInclude("playback", "imaging/formats"));
    EXPECT_FALSE(layers::MayInclude("imaging/transitions", "main/viewer/transitions"));
}

TEST(LayersTest, MetadataPartsSitOnTheExifBlock)
{
    EXPECT_EQ(layers::UnitOf("main/metadata/exif/tests/ExifFileTest.cpp"), "main/metadata/exif");
    // The engine and everything above it reach every part.
    EXPECT_TRUE(layers::MayInclude("main/metadata", "main/metadata/makernotes"));
    EXPECT_TRUE(layers::MayInclude("main/metadata", "main/metadata/iptc"));
    EXPECT_TRUE(layers::MayInclude("main/download", "main/metadata/iptc"));
    EXPECT_TRUE(layers::MayInclude("main/metadata/makernotes", "main/metadata/exif"));
    EXPECT_TRUE(layers::MayInclude("main/metadata/exif", "imaging/formats"));
    // The parts never reach up or across, nor into the core that sits above them.
    EXPECT_FALSE(layers::MayInclude("main/metadata/exif", "main/metadata/makernotes"));
    EXPECT_FALSE(layers::MayInclude("main/metadata/exif", "main/metadata"));
    EXPECT_FALSE(layers::MayInclude("main/metadata/makernotes", "main/metadata/iptc"));
    EXPECT_FALSE(layers::MayInclude("main/metadata/iptc", "main/metadata"));
    EXPECT_FALSE(layers::MayInclude("main/metadata/exif", "main/core"));
}

}  // namespace
