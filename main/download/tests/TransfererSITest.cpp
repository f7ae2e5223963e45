// The serial camera back-end over the simulated camera on a pseudo-terminal: the port choice,
// the listing with its status text, thumbnails, moves that renumber frames, Cancel and a
// camera that breaks down during a file, and whole downloads through the engine.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/TransfererSI.h"
#include "main/download/serial/CameraFolders.h"
#include "main/download/tests/TransferTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SerialCameraModel.h"
#include "testsupport/SerialCameraSim.h"

using namespace transfertest;
using testsupport::SerialCameraFrame;
using testsupport::SerialCameraModel;
using testsupport::SerialCameraSim;
namespace fs = std::filesystem;

namespace {

// The string carries its own length, so zero bytes inside a JPEG survive the copy.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Tests use this both to fill the simulated camera and to work out the sizes and bytes they
// expect, so both sides come from the same file on disk.
std::vector<uint8_t> Fixture(const std::string& name)
{
    return Bytes(ReadText(testsupport::FixturePath(name)));
}

// Whether the file holds exactly the fixture's bytes; a failure tells sizes, not bytes.
::testing::AssertionResult SameAsFixture(const std::string& path, const std::string& fixture)
{
    const std::string have = ReadText(path);
    const std::string want = ReadText(testsupport::FixturePath(fixture));
    if (have == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " (" << have.size() << " bytes) differs from "
                                         << fixture << " (" << want.size() << " bytes)";
}

// A small JPEG of one colour, as a camera's thumbnail.
std::vector<uint8_t> Thumbnail(QColor colour) { return Bytes(PlainJpeg(16, 12, colour, 95)); }

// The thumbnail is not derived from the picture: it is a plain colour, so a test can tell by
// colour which frame a thumbnail belongs to. Tests that never look at thumbnails leave the colour
// at grey.
SerialCameraFrame Frame(const std::string& name, const std::string& fixture, int32_t shot,
                        QColor colour = Qt::gray)
{
    SerialCameraFrame frame;
    frame.name = name;
    frame.picture = Fixture(fixture);
    frame.thumbnail = Thumbnail(colour);
    frame.shotTime = shot;
    return frame;
}

// "YYYY-MM-DD" of a time in local time.
std::string Day(std::time_t when)
{
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// The names in the temporary folder itself, without descending into subfolders. They are sorted
// because directory_iterator promises no order, and tests compare a list taken before an action
// with one taken after it.
std::vector<std::string> TempFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(GetTempFolder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Prompts that keep the status texts with their times, and can act while a file is copied.
class SerialPrompts : public FixedPrompts
{
public:
    struct Status
    {
        // The time comes from the steady clock, so a change of the system time during a run cannot
        // spoil the measured gaps.
        std::string text;
        std::chrono::steady_clock::time_point when;
    };
    std::vector<Status> statuses;
    int hidden = 0;
    // Runs inside the progress call, on the caller's stack, so a test can change the camera or
    // press Cancel at a known byte position in the middle of a file. Left empty, it is skipped.
    std::function<void(uint64_t)> onPosition;
    bool cancelled = false;

    void ShowStatus(const std::string& text) override
    {
        statuses.push_back({text, std::chrono::steady_clock::now()});
    }
    void HideStatus() override { ++hidden; }
    void SetProgressPosition(uint64_t position) override
    {
        if (onPosition) onPosition(position);
    }
    // Once cancelled is set, each later poll also reports a Cancel, because nothing here resets
    // the flag; the base class is asked only while it is unset.
    bool PumpProgress() override { return cancelled || FixedPrompts::PumpProgress(); }
};

// Each test gets its own camera model and a simulator that serves it. Tests add frames after SetUp
// has already built the simulator, so it has to see the model as it stands, not as it was at
// construction. The back-end finds the simulator through the profile, where the COM device entries
// name the pseudo-terminal.
class SerialBackend : public CardTest
{
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        // The call takes no object, so the mode it resets is shared by the whole process and could
        // otherwise carry over from an earlier test.
        camera_reset_folder_mode();
        camera_set_trace_sink([this](bool, const std::string& text) { traces.push_back(text); });
        sim = std::make_unique<SerialCameraSim>(model);
        // A fatal failure here leaves SetUp at once and googletest skips the test body, but
        // TearDown still runs and must cope with a half-finished set-up.
        ASSERT_TRUE(sim->Ok()) << "no pseudo-terminal";
        app.WriteProfileInt("Camera", "Type", CameraSerialPort);
        app.WriteProfileInt("Camera", "Serial Port", 1);
        app.WriteProfileString("Camera", "COM1 Device", sim->DevicePath());
        // Ports 2 to 4 lead to the same simulator, so no valid port number reaches a real device.
        // A test that wants a second camera overwrites one of these entries before it creates its
        // back-end.
        for (const char* key : {"COM2 Device", "COM3 Device", "COM4 Device"})
            app.WriteProfileString("Camera", key, sim->DevicePath());
    }

    void TearDown() override
    {
        // SerialEngine installs a factory and has no TearDown of its own, so it is removed here
        // for both fixtures. The factory is set on the class, not on an engine, and would outlive
        // the test.
        CFileTransferer::SetTransfererFactory(nullptr);
        sim.reset();
        // The sink holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        camera_set_trace_sink(nullptr);
    }

    // The camera of most tests: two folders of real pictures a day apart.
    void TwoFolders()
    {
        model.AddFolder("/DCIM");
        model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0001.JPG", "Canon.jpg", kDay1, Qt::red));
        model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0002.JPG", "Nikon.jpg", kDay1 + 60, Qt::green));
        // This frame shares a folder with the first day's pictures but has the second day's date,
        // so folder and date do not divide the frames in the same way.
        model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0003.JPG", "Olympus.jpg", kDay2, Qt::blue));
        model.AddFrame("/DCIM/101ABCDE", Frame("IMG_0004.JPG", "Casio.jpg", kDay2, Qt::yellow));
        model.AddFrame("/DCIM/101ABCDE", Frame("IMG_0005.JPG", "FujiFilm.jpg", kDay2, Qt::cyan));
    }

    // A function that returns a value cannot use the fatal ASSERT macros, so a failed listing is
    // only recorded here. Callers check the size of the list before they index into it.
    TransferItemList List(CTransfererSI& backend)
    {
        TransferItemList files;
        EXPECT_TRUE(backend.ListFiles(files, "DCIM"));
        return files;
    }

    // The dates noted here are in UTC: this one is 01:46:40, so in a zone far enough west the
    // local date is still the 8th. Tests therefore derive their expectations through Day or
    // localtime_r and never spell out a date.
    static constexpr std::time_t kDay1 = 1000000000;  // 2001-09-09
    // 200000 seconds after kDay1, which is 2 days, 7 hours, 33 minutes and 20 seconds, so the two
    // fall on different local dates in every time zone.
    static constexpr std::time_t kDay2 = 1000200000;  // 2001-09-11

    // Declared before sim, so that it is destroyed after the simulator that serves it.
    SerialCameraModel model;
    std::unique_ptr<SerialCameraSim> sim;
    testsupport::EnglishTexts english;
    SerialPrompts prompts;
    std::vector<std::string> traces;
};

TEST_F(SerialBackend, PortsOutsideOneToFourTouchNoPort)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    TwoFolders();
    // The numbers lie on either side of the usable ones. 0 is not among them, because
    // SerialEngine's factory passes 0 for the USB type.
    for (int port : {5, -1}) {
        SCOPED_TRACE(port);
        CTransfererSI backend(port);
        backend.SetPrompts(&prompts);
        EXPECT_TRUE(backend.PortDevice(port).empty());
        EXPECT_FALSE(backend.OpenPort());
        TransferItemList files;
        EXPECT_FALSE(backend.ListFiles(files, ""));
        EXPECT_TRUE(files.empty());
        // The failed listing gives no items, so one is built by hand. It names a frame that really
        // is on the camera, which leaves the port number as the reason for the refusal.
        TransferItem item;
        item.handle = 1;
        item.source = "/DCIM/100ABCDE/IMG_0001.JPG";
        item.destination = out + "/IMG_0001.JPG";
        EXPECT_TRUE(backend.GetThumbnail(item).isNull());
        files.push_back(item);
        EXPECT_FALSE(backend.Transfer(nullptr, false, false, files));
    }
    // The simulator is behind all four COM entries, so zero openings and zero bytes show that
    // neither number was mapped onto a valid port.
    EXPECT_EQ(sim->InitCount(), 0);
    EXPECT_EQ(sim->BytesReceived(), 0u);
    EXPECT_FALSE(Exists(out + "/IMG_0001.JPG"));
    // A transfer that cannot start says so.
    EXPECT_EQ(prompts.messages,
              (std::vector<uint32_t>{IDS_CARD_NOT_READABLE, IDS_CARD_NOT_READABLE}));
}

TEST_F(SerialBackend, ListingWalksTheWholeCameraAndShowsAMovingIndicator)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    TwoFolders();
    // A slow camera: the listing takes a few seconds.
    model.SetGetVarDelay(47, std::chrono::milliseconds(600));
    CTransfererSI backend(1);
    backend.SetPrompts(&prompts);
    const TransferItemList files = List(backend);

    ASSERT_EQ(files.size(), 5u);
    // Handles start again at 1 in each folder: IMG_0001 and IMG_0004 both have handle 1. A handle
    // therefore identifies a frame only together with the folder in its source path.
    const struct
    {
        int32_t handle;
        std::string source, fixture;
        std::time_t date;
    } expected[] = {{1, "/DCIM/100ABCDE/IMG_0001.JPG", "Canon.jpg", kDay1},
                    {2, "/DCIM/100ABCDE/IMG_0002.JPG", "Nikon.jpg", kDay1 + 60},
                    {3, "/DCIM/100ABCDE/IMG_0003.JPG", "Olympus.jpg", kDay2},
                    {1, "/DCIM/101ABCDE/IMG_0004.JPG", "Casio.jpg", kDay2},
                    {2, "/DCIM/101ABCDE/IMG_0005.JPG", "FujiFilm.jpg", kDay2}};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].source);
        EXPECT_EQ(files[i].handle, expected[i].handle);
        EXPECT_EQ(files[i].source, expected[i].source);
        EXPECT_EQ(files[i].size, static_cast<int32_t>(Fixture(expected[i].fixture).size()));
        // The camera's seconds are expected as local time. tm_year counts from 1900 and tm_mon
        // from 0, so September 2001 arrives as 101 and 8 and needs the two corrections below.
        std::tm parts{};
        localtime_r(&expected[i].date, &parts);
        EXPECT_EQ(files[i].date.value,
                  OleDate::FromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                     parts.tm_hour, parts.tm_min, parts.tm_sec)
                      .value);
    }

    // The status text starts with a backslash and alternates with a slash once a second.
    const std::string text = LoadResString(IDS_SERIAL_LISTING_STATUS);
    // The same text may be shown many times in a row; only the first of each run is kept, with the
    // time at which it appeared.
    std::vector<SerialPrompts::Status> changes;
    for (const auto& status : prompts.statuses)
        if (changes.empty() || changes.back().text != status.text) changes.push_back(status);
    // Three texts mean two changes, backslash to slash and back again, so the indicator is seen to
    // alternate and not just to change once.
    ASSERT_GE(changes.size(), 3u);
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].text, FormatResString(IDS_SERIAL_LISTING_STATUS, i % 2 ? "/" : "\\"));
        if (i > 0) {
            EXPECT_GE(changes[i].when - changes[i - 1].when, std::chrono::seconds(1));
        }
    }
    // The comparisons above format the same resource on both sides and would agree even on a wrong
    // text, so the wording itself is checked once.
    EXPECT_NE(text.find("Getting list of files from camera"), std::string::npos);
    EXPECT_EQ(prompts.hidden, 1);
}

