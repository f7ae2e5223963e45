// The picture editing tools' settings, each with its one key, default and range: the tools'
// windows bind them from here.
#pragma once

#include "framework/Option.h"

// The red-eye tool's detection.
struct RedEyeOptions
{
    // How readily a red pixel counts as part of an eye: more finds more, and more wrongly.
    static constexpr IntOption kStrength{"Enhance Image", "RedEye Detect Strength", 50, -50, 50};
};
