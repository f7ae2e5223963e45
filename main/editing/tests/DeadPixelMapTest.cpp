// The map file "deadpixels.ini": its byte layout, damaged and hostile files, the atomic save,
// and the order and kinds of maps.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/QvApp.h"
#include "main/core/FileHelpers.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/tests/DeadPixelPictures.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/FreshSettings.h"

using deadpixeltest::ReadAll;
using deadpixeltest::WriteAll;

namespace {

// Little-endian 32-bit numbers, as the file holds them.
std::string Le(std::initializer_list<int32_t> values)
{
    // Each value gives four bytes, lowest first. The cast to unsigned comes before the shift so
    // that negative numbers give their two's complement bytes: -5 becomes FB FF FF FF.
    std::string out;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i) out += char(uint32_t(v) >> (8 * i) & 0xFF);
    return out;
}

// A key is stored as its byte count and then its bytes, with no terminator: "JPEG" takes 4 + 4 = 8
// bytes. The count is the string's own size, so a zero byte inside the text is counted and written
// like the others.
std::string Key(const std::string& text) { return Le({int32_t(text.size())}) + text; }

DeadPixelMap Map(int w, int h, std::string camera, std::string format,
                 std::vector<PixelPosition> pixels = {})
{
    return DeadPixelMap{w, h, std::move(camera), std::move(format), std::move(pixels)};
}

std::vector<DeadPixelMap> Parse(const std::string& bytes)
{
    // The span only views the string's bytes, so they must stay alive during the call. A temporary
    // passed by a test does, until the end of its full expression.
    return ParseDeadPixelMaps(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The map file has one fixed path, so it is removed both before and after each test; otherwise the
// maps one test saved would be loaded by the next.
class DeadPixelMapFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        ForgetFileHelperCaches();
        // Asked for only once the application is set up, because the path lies in its data folder.
        path = CDeadPixelsMgr::GetMapFilePath();
        // Removing a file that does not exist is no error, so this also works on a first run.
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }

    CqvApp app;
    std::string path;
};

}  // namespace

TEST_F(DeadPixelMapFile, SaveWritesTheLayoutByteForByteAndLoadReadsItBack)
{
    EXPECT_EQ(CDeadPixelsMgr::GetMapFilePath(), GetAppDataFolder(true) + "deadpixels.ini");
    CDeadPixelsMgr manager;
    manager.Maps() = {Map(4, 3, "Canon EOS", "JPEG", {{0, 0}, {3, 2}}), Map(8, 8, "*", "*")};
    ASSERT_TRUE(manager.SaveMaps());
    // The leading 2 counts the maps. Each record is then width, height, camera key, format key,
    // pixel count and the x, y pairs. The first map with the leading count takes 12 + 13 + 8 + 20
    // = 53 bytes and the second 8 + 5 + 5 + 4 = 22, so the file has 75.
    const std::string expected = Le({2, 4, 3}) + Key("Canon EOS") + Key("JPEG") +
                                 Le({2, 0, 0, 3, 2}) + Le({8, 8}) + Key("*") + Key("*") + Le({0});
    EXPECT_EQ(ReadAll(path), expected);

    // A second manager starts without the saved maps, so what it holds after loading comes from
    // the file.
    CDeadPixelsMgr reader;
    reader.LoadMaps();
    ASSERT_EQ(reader.Maps().size(), 2u);
    EXPECT_EQ(reader.Maps()[0].cameraKey, "Canon EOS");
    EXPECT_EQ(reader.Maps()[0].pixels, (std::vector<PixelPosition>{{0, 0}, {3, 2}}));
    EXPECT_EQ(reader.Maps()[1].width, 8);

    // An empty store leaves no file, and removes the one there was.
    reader.Maps().clear();
    EXPECT_TRUE(reader.SaveMaps());
    EXPECT_FALSE(std::filesystem::exists(path));
    // Saving an empty store succeeds even when there is no file left to remove.
    EXPECT_TRUE(reader.SaveMaps());
}