TEST_F(SerialBackend, ThumbnailsComeFromTheFramesOwnFolderAndLeaveNoTemporaryFile)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    TwoFolders();
    CTransfererSI backend(1);
    const TransferItemList files = List(backend);
    ASSERT_EQ(files.size(), 5u);
    const std::vector<std::string> before = TempFiles();
    // The listing has already opened the port, so openings are counted from here.
    const int opened = sim->InitCount();

    // In the order in which TwoFolders adds the frames. IMG_0001 (red) and IMG_0004 (yellow) share
    // handle 1, so a thumbnail fetched from the wrong folder shows up as a wrong colour.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].source);
        const QImage image = backend.GetThumbnail(files[i]);
        ASSERT_FALSE(image.isNull());
        const QColor seen = image.pixelColor(image.width() / 2, image.height() / 2);
        // JPEG is lossy, so the middle pixel, (8, 6) of a 16 by 12 image, may be slightly off the
        // pure colour.
        EXPECT_NEAR(seen.red(), colours[i].red(), 16);
        EXPECT_NEAR(seen.green(), colours[i].green(), 16);
        EXPECT_NEAR(seen.blue(), colours[i].blue(), 16);
    }
    // Each thumbnail opened the port once and closed it again.
    EXPECT_EQ(sim->InitCount(), opened + 5);
    EXPECT_EQ(TempFiles(), before);
}

