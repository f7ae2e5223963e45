// The mask language that names downloaded and renamed files: tokens for parts of the source
// name, the shooting date, a description, a counter and values of the picture itself, and the
// expander that turns a mask into a folder path or a file name for one file.
//
// Values that come from outside (names from the card, EXIF texts, the description) can never
// move a file out of the folder the result is placed in: separators, control characters and
// NUL inside a value become '_', a path part that a value turns into "." or ".." has its points
// replaced, and a value left empty never turns the result into an absolute path. Separators,
// and "..", typed into the mask itself stay: a folder mask may build sub-folders.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "framework/OleDate.h"

// The tokens the mask editors offer, in the order of their commands.
inline constexpr std::array<std::string_view, 29> FileNameMaskTokens = {"%P",
                                                                        "%p",
                                                                        "%d",
                                                                        "%M",
                                                                        "%m",
                                                                        "%a",
                                                                        "%Y",
                                                                        "%y",
                                                                        "%h",
                                                                        "%u",
                                                                        "%s",
                                                                        "%f",
                                                                        "%{NAME}",
                                                                        "%{name}",
                                                                        "%F",
                                                                        "%e",
                                                                        "%{EXT}",
                                                                        "%{ext}",
                                                                        "%{substr:0:8}",
                                                                        "%{num:3}",
                                                                        "%{num:a}",
                                                                        "%{width:4}",
                                                                        "%{height:4}",
                                                                        "%{focal}",
                                                                        "%{iso:3}",
                                                                        "%{expotime}",
                                                                        "%{expobias}",
                                                                        "%{aperture}",
                                                                        "%{flash}"};

// What the expander needs of a picture's shooting data: the summary's display texts, each
// empty when the summary has no such line, and whether the flash fired.
struct MaskShootingData
{
    std::string isoSpeed;      // ISO speed line, e.g. "200" or "Auto (200)"
    std::string flash;         // flash line, e.g. "Flash fired, red-eye reduction mode"
    std::string exposureTime;  // e.g. "1/125"
    std::string exposureBias;  // e.g. "-0.7 EV"
    std::string focalLength;   // e.g. "7.1mm"
    std::string aperture;      // aperture value line, e.g. "f2.8"
    bool flashFired = false;
};

// Readers for the picture's own values, set once at start-up by the program (the loader
// registry's header for the size, the shooting-data summary for the rest), and by tests. Each
// returns false when the file gives nothing; an unset reader counts as such.
using MaskPictureSizeReader =
    std::function<bool(const std::string& path, int32_t& width, int32_t& height)>;
using MaskShootingDataReader = std::function<bool(const std::string& path, MaskShootingData& data)>;
void SetMaskPictureReaders(MaskPictureSizeReader sizeReader,
                           MaskShootingDataReader shootingDataReader);

// Expands mask in place for one file: date (an invalid date means now, a null date gives empty
// date parts), description, the source path whose name and picture data are used, and the
// counter number. Leading and trailing spaces of the result are removed. Always true; the
// result may still hold characters some file systems refuse, which callers check.
bool ExpandFileNameMask(std::string& mask, OleDate date, std::string description,
                        std::string sourcePath, int32_t number);

// Rewrites every "%{num:a}" to "%{num:W}", W being the number of digits of the batch's last
// number, first + count - 1 (1 when that is below 1).
void ResolveAutoNumberWidth(std::string& mask, int32_t first, int32_t count);

// Whether the mask needs the picture's size or shooting data, which for camera files means
// copying them to a temporary folder before they can be named.
bool MaskNeedsPictureData(const std::string& mask);

// A value made safe to stand inside one file name: separators, control characters and NUL
// become '_', and a value that is "." or ".." has its points replaced. The transfer engine uses
// it for the folder descriptions it puts in place of "%p".
std::string MaskSafeValue(std::string value);

// The flash value of the mask language: 0 not fired, 1 fired, 2 fired with red-eye reduction.
int MaskFlashValue(const MaskShootingData& data);
