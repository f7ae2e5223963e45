// Files written by other programs' encoders (ImageMagick, libjpeg-turbo's cjpeg, libtiff's
// tiffcp, giflib's gifbuild) opened through the loader registry: size, pixel format and every
// pixel must come out as the encoder was given them, so that our decoders do not merely agree
// with our own writers.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FileBytes.h"

namespace {

constexpr int kWidth = 37, kHeight = 23;  // odd sizes, so that row padding matters

// A picture as samples in file order (grey, or red, green, blue(, alpha)), top row first.
struct Samples
{
    int width = 0;
    int height = 0;
    int channels = 0;
    int maxValue = 0;
    std::vector<int> values;

    int At(int x, int y, int c) const { return values[(size_t(y) * width + x) * channels + c]; }
};

enum class Pattern
{
    Smooth,   // every sample different from its neighbours
    Palette,  // a limited number of distinct colours
    Bilevel,  // black and white only
};

// What the program is given.
struct Source
{
    Pattern pattern;
    int channels;  // 1, 3 or 4
    int depth;     // 8 or 16
    int colours;   // palette size for Pattern::Palette
};

Samples MakeSamples(const Source& source)
{
    Samples s{kWidth, kHeight, source.channels, source.depth == 16 ? 65535 : 255, {}};
    s.values.reserve(size_t(kWidth) * kHeight * source.channels);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < source.channels; ++c) {
                int v = 0;
                if (source.pattern == Pattern::Bilevel) {
                    v = ((x * y + x / 3) % 3 == 0) ? s.maxValue : 0;
                } else if (source.pattern == Pattern::Palette) {
                    // Odd multipliers keep the red value, and so the colour, unique per index.
                    const int i = (x + y * 5) % source.colours;
                    const int mul[3] = {67, 151, 29};
                    v = (i * mul[c % 3] + c * 7) & 0xFF;
                } else if (source.depth == 16) {
                    // Values that are not multiples of 257, so that no encoder may store them
                    // in 8 bits.
                    v = (x * 7919 + y * 10473 + c * 30011 + x * y * 13 + 1) & 0xFFFF;
                } else {
                    v = (x * 37 + y * 91 + c * 53 + x * y) & 0xFF;
                }
                if (c == 3)
                    v = v % s.maxValue + 1;  // never fully transparent: encoders may
                                             // drop the colour of such pixels
                s.values.push_back(v);
            }
    return s;
}

// Binary PGM, PPM or (with alpha) PAM, big-endian for 16 bits.
bool WriteNetpbm(const std::string& path, const Samples& s)
{
    std::string head;
    const std::string size = std::to_string(s.width) + " " + std::to_string(s.height);
    if (s.channels == 4)
        head = "P7\nWIDTH " + std::to_string(s.width) + "\nHEIGHT " + std::to_string(s.height) +
               "\nDEPTH 4\nMAXVAL " + std::to_string(s.maxValue) + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    else
        head = std::string(s.channels == 1 ? "P5\n" : "P6\n") + size + "\n" +
               std::to_string(s.maxValue) + "\n";
    std::ofstream out(path, std::ios::binary);
    out << head;
    for (int v : s.values) {
        if (s.maxValue > 255) out.put(char(v >> 8));
        out.put(char(v & 0xFF));
    }
    return bool(out);
}

