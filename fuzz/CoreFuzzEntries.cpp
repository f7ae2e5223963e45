#include "fuzz/CoreFuzzEntries.h"

#include <cstdlib>
#include <string>

#include "main/core/SettingsArchive.h"
#include "platform/ZipArchive.h"

int FuzzSettingsArchive(const uint8_t* data, size_t size)
{
    platform::ZipReader zip;
    if (!zip.OpenBytes(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    SettingsArchivePlaces places;
    places.dataFolder = "/nonexistent-lumbra-data/";
    places.albums = places.dataFolder + "lumbra.albums";
    places.history = places.dataFolder + "lumbra.transfered";
    places.catalogue = places.dataFolder + "lumbra.db";
    SettingsArchivePlan plan;
    if (!PlanSettingsArchive(zip, places, plan, nullptr)) return 0;
    // A planned file is one of ours, in the data folder, by a plain name.
    for (const SettingsArchivePlan::File& file : plan.files) {
        if (file.target.rfind(places.dataFolder, 0) != 0) std::abort();
        const std::string& name = zip.Entries()[file.entry].name;
        if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            std::abort();
        std::string bytes;
        // Read in full only while small, so that a claimed size cannot make the run slow.
        (void)zip.Read(file.entry, 1 << 20, bytes);
    }
    return 0;
}
