// Whether this process runs with full administrator rights; on Linux that is the effective
// user being root, which is what machine-wide writes (the machine hive) need.
#pragma once

namespace platform {

bool IsProcessElevated();

}  // namespace platform