// The items keep the handles they had when listed, while each removed frame shifts those behind
// it. Once IMG_0001 is gone, IMG_0002 answers to 1 instead of 2, and asking for 2 would fetch
// IMG_0003. Comparing each file with its own fixture exposes such a mix-up.
TEST_F(SerialBackend, MovingFramesFetchesTheRightPicturesAsTheCameraRenumbers)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    TwoFolders();
    CTransfererSI backend(1);
    backend.SetPrompts(&prompts);
    TransferItemList files = List(backend);
    ASSERT_EQ(files.size(), 5u);
    SetDestinationsIn(files, out);
    const int opened = sim->InitCount();

    CTransferHistory history;
    // The first flag asks for a move, so each frame leaves the camera after it has been copied.
    ASSERT_TRUE(backend.Transfer(&history, true, false, files));
    EXPECT_EQ(sim->InitCount(), opened + 1);  // one opening for the whole transfer

    const char* fixtures[] = {"Canon.jpg", "Nikon.jpg", "Olympus.jpg", "Casio.jpg", "FujiFilm.jpg"};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(SameAsFixture(out + "/IMG_000" + std::to_string(i + 1) + ".JPG", fixtures[i]));
    EXPECT_TRUE(model.Frames("/DCIM/100ABCDE").empty());
    EXPECT_TRUE(model.Frames("/DCIM/101ABCDE").empty());
    EXPECT_EQ(history.Entries().size(), 5u);
    EXPECT_TRUE(prompts.failures.empty());
}

