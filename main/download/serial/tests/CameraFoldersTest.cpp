// The serial camera's folders and frames over the simulated camera: finding the folders,
// walking and listing them, fetching pictures and thumbnails into files, deleting frames, and
// the shooting time of a picture's APP12 segment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "main/download/serial/CameraFolders.h"
#include "main/download/serial/CameraFrames.h"
#include "main/download/serial/Eph.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SerialCameraModel.h"
#include "testsupport/SerialCameraSim.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;
using testsupport::SerialCameraFrame;
using testsupport::SerialCameraModel;
using testsupport::SerialCameraSim;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so a missing file shows up as
// a failed comparison in the caller.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes are on file before the caller goes on.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<uint8_t> Fixture(const std::string& name)
{
    return ReadBytes(testsupport::FixturePath(name));
}

// A JPEG with an APP12 segment as older cameras write it: a name, then "key=value" lines.
std::vector<uint8_t> WithApp12(const std::vector<uint8_t>& jpeg, const std::string& entries)
{
    // The explicit length 6 keeps both NUL bytes after the name; built from the bare literal, the
    // string would end at the first one.
    const std::string data = std::string("Meta\0\0", 6) + entries + "\n";
    // The length field is big-endian and counts its own two bytes but not the marker: 300 bytes of
    // data give 302, written as 0x01 0x2E.
    const std::string segment = std::string("\xFF\xEC", 2) + char((data.size() + 2) >> 8) +
                                char((data.size() + 2) & 0xFF) + data;
    std::string bytes(jpeg.begin(), jpeg.end());
    // Offset 2 is just behind the JPEG's start marker FF D8, so the new segment comes before the
    // existing ones. A picture shorter than two bytes would make insert throw.
    bytes.insert(2, segment);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Builds a well-behaved frame; tests then spoil single fields such as sizeRegister or summarySize.
// The nine-byte thumbnail differs from the pictures used here, so a fetch that returned the wrong
// one of the two would be noticed.
SerialCameraFrame Frame(const std::string& name, std::vector<uint8_t> picture, int32_t shot = 0)
{
    SerialCameraFrame frame;
    frame.name = name;
    frame.picture = std::move(picture);
    frame.thumbnail = {0xFF, 0xD8, 't', 'h', 'u', 'm', 'b', 0xFF, 0xD9};
    frame.shotTime = shot;
    return frame;
}

// "MMDD" of a time in local time.
std::string MonthDay(std::time_t when)
{
    // Expected file names are worked out here instead of being written into the tests, because the
    // day depends on the machine's time zone: 1000000000 is 9 September in UTC but still 8
    // September in New York.
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d", parts.tm_mon + 1, parts.tm_mday);
    return text;
}

// Sorted because a directory iterator gives entries in no stated order. Callers compare the whole
// list, so a stray temporary file fails the test as well.
std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test fills its own model, calls Connect, and then drives the folder and frame functions
// through the session. What those functions report is collected line by line in errors and notes.
class CameraFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Folder mode, trace flags and the last error are set without a session, so they outlive
        // one; without these resets a test could see what the previous one left behind.
        camera_reset_folder_mode();
        camera_set_trace_flags(false, false);
        si_reset_last_error();
        // The sink holds a pointer to this fixture, which is why TearDown has to take it out again
        // before the fixture is destroyed.
        camera_set_trace_sink([this](bool error, const std::string& text) {
            (error ? errors : notes).push_back(text);
        });
        // Each test gets a directory under its own name, emptied first, so that files from an
        // earlier run neither count in Files nor take up names that a fetch would choose.
        folder = (fs::path(testsupport::PrivateHome()) / "serialcam" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())
                     .string();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    void TearDown() override
    {
        // The session is closed while the simulated camera still exists, because closing talks to
        // the camera to return it to its start speed. The pointer is null when Connect failed
        // early or TearDown has already run.
        if (session) eph_close(session.get());
        session.reset();
        sim.reset();
        camera_set_trace_sink(nullptr);
    }

    // Opens the simulated camera with the model's contents and finds its folders.
    void Connect(SerialCameraModel& model, int expectedInit = 0)
    {
        // An ASSERT leaves only this function, not the test that called it, so callers wrap
        // Connect in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a null session.
        sim = std::make_unique<SerialCameraSim>(model);
        ASSERT_TRUE(sim->Ok()) << "no pseudo-terminal";
        eph_set_usb_mode(false);
        session = eph_iob_create(si_error_callback, nullptr, si_store_callback, 0);
        ASSERT_NE(session, nullptr);
        // A refused command gives up within a second, which still leaves a loaded machine time
        // to answer the commands that are not refused.
        session->waitcap = 1000000;
        // Speed 0 leaves the choice to the library, which then switches the camera to the same
        // speed code as for 115200.
        ASSERT_EQ(eph_open(session.get(), sim->DevicePath(), 0, 0), 0);
        ASSERT_EQ(camera_init_folders(session.get()), expectedInit);
    }

    SerialFrameList ListAll()
    {
        // One list is handed to every folder's listing, so the frames come back in the order of
        // the walk. The checks are EXPECT because gtest's ASSERT cannot be used in a function that
        // returns a value.
        SerialFrameList frames;
        EXPECT_EQ(camera_descend(session.get(), 0, "\\",
                                 [&frames](eph_iob* s, const std::string& path) {
                                     return camera_list_folder(s, path, &frames);
                                 }),
                  0);
        return frames;
    }

    // Compares whole lines, so the text must include the trailing newline where the message has
    // one.
    bool Said(const std::vector<std::string>& lines, const std::string& text) const
    {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    std::unique_ptr<SerialCameraSim> sim;
    std::unique_ptr<eph_iob> session;
    std::vector<std::string> errors, notes;
    std::string folder;
};

// Frame numbers start again at 1 in each folder, so a number means something only together with
// the folder it was listed in. The expected table has 1 and 2 for the first folder and 1 again for
// the second.
TEST_F(CameraFoldersTest, WalksTheTreeAndListsEveryFolderWithNamesSizesAndDates)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    SerialCameraModel model;
    model.AddFolder("/DCIM");
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0001.JPG", Fixture("Canon.jpg"), 1000000000));
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0002.JPG", Fixture("Nikon.jpg"), 1000000060));
    model.AddFrame("/DCIM/101ABCDE", Frame("IMG_0101.JPG", Fixture("Olympus.jpg"), 1100000000));
    // Names that would point elsewhere are never followed.
    model.AddFrame("/DCIM/..", Frame("UP.JPG", Fixture("Casio.jpg")));
    // The backslash separates folders in the camera's own paths, as in the root "\", so this
    // single name would read as two levels.
    model.AddFrame("/DCIM/a\\b", Frame("SPLIT.JPG", Fixture("Casio.jpg")));
    ASSERT_NO_FATAL_FAILURE(Connect(model));
    EXPECT_TRUE(camera_folder_mode());

    const SerialFrameList frames = ListAll();
    // This has to be an ASSERT, since the loop below indexes three entries.
    ASSERT_EQ(frames.size(), 3u);
    const struct
    {
        int32_t frame;
        std::string source;
        std::string fixture;
        std::time_t date;
    } expected[] = {{1, "/DCIM/100ABCDE/IMG_0001.JPG", "Canon.jpg", 1000000000},
                    {2, "/DCIM/100ABCDE/IMG_0002.JPG", "Nikon.jpg", 1000000060},
                    {1, "/DCIM/101ABCDE/IMG_0101.JPG", "Olympus.jpg", 1100000000}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].source);
        EXPECT_EQ(frames[i].frame, expected[i].frame);
        EXPECT_EQ(frames[i].source, expected[i].source);
        EXPECT_EQ(frames[i].size, static_cast<int32_t>(Fixture(expected[i].fixture).size()));
        EXPECT_TRUE(frames[i].dateValid);
        EXPECT_EQ(frames[i].date, expected[i].date);
    }
    EXPECT_EQ(errors.size(), 2u);  // one line for each folder passed over
}

