/*
 * Composes the on-screen text about a picture and works out where a text block goes, how it is
 * aligned and how its colour and settings change. BuildOsdFileInfoText picks one of four levels of
 * detail; the last is a single compact line, for which the exposure and ISO entries are first put
 * together as "name: value" and then shortened. Block position and alignment both resolve the
 * position code through one table, so they agree. Nothing here keeps state between calls: the
 * cycle functions change only the caller's variables.
 */
#include "main/viewer/OsdText.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "framework/QvLocalization.h"
#include "main/metadata/ExifInfo.h"
#include "resources/TextIds.h"

namespace {

struct OsdPlace
{
    int x;  // 0 left, 1 centre, 2 right
    int y;  // 0 top, 1 middle, 2 bottom
};

// The nine places, by position code.
constexpr OsdPlace kPlaces[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2},
                                {1, 2}, {0, 2}, {0, 1}, {1, 1}};

// Codes run clockwise from the top left (0) to the left middle (7), with 8 the centre; a code
// outside the table falls back to the top left.
OsdPlace PlaceOf(int code)
{
    if (code < 0 || code >= static_cast<int>(std::size(kPlaces))) return {0, 0};
    return kPlaces[code];
}

// A block of 300 in a window of 1000 starts at 0, 350 or 700. A block larger than the window gets
// a negative start when centred or at the far edge.
int Offset(int where, int block, int window)
{
    if (where == 1) return (window - block) / 2;
    if (where == 2) return window - block;
    return 0;
}

std::string LineText(const ExifTagInfo& line) { return line.name + ": " + line.value; }

// The value part of an entry's text: everything after the first ": ".
std::string AfterColon(const std::string& text)
{
    const size_t colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// The text between the last "(" and the last ")" when both occur in that order.
bool InParentheses(const std::string& text, std::string& inside)
{
    // Searching from the end picks the last pair when the text has several. On failure inside is
    // left untouched, so callers must fill it themselves.
    const size_t open = text.rfind('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    inside = text.substr(open + 1, close - open - 1);
    return true;
}

}  // namespace

// "1/125s." whether the entry reads "1/125 Sec." or "0.008 (1/125)".
std::string CompactExposureText(const std::string& text)
{
    // With "Time: 1/125 Sec." the name goes first, then "Sec." is found at 6 and the cut at 5
    // takes the space too, leaving "1/125".
    std::string exposure;
    if (!InParentheses(text, exposure)) {
        exposure = AfterColon(text);
        const size_t sec = exposure.find("Sec.");
        // Cut before the separator in front of the unit.
        if (sec != std::string::npos) exposure.erase(sec == 0 ? 0 : sec - 1);
    }
    return exposure + LoadResString(IDS_OSD_COMPACT_SECONDS);
}

std::string CompactIsoText(const std::string& text)
{
    std::string iso;
    if (!InParentheses(text, iso)) {
        const size_t colon = text.find(": ");
        iso = colon == std::string::npos ? text : text.substr(colon);
    }
    return LoadResString(IDS_OSD_COMPACT_ISO) + iso;
}

namespace {

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// ".../folder/name" with only the last folder, or the whole path when there is no folder name.
std::string LocationLine(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::string folder = file.parent_path().filename().string();
    if (folder.empty()) return path;
    return ".../" + folder + "/" + file.filename().string();
}

// Rounds to the nearest kilobyte: 1535 bytes give 1, 1536 give 2, and anything under 512 gives 0.
// Negative sizes count as 0.
long long KiloBytes(int64_t bytes)
{
    return static_cast<long long>((std::max<int64_t>(bytes, 0) + 512) / 1024);
}

// An entry of the shooting data as "name: value"; the exposure time shortened when "Clean
// Exposure Time" asks for it.
std::string EntryText(const ExifTagInfo& line, bool exposure, bool clean)
{
    if (exposure && clean) return line.name + ": " + SimplifyRationalText(line.value);
    return LineText(line);
}

std::string Join(const std::vector<std::string>& lines, const char* separator)
{
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += separator;
        text += line;
    }
    return text;
}

}  // namespace

// For code 4, a block of 200 by 50 in a window of 1000 by 800 lands at (800, 750).
QPoint OsdBlockPosition(int code, int bw, int bh, int W, int H)
{
    const OsdPlace place = PlaceOf(code);
    return QPoint(Offset(place.x, bw, W), Offset(place.y, bh, H));
}

Qt::Alignment OsdAlignment(int code)
{
    switch (PlaceOf(code).x) {
        case 1:
            return Qt::AlignHCenter;
        case 2:
            return Qt::AlignRight;
        default:
            return Qt::AlignLeft;
    }
}

