// lumbra-decode as a user runs it: the PNM it writes of a JPEG is djpeg's, byte for byte, on
// standard output as into a file, for every chroma layout, grey, progressive files and a file
// that ends early; other pictures and CMYK JPEGs come out as 8-bit colour PPMs through the
// decoder of all formats; a file it cannot decode ends it with status 1, a word on stderr and
// no output file left behind.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "imaging/formats/tests/WriteTestJpeg.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ToolOutput.h"

namespace {

std::string Decoder() { return testsupport::BinaryDir() + "/bin/lumbra-decode"; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A picture with detail in every channel at a size that is no multiple of a block, so that
// each way of upsampling and each edge rule shows in the pixels.
std::string NoisyPpm(int width, int height)
{
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    unsigned seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 16) % 64;
            ppm += char(x * 180 / width + noise);
            ppm += char(y * 180 / height + noise / 2);
            ppm += char((x + y) * 5 + noise);
        }
    return ppm;
}

class DecodeToolTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const
    {
        return dir.filePath(name.c_str()).toStdString();
    }

    // The tool's output on stdout and its status.
    std::string Decode(const std::string& picture, int& status) const
    {
        return testsupport::RunTool(Decoder(), {QString::fromStdString(picture)}, &status);
    }
    // The tool run with -outfile: its status; what it said on stdout must be nothing.
    int DecodeInto(const std::string& out, const std::string& picture,
                   std::string* errors = nullptr) const
    {
        int status = -1;
        EXPECT_EQ(testsupport::RunTool(
                      Decoder(),
                      {"-outfile", QString::fromStdString(out), QString::fromStdString(picture)},
                      &status, errors),
                  "");
        return status;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(DecodeToolTest, WritesDjpegsBytesForEveryKindOfJpeg)
{
    REQUIRE_TOOL("djpeg");
    REQUIRE_TOOL("cjpeg");
    const std::string source = Path("scene.ppm");
    WriteFile(source, NoisyPpm(61, 37));
    const struct
    {
        const char* name;
        QStringList options;
    } kinds[] = {
        {"4:2:0", {"-sample", "2x2"}},     {"4:2:2", {"-sample", "2x1"}},
        {"4:4:4", {"-sample", "1x1"}},     {"grey", {"-grayscale"}},
        {"progressive", {"-progressive"}}, {"restart markers", {"-restart", "1"}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string jpeg = Path("scene.jpg");
        int status = -1;
        WriteFile(jpeg, testsupport::RunTool(
                            "cjpeg", QStringList(kind.options) << QString::fromStdString(source),
                            &status));
        ASSERT_EQ(status, 0);
        const std::string reference =
            testsupport::RunTool("djpeg", {QString::fromStdString(jpeg)}, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(Decode(jpeg, status), reference);
        EXPECT_EQ(status, 0);
        const std::string out = Path("out.pnm");
        EXPECT_EQ(DecodeInto(out, jpeg), 0);
        EXPECT_EQ(ReadFile(out), reference);
    }

    // A file cut short: the part that is there, the rest filled as djpeg fills it.
    const std::string whole = ReadFile(Path("scene.jpg"));
    const std::string cut = Path("cut.jpg");
    WriteFile(cut, whole.substr(0, whole.size() * 2 / 3));
    int status = -1;
    const std::string reference = testsupport::RunTool("djpeg", {QString::fromStdString(cut)});
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(Decode(cut, status), reference);
    EXPECT_EQ(status, 0);
}

TEST_F(DecodeToolTest, OtherPicturesAndCmykComeOutAsColourPpm)
{
    const std::string png = testsupport::FixturePath("PNG.png");
    REQUIRE_FIXTURE(png);
    int status = -1;
    std::string ppm = Decode(png, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ppm.rfind("P6\n", 0), 0u) << ppm.substr(0, 16);

    // Magenta, as the loaders convert the inks.
    const std::string cmyk = Path("cmyk.jpg");
    WriteCmykMagenta(cmyk, 16, 8);
    const std::string out = Path("cmyk.ppm");
    EXPECT_EQ(DecodeInto(out, cmyk), 0);
    ppm = ReadFile(out);
    const std::string header = "P6\n16 8\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 16 * 8 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    const unsigned char* pixel =
        reinterpret_cast<const unsigned char*>(ppm.data() + header.size() + (4 * 16 + 8) * 3);
    EXPECT_GE(pixel[0], 247);
    EXPECT_LE(pixel[1], 8);
    EXPECT_GE(pixel[2], 247);
}

TEST_F(DecodeToolTest, FailuresSayWhyAndLeaveNoOutput)
{
    int status = -1;
    std::string errors;
    const std::string missing = Path("missing.jpg");
    EXPECT_TRUE(testsupport::RunTool(Decoder(), {QString::fromStdString(missing)}, &status, &errors)
                    .empty());
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("missing.jpg"), std::string::npos) << errors;

    // A JPEG whose header is damaged, and a file that no decoder takes.
    const std::string broken = Path("broken.jpg");
    WriteFile(broken, std::string("\xFF\xD8\xFF\xC0\x00\x03garbage", 13));
    const std::string text = Path("notes.txt");
    WriteFile(text, "no picture here\n");
    for (const std::string& input : {broken, text}) {
        SCOPED_TRACE(input);
        const std::string out = Path("out.ppm");
        errors.clear();
        EXPECT_EQ(DecodeInto(out, input, &errors), 1);
        EXPECT_FALSE(errors.empty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
    }

    testsupport::RunTool(Decoder(), {}, &status);
    EXPECT_EQ(status, 2);
}