TEST_F(CameraFoldersTest, ListingTakesEachFrameAsTheCameraDescribesIt)
{
    // The frames are numbered 1 to 8 in the order they are added, including those that the listing
    // leaves out. That is why the expected numbers jump from 2 to 4.
    SerialCameraModel model;
    const std::vector<uint8_t> jpeg(3000, 0x55);
    auto add = [&](SerialCameraFrame frame) { model.AddFrame("/DCIM/100ABCDE", frame); };
    add(Frame("PLAIN.JPG", jpeg));
    SerialCameraFrame negative = Frame("NEG.JPG", jpeg);
    negative.sizeRegister = -1500;
    add(negative);
    SerialCameraFrame empty = Frame("EMPTY.JPG", jpeg);
    empty.sizeRegister = 0;
    add(empty);
    // The length 17 carries the NUL and "tail" into the name. The listing cuts at the NUL and
    // drops the two slashes and the backslash, which turns "../x/y\z.JPG" into "..xyz.JPG".
    add(Frame(std::string("../x/y\\z.JPG\0tail", 17), jpeg));
    // Nothing usable is left of this name, so the listing makes one from the frame number: frame 5
    // becomes frame0005.jpg.
    add(Frame("..", jpeg));
    SerialCameraFrame unnamed = Frame("NONAME.JPG", jpeg);
    unnamed.nameReadable = false;
    add(unnamed);
    SerialCameraFrame broken = Frame("BROKEN.JPG", jpeg);
    // Frame 7 stops the listing, so AFTER.JPG, a sound frame 8, is missing from the result. The
    // walk still returns 0 and the frames gathered before it are kept.
    broken.summaryReadable = false;
    add(broken);
    add(Frame("AFTER.JPG", jpeg));
    ASSERT_NO_FATAL_FAILURE(Connect(model));

    const SerialFrameList frames = ListAll();
    std::vector<std::string> sources;
    for (const SerialFrame& frame : frames)
        sources.push_back(std::to_string(frame.frame) + " " + std::to_string(frame.size) + " " +
                          frame.source);
    // Size -1500 is 1500; size 0 is left out; a name keeps no separator, NUL or step up; a
    // frame without a name is left out; an unreadable summary ends the listing.
    EXPECT_EQ(sources,
              (std::vector<std::string>{
                  "1 3000 /DCIM/100ABCDE/PLAIN.JPG", "2 1500 /DCIM/100ABCDE/NEG.JPG",
                  "4 3000 /DCIM/100ABCDE/..xyz.JPG", "5 3000 /DCIM/100ABCDE/frame0005.jpg"}));
}