// After a download that copied the frames first and placed them later, only the frames in
// their places leave the camera, in one opening of the port, and the numbers the camera gives
// the others as frames go do not make it delete a wrong one.
TEST_F(SerialBackend, RemovingFramesInPlaceDeletesExactlyThose)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    TwoFolders();
    CTransfererSI backend(1);
    backend.SetPrompts(&prompts);
    TransferItemList files = List(backend);
    ASSERT_EQ(files.size(), 5u);
    // The flag is set by hand in place of a real download: frames 1, 3 and 5 count as placed, 2
    // and 4 do not. If IMG_0001 goes first, IMG_0003 drops from number 3 to 2, so its listed
    // handle no longer fits.
    for (TransferItem& item : files) {
        const std::string name = GetFileName(item.source);
        item.transferred = name != "IMG_0002.JPG" && name != "IMG_0004.JPG";
    }
    const int opened = sim->InitCount();

    std::vector<std::string> failed;
    backend.RemoveFromDevice(files, failed);
    EXPECT_TRUE(failed.empty()) << testing::PrintToString(failed);
    EXPECT_EQ(sim->InitCount(), opened + 1);
    // Reads the model directly and not through another listing, so the back-end under test has no
    // say in what is left.
    auto names = [this](const std::string& folder) {
        std::vector<std::string> left;
        for (const auto& frame : model.Frames(folder)) left.push_back(frame.name);
        return left;
    };
    EXPECT_EQ(names("/DCIM/100ABCDE"), std::vector<std::string>{"IMG_0002.JPG"});
    EXPECT_EQ(names("/DCIM/101ABCDE"), std::vector<std::string>{"IMG_0004.JPG"});
}

