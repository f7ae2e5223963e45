// The player programs written out for a show: which program each size key names, the copy
// (whole, executable, replacing) and the answers when a program is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "main/media/PlayerPrograms.h"
#include "showformat/tests/ShowFileTestSupport.h"
#include "platform/Paths.h"
#include "testsupport/FileBytes.h"

using namespace media;
using namespace showtest;
namespace fs = std::filesystem;

TEST(PlayerProgramsTest, SizeKeysNameTheProgramsAndExtractCopiesThem)
{
    const struct
    {
        int key;
        uint32_t program;
        // A null file marks a key that names no program: the program is then 0, its path is empty
        // and extraction returns 0.
        const char* file;
    } keys[] = {{1, kSlideshowProgram, "slideshow"},
                {-1, kSlideshowProgram, "slideshow"},
                {3, kScreensaverProgram, "screensaver"},
                {-3, kInstallerProgram, "pelorama-install"},
                {2, 0, nullptr},
                {0, 0, nullptr}};
    // Extraction reads from this folder, so the test supplies its own small programs.
    // PlayerProgramPath takes no folder and still answers with the platform's.
    const std::string folder = TempPath("programs");
    fs::create_directories(folder);
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(PlayerProgramForKey(k.key), k.program);
        if (!k.file) {
            EXPECT_EQ(PlayerProgramPath(k.program), "");
            EXPECT_EQ(ExtractPlayerProgram(k.key, TempPath("out"), nullptr, folder), 0u);
            continue;
        }
        EXPECT_EQ(PlayerProgramPath(k.program), platform::ProgramFolder() + "/" + k.file);
        // The literal is split because a hex escape takes in every hex digit after it, and the E
        // would become part of it. The file name at the end makes each program different, so
        // copying the wrong one shows.
        const std::string program = std::string(
                                        "\x7f"
                                        "ELF ") +
                                    k.file;
        WriteFile(folder + "/" + k.file, program);
        const std::string out = TempPath("built");
        // These 26 bytes are longer than any of the programs, the longest having 21, so a copy
        // that did not truncate the old file would leave a tail.
        WriteFile(out, "an older, longer show file");
        EXPECT_EQ(ExtractPlayerProgram(k.key, out, nullptr, folder), program.size());
        EXPECT_EQ(testsupport::ReadWholeFile(out), program);
        struct stat st;
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);
        // Measuring only.
        EXPECT_EQ(ExtractPlayerProgram(k.key, "", nullptr, folder), program.size());
    }
    std::string error;
    // Key 3 still names a program, but its file is now gone. This has to follow the loop, which
    // writes that file and needs it.
    fs::remove(folder + "/screensaver");
    EXPECT_EQ(ExtractPlayerProgram(3, TempPath("none"), &error, folder), 0u);
    EXPECT_NE(error.find("screensaver"), std::string::npos);
    EXPECT_FALSE(fs::exists(TempPath("none")));
}
