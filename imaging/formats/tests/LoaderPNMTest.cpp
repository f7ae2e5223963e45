/*
 * Checks the PNM loader on binary grey and colour files, mostly assembled as strings, plus one
 * fixture compared with Qt's reading. The test class writes the bytes into a temporary directory,
 * and the path then goes through CanRead, ReadHeader and Load before Sample picks values out of
 * the image. One loader serves a whole test, so its cases also show that an earlier file does not
 * disturb the next. The last test passes cut and altered bytes to DecodeBytes and expects no
 * particular result.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/formats/QvLoaderPNM.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "testsupport/Fixtures.h"

namespace {

using ImagePtr = std::unique_ptr<CqvImage>;

using testsupport::FixturePath;

// Returns channel k of a pixel, blue being 0 in colour images. The index counts samples, not
// bytes, so it holds for both widths: pixel 1, channel 2 of three is sample 5. Any width other
// than one byte is read as 16-bit in the machine's order, and nothing checks the bounds.
int Sample(const CqvImage& image, int x, int y, int k)
{
    const int n = image.ChannelCount();
    if (image.BytesPerChannel() == 1) return image.Row(y)[x * n + k];
    return reinterpret_cast<const unsigned short*>(image.Row(y))[x * n + k];
}

class LoaderPNMTest : public ::testing::Test
{
protected:
    // Returns the path of the written file. Binary mode keeps line ends as given, and the length
    // comes from the string, so zero bytes inside it survive. With the default name each call
    // replaces the previous file.
    std::string Write(const std::string& bytes, const char* name = "test.pnm")
    {
        const std::string path = dir.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

    // Removed with its contents when the test object is destroyed; GoogleTest builds a new one for
    // each test.
    QTemporaryDir dir;
    CqvLoaderPNM loader;
};

}  // namespace

TEST_F(LoaderPNMTest, FixtureMatchesQtsReading)
{
    const std::string path = FixturePath("PPM.ppm");
    REQUIRE_FIXTURE(path);
    const QImage reference(QString::fromStdString(path));
    // Without a readable reference the pixel comparison would mean nothing, so the test stops
    // here.
    ASSERT_FALSE(reference.isNull());
    ASSERT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.width, 8);
    EXPECT_EQ(header.height, 8);
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_COLOR8);
    EXPECT_EQ(header.fileFormat, QV_FILE_PNM);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->fileFormat, QV_FILE_PNM);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const QColor c = reference.pixelColor(x, y);
            EXPECT_EQ(Sample(*image, x, y, 0), c.blue()) << x << "," << y;
            EXPECT_EQ(Sample(*image, x, y, 1), c.green()) << x << "," << y;
            EXPECT_EQ(Sample(*image, x, y, 2), c.red()) << x << "," << y;
        }
}

TEST_F(LoaderPNMTest, FormatsBySignatureAndLargestValue)
{
    struct Case
    {
        std::string bytes;
        int pixelFormat;
        // Channel values of pixel (1, 0) in image order (blue first for colour).
        std::vector<int> second;
    };
    // Samples containing a zero byte are built with an explicit length, since a plain literal
    // would end at the first zero. Two-byte samples are stored high byte first: 00 01 03 FF is 1
    // followed by 1023.
    const Case cases[] = {
        {std::string("P5 2 1 255 ") + "\x10\x20", QV_PIXEL_GRAY8, {0x20}},
        // Samples are kept as stored: 1023 does not rescale to 65535.
        {std::string("P5\n2 1\n1023\n") + std::string("\x00\x01\x03\xFF", 4),
         QV_PIXEL_GRAY16,
         {1023}},
        {std::string("P5 2 1 65535\n") + std::string("\x00\x00\xAB\xCD", 4),
         QV_PIXEL_GRAY16,
         {0xABCD}},
        {std::string("P6 2 1 255\n") + "\x01\x02\x03\x04\x05\x06", QV_PIXEL_COLOR8, {6, 5, 4}},
        {std::string("P6 2 1 4095\n") +
             std::string("\x00\x01\x00\x02\x00\x03\x0A\x0B\x0C\x0D\x0E\x0F", 12),
         QV_PIXEL_COLOR16,
         {0x0E0F, 0x0C0D, 0x0A0B}},
        // Comments between numbers and any whitespace (the character that ends a number is
        // consumed, so a comment starts after it).
        {std::string("P5\t2 #c\n#another\r1\r\n255\n") + std::string("\x00\x7F", 2),
         QV_PIXEL_GRAY8,
         {0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 2) + " " + std::to_string(c.pixelFormat));
        const std::string path = Write(c.bytes);
        EXPECT_TRUE(loader.CanRead(path));
        CqvImageHeader header;
        loader.ReadHeader(header, path);
        EXPECT_EQ(header.width, 2);
        EXPECT_EQ(header.height, 1);
        EXPECT_EQ(header.pixelFormat, c.pixelFormat);
        ImagePtr image(loader.Load(path, true, 100));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->PixelFormat(), c.pixelFormat);
        // The list has one entry per channel, so grey cases check one value and colour cases
        // three.
        for (size_t k = 0; k < c.second.size(); ++k)
            EXPECT_EQ(Sample(*image, 1, 0, int(k)), c.second[k]) << k;
    }
}

TEST_F(LoaderPNMTest, CommentLineInTheHeader)
{
    std::string bytes = "P6\n640 480\n# made by hand\n255\n";
    // Exactly 921600 bytes, so a header read that ended too late would leave the last row short.
    bytes += std::string(size_t(640) * 480 * 3, '\x40');
    const std::string path = Write(bytes);
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.width, 640);
    EXPECT_EQ(header.height, 480);
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_COLOR8);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Sample(*image, 639, 479, 2), 0x40);
}

TEST_F(LoaderPNMTest, RefusedAndDamagedFiles)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool canRead;
    };
    // CanRead goes by the signature: "P5 2 2" passes although its header is incomplete, and Load
    // must still refuse it. The sizes are picked to overflow: 99999 x 99999 x 3 is about 30
    // billion bytes, and the 20-digit width exceeds 64 bits.
    const Case cases[] = {
        {"ascii pixmap", "P3 1 1 255 1 2 3", false},
        {"bitmap", std::string("P4 8 1 ") + "\xFF", false},
        {"one row short", std::string("P5 2 2 255 ") + "\x01\x02", true},
        {"one sample short", std::string("P6 1 1 255 ") + "\x01\x02", true},
        {"no largest value", "P5 2 2", true},
        {"letter for a number", "P5 2 x 255 ", true},
        {"zero width", "P5 0 2 255 ", true},
        {"largest value 0", "P5 1 1 0 \x01", true},
        {"largest value above 16 bits", "P5 1 1 70000 \x01\x02\x03", true},
        {"absurd size", "P6 99999 99999 255 \x01", true},
        {"number overflowing", "P5 99999999999999999999 1 255 ", true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write(c.bytes);
        EXPECT_EQ(loader.CanRead(path), c.canRead);
        EXPECT_EQ(loader.Load(path, false, 0), nullptr);
        // These two have a complete header and lack just pixel data, so the header result is left
        // unchecked.
        if (std::string(c.what) != "one row short" && std::string(c.what) != "one sample short") {
            CqvImageHeader header;
            loader.ReadHeader(header, path);
            EXPECT_EQ(header.fileFormat, QV_FILE_NONE);
        }
    }
    const std::string missing = dir.filePath("missing.ppm").toStdString();
    EXPECT_FALSE(loader.CanRead(missing));
    EXPECT_EQ(loader.Load(missing, false, 0), nullptr);
}

TEST_F(LoaderPNMTest, TruncatedAndGarbledFilesNeverCrash)
{
    // Both files are complete: 3 * 2 * 3 = 18 bytes of colour and 3 * 2 * 2 = 12 bytes of 16-bit
    // grey.
    const std::string files[] = {
        std::string("P6\n# c\n3 2\n255\n") + std::string(18, '\x33'),
        std::string("P5 3 2 65535\n") + std::string(12, '\x81'),
    };
    for (const std::string& f : files) {
        const auto* data = reinterpret_cast<const uint8_t*>(f.data());
        // Runs from no bytes at all up to the intact file.
        for (size_t n = 0; n <= f.size(); ++n) DecodeBytes(loader, data, n);
        for (size_t i = 0; i < f.size(); ++i) {
            // In the header, '9' can enlarge a number or join two, '#' can open a comment that
            // swallows what follows, and a zero byte is neither digit nor white space.
            for (char v : {'9', '#', '\0'}) {
                std::string garbled = f;
                garbled[i] = v;
                DecodeBytes(loader, reinterpret_cast<const uint8_t*>(garbled.data()),
                            garbled.size());
            }
        }
    }
}
