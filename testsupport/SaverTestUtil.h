// Shared pieces of the saver, ditherer and quantizer tests: fresh folders, patterned pictures
// of every pixel format, exact comparison and running Debian's reference tools.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/formats/QvImageSaver.h"
#include "imaging/image/QvImage.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/TestEnvironment.h"

namespace savertest {

// A small black JPEG written at path; the path, so that callers can name the file and keep it.
inline std::string SaveSmallJpeg(const std::string& path)
{
    CqvImageColor8 picture(48, 32);
    auto saver = CreateImageSaver(QV_FILE_JPEG);
    EXPECT_TRUE(saver && saver->Save(&picture, path)) << path;
    return path;
}

// An empty folder of that name in the private home.
inline std::string FreshDir(const std::string& name)
{
    const std::string dir = testsupport::PrivateHome() + "/savers/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::set<std::string> FileNames(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A picture of the format whose channels all differ from pixel to pixel and use the whole
// range (16-bit values have distinct high and low bytes, so byte order shows).
inline ImagePtr PatternImage(int format, int w, int h, unsigned seed = 1)
{
    ImagePtr image(CreateImage(format, w, h));
    const int channels = image->ChannelCount();
    const bool wide = image->BytesPerChannel() == 2;
    uint32_t state = seed * 2654435761u + 12345u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < channels; ++k) {
                state = state * 1664525u + 1013904223u;
                const int v = wide ? int(state >> 16) : int(state >> 24);
                SetChannel(*image, x, y, k, v);
            }
    return image;
}

// Same pixel format, size and every channel value.
inline ::testing::AssertionResult SameImage(const CqvImage& expected, const CqvImage& actual)
{
    if (expected.PixelFormat() != actual.PixelFormat())
        return ::testing::AssertionFailure() << "pixel format " << actual.PixelFormat()
                                             << ", expected " << expected.PixelFormat();
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            for (int k = 0; k < expected.ChannelCount(); ++k)
                if (Channel(expected, x, y, k) != Channel(actual, x, y, k))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << k << ": "
                           << Channel(actual, x, y, k) << ", expected "
                           << Channel(expected, x, y, k);
    return ::testing::AssertionSuccess();
}

// Runs the program with the arguments (no shell); its standard output, or false when it could
// not run or failed.
inline bool RunTool(const char* program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(QString::fromLatin1(program), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    if (output) *output = process.readAllStandardOutput();
    return true;
}

// ImageMagick's description of a file with a format string ("%w %h" ...), or "" when it
// cannot read it.
inline std::string Identify(const std::string& path, const char* format)
{
    QByteArray out;
    if (!RunTool("identify", {"-format", QString::fromLatin1(format), QString::fromStdString(path)},
                 &out))
        return {};
    return out.toStdString();
}

}  // namespace savertest