TEST_F(DeadPixelMapFile, AFailedSaveKeepsTheOldMaps)
{
    CDeadPixelsMgr manager;
    manager.Maps() = {Map(4, 3, "Old", "JPEG", {{1, 1}})};
    ASSERT_TRUE(manager.SaveMaps());
    const std::string before = ReadAll(path);

    // A map too large for the disk's room: the write fails part-way.
    DeadPixelMap large = Map(2000, 2000, "New", "JPEG");
    // The diagonal stays inside the 2000 x 2000 picture, so no position is dropped and the list
    // alone needs 2000 * 8 = 16000 bytes.
    for (int32_t x = 0; x < 2000; ++x) large.pixels.push_back({x, x});
    manager.Maps() = {large};
    {
        // The old file has 39 bytes, which leaves room for 139, far below what the new maps need.
        // The block ends the limit's lifetime before the old file is read again.
        testsupport::FileSizeLimit full(before.size() + 100);
        EXPECT_FALSE(manager.SaveMaps());
    }
    EXPECT_EQ(ReadAll(path), before);
    CDeadPixelsMgr reader;
    reader.LoadMaps();
    ASSERT_EQ(reader.Maps().size(), 1u);
    EXPECT_EQ(reader.Maps()[0].cameraKey, "Old");
}

TEST_F(DeadPixelMapFile, MissingFileGivesAnEmptyStore)
{
    CDeadPixelsMgr manager;
    // The store is filled first so that an empty result shows that loading replaces the maps in
    // memory even without a file.
    manager.Maps() = {Map(1, 1, "*", "*")};
    manager.LoadMaps();
    EXPECT_TRUE(manager.Maps().empty());
}

TEST(DeadPixelMapParse, DamagedAndHostileFilesGiveTheMapsBeforeTheDamage)
{
    // The two records carry no map count; each case puts its own in front, which lets the count
    // disagree with the records that follow.
    const std::string first = Le({4, 3}) + Key("A") + Key("J") + Le({1, 2, 1});
    const std::string second = Le({6, 5}) + Key("B") + Key("J") + Le({2, 5, 4, 0, 0});
    struct
    {
        const char* what;
        std::string bytes;
        std::vector<std::string> cameras;  // the keys of the maps read
        // One entry for each key in cameras. The short list loses its last 4 bytes, half of the
        // position 0, 0, so only 5, 4 remains and the count is 1. A negative pixel count takes no
        // position bytes, so the next record is still found where it starts.
        std::vector<size_t> pixelCounts;
    } cases[] = {
        {"empty file", "", {}, {}},
        {"short count", Le({1}).substr(0, 3), {}, {}},
        {"count 0", Le({0}) + first, {}, {}},
        {"negative count", Le({-1}) + first, {}, {}},
        {"truncated first record", Le({1}) + first.substr(0, 10), {}, {}},
        {"complete file", Le({2}) + first + second, {"A", "B"}, {1, 2}},
        {"count larger than the maps", Le({5}) + first + second, {"A", "B"}, {1, 2}},
        {"short pixel list keeps its pixels and ends the list",
         Le({3}) + first + second.substr(0, second.size() - 4),
         {"A", "B"},
         {1, 1}},
        {"key ends at its first zero byte",
         Le({1, 4, 3}) + Key(std::string("Ca\0xx", 5)) + Key("J") + Le({0}),
         {"Ca"},
         {0}},
        {"negative pixel count gives no pixels",
         Le({2, 4, 3}) + Key("N") + Key("J") + Le({-5}) + first,
         {"N", "A"},
         {0, 1}},
        // Keys are at most 4095 bytes: longer lengths, and negative ones, end the list there.
        {"key length 4096",
         Le({2}) + first + Le({4, 3, 4096}) + std::string(4096, 'k') + Key("J") + Le({0}),
         {"A"},
         {1}},
        {"huge key length", Le({2}) + first + Le({4, 3, 0x7FFFFFFF}), {"A"}, {1}},
        {"negative key length", Le({2}) + first + Le({4, 3, -4}), {"A"}, {1}},
        {"huge pixel count",
         Le({1, 4, 3}) + Key("A") + Key("J") + Le({0x7FFFFFFF, 1, 1}),
         {"A"},
         {1}},
    };
    for (const auto& c : cases) {
        const std::vector<DeadPixelMap> maps = Parse(c.bytes);
        // Keys and counts are gathered into lists and compared whole, so a missing or additional
        // map fails the case without an index running past the end.
        std::vector<std::string> cameras;
        std::vector<size_t> counts;
        for (const DeadPixelMap& map : maps) {
            cameras.push_back(map.cameraKey);
            counts.push_back(map.pixels.size());
        }
        EXPECT_EQ(cameras, c.cameras) << c.what;
        EXPECT_EQ(counts, c.pixelCounts) << c.what;
    }

    // A key of exactly 4095 bytes is read whole.
    const std::string longest(4095, 'm');
    const auto maps = Parse(Le({1, 4, 3}) + Key(longest) + Key("J") + Le({0}));
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].cameraKey, longest);
}

