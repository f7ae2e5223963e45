#include "platform/Elevation.h"

#include <unistd.h>

namespace platform {

bool IsProcessElevated() { return geteuid() == 0; }

}  // namespace platform