TEST_F(CameraFoldersTest, CameraWithoutFoldersListsItsOneListFromTheRoot)
{
    SerialCameraModel model(false);
    model.AddFrame("/", Frame("DSC00001.JPG", std::vector<uint8_t>(100, 1), 1000000000));
    model.AddFrame("/", Frame("DSC00002.JPG", std::vector<uint8_t>(200, 2), 1000000100));
    ASSERT_NO_FATAL_FAILURE(Connect(model));
    EXPECT_FALSE(camera_folder_mode());

    int calls = 0;
    SerialFrameList frames;
    // Without folders the walk makes no descent: it calls the action once, with the root, and the
    // camera's single list is read there.
    EXPECT_EQ(camera_descend(session.get(), 0, "\\",
                             [&](eph_iob* s, const std::string& path) {
                                 ++calls;
                                 EXPECT_EQ(path, "\\");
                                 return camera_list_folder(s, path, &frames);
                             }),
              0);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].source, "/DSC00001.JPG");
    EXPECT_EQ(frames[1].source, "/DSC00002.JPG");

    // The log is emptied after the listing so that it shows only what the change of folder sends.
    // It must stay empty, as the refusal is decided on the host.
    model.ClearLog();
    EXPECT_EQ(camera_chdir(session.get(), "/DCIM"), -1);
    EXPECT_TRUE(Said(errors, "no folders on this model\n"));
    EXPECT_TRUE(model.Log().empty());
}

