// Whether this process runs with full administrator rights; on Linux that is the effective
// user being root, which is what machine-wide writes (the machine hive) need.
#pragma once

#include <optional>

namespace platform {

bool IsProcessElevated();

// Stands in an answer of IsProcessElevated, so that tests run as root can act as an ordinary
// user and the other way round; nothing returns to the real answer.
void OverrideProcessElevation(std::optional<bool> elevated);

}  // namespace platform