// Reads a binary P5 or P6 file (djpeg's output); false on anything else.
bool ReadNetpbm(const std::string& path, Samples& s)
{
    const auto bytes = testsupport::ReadFileBytes(path);
    size_t pos = 2;
    auto number = [&](int& value) {
        while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
        if (pos >= bytes.size() || !std::isdigit(bytes[pos])) return false;
        value = 0;
        while (pos < bytes.size() && std::isdigit(bytes[pos]) && value < 1000000)
            value = value * 10 + (bytes[pos++] - '0');
        return true;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return false;
    s.channels = bytes[1] == '5' ? 1 : 3;
    if (!number(s.width) || !number(s.height) || !number(s.maxValue) || s.maxValue > 255)
        return false;
    ++pos;  // the single whitespace byte before the samples
    const size_t count = size_t(s.width) * s.height * s.channels;
    if (bytes.size() < pos + count) return false;
    s.values.assign(bytes.begin() + std::ptrdiff_t(pos),
                    bytes.begin() + std::ptrdiff_t(pos + count));
    return true;
}

// Where the expected pixels come from.
enum class Reference
{
    Source,      // exactly what the encoder was given (lossless codecs)
    Source16,    // the 8-bit samples given, widened to 16 bits (TIFF colour maps are 16-bit)
    Djpeg,       // what libjpeg's own djpeg decodes from the same file with our settings
    BmpBitsSet,  // 1-bit bitmap: 255 where the stored bit is set, whatever the palette says
};

// One program run: "@src", "@mid", "@out" and "@txt" inside an argument stand for files in
// the test folder; a final argument ">@x" sends the program's output to that file.
using Step = std::vector<std::string>;

struct IndependentCase
{
    const char* name;
    Source source;
    std::vector<Step> steps;
    const char* output;  // extension of @out
    int fileFormat;
    int headerFormat;  // pixel format ReadHeader reports
    int loadFormat;    // pixel format of the decoded image
    Reference reference;
};

const Source kGrey8{Pattern::Smooth, 1, 8, 0}, kGrey16{Pattern::Smooth, 1, 16, 0},
    kRgb8{Pattern::Smooth, 3, 8, 0}, kRgb16{Pattern::Smooth, 3, 16, 0},
    kRgba8{Pattern::Smooth, 4, 8, 0}, kRgba16{Pattern::Smooth, 4, 16, 0},
    kPal16{Pattern::Palette, 3, 8, 16}, kPal200{Pattern::Palette, 3, 8, 200},
    kBilevel{Pattern::Bilevel, 1, 8, 0};

Step Magick(std::initializer_list<std::string> options, const std::string& target,
            const std::string& from = "@src")
{
    Step step{"convert", from};
    step.insert(step.end(), options);
    step.push_back(target);
    return step;
}

// Uncompressed TIFF from ImageMagick, which tiffcp then rewrites.
Step TiffMid(std::initializer_list<std::string> options)
{
    Step step{"convert", "@src"};
    step.insert(step.end(), options);
    step.insert(step.end(), {"-compress", "None", "TIFF:@mid"});
    return step;
}

const std::vector<IndependentCase>& Cases()
{
    using R = Reference;
    static const std::vector<IndependentCase> cases = {
        // PNG: the prefix fixes ImageMagick's choice of colour type and depth.
        {"PngGrey8",
         kGrey8,
         {Magick({"-define", "png:color-type=0", "-depth", "8"}, "PNG:@out")},
         "png",
         QV_FILE_PNG,
         1,
         1,
         R::Source},
        {"PngGrey16",
         kGrey16,
         {Magick({"-define", "png:color-type=0", "-depth", "16"}, "PNG:@out")},
         "png",
         QV_FILE_PNG,
         2,
         2,
         R::Source},
        {"PngRgb8", kRgb8, {Magick({}, "PNG24:@out")}, "png", QV_FILE_PNG, 3, 3, R::Source},
        {"PngRgb16", kRgb16, {Magick({}, "PNG48:@out")}, "png", QV_FILE_PNG, 4, 4, R::Source},
        {"PngRgba8", kRgba8, {Magick({}, "PNG32:@out")}, "png", QV_FILE_PNG, 5, 5, R::Source},
        {"PngRgba16", kRgba16, {Magick({}, "PNG64:@out")}, "png", QV_FILE_PNG, 6, 6, R::Source},
        {"PngPalette", kPal200, {Magick({}, "PNG8:@out")}, "png", QV_FILE_PNG, 3, 3, R::Source},
        // BMP version 3 (the plain 40-byte header) at each depth the loader reads; without
        // -compress None ImageMagick writes 8-bit palettes run-length encoded, which the
        // loader does not take.
        {"Bmp1",
         kBilevel,
         {Magick({"-type", "Bilevel"}, "BMP3:@out")},
         "bmp",
         QV_FILE_BMP,
         1,
         1,
         R::BmpBitsSet},
        {"Bmp4",
         kPal16,
         {Magick({"-type", "Palette", "-compress", "None"}, "BMP3:@out")},
         "bmp",
         QV_FILE_BMP,
         3,
         3,
         R::Source},
        {"Bmp8",
         kPal200,
         {Magick({"-type", "Palette", "-compress", "None"}, "BMP3:@out")},
         "bmp",
         QV_FILE_BMP,
         3,
         3,
         R::Source},
        {"Bmp24",
         kRgb8,
         {Magick({"-type", "TrueColor"}, "BMP3:@out")},
         "bmp",
         QV_FILE_BMP,
         3,
         3,
         R::Source},
        {"Bmp32",
         kRgba8,
         {Magick({"-type", "TrueColorAlpha", "-define", "bmp3:alpha=true"}, "BMP3:@out")},
         "bmp",
         QV_FILE_BMP,
         5,
         5,
         R::Source},
        // Netpbm through ImageMagick's writer rather than our own test writer.
        {"PnmP5x8",
         kGrey8,
         {Magick({"-depth", "8"}, "PGM:@out")},
         "pgm",
         QV_FILE_PNM,
         1,
         1,
         R::Source},
        {"PnmP5x16",
         kGrey16,
         {Magick({"-depth", "16"}, "PGM:@out")},
         "pgm",
         QV_FILE_PNM,
         2,
         2,
         R::Source},
        {"PnmP6x8",
         kRgb8,
         {Magick({"-depth", "8"}, "PPM:@out")},
         "ppm",
         QV_FILE_PNM,
         3,
         3,
         R::Source},
        {"PnmP6x16",
         kRgb16,
         {Magick({"-depth", "16"}, "PPM:@out")},
         "ppm",
         QV_FILE_PNM,
         4,
         4,
         R::Source},
        // Photoshop: ImageMagick writes the composite with PackBits.
        {"PsdGrey8",
         kGrey8,
         {Magick({"-type", "Grayscale", "-depth", "8"}, "PSD:@out")},
         "psd",
         QV_FILE_PSD,
         1,
         1,
         R::Source},
        {"PsdGrey16",
         kGrey16,
         {Magick({"-type", "Grayscale", "-depth", "16"}, "PSD:@out")},
         "psd",
         QV_FILE_PSD,
         2,
         2,
         R::Source},
        {"PsdRgb8",
         kRgb8,
         {Magick({"-type", "TrueColor", "-depth", "8"}, "PSD:@out")},
         "psd",
         QV_FILE_PSD,
         3,
         3,
         R::Source},
        {"PsdRgb16",
         kRgb16,
         {Magick({"-type", "TrueColor", "-depth", "16"}, "PSD:@out")},
         "psd",
         QV_FILE_PSD,
         4,
         4,
         R::Source},
        // GIF: ImageMagick's encoder, and giflib's own encoder rebuilding the file from its
        // text dump.
        {"GifMagick", kPal200, {Magick({}, "GIF:@out")}, "gif", QV_FILE_GIF, 3, 3, R::Source},
        {"GifGiflib",
         kPal200,
         {Magick({}, "GIF:@mid"),
          {"gifbuild", "-d", "@mid", ">@txt"},
          {"gifbuild", "@txt", ">@out"}},
         "gif",
         QV_FILE_GIF,
         3,
         3,
         R::Source},
        // JPEG by libjpeg-turbo's cjpeg from Netpbm input; a full decode gives colour for grey.
        {"JpegColour",
         kRgb8,
         {{"cjpeg", "-quality", "90", "-outfile", "@out", "@src"}},
         "jpg",
         QV_FILE_JPEG,
         3,
         3,
         R::Djpeg},
        {"JpegGrey",
         kRgb8,
         {{"cjpeg", "-grayscale", "-quality", "90", "-outfile", "@out", "@src"}},
         "jpg",
         QV_FILE_JPEG,
         1,
         3,
         R::Djpeg},
        {"JpegGreyInput",
         kGrey8,
         {{"cjpeg", "-outfile", "@out", "@src"}},
         "jpg",
         QV_FILE_JPEG,
         1,
         3,
         R::Djpeg},
        // TIFF rewritten by libtiff's tiffcp in each compression, and as tiles.
        {"TiffGrey8None",
         kGrey8,
         {TiffMid({"-type", "Grayscale", "-depth", "8"}), {"tiffcp", "-c", "none", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         1,
         1,
         R::Source},
        {"TiffGrey16Lzw",
         kGrey16,
         {TiffMid({"-type", "Grayscale", "-depth", "16"}), {"tiffcp", "-c", "lzw", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         2,
         2,
         R::Source},
        {"TiffRgb8Packbits",
         kRgb8,
         {TiffMid({"-type", "TrueColor", "-depth", "8"}),
          {"tiffcp", "-c", "packbits", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         3,
         3,
         R::Source},
        {"TiffRgb16Lzw",
         kRgb16,
         {TiffMid({"-type", "TrueColor", "-depth", "16"}), {"tiffcp", "-c", "lzw", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         4,
         4,
         R::Source},
        {"TiffRgba8None",
         kRgba8,
         {TiffMid({"-type", "TrueColorAlpha", "-depth", "8"}),
          {"tiffcp", "-c", "none", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         5,
         5,
         R::Source},
        {"TiffRgba16Packbits",
         kRgba16,
         {TiffMid({"-type", "TrueColorAlpha", "-depth", "16"}),
          {"tiffcp", "-c", "packbits", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         6,
         6,
         R::Source},
        {"TiffPaletteLzw",
         kPal200,
         {TiffMid({"-type", "Palette"}), {"tiffcp", "-c", "lzw", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         4,
         4,
         R::Source16},
        {"TiffRgb8Tiled",
         kRgb8,
         {TiffMid({"-type", "TrueColor", "-depth", "8"}),
          {"tiffcp", "-t", "-w", "16", "-l", "16", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         3,
         3,
         R::Source},
        {"TiffRgba16TiledLzw",
         kRgba16,
         {TiffMid({"-type", "TrueColorAlpha", "-depth", "16"}),
          {"tiffcp", "-t", "-w", "16", "-l", "16", "-c", "lzw", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         6,
         6,
         R::Source},
        {"TiffGrey16Tiled",
         kGrey16,
         {TiffMid({"-type", "Grayscale", "-depth", "16"}),
          {"tiffcp", "-t", "-w", "16", "-l", "16", "@mid", "@out"}},
         "tif",
         QV_FILE_TIFF,
         2,
         2,
         R::Source},
    };
    return cases;
}

std::string Substitute(std::string arg, const QTemporaryDir& dir, const char* extension)
{
    const std::string base = dir.path().toStdString() + "/";
    const std::pair<std::string, std::string> names[] = {{"@src", "src.pnm"},
                                                         {"@mid", "mid"},
                                                         {"@txt", "dump.txt"},
                                                         {"@out", std::string("out.") + extension}};
    for (const auto& [key, name] : names)
        for (size_t at; (at = arg.find(key)) != std::string::npos;)
            arg.replace(at, key.size(), base + name);
    return arg;
}

// Runs one program; "" when it ran and succeeded, else what went wrong.
std::string RunProgram(const std::string& program, const QStringList& args,
                       const std::string& stdoutFile)
{
    QProcess process;
    if (!stdoutFile.empty()) process.setStandardOutputFile(QString::fromStdString(stdoutFile));
    process.start(QString::fromStdString(program), args);
    if (!process.waitForFinished(60000)) return "did not finish";
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "exit " + std::to_string(process.exitCode()) + ": " +
               process.readAllStandardError().toStdString();
    return {};
}

// The expected sample of channel k (blue, green, red, alpha order) of the decoded pixel.
int ExpectedChannel(const Samples& s, int x, int y, int k)
{
    if (s.channels == 1) return s.At(x, y, 0);
    const int fileChannel[4] = {2, 1, 0, 3};
    return s.At(x, y, fileChannel[k]);
}

class IndependentFilesTest : public testing::TestWithParam<IndependentCase>
{
};

TEST_P(IndependentFilesTest, DecodesExactly)
{
    const IndependentCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    std::vector<std::string> programs;
    for (const Step& step : c.steps) programs.push_back(step[0]);
    if (c.reference == Reference::Djpeg) programs.push_back("djpeg");
    for (const std::string& name : programs) REQUIRE_TOOL(name);

    const Samples source = MakeSamples(c.source);
    ASSERT_TRUE(WriteNetpbm(Substitute("@src", dir, c.output), source));
    for (const Step& step : c.steps) {
        QStringList args;
        std::string stdoutFile;
        for (size_t i = 1; i < step.size(); ++i) {
            if (step[i].starts_with(">"))
                stdoutFile = Substitute(step[i].substr(1), dir, c.output);
            else
                args << QString::fromStdString(Substitute(step[i], dir, c.output));
        }
        const std::string program = testsupport::ToolPath(step[0]);
        ASSERT_EQ(RunProgram(program, args, stdoutFile), "") << step[0];
    }
    const std::string out = Substitute("@out", dir, c.output);

    Samples expected = source;
    if (c.reference == Reference::Djpeg) {
        const std::string ref = Substitute("@src.ref", dir, c.output);
        const std::string djpeg = testsupport::ToolPath("djpeg");
        // The loader decodes with simple (not fancy) chroma upsampling and the accurate
        // integer transform: djpeg's -nosmooth with its default -dct int.
        ASSERT_EQ(RunProgram(djpeg,
                             {"-nosmooth", "-pnm", "-outfile", QString::fromStdString(ref),
                              QString::fromStdString(out)},
                             {}),
                  "");
        ASSERT_TRUE(ReadNetpbm(ref, expected));
    } else if (c.reference == Reference::Source16) {
        for (int& v : expected.values) v *= 257;
    } else if (c.reference == Reference::BmpBitsSet) {
        // The stored bit is set where the pixel has the colour of palette entry 1.
        const auto bytes = testsupport::ReadFileBytes(out);
        ASSERT_GE(bytes.size(), 62u);
        const int entry1 = bytes[58];  // blue of entry 1; the palette is black and white
        for (int& v : expected.values) v = (v == entry1) ? 255 : 0;
    }
    ASSERT_EQ(expected.width, kWidth);
    ASSERT_EQ(expected.height, kHeight);

    CqvImageLoader loader;
    loader.SetKeepAlpha(true);
    const CqvImageHeader header = loader.ReadHeader(out);
    EXPECT_EQ(header.width, kWidth);
    EXPECT_EQ(header.height, kHeight);
    EXPECT_EQ(header.fileFormat, c.fileFormat);
    EXPECT_EQ(header.pixelFormat, c.headerFormat);

    const ImagePtr image(loader.Load(out));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, kWidth);
    ASSERT_EQ(image->height, kHeight);
    EXPECT_EQ(image->fileFormat, c.fileFormat);
    ASSERT_EQ(image->PixelFormat(), c.loadFormat);

    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int k = 0; k < image->ChannelCount(); ++k) {
                const int want = ExpectedChannel(expected, x, y, k);
                const int got = Channel(*image, x, y, k);
                if (want != got && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k << ": " << got
                                  << " instead of " << want;
            }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Encoders, IndependentFilesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<IndependentCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
