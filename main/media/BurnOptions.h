// The "Burning" settings: the disc label, whether a burn adds to the disc's last session, whether
// it closes the disc, and image files to offer as drives.
#pragma once

#include <string>

#include "framework/QvSerializer.h"

struct BurnOptions
{
    static constexpr const char* kSection = "Burning";

    std::string label = "lumbra";
    bool append = false;
    bool finalize = true;
    // Paths of image files offered as drives, separated by ':'; empty offers none.
    std::string imageFiles;

    void Bind(CqvSerializer& settings)
    {
        settings.BindString(kSection, "Label", &label, "lumbra");
        settings.BindBool(kSection, "Append", &append, false);
        settings.BindBool(kSection, "Finalize", &finalize, true);
        settings.BindString(kSection, "Image Files", &imageFiles, "");
    }
};
