#include "players/engine/PlayerPicture.h"

#include <QString>
#include <algorithm>
#include <cstring>

#include "framework/StringUtils.h"
#include "framework/TiffTags.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "platform/ByteReader.h"

namespace players {

namespace {

constexpr uint16_t kExifTypeUndefined = 7;
constexpr size_t kIfdEntrySize = 12;
// A comment longer than this is not a caption anyone could read on one line.
constexpr size_t kMaxCommentBytes = 64 * 1024;

// The bytes of the EXIF APP1 segment after "Exif\0\0" (the TIFF structure); empty when the
// JPEG has none before its image data.
std::string_view FindExifTiff(std::string_view jpeg)
{
    const auto* data = reinterpret_cast<const uint8_t*>(jpeg.data());
    size_t pos = 2;
    if (jpeg.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return {};
    while (pos + 4 <= jpeg.size()) {
        if (data[pos] != 0xFF) return {};
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        // Start of scan or end of image: the metadata segments are all behind.
        if (marker == 0xDA || marker == 0xD9) return {};
        const size_t length = platform::Load16(data + pos + 2, false);
        if (length < 2 || pos + 2 + length > jpeg.size()) return {};
        if (marker == 0xE1 && length >= 8 && std::memcmp(data + pos + 4, "Exif\0\0", 6) == 0)
            return jpeg.substr(pos + 10, length - 8);
        pos += 2 + length;
    }
    return {};
}

// The value of tag in the directory at offset, or an empty view.
std::string_view FindTagValue(std::string_view tiff, bool little, uint32_t offset, uint16_t tag,
                              uint16_t& type, uint32_t& count)
{
    const auto* data = reinterpret_cast<const uint8_t*>(tiff.data());
    if (offset > tiff.size() || tiff.size() - offset < 2) return {};
    const uint16_t entries = platform::Load16(data + offset, little);
    if ((tiff.size() - offset - 2) / kIfdEntrySize < entries) return {};
    for (uint16_t i = 0; i < entries; ++i) {
        const uint8_t* entry = data + offset + 2 + i * kIfdEntrySize;
        if (platform::Load16(entry, little) != tag) continue;
        type = platform::Load16(entry + 2, little);
        count = platform::Load32(entry + 4, little);
        // Values of four bytes or less sit in the entry itself; callers only ask for bytes
        // (UNDEFINED) and LONG offsets, one byte or four bytes a unit.
        const size_t unit = type == kExifTypeUndefined || type == 1 || type == 2 ? 1 : 4;
        if (count > tiff.size() / unit) return {};
        const size_t size = size_t(count) * unit;
        if (size <= 4) return tiff.substr(size_t(entry + 8 - data), size);
        const uint32_t at = platform::Load32(entry + 8, little);
        if (at > tiff.size() || tiff.size() - at < size) return {};
        return tiff.substr(at, size);
    }
    return {};
}

std::string CommentText(std::string_view value, bool little)
{
    if (value.size() < 8) return {};
    const std::string_view code = value.substr(0, 8);
    std::string_view text = value.substr(8);
    if (code == std::string_view("UNICODE\0", 8) || code == std::string_view("Unicode\0", 8)) {
        std::u16string units;
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            const auto* p = reinterpret_cast<const uint8_t*>(text.data() + i);
            const char16_t unit = char16_t(platform::Load16(p, little));
            if (unit == 0) break;
            if (units.empty() && (unit == 0xFEFF || unit == 0xFFFE)) {
                // A byte-order mark says which order the rest is in.
                little = unit == 0xFEFF ? little : !little;
                continue;
            }
            units.push_back(unit);
        }
        return QString::fromUtf16(units.data(), qsizetype(units.size())).toStdString();
    }
    if (code != std::string_view("ASCII\0\0\0", 8) &&
        code != std::string_view("\0\0\0\0\0\0\0\0", 8))
        text = value;  // an unknown code: the whole value is the text
    return std::string(text.substr(0, std::min(text.find('\0'), text.size())));
}

// The picture's size from its frame header; false when no frame header comes before the
// image data.
bool JpegFrameSize(std::string_view jpeg, int& width, int& height)
{
    const auto* data = reinterpret_cast<const uint8_t*>(jpeg.data());
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;
        const size_t length = platform::Load16(data + pos + 2, false);
        if (length < 2 || pos + 2 + length > jpeg.size()) return false;
        // Start of frame: every SOFn but the Huffman and arithmetic table markers (C4, CC) and
        // the reserved C8.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            if (length < 7) return false;
            height = platform::Load16(data + pos + 5, false);
            width = platform::Load16(data + pos + 7, false);
            return width > 0 && height > 0;
        }
        pos += 2 + length;
    }
    return false;
}