TEST_F(SerialBackend, ACameraWithoutFoldersDownloadsWithoutChangingFolder)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    // The argument gives a camera without folders. The model is declared before its simulator so
    // that it outlives it.
    SerialCameraModel flat(false);
    flat.AddFrame("/", Frame("DSC00001.JPG", "Canon.jpg", kDay1));
    flat.AddFrame("/", Frame("DSC00002.JPG", "Nikon.jpg", kDay2));
    SerialCameraSim camera(flat);
    // Has to be written before the back-end for port 3 opens its port; until then the entry leads
    // to the fixture's own simulator.
    app.WriteProfileString("Camera", "COM3 Device", camera.DevicePath());
    CTransfererSI backend(3);
    backend.SetPrompts(&prompts);
    TransferItemList files = List(backend);
    ASSERT_EQ(files.size(), 2u);
    // List asks for "DCIM", yet the frames are reported directly under the root.
    EXPECT_EQ(files[0].source, "/DSC00001.JPG");
    SetDestinationsIn(files, out);
    ASSERT_TRUE(backend.Transfer(nullptr, true, false, files));

    EXPECT_TRUE(SameAsFixture(out + "/DSC00001.JPG", "Canon.jpg"));
    EXPECT_TRUE(SameAsFixture(out + "/DSC00002.JPG", "Nikon.jpg"));
    EXPECT_TRUE(flat.Frames("/").empty());
    // The only folder command is the root the camera refuses at each opening.
    for (const std::string& command : flat.Log())
        if (command.rfind("setvar", 0) == 0) {
            EXPECT_EQ(command, "setvar 84 \\");
        }
}

TEST_F(SerialBackend, CancelDuringAFrameLeavesNoFileAndEndsQuietly)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("ExifTool.jpg"));
    // This picture has to be larger than 2048 bytes, or the Cancel below would never be pressed
    // while it arrives.
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0001.JPG", "ExifTool.jpg", kDay1));
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0002.JPG", "Canon.jpg", kDay1));
    CTransfererSI backend(1);
    backend.SetPrompts(&prompts);
    TransferItemList files = List(backend);
    ASSERT_EQ(files.size(), 2u);
    SetDestinationsIn(files, out);

    // Cancel is pressed once part of the first picture has arrived.
    prompts.onPosition = [this](uint64_t position) {
        if (position > 2048) prompts.cancelled = true;
    };
    CTransferHistory history;
    // A Cancel counts as a normal end and gives true, unlike a failed file, after which Transfer
    // gives false in the garbage test below.
    EXPECT_TRUE(backend.Transfer(&history, true, false, files));
    EXPECT_TRUE(Tree(out).empty());
    EXPECT_EQ(history.Entries().size(), 0u);
    EXPECT_TRUE(prompts.failures.empty());  // no question after a Cancel
    // Although this was a move, both frames are still there: a frame that did not arrive whole is
    // not deleted.
    EXPECT_EQ(model.Frames("/DCIM/100ABCDE").size(), 2u);
}

