// The record that tells the camera-raw loader how to develop a raw file: output depth,
// brightness, highlight handling, interpolation options, white balance and a progress callback.
#pragma once

#include <cstdint>

// Called by the raw loader between its decoding stages with the record's userValue; false
// abandons the decoding, which then fails without a picture.
using RawProgressCallback = bool (*)(uintptr_t userValue);

// White-balance choice shared by the viewer preference and the raw-development dialog.
enum RawWhiteBalance : int
{
    RAW_WB_NONE = 0,
    RAW_WB_AUTO = 1,
    RAW_WB_CAMERA = 2,
};

// The process-wide raw white-balance preference (0 none, 1 automatic, 2 camera; 2 until
// start-up or the viewer preferences set it). New records take their white-balance flags from it.
void SetRawWhiteBalancePreference(int choice);
int GetRawWhiteBalancePreference();

struct RawDevelopSettings
{
    RawDevelopSettings() { Reset(); }

    // Restores every option to its default, the white-balance flags from the preference at the
    // moment of the call; the callback and the user value stay as they are.
    void Reset();
    // Compares the options only: two records that differ in their callbacks are equal.
    bool operator==(const RawDevelopSettings& other) const;
    bool operator!=(const RawDevelopSettings& other) const { return !(*this == other); }

    // 0: 8 bits per channel; 1: 16 bits per channel; the loader refuses any other value.
    int32_t outputDepth = 0;
    float brightness = 1.0f;
    // Above 1 the decoder reconstructs clipped highlights.
    int32_t highlight = 0;
    int32_t fourColorRgb = 0;
    // Raw colours without interpolation.
    int32_t documentMode = 0;
    int32_t autoWhiteBalance = 0;
    int32_t cameraWhiteBalance = 0;
    RawProgressCallback progressCallback = nullptr;
    uintptr_t userValue = 0;
};
