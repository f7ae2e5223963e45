#include "main/media/PlayerPrograms.h"

namespace media {

uint32_t PlayerProgramForKey(int) { return 0; }
std::string PlayerProgramPath(uint32_t) { return {}; }
uint64_t ExtractPlayerProgram(int, const std::string&, std::string*) { return 0; }

}  // namespace media
