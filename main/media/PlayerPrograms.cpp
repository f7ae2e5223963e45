/*
 * Finds a player program by its size key and copies or measures it. The key gives an id, the id a
 * path, and the file is read whole into memory before the destination is touched, so an unreadable
 * program leaves the old destination alone. Failures return 0, with a reason if the caller passes
 * error.
 */
#include "main/media/PlayerPrograms.h"

#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace media {

uint32_t PlayerProgramForKey(int sizeKey)
{
    switch (sizeKey) {
        case 1:
        case -1:
            return kSlideshowProgram;
        case 3:
            return kScreensaverProgram;
        case -3:
            return kInstallerProgram;
        default:
            return 0;
    }
}

std::string PlayerProgramPath(uint32_t programId, const std::string& folder)
{
    const char* name = programId == kSlideshowProgram     ? "slideshow"
                       : programId == kScreensaverProgram ? "screensaver"
                       : programId == kInstallerProgram   ? "pelorama-install"
                                                          : nullptr;
    if (!name) return {};
    return (folder.empty() ? platform::ProgramFolder() : folder) + "/" + name;
}

uint64_t ExtractPlayerProgram(int sizeKey, const std::string& destination, std::string* error,
                              const std::string& folder)
{
    const std::string source = PlayerProgramPath(PlayerProgramForKey(sizeKey), folder);
    std::ifstream in(source, std::ios::binary);
    // An unknown key arrives here as id 0 and an empty path, and is refused along with a file that
    // cannot be opened.
    if (source.empty() || !in) {
        if (error) *error = "the player program is not installed: " + source;
        return 0;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string program = bytes.str();
    // An empty program counts as a failure, since its size of 0 could not be told from one.
    if (in.bad() || program.empty()) {
        if (error) *error = "cannot read " + source;
        return 0;
    }
    if (!destination.empty()) {
        platform::AtomicFileOptions options;
        // A show is a program whatever the file it replaces was.
        options.mode = 0755;
        options.exactMode = true;
        if (!platform::WriteFileAtomically(destination, program, platform::Links::Replace,
                                           options)) {
            if (error) *error = "cannot write " + destination;
            return 0;
        }
    }
    return program.size();
}

}  // namespace media
