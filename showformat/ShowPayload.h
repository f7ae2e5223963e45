// The settings block appended after the last byte of a built show (or screensaver): the
// file list's extensions, timing, transitions with their mask bitmaps, and music, ending with
// its own offset and a magic number so that a player finds it from the end of its own file.
// The byte layout is described in docs/show-format.md.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace media {

// The last four bytes of every show file (ED 16 00 00).
inline constexpr int32_t kPayloadMagic = 5869;
// Extensions are at most 255 bytes; a length of 256 or more is not a payload of ours.
inline constexpr size_t kMaxPayloadExtension = 255;
inline constexpr size_t kBuiltInEffectCount = 101;

// One active custom transition: its mask bitmap byte for byte and its stored resize flag.
struct PayloadMask
{
    std::string bitmap;
    int32_t resize = 0;
};

// The fifteen fields in file order. The counts of fields 1 and 9 are the sizes of
// extensions and masks; fields 7 to 10 are written only with useTransitions, 12 and 13 only
// with playMusic; the magic (15) is always kPayloadMagic.
struct SlideshowPayload
{
    std::vector<std::string> extensions;  // 1, 2: ".jpg" or a movie's extension, per file
    int32_t reserved = 0;                 // 3: written as 0, ignored when read
    bool loop = false;                    // 4
    double delay = 0;                     // 5: seconds per picture
    bool useTransitions = false;          // 6
    double transitionDuration = 0;        // 7: seconds per transition
    std::array<uint8_t, kBuiltInEffectCount> effectFlags{};  // 8
    std::vector<PayloadMask> masks;                          // 9, 10
    bool playMusic = false;                                  // 11
    std::string musicExtension;                              // 12
    bool musicOverMovies = false;                            // 13
    int64_t payloadOffset = 0;  // 14: the file's size before the payload was appended
};

// A custom transition's mask as the show builder knows it: the bitmap's path and resize flag.
struct PayloadMaskSource
{
    std::string path;
    int32_t resize = 0;
};

// Reads the mask bitmaps; one whose file cannot be read is left out (and so out of the count).
std::vector<PayloadMask> CollectPayloadMasks(const std::vector<PayloadMaskSource>& sources);

// The payload's bytes for a file whose size before it is payload.payloadOffset. Empty when a
// field cannot be written (an extension over 255 bytes, an offset beyond 32 bits).
std::string EncodeSlideshowPayload(const SlideshowPayload& payload);

// Appends the payload to the end of an existing file; payloadOffset is set to the file's size
// before it. False with a reason when the file cannot be opened or written or a field cannot
// be written; the bytes before the payload are never touched.
[[nodiscard]] bool AppendSlideshowPayload(const std::string& path, SlideshowPayload& payload,
                                          std::string* error = nullptr);

struct PayloadReadResult
{
    enum class Status
    {
        Ok,       // payload holds the show
        NoShow,   // no magic at the end, or an extension length of 256 or more
        Damaged,  // the magic is there but the payload is truncated or inconsistent
        Unreadable
    };
    Status status = Status::NoShow;
    SlideshowPayload payload;
    std::string error;  // the reason, for every status but Ok

    bool ok() const { return status == Status::Ok; }
};

// Reads the payload from the last bytes of a file: tail holds the file from offset tailStart
// to its end (tailStart 0 for the whole file). Every count, length and offset is checked
// against those bytes before anything is allocated.
PayloadReadResult ReadSlideshowPayload(std::span<const uint8_t> tail, uint64_t tailStart = 0);
// The same from a file: only the trailer and the payload are read, never the program.
PayloadReadResult ReadSlideshowPayloadFile(const std::string& path);

}  // namespace media