TEST_F(CameraFoldersTest, TheWalkStopsBelowTenLevels)
{
    // Tests both sides of the limit: ten levels, /d0 to /d9, are still walked, and the eleventh is
    // refused.
    for (int levels : {10, 11}) {
        SCOPED_TRACE(levels);
        // Each pass needs a fresh camera, so the fixture is taken down and set up by hand. On the
        // first pass there is no session yet and TearDown has little to do; gtest calls it once
        // more after the last pass.
        TearDown();
        SetUp();
        SerialCameraModel model;
        std::string path;
        for (int i = 0; i < levels; ++i) path += "/d" + std::to_string(i);
        model.AddFrame(path, Frame("DEEP.JPG", std::vector<uint8_t>(10, 1)));
        // The first-folder search at connection walks down to the frame.
        ASSERT_NO_FATAL_FAILURE(Connect(model, levels <= kCameraMaxDepth ? 0 : -1));
        if (levels <= kCameraMaxDepth) {
            const SerialFrameList frames = ListAll();
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].source, path + "/DEEP.JPG");
        } else {
            EXPECT_TRUE(Said(errors, "cannot be that deep (11), error!\n"));
        }
    }
}

TEST_F(CameraFoldersTest, FetchesPictureAndThumbnailByteForByte)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    SerialCameraModel model;
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0001.JPG", Fixture("Nikon.jpg")));
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0002.JPG", Fixture("Canon.jpg")));
    ASSERT_NO_FATAL_FAILURE(Connect(model));

    // Frame 2 is fetched instead of frame 1, so that a fetch which ignored the number would return
    // the other picture and fail the comparison.
    const std::string picture = folder + "/picture.jpg";
    const std::string thumbnail = folder + "/thumbnail.jpg";
    ASSERT_EQ(camera_fetch_frame(session.get(), {"2", picture}, CameraFramePicture), 0);
    ASSERT_EQ(camera_fetch_frame(session.get(), {"2", thumbnail}, CameraFrameThumbnail), 0);
    EXPECT_EQ(ReadBytes(picture), Fixture("Canon.jpg"));
    EXPECT_EQ(ReadBytes(thumbnail), model.Frames("/DCIM/100ABCDE")[1].thumbnail);
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"picture.jpg", "thumbnail.jpg"}));
}

TEST_F(CameraFoldersTest, ShootingTimeComesFromTheSummaryOrTheApp12Segment)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::time_t summary = 1000000000;  // 2001-09-09
    const std::time_t app12 = 1183000000;    // 2007-06-28
    const std::vector<uint8_t> jpeg =
        WithApp12(Fixture("Canon.jpg"), "Shutter=1/60\nTimeDate=" + std::to_string(app12));
    SerialCameraModel model;
    // Both frames carry the same picture and the same summary time, and only the summary's size
    // differs. Here it matches the picture, so the summary's time wins over the one in the APP12
    // segment.
    model.AddFrame("/DCIM/100ABCDE", Frame("AGREE.JPG", jpeg, static_cast<int32_t>(summary)));
    SerialCameraFrame disagree = Frame("DISAGREE.JPG", jpeg, static_cast<int32_t>(summary));
    // One byte too many is enough for the whole summary to be distrusted; the shooting time then
    // comes from TimeDate in the picture itself.
    disagree.summarySize = static_cast<uint32_t>(jpeg.size() + 1);
    model.AddFrame("/DCIM/100ABCDE", disagree);
    ASSERT_NO_FATAL_FAILURE(Connect(model));

    // Into a folder, the file is named by the shooting day.
    ASSERT_EQ(camera_fetch_frame(session.get(), {"1", folder}, CameraFramePicture), 0);
    ASSERT_EQ(camera_fetch_frame(session.get(), {"2", folder}, CameraFramePicture), 0);
    ASSERT_EQ(camera_fetch_frame(session.get(), {"1", folder + "/"}, CameraFrameThumbnail), 0);
    // In UTC these are 0909_001.jpg, 0628_001.jpg and 0909-001.jpg. Pictures take an underscore
    // and thumbnails a hyphen, so both kinds can have number 001 on the same day.
    const std::vector<std::string> expected{MonthDay(summary) + "_001.jpg",
                                            MonthDay(app12) + "_001.jpg",
                                            MonthDay(summary) + "-001.jpg"};
    // A sorted copy is used because expected keeps the order of the fetches, and expected[1] is
    // needed below for the picture dated by its APP12 segment.
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Files(folder), sorted);
    EXPECT_EQ(ReadBytes(folder + "/" + expected[1]), jpeg);
    EXPECT_TRUE(Said(errors, "uh-oh, size of frame in reg12 (" + std::to_string(jpeg.size()) +
                                 ") does not match size field from picture summary register (" +
                                 std::to_string(jpeg.size() + 1) + "), ignore summary data!\n"));
}

