/*
 * Keeps one process-wide white-balance choice in an atomic and fills raw-development records with
 * their defaults. A record takes the choice only while Reset runs, so a later change of the
 * preference leaves existing records as they are until they are reset.
 */
#include "imaging/formats/QvRawDevelopSettings.h"

#include <atomic>

namespace {

// Read by every decoding thread and replaced when the viewer preferences are accepted.
std::atomic<int> g_rawWhiteBalance{RAW_WB_CAMERA};

}  // namespace

void SetRawWhiteBalancePreference(int choice)
{
    g_rawWhiteBalance.store(choice, std::memory_order_relaxed);
}

int GetRawWhiteBalancePreference() { return g_rawWhiteBalance.load(std::memory_order_relaxed); }

void RawDevelopSettings::Reset()
{
    // Loaded once, so both flags come from the same choice even if another thread stores a new one
    // meanwhile.
    const int choice = GetRawWhiteBalancePreference();
    outputDepth = 0;
    brightness = 1.0f;
    highlight = 0;
    fourColorRgb = 0;
    documentMode = 0;
    autoWhiteBalance = choice == RAW_WB_AUTO ? 1 : 0;
    cameraWhiteBalance = choice == RAW_WB_CAMERA ? 1 : 0;
}

bool RawDevelopSettings::operator==(const RawDevelopSettings& other) const
{
    return outputDepth == other.outputDepth && brightness == other.brightness &&
           highlight == other.highlight && fourColorRgb == other.fourColorRgb &&
           documentMode == other.documentMode && autoWhiteBalance == other.autoWhiteBalance &&
           cameraWhiteBalance == other.cameraWhiteBalance;
}
