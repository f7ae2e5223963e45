#include "main/media/DirectXVersion.h"

#include "main/media/MovieBuildModule.h"

#include <cstdio>

namespace {

struct Release
{
    const char* file;
    uint64_t threshold;        // when the file's major part is 4 (or the only threshold)
    uint64_t thresholdMajor5;  // when it is 5; 0 when the row has one threshold
    int major, minor;
    char letter;
};

constexpr uint64_t V(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return MakeFileVersion(a, b, c, d);
}

// Each release and the version of the file it brought; later rows win.
constexpr Release kReleases[] = {
    {"ddraw.dll", V(4, 2, 0, 95), 0, 1, 0, 0},
    {"ddraw.dll", V(4, 3, 0, 1096), 0, 2, 0, 0},
    {"ddraw.dll", V(4, 4, 0, 68), 0, 3, 0, 0},
    {"d3drg8x.dll", V(4, 4, 0, 70), 0, 3, 0, 'a'},
    {"ddraw.dll", V(4, 5, 0, 155), 0, 5, 0, 0},
    {"ddraw.dll", V(4, 6, 0, 318), 0, 6, 0, 0},
    {"ddraw.dll", V(4, 6, 0, 436), 0, 6, 1, 0},
    {"dplayx.dll", V(4, 6, 3, 518), 0, 6, 1, 'a'},
    {"ddraw.dll", V(4, 7, 0, 700), 0, 7, 0, 0},
    {"dinput.dll", V(4, 7, 0, 716), 0, 7, 0, 'a'},
    {"ddraw.dll", V(4, 8, 0, 400), V(5, 1, 2258, 400), 8, 0, 0},
    {"d3d8.dll", V(4, 8, 1, 881), V(5, 1, 2600, 881), 8, 1, 0},
    {"d3d8.dll", V(4, 8, 1, 901), V(5, 1, 2600, 901), 8, 1, 'a'},
    {"mpg2splt.ax", V(6, 3, 1, 885), 0, 8, 1, 'b'},
    {"dpnet.dll", V(4, 9, 0, 134), V(5, 2, 3677, 134), 8, 2, 0},
};

}  // namespace

FileVersionProvider SystemFileVersions()
{
    // The movie build module offers everything the movie dialogs ask of the release that
    // brought d3d9.dll; without the module nothing can be built and no release is reported.
    return [](const std::string& file) -> std::optional<uint64_t> {
        if (file != "d3d9.dll" || moviebuildmodule::Load() == nullptr) return std::nullopt;
        return V(4, 9, 0, 900);
    };
}

int GetDirectXVersion(uint32_t* version, char* text, size_t size,
                      const FileVersionProvider& provider)
{
    if (version) *version = 0;
    if (text && size > 0) text[0] = '\0';
    int major = 0, minor = 0;
    char letter = 0;
    if (provider) {
        for (const Release& release : kReleases) {
            const std::optional<uint64_t> found = provider(release.file);
            if (!found) continue;
            const uint64_t threshold = release.thresholdMajor5 != 0 && (*found >> 48) == 5
                                           ? release.thresholdMajor5
                                           : release.threshold;
            if (*found < threshold) continue;
            major = release.major;
            minor = release.minor;
            letter = release.letter;
        }
        if (provider("d3d9.dll")) major = 9, minor = 0, letter = 0;
    }
    if (version)
        *version = (uint32_t(major) * 256 + uint32_t(minor)) * 256 +
                   (letter ? uint32_t(letter - 'a' + 1) : 0u);
    if (text && size > 0) {
        if (letter)
            std::snprintf(text, size, "%d.%d%c", major, minor, letter);
        else
            std::snprintf(text, size, "%d.%d", major, minor);
    }
    return 0;
}
