// How shooting data is written out: the settings the metadata engine reads itself, with their
// one key and default. The general page edits them, and every window that shows shooting data
// (the browser's list and tips, the viewer's display) binds them from here.
#pragma once

#include "framework/Option.h"

struct MetadataOptions
{
    // Exposure times written as 1/125 rather than as the stored fraction.
    static constexpr BoolOption kCleanExposureTime{"General", "Clean Exposure Time", true};
};