TEST(DeadPixelMapParse, PositionsOutsideThePictureAreDroppedOnReadAndWrite)
{
    // The count 6 is followed by 0,0 4,0 0,3 -1,1 3,2 and 2,2147483647. In a 4 x 3 picture x runs
    // from 0 to 3 and y from 0 to 2, so only the first and fifth are kept.
    const std::string bytes =
        Le({1, 4, 3}) + Key("A") + Key("J") + Le({6, 0, 0, 4, 0, 0, 3, -1, 1, 3, 2, 2, 2147483647});
    const auto maps = Parse(bytes);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].pixels, (std::vector<PixelPosition>{{0, 0}, {3, 2}}));

    // A map edited in memory is written with its inside positions only.
    DeadPixelMap edited = Map(4, 3, "A", "J", {{1, 1}, {4, 1}, {1, -1}, {2, 2}});
    EXPECT_EQ(Parse(FormatDeadPixelMaps({edited}))[0].pixels,
              (std::vector<PixelPosition>{{1, 1}, {2, 2}}));
}

TEST(DeadPixelMapParse, OverlongKeysAreCutOnWriteSoTheFileStaysReadable)
{
    // "é" is two bytes: the cut never leaves half of it.
    const std::string camera = std::string(4094, 'x') + "\xC3\xA9" + "tail";
    // The camera key has 4094 + 2 + 4 = 4100 bytes. A cut at the limit of 4095 would split the
    // two-byte letter, so the whole letter goes and 4094 bytes stay. The second map is found only
    // if the length written for the first matches its shortened text.
    const auto maps =
        Parse(FormatDeadPixelMaps({Map(4, 3, camera, "J", {{1, 1}}), Map(4, 3, "B", "J")}));
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].cameraKey, std::string(4094, 'x'));
    EXPECT_EQ(maps[1].cameraKey, "B");
    EXPECT_EQ(BoundDeadPixelKey(camera), std::string(4094, 'x'));
}

TEST(DeadPixelMapOrder, PixelCountThenCameraThenFormatAndKindsIgnoreOrientation)
{
    std::vector<DeadPixelMap> maps = {
        Map(3008, 2000, "Nikon", "JPEG"), Map(10, 10, "Z", "*"), Map(2000, 3008, "Canon", "TIFF"),
        Map(3008, 2000, "Canon", "JPEG"), Map(2000, 3008, "Canon", "JPEG")};
    // The first sort key is width times height, so 3008 x 2000 and 2000 x 3008 tie at 6016000 and
    // the camera key decides, then the format key.
    SortDeadPixelMaps(maps);
    std::vector<std::string> order;
    for (const DeadPixelMap& map : maps)
        order.push_back(std::to_string(map.width) + " " + map.cameraKey + " " + map.formatKey);
    // Equal kinds keep their order (the stable sort): 3008 x 2000 Canon JPEG came first.
    EXPECT_EQ(order, (std::vector<std::string>{"10 Z *", "3008 Canon JPEG", "2000 Canon JPEG",
                                               "2000 Canon TIFF", "3008 Nikon JPEG"}));
    // The sides are swapped and only one map has pixels, yet both are the same kind: the pixel
    // list plays no part.
    EXPECT_TRUE(
        SameDeadPixelMapKind(Map(3008, 2000, "C", "J", {{1, 1}}), Map(2000, 3008, "C", "J")));
    // Here "*" is compared as plain text and does not stand for every format.
    EXPECT_FALSE(SameDeadPixelMapKind(Map(3008, 2000, "C", "J"), Map(3008, 2000, "C", "*")));
    // A single row more makes another kind; the sizes must match exactly, apart from the swap.
    EXPECT_FALSE(SameDeadPixelMapKind(Map(3008, 2000, "C", "J"), Map(3008, 2001, "C", "J")));
}
