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

// What the dead-pixel repair does with the original and the repaired picture: the repair and the
// map editor's file options bind them from here.
struct DeadPixelsOptions
{
    static constexpr const char* kSection = "Dead Pixels";
    // 0 overwrite, 1 move one of the two into "Move Folder", 2 rename one of the two.
    static constexpr IntOption kFileOption{kSection, "File Option", 1, 0, 2};
    // Which of the two moves or takes the new name: 0 the original, 1 the repaired one.
    static constexpr IntOption kMoveTarget{kSection, "Move Target", 0, 0, 1};
    static constexpr StringOption kMoveFolder{kSection, "Move Folder", "original"};
    static constexpr IntOption kRenameTarget{kSection, "Rename Target", 1, 0, 1};
    static constexpr StringOption kRenamePrefix{kSection, "Rename Prefix", ""};
    static constexpr StringOption kRenameSuffix{kSection, "Rename Suffix", "_retouched"};
    // The map editor shows its file options.
    static constexpr BoolOption kExpandedDialog{kSection, "Expanded Dialog", false};
};
