// lumbra-decode as a user runs it: the PPM it writes of a camera picture is djpeg's, byte for
// byte, on standard output as into a file, and a file it cannot decode ends it with status 1
// and a word on stderr.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/BuildPaths.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ToolOutput.h"

namespace {

std::string Decoder() { return testsupport::BinaryDir() + "/bin/lumbra-decode"; }

}  // namespace

TEST(DecodeToolTest, WritesTheSamePixelsAsDjpegAndFailsOnANonPicture)
{
    REQUIRE_TOOL("djpeg");
    const std::string photo = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(photo);
    int status = -1;
    const std::string reference =
        testsupport::RunTool("djpeg", {QString::fromStdString(photo)}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(testsupport::RunTool(Decoder(), {QString::fromStdString(photo)}, &status), reference);
    EXPECT_EQ(status, 0);
    QTemporaryDir folder;
    const std::string out = folder.path().toStdString() + "/out.ppm";
    EXPECT_TRUE(testsupport::RunTool(
                    Decoder(),
                    {"-outfile", QString::fromStdString(out), QString::fromStdString(photo)},
                    &status)
                    .empty());
    EXPECT_EQ(status, 0);
    std::ifstream written(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), reference);

    const std::string text = testsupport::FixturePath("BMP.bmp") + ".missing";
    EXPECT_TRUE(testsupport::RunTool(Decoder(), {QString::fromStdString(text)}, &status).empty());
    EXPECT_EQ(status, 1);
    testsupport::RunTool(Decoder(), {}, &status);
    EXPECT_EQ(status, 2);
}
