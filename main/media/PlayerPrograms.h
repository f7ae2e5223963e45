// The three programs lumbra writes out when it builds a show: the slideshow player, the
// screensaver and the screensaver installer, installed beside lumbra and known by the numbers
// of their "EXE" resources.
#pragma once

#include <cstdint>
#include <string>

namespace media {

enum PlayerProgramId : uint32_t
{
    kSlideshowProgram = 300,
    kScreensaverProgram = 301,
    kInstallerProgram = 302,
};

// The program for a show builder's size key: 1 and -1 the slideshow, 3 the screensaver, -3
// the installer; 0 for any other key.
uint32_t PlayerProgramForKey(int sizeKey);
// The program's file in folder, by default beside lumbra ("slideshow", "screensaver",
// "pelorama-install"); empty for an unknown id.
std::string PlayerProgramPath(uint32_t programId, const std::string& folder = {});

// Copies the program for sizeKey to destination (replacing it, executable) and returns its
// size; 0 when there is no such program or it cannot be copied. An empty destination only
// measures the program. The programs are looked for in folder, by default beside lumbra.
uint64_t ExtractPlayerProgram(int sizeKey, const std::string& destination,
                              std::string* error = nullptr, const std::string& folder = {});

}  // namespace media
