// Pictures for the dead-pixel tests: JPEG files carrying a real camera's EXIF block (taken from
// a shared camera fixture) with generated pixels, a dark frame and a scene with the same hot
// pixels, and an independent decode (djpeg) to compare pixels with.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <algorithm>
#include <tuple>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/ops/QvDeadPixels.h"
#include "imaging/image/QvImage.h"
#include "main/editing/DeadPixelMap.h"
#include "main/editing/DeadPixelsMgr.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/ToolOutput.h"

namespace deadpixeltest {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The EXIF APP1 segment (marker included) of a camera fixture; empty when it has none.
inline std::string ExifSegmentOf(const std::string& fixture)
{
    const std::string jpeg = ReadAll(testsupport::FixturePath(fixture));
    size_t at = 2;
    while (at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF) {
        const int marker = uint8_t(jpeg[at + 1]);
        const size_t length = size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]);
        if (marker == 0xE1 && jpeg.compare(at + 4, 4, "Exif") == 0)
            return jpeg.substr(at, 2 + length);
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return std::string();
}

// The picture as a JPEG (quality 95) with the EXIF segment right after its start marker.
inline void WriteJpegWithExif(const std::string& path, const CqvImage& image,
                              const std::string& exifSegment)
{
    CqvSaverJPEG saver;
    saver.quality = 95;
    ASSERT_TRUE(saver.Save(&image, path));
    const std::string jpeg = ReadAll(path);
    WriteAll(path, jpeg.substr(0, 2) + exifSegment + jpeg.substr(2));
}

// The hot pixels of the generated camera: apart, one on the left edge and one in a corner.
inline std::vector<PixelPosition> HotPixels()
{
    return {{0, 37}, {41, 18}, {130, 77}, {131, 150}, {200, 9}, {319, 239}};
}

inline void SetHot(CqvImageColor8& image)
{
    for (const PixelPosition& p : HotPixels()) image.At(p.x, p.y) = {255, 255, 255};
}

// A dark frame of the camera: near-black noise with the hot pixels lit.
inline CqvImageColor8 DarkFrame()
{
    CqvImageColor8 image(320, 240);
    uint32_t x = 12345;
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col) {
            x = x * 1103515245u + 12345u;
            const auto v = uint8_t((x >> 16) % 7);
            image.At(col, row) = {v, v, uint8_t(v + 1)};
        }
    SetHot(image);
    return image;
}

// An ordinary scene (smooth colour gradients), with or without the hot pixels.
inline CqvImageColor8 Scene(bool hot)
{
    CqvImageColor8 image(320, 240);
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col)
            image.At(col, row) = {uint8_t(60 + row / 2), uint8_t(40 + col / 2),
                                  uint8_t(90 + (col + row) / 8)};
    if (hot) SetHot(image);
    return image;
}

// Pixels decoded by djpeg (RGB, row-major); empty when djpeg cannot read the file.
struct Decoded
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    int At(int x, int y, int channel) const { return rgb[(size_t(y) * width + x) * 3 + channel]; }
};

inline Decoded Djpeg(const std::string& path)
{
    Decoded result;
    QProcess process;
    process.start("djpeg", {"-ppm", QString::fromStdString(path)});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return result;
    const QByteArray out = process.readAllStandardOutput();
    // "P6\n<w> <h>\n255\n" then the samples.
    const QList<QByteArray> head = out.left(64).split('\n');
    if (head.size() < 4 || head[0] != "P6") return result;
    const QList<QByteArray> size = head[1].split(' ');
    result.width = size.value(0).toInt();
    result.height = size.value(1).toInt();
    const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
    const QByteArray samples = out.mid(start);
    if (samples.size() != qsizetype(result.width) * result.height * 3) return Decoded{};
    result.rgb.assign(samples.begin(), samples.end());
    return result;
}

// Every tag exiftool reads, one "group:name=value" line each, without the file system's own
// (name, size, dates).
inline std::vector<std::string> ExifToolTags(const std::string& path)
{
    const QByteArray output = QByteArray::fromStdString(
        testsupport::RunTool("exiftool", {"-s", "-a", "-G1", "-n", "-x", "System:all", "-x",
                                          "File:FileSize", QString::fromStdString(path)}));
    std::vector<std::string> lines;
    for (const QByteArray& line : output.split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith("[ExifTool]"))
            lines.push_back(line.simplified().toStdString());
    return lines;
}

// The map the map editor makes of a calibration frame: its stuck pixels in position order,
// for the frame's camera and kind. mode goes in as the detection mode and comes back as the
// kind found; a frame that cannot be read gives a map without pixels.
inline DeadPixelMap MapOfFrame(const std::string& frame, int& mode)
{
    CqvImageLoader loader;
    const std::unique_ptr<CqvImage> picture = loader.Load(frame);
    if (!picture) return {};
    DeadPixelList found;
    if (!FindDeadPixels8(picture.get(), found, mode)) return {};
    DeadPixelMap map{picture->width, picture->height, "", "", {}};
    CDeadPixelsMgr::GetCameraKey(frame, map.cameraKey, map.formatKey);
    for (const QPoint& p : found) map.pixels.push_back({p.x(), p.y()});
    std::sort(map.pixels.begin(), map.pixels.end(),
              [](const auto& a, const auto& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    return map;
}

}  // namespace deadpixeltest