TEST_F(SerialBackend, GarbageInTheMiddleOfAFrameFailsThatFileAndKeepsThePicture)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("ExifTool.jpg"));
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0001.JPG", "Canon.jpg", kDay1));
    model.AddFrame("/DCIM/100ABCDE", Frame("IMG_0002.JPG", "ExifTool.jpg", kDay1));
    CTransfererSI backend(1);
    backend.SetPrompts(&prompts);
    TransferItemList files = List(backend);
    ASSERT_EQ(files.size(), 2u);
    SetDestinationsIn(files, out);

    // Once the second picture has begun to arrive, the line delivers only garbage.
    const uint64_t firstSize = Fixture("Canon.jpg").size();
    bool broken = false;
    prompts.onPosition = [&](uint64_t position) {
        // The position is reported again and again; the flag makes sure that the fault is injected
        // only once.
        if (!broken && position > firstSize + 2048) {
            broken = true;
            sim->SendGarbageNext({0x42, 0x00, 0x13, 0x37});
            // Far more packets than one, so that asking again for a damaged packet does not rescue
            // the file.
            sim->CorruptNextDataPackets(1000);
        }
    };
    // Answers the question after the failure with stop, which is why Transfer gives false below.
    prompts.goOnAfterFailure = false;
    CTransferHistory history;
    EXPECT_FALSE(backend.Transfer(&history, true, false, files));

    // The first picture moved; the second failed with its reason and stays on the camera.
    EXPECT_EQ(Tree(out), std::vector<std::string>{"IMG_0001.JPG"});
    EXPECT_TRUE(SameAsFixture(out + "/IMG_0001.JPG", "Canon.jpg"));
    EXPECT_EQ(prompts.failures, std::vector<std::string>{out + "/IMG_0002.JPG"});
    // The reason shown to the user is the system's text for an input/output error.
    EXPECT_EQ(prompts.failureReasons, std::vector<std::string>{std::strerror(EIO)});
    ASSERT_EQ(history.Entries().size(), 1u);
    const auto left = model.Frames("/DCIM/100ABCDE");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].picture == Fixture("ExifTool.jpg"));
}

// Runs the same simulated camera through CFileTransferer. The profile written by the base fixture
// selects type and port, the factory turns them into a CTransfererSI, and the settings added here
// determine the target folders and the history.
class SerialEngine : public SerialBackend
{
protected:
    void SetUp() override
    {
        SerialBackend::SetUp();
        CFileTransferer::SetTransfererFactory(
            [](int type, int port) -> std::unique_ptr<ITransferer> {
                // The USB type has no port number and is passed on as 0; the serial type keeps the
                // port from the profile, which is 1 here. Other types get no back-end.
                if (type == CameraSerialUsb || type == CameraSerialPort)
                    return std::make_unique<CTransfererSI>(type == CameraSerialUsb ? 0 : port);
                return nullptr;
            });
        app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
        app.WriteProfileString("Mask and Renaming", "Mask", out + "/%Y-%m-%d");
        app.WriteProfileInt("Mask and Renaming", "Date Initialization", 2);
        app.WriteProfileBool("Mask and Renaming", "Record Already Transfered", true);
    }

    // Call this only after the profile entries are written, since ApplySettings takes them over.
    // The back-end can be asked for as soon as this returns. The engine keeps a plain pointer to
    // prompts, which belongs to the fixture.
    std::unique_ptr<CFileTransferer> Engine()
    {
        auto engine = std::make_unique<CFileTransferer>();
        engine->SetPrompts(&prompts);
        engine->ApplySettings();
        return engine;
    }
};

TEST_F(SerialEngine, DownloadsTheCameraIntoDatedFoldersOnce)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    TwoFolders();
    auto engine = Engine();
    ASSERT_NE(dynamic_cast<CTransfererSI*>(engine->GetBackend()), nullptr);
    ASSERT_TRUE(engine->ListCameraFiles(false));
    ASSERT_TRUE(engine->TransferFiles(false, false));

    // The mask supplies the day and the camera's own folder name follows it. The entries stand in
    // path order, as the whole list is compared with Tree. IMG_0003 shows both parts at work:
    // second day, but first folder.
    const struct
    {
        std::string path, fixture;
    } expected[] = {{Day(kDay1) + "/100ABCDE/IMG_0001.JPG", "Canon.jpg"},
                    {Day(kDay1) + "/100ABCDE/IMG_0002.JPG", "Nikon.jpg"},
                    {Day(kDay2) + "/100ABCDE/IMG_0003.JPG", "Olympus.jpg"},
                    {Day(kDay2) + "/101ABCDE/IMG_0004.JPG", "Casio.jpg"},
                    {Day(kDay2) + "/101ABCDE/IMG_0005.JPG", "FujiFilm.jpg"}};
    std::vector<std::string> paths;
    for (const auto& file : expected) {
        paths.push_back(file.path);
        // Byte for byte what the camera holds.
        EXPECT_TRUE(SameAsFixture(out + "/" + file.path, file.fixture));
    }
    EXPECT_EQ(Tree(out), paths);
    EXPECT_EQ(model.Frames("/DCIM/100ABCDE").size(), 3u);  // a copy leaves the camera as it was
    EXPECT_EQ(engine->History().Entries().size(), 5u);

    // Everything is in the history: the next download finds nothing new.
    prompts.messages.clear();
    // A new engine has nothing in memory from the first run, so it can recognise the pictures only
    // by the stored history.
    auto again = Engine();
    // Finding nothing new gives false as well, so the message is what tells it from a failed
    // listing.
    EXPECT_FALSE(again->ListCameraFiles(false));
    EXPECT_EQ(prompts.messages, std::vector<uint32_t>{IDS_NO_NEW_FILES});
}