// One of the three low bytes above 128 is enough; 128 itself does not count, so 0x808080 is not
// light.
bool IsLightOsdColor(uint32_t color)
{
    return (color & 0xFF) > 128 || ((color >> 8) & 0xFF) > 128 || ((color >> 16) & 0xFF) > 128;
}

// Moves each channel one place round: 0x332211 becomes 0x113322. Three calls restore the three
// channels, while the top byte is cleared by the first.
uint32_t RotateOsdColor(uint32_t color)
{
    const uint32_t red = color & 0xFF;
    const uint32_t green = (color >> 8) & 0xFF;
    const uint32_t blue = (color >> 16) & 0xFF;
    return green | (blue << 8) | (red << 16);
}

std::string BuildOsdFileInfoText(int level, const OsdFileInfo& info)
{
    level = std::clamp(level, 0, 3);
    // Shooting data without any lines is treated like none, so the code below needs only the null
    // test.
    const CExifInfo* exif = info.exif && !info.exif->Lines().empty() ? info.exif : nullptr;
    const bool clean = info.cleanExposureTime;

    if (level == 3) {
        std::vector<std::string> parts = {
            FileName(info.path), FormatResString(IDS_OSD_COMPACT_SIZE, info.width, info.height),
            FormatResString(IDS_OSD_COMPACT_FILE_SIZE, KiloBytes(info.fileSize))};
        // Entries the picture lacks are left out without a placeholder, but the flash part is
        // added whenever there is shooting data.
        if (exif) {
            if (exif->DateTimeOriginal()) parts.push_back(exif->DateTimeOriginal()->value);
            if (exif->FNumber()) parts.push_back(exif->FNumber()->value);
            if (exif->FocalLength()) parts.push_back(exif->FocalLength()->value);
            if (exif->ExposureTime())
                parts.push_back(CompactExposureText(EntryText(*exif->ExposureTime(), true, clean)));
            if (exif->ExposureBias()) parts.push_back(exif->ExposureBias()->value);
            if (exif->IsoSpeed())
                parts.push_back(CompactIsoText(EntryText(*exif->IsoSpeed(), false, clean)));
            parts.push_back(LoadResString(IDS_OSD_COMPACT_FLASH) +
                            LoadResString(exif->FlashFired() ? IDS_OSD_COMPACT_FLASH_YES
                                                             : IDS_OSD_COMPACT_FLASH_NO));
        }
        return Join(parts, "  ");
    }

    std::vector<std::string> lines = {LocationLine(info.path)};
    if (level >= 1) {
        if (info.sizeWithoutZoom)
            lines.push_back(FormatResString(IDS_OSD_SIZE, info.width, info.height));
        else
            lines.push_back(FormatResString(IDS_OSD_SIZE_ZOOM, info.width, info.height, info.zoom));
        lines.push_back(FormatResString(IDS_OSD_FILE_SIZE, KiloBytes(info.fileSize)));
    }
    if (level == 2) {
        if (!exif) {
            lines.push_back(LoadResString(IDS_OSD_NO_EXIF));
        } else {
            const ExifTagInfo* entries[] = {
                exif->DateTimeOriginal(), exif->IsoSpeed(),     exif->Flash(),
                exif->ExposureTime(),     exif->ExposureBias(), exif->FocalLength(),
                exif->FNumber(),          exif->ApertureValue()};
            // The exposure entry is recognised by its pointer, so ExposureTime() has to return the
            // same one on every call.
            for (const ExifTagInfo* entry : entries)
                if (entry) lines.push_back(EntryText(*entry, entry == exif->ExposureTime(), clean));
            if (info.showComment && info.commentLocation == 0 && !info.comment.empty())
                lines.push_back(LoadResString(IDS_OSD_COMMENT) + ": " + info.comment);
        }
    }
    return Join(lines, "\r\n");
}

// Plain presses go from off through levels 0, 1, 2 and 3 and back to off. With shift only the
// visibility flips and the level is kept, though a plain press while off starts again at 0.
void CycleOsdFileInfo(bool shift, bool& on, int& level)
{
    if (shift) {
        on = !on;
    } else if (!on) {
        on = true;
        level = 0;
    } else if (++level >= 4) {
        on = false;
        level = 0;
    }
}

// Works like CycleOsdFileInfo, but with five types: the press after type 4 switches the histogram
// off and resets the type to 0.
void CycleOsdHistogram(bool shift, bool& on, int& type)
{
    if (shift) {
        on = !on;
    } else if (!on) {
        on = true;
        type = 0;
    } else if (++type >= 5) {
        on = false;
        type = 0;
    }
}