// The width to ask the decoder for: the picture shrunk in the decoder by the largest power of
// two (up to 8) that leaves it at least as large as it will be shown in the window. 0 for the
// full size.
int DecodeWidth(std::string_view jpeg, int windowWidth, int windowHeight)
{
    int width = 0, height = 0;
    if (windowWidth <= 0 || windowHeight <= 0 || !JpegFrameSize(jpeg, width, height)) return 0;
    const double f =
        std::min(1.0, std::min(double(windowWidth) / width, double(windowHeight) / height));
    const double shownWidth = width * f, shownHeight = height * f;
    int scale = 1;
    while (scale < 8 && (width + 2 * scale - 1) / (2 * scale) >= shownWidth &&
           (height + 2 * scale - 1) / (2 * scale) >= shownHeight)
        scale *= 2;
    return scale == 1 ? 0 : width / scale;
}

}  // namespace

std::unique_ptr<CqvImage> DecodeShowPicture(std::string_view bytes, int windowWidth,
                                            int windowHeight)
{
    if (bytes.size() < 3 || static_cast<uint8_t>(bytes[0]) != 0xFF ||
        static_cast<uint8_t>(bytes[1]) != 0xD8 || static_cast<uint8_t>(bytes[2]) != 0xFF)
        return nullptr;
    CqvLoaderJPEG loader;
    CqvJpegMemorySource source(bytes.data(), bytes.size());
    std::unique_ptr<CqvImage> image =
        loader.LoadFromSource(source, false, DecodeWidth(bytes, windowWidth, windowHeight));
    if (!image || !image->IsValid()) return nullptr;
    if (image->PixelFormat() != QV_PIXEL_COLOR8 && !ConvertPixelFormat(&image, QV_PIXEL_COLOR8))
        return nullptr;
    return image;
}

std::string ReadJpegUserComment(std::string_view jpeg)
{
    const std::string_view tiff = FindExifTiff(jpeg);
    if (tiff.size() < 8) return {};
    const auto* data = reinterpret_cast<const uint8_t*>(tiff.data());
    bool little;
    if (std::memcmp(data, "II", 2) == 0)
        little = true;
    else if (std::memcmp(data, "MM", 2) == 0)
        little = false;
    else
        return {};
    uint16_t type = 0;
    uint32_t count = 0;
    const std::string_view pointer = FindTagValue(tiff, little, platform::Load32(data + 4, little),
                                                  tifftags::kTagExifIfd, type, count);
    if (pointer.size() != 4) return {};
    const uint32_t exifIfd =
        platform::Load32(reinterpret_cast<const uint8_t*>(pointer.data()), little);
    const std::string_view value =
        FindTagValue(tiff, little, exifIfd, tifftags::kTagUserComment, type, count);
    if (value.empty() || value.size() > kMaxCommentBytes) return {};
    return Trim(CommentText(value, little));
}

std::unique_ptr<CqvImage> FitPicture(const CqvImage& picture, double windowWidth,
                                     double windowHeight, int padWidth, int padHeight)
{
    std::unique_ptr<CqvImage> fitted = picture.Clone();
    if (!fitted) return nullptr;
    if ((fitted->width > windowWidth || fitted->height > windowHeight) && fitted->width > 0 &&
        fitted->height > 0) {
        const double fx = windowWidth / fitted->width;
        const double fy = windowHeight / fitted->height;
        const double f = fx < fy ? fx : fy;
        std::unique_ptr<CqvImage> scaled = fitted->Scale(float(f), float(f), QV_RESIZE_BILINEAR);
        if (scaled) fitted = std::move(scaled);
    }
    if (padWidth > 1 && padHeight > 1 &&
        (fitted->width != padWidth || fitted->height != padHeight)) {
        auto canvas = std::make_unique<CqvImageColor8>(padWidth, padHeight);
        canvas->Paste(fitted.get(), int((padWidth - fitted->width) * 0.5 + 0.5),
                      int((padHeight - fitted->height) * 0.5 + 0.5));
        return canvas;
    }
    return fitted;
}

}  // namespace players
