// EXIF written into TIFF files of several pages: every page stays with its pixels, whichever
// block is written (the file's own, or a JPEG's with its thumbnail directory), and a page the
// writer cannot carry over makes the file read-only rather than lose it.
#include <gtest/gtest.h>

#include <filesystem>

#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"

using namespace exiftest;

// A two-page TIFF made by tiffcp or ImageMagick keeps both pages, pixel for pixel, when a
// camera JPEG's block is written into it (its thumbnail directory is no page of a TIFF and is
// not chained in) and when its own block is changed and saved; libtiff reads the result
// without a complaint and exiftool finds the EXIF.
TEST(ExifWritePages, EveryPageOfATiffStaysWithItsPixels)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("tiffinfo");
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("identify");
    REQUIRE_FIXTURE(FixturePath("Nikon.jpg"));
    struct Case
    {
        const char* name;
        QStringList join;
        int secondDepth;
    };
    const Case cases[] = {
        {"tiffcp, uncompressed", {"tiffcp"}, 8},
        // The block (little-endian) meets big-endian pages of 16-bit samples.
        {"tiffcp, big-endian, 16 bits", {"tiffcp", "-B"}, 16},
        {"tiffcp, LZW", {"tiffcp", "-c", "lzw"}, 8},
        {"ImageMagick", {"convert"}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = TempFolder("pages");
        const std::string path = MakeTwoPageTiff(folder, c.join, c.secondDepth);
        ASSERT_EQ(TiffDirectoryCount(path), 2);
        const std::string pages = TiffPages(path);
        ASSERT_EQ(pages.rfind("64x48 8\n30x20 ", 0), 0u) << pages.substr(0, 40);
        ASSERT_GE(pages.size(), size_t(64 * 48 + 30 * 20) * 6);
        ASSERT_EQ(TiffinfoProblems(path), "");

        CExifFile camera;
        ASSERT_TRUE(camera.Load(FixturePath("Nikon.jpg")));
        ASSERT_FALSE(camera.ifd1.empty());
        ASSERT_TRUE(camera.SaveTo(path));
        EXPECT_EQ(TiffDirectoryCount(path), 2);
        EXPECT_TRUE(TiffPages(path) == pages);
        EXPECT_EQ(TiffinfoProblems(path), "");
        EXPECT_EQ(ExiftoolValue(path, "Make"), "NIKON");
        EXPECT_EQ(ExiftoolValue(path, "DateTimeOriginal"),
                  ExiftoolValue(FixturePath("Nikon.jpg"), "DateTimeOriginal"));

        CExifFile own;
        ASSERT_TRUE(own.Load(path));
        EXPECT_FALSE(own.IsReadOnly());
        own.SetTextTag(0, 315, "Someone");
        ASSERT_TRUE(own.Save());
        EXPECT_EQ(TiffDirectoryCount(path), 2);
        EXPECT_TRUE(TiffPages(path) == pages);
        EXPECT_EQ(TiffinfoProblems(path), "");
        EXPECT_EQ(ExiftoolValue(path, "Artist"), "Someone");
        EXPECT_EQ(ExiftoolValue(path, "Model"), ExiftoolValue(FixturePath("Nikon.jpg"), "Model"));
    }
}

// A second page pointing at directories of its own (here sub-images) cannot be carried over:
// the file reads as read-only, and writing into it fails and leaves it as it was.
TEST(ExifWritePages, APageWithDirectoriesOfItsOwnIsOnlyRead)
{
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("convert");
    const std::string folder = TempFolder("subpages");
    const std::string path = MakeTwoPageTiff(folder, {"tiffcp"}, 8);
    Bytes bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 8u);
    ASSERT_EQ(bytes[0], 'I');
    // The last entry of the second page becomes a SubIFDs pointer (tag 330).
    const auto u16 = [&bytes](size_t at) {
        return size_t(bytes.at(at)) | size_t(bytes.at(at + 1)) << 8;
    };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t first = u32(4);
    const size_t second = u32(first + 2 + 12 * u16(first));
    ASSERT_NE(second, 0u);
    const size_t last = second + 2 + 12 * (u16(second) - 1);
    bytes.at(last) = 330 & 0xFF;
    bytes.at(last + 1) = 330 >> 8;
    WriteBytes(path, bytes);

    CExifFile own;
    ASSERT_TRUE(own.Load(path));
    EXPECT_TRUE(own.IsReadOnly());
    own.SetTextTag(0, 315, "Someone");
    EXPECT_FALSE(own.Save());
    const std::string output = folder + "/out.tif";
    EXPECT_FALSE(own.WriteTo(output));
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(ReadBytes(path), bytes);
}
