/*
 * Checks how a DirectX version is worked out from the versions of system files, with made-up files
 * in place of real ones. Each case hands GetDirectXVersion a lookup built by Files and compares
 * the number and the text it fills in. The last test also covers short and null buffers, and the
 * one call that leaves out the lookup and so asks the running system.
 */
#include "main/media/DirectXVersion.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The lambda keeps its own copy of the map, so the lookup stays valid after this call; a file not
// listed counts as absent.
FileVersionProvider Files(std::map<std::string, uint64_t> files)
{
    return [files](const std::string& file) -> std::optional<uint64_t> {
        const auto found = files.find(file);
        if (found == files.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace

TEST(DirectXVersion, TheLatestReleaseWhoseFilesArePresentWins)
{
    struct Case
    {
        std::map<std::string, uint64_t> files;
        // Major * 65536 + minor * 256 + letter, where a is 1 and b is 2: 8.1b is 524288 + 256 + 2
        // = 524546.
        uint32_t version;
        const char* text;
    };
    const Case cases[] = {
        {{}, 0, "0.0"},
        {{{"ddraw.dll", MakeFileVersion(4, 7, 0, 700)}}, 7 * 65536, "7.0"},
        {{{"ddraw.dll", MakeFileVersion(4, 7, 0, 700)},
          {"dinput.dll", MakeFileVersion(4, 7, 0, 716)}},
         7 * 65536 + 1,
         "7.0a"},
        {{{"ddraw.dll", MakeFileVersion(5, 1, 2258, 400)}}, 8 * 65536, "8.0"},
        // A major-5 file below its own threshold does not count, though above the major-4 one.
        {{{"ddraw.dll", MakeFileVersion(5, 1, 2258, 399)}}, 7 * 65536, "7.0"},
        {{{"d3d8.dll", MakeFileVersion(4, 8, 1, 901)},
          {"mpg2splt.ax", MakeFileVersion(6, 3, 1, 885)}},
         (8 * 256 + 1) * 256 + 2,
         "8.1b"},
        {{{"dpnet.dll", MakeFileVersion(5, 2, 3677, 134)}}, (8 * 256 + 2) * 256, "8.2"},
        {{{"d3d9.dll", 1}}, 9 * 65536, "9.0"},
    };
    for (const Case& c : cases) {
        // Filled with wrong values first, so a call that leaves them untouched fails, even in the
        // case without files.
        uint32_t version = 77;
        char text[16] = "junk";
        EXPECT_EQ(GetDirectXVersion(&version, text, sizeof text, Files(c.files)), 0);
        EXPECT_EQ(version, c.version) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

TEST(DirectXVersion, TextIsCutToTheBufferAndTheSystemOffersAtLeastEight)
{
    // Room for three characters and the terminator, so "8.1b" has to come back as "8.1".
    char text[4] = "xyz";
    uint32_t version = 0;
    GetDirectXVersion(&version, text, sizeof text,
                      Files({{"mpg2splt.ax", MakeFileVersion(6, 3, 1, 885)}}));
    EXPECT_STREQ(text, "8.1");
    // Both outputs may be null, and finding no files is still a success.
    EXPECT_EQ(GetDirectXVersion(nullptr, nullptr, 0, Files({})), 0);

    // This system's movie build module stands for a release that can build movies.
    GetDirectXVersion(&version, nullptr, 0);
    EXPECT_GE(version, 8u * 65536u);
}