TEST_F(CameraFoldersTest, AFullFolderOfNamesReplacesNothing)
{
    SerialCameraModel model;
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0001.JPG", std::vector<uint8_t>(50, 7)));
    ASSERT_NO_FATAL_FAILURE(Connect(model));
    // Without a shooting time the names are those of 1 January.
    for (int i = 1; i <= 999; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/0101_%03d.jpg", i);
        WriteBytes(folder + name, "kept");
    }
    // The numbers 001 to 999 are all taken, so the fetch fails instead of overwriting a file or
    // going on to a fourth digit.
    EXPECT_EQ(camera_fetch_frame(session.get(), {"1", folder}, CameraFramePicture), -1);
    EXPECT_EQ(Files(folder).size(), 999u);
    EXPECT_EQ(ReadBytes(folder + "/0101_999.jpg"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

TEST_F(CameraFoldersTest, AFailedFetchLeavesThePreviousFileAndNoPartOfTheNewOne)
{
    SerialCameraModel model;
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0001.JPG", std::vector<uint8_t>(20000, 7)));
    ASSERT_NO_FATAL_FAILURE(Connect(model));
    const std::string target = folder + "/IMG_0001.JPG";
    WriteBytes(target, "the picture fetched before");
    {
        // The disk fills up while the picture is written.
        testsupport::FileSizeLimit full(4096);
        // The picture has 20000 bytes and the limit is 4096, so the write breaks off partway. The
        // old file must survive this, so the target cannot be truncated before the new picture is
        // complete.
        EXPECT_EQ(camera_fetch_frame(session.get(), {"1", target}, CameraFramePicture), -1);
    }
    EXPECT_EQ(camera_fetch_write_error(), EFBIG);
    EXPECT_EQ(Files(folder), std::vector<std::string>{"IMG_0001.JPG"});
    const std::string before = "the picture fetched before";
    EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>(before.begin(), before.end()));

    // A line that breaks down in the middle of the picture leaves nothing either.
    const std::string other = folder + "/OTHER.JPG";
    sim->ShortenNextDataPacket();
    // Eight bad packets are more than the four in a row after which reading a register gives up,
    // so the retries cannot rescue this fetch.
    sim->CorruptNextDataPackets(8);
    EXPECT_EQ(camera_fetch_frame(session.get(), {"1", other}, CameraFramePicture), -1);
    EXPECT_EQ(Files(folder), std::vector<std::string>{"IMG_0001.JPG"});
}

TEST_F(CameraFoldersTest, DeletingAFrameRenumbersTheOthersAndFrameZeroSendsNothing)
{
    SerialCameraModel model;
    // Each picture is filled with its own letter, a, b or c, so the content tells which frame was
    // fetched whatever its number is by then.
    uint8_t fill = 'a';
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"})
        model.AddFrame("/DCIM/100ABCDE", Frame(name, std::vector<uint8_t>(10, fill++)));
    ASSERT_NO_FATAL_FAILURE(Connect(model));

    model.ClearLog();
    // Both calls must fail before anything goes to the camera, which the empty log confirms.
    EXPECT_EQ(camera_delete_frame(session.get(), {"0"}), -1);
    EXPECT_EQ(camera_delete_frame(session.get(), {"none"}), -1);
    EXPECT_TRUE(model.Log().empty());
    EXPECT_TRUE(Said(errors, "bad frame number 0\n"));

    EXPECT_EQ(camera_delete_frame(session.get(), {"1"}), 0);
    // The frame number goes into register 4 first and the action follows, since the action itself
    // names no frame. In the other order it would work on whichever number was set before.
    EXPECT_EQ(model.Log(), (std::vector<std::string>{"setint 4 1", "action 7"}));
    const std::string fetched = folder + "/first.jpg";
    // What was frame 2 is now frame 1. Code that deletes several frames by number therefore has to
    // go from the highest to the lowest, or it will hit the wrong ones.
    ASSERT_EQ(camera_fetch_frame(session.get(), {"1", fetched}, CameraFramePicture), 0);
    const auto remaining = model.Frames("/DCIM/100ABCDE");
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining[0].name, "B.JPG");
    EXPECT_EQ(ReadBytes(fetched), std::vector<uint8_t>(10, 'b'));
    // Refused by the camera: the number is past the end now.
    EXPECT_EQ(camera_delete_frame(session.get(), {"3"}), -1);
}

// The cases fit rounding up to whole blocks of 2048, at least one, and adding one more: 2049
// rounds up to 4096 and gives 6144, while 0 still gives 4096.
TEST(CameraFramesTest, ReceiveBufferKeepsABlockToSpare)
{
    const struct
    {
        long expected, size;
    } cases[] = {{0, 4096}, {1, 4096}, {2048, 4096}, {2049, 6144}, {4097, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(camera_fetch_buffer_size(c.expected), c.size) << c.expected;
}

TEST(CameraFramesTest, App12ScanAndLookup)
{
    auto bytes = [](const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    const std::string app0 = std::string("\xFF\xE0\x00\x05JF", 6);
    // The segment's data run to one byte before its end, so the "z" is never read.
    const std::string entries = std::string("Name\0\0", 6) + "TimeDateX=1\nTimeDate=42\nz";
    // The entries are 31 bytes long, so the length field is 33, or 0x00 0x21. TimeDateX stands
    // before TimeDate in them, so a lookup that matched only the beginning of a key would return 1
    // instead of 42.
    const std::string app12 = std::string("\xFF\xEC", 2) + char((entries.size() + 2) >> 8) +
                              char((entries.size() + 2) & 0xFF) + entries;
    // One past the position of "42" cuts the segment between its two digits, so the truncated case
    // ends in "4" while its length field still claims all the entries.
    const size_t cutInValue = app12.find("42") + 1;
    const struct
    {
        std::string jpeg;
        bool found;
        std::string value;
    } cases[] = {
        {"\xFF\xD8" + app0 + app12 + "\xFF\xD9", true, "42"},
        {"\xFF\xD8" + app0 + "\xFF\xD9", false, ""},
        // A segment that claims more than arrived is read as far as it goes.
        {"\xFF\xD8" + app12.substr(0, cutInValue), true, "4"},
        {"\xFF\xD8\xFF", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> data = bytes(c.jpeg);
        size_t offset = 0, length = 0;
        const int scanned = a12scan(data.data(), data.size(), &offset, &length);
        ASSERT_EQ(scanned == 0, c.found) << c.value;
        if (!c.found) {
            // A failed scan must leave the length at 0, so that a caller has no segment data to
            // read.
            EXPECT_EQ(length, 0u);
            continue;
        }
        // Checked before the lookup, which reads length bytes from offset; in the truncated case a
        // length taken straight from the header would run past the end of the data.
        ASSERT_LE(offset + length, data.size());
        std::string value;
        EXPECT_TRUE(a12lookup("TimeDate", data.data() + offset, length, &value));
        EXPECT_EQ(value, c.value);
        // A key that is not there is reported by the return value, so a caller must test that
        // before using value, which here still comes from the lookup above.
        EXPECT_FALSE(a12lookup("Shutter", data.data() + offset, length, &value));
    }
    // Time -1 is the usual mark for an unknown time and has its own text. The text expected for 0
    // differs from that of the C library's ctime: the day is padded with a zero and there is no
    // newline at the end.
    EXPECT_EQ(ctimez(static_cast<std::time_t>(-1), true), "N/A");
    EXPECT_EQ(ctimez(0, false), "Thu Jan 01 00:00:00 1970");
}

}  // namespace