TEST_F(SerialEngine, ACameraTalkingGarbageEndsTheRunWithAMessageAndLosesNothing)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    TwoFolders();
    auto engine = Engine();
    // The listing runs on a healthy line, so the failure falls into the transfer alone.
    ASSERT_TRUE(engine->ListCameraFiles(false));
    // From here on the camera answers every read with garbage.
    sim->CorruptNextDataPackets(100000);
    sim->SendGarbageNext({0xde, 0xad, 0xbe, 0xef});
    // This asks for a move, the case in which a wrong step could cost pictures; the counts below
    // show that both folders stay complete.
    EXPECT_FALSE(engine->TransferFiles(true, false));

    EXPECT_EQ(prompts.messages, std::vector<uint32_t>{IDS_CARD_NOT_READABLE});
    EXPECT_TRUE(Tree(out).empty());
    EXPECT_EQ(model.Frames("/DCIM/100ABCDE").size(), 3u);
    EXPECT_EQ(model.Frames("/DCIM/101ABCDE").size(), 2u);
    EXPECT_EQ(engine->History().Entries().size(), 0u);
    // The engine's own history covers only what is in memory, so the stored one is read
    // separately. The result of loading is ignored, as only the absence of entries matters.
    CTransferHistory stored;
    (void)stored.LoadHistory(CTransferHistory::DefaultPath());
    EXPECT_EQ(stored.Entries().size(), 0u);
}

TEST_F(SerialBackend, CameraModelComesFromTheFirstPicture)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    REQUIRE_TOOL("exiftool");
    TwoFolders();
    CTransfererSI backend(1);
    const std::vector<std::string> before = TempFiles();
    // The underscore keeps the name apart from the fixture's member model, which is the camera.
    std::string make, model_;
    ASSERT_TRUE(backend.GetCameraModel(make, model_));
    // What an independent reader finds in the picture.
    QProcess exiftool;
    exiftool.start(
        QString::fromStdString(testsupport::ToolPath("exiftool")),
        {"-s3", "-Make", "-Model", QString::fromStdString(testsupport::FixturePath("Canon.jpg"))});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    // With -s3 exiftool prints bare values, one per line, in the order asked for: make, then
    // model. Trimming first removes the final newline, which would otherwise give a third, empty
    // line.
    const QStringList lines =
        QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(make, lines[0].trimmed().toStdString());
    EXPECT_EQ(model_, lines[1].trimmed().toStdString());
    EXPECT_EQ(TempFiles(), before);

    // A camera with nothing on it has no model to tell.
    SerialCameraModel empty;
    SerialCameraSim bare(empty);
    app.WriteProfileString("Camera", "COM2 Device", bare.DevicePath());
    CTransfererSI second(2);
    // Both strings still hold the first camera's values at this point, so the check after this
    // shows that a failed call clears them and leaves no stale model behind.
    EXPECT_FALSE(second.GetCameraModel(make, model_));
    EXPECT_TRUE(make.empty() && model_.empty());
}

}  // namespace
