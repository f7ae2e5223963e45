// The JPEG output options the program shares: the quality every JPEG writer of the program uses
// unless a tool has its own. The quality dialog and the engines that encode read and write it
// through this one type, so its place in the settings, its default and its range are known in
// one place.
#pragma once

#include <cstdint>

class CqvSerializer;

struct JpegOptions
{
    // Where each setting lives and what it may hold.
    static constexpr const char* kSection = "General";
    static constexpr const char* kQualityKey = "JPEG Quality";
    static constexpr int32_t kDefaultQuality = 85;
    static constexpr int32_t kMinQuality = 1;
    static constexpr int32_t kMaxQuality = 100;

    int32_t quality = kDefaultQuality;

    // Binds quality to its setting with its default; the caller loads and saves.
    void Bind(CqvSerializer& serializer);
    // The stored options, a missing or refused value as its default.
    static JpegOptions Load();
    // Whether quality lies in the setting's range.
    static bool IsValidQuality(int32_t value)
    {
        return value >= kMinQuality && value <= kMaxQuality;
    }
};
