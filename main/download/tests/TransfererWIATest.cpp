// The camera back-end over libgphoto2, against directory cameras made of real camera files.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "framework/FileUtils.h"
#include "main/download/TransfererWIA.h"
#include "main/download/tests/DirectoryCameraSupport.h"
#include "main/download/tests/TransferTestSupport.h"
#include "resources/TextIds.h"

using namespace transfertest;
using cameratest::ScopedCameras;
namespace fs = std::filesystem;

namespace {

// Prompts that also record the camera choice and answer it as told.
class CameraPrompts : public FixedPrompts
{
public:
    // Index that ChooseCamera answers with, counted in the order the names are offered. A test
    // sets -1 to stand for a user who picks no camera.
    int cameraAnswer = 0;
    // One entry per question, so a test can check both how often the user was asked and which
    // names were shown.
    std::vector<std::vector<std::string>> cameraChoices;

    int ChooseCamera(const std::vector<std::string>& names) override
    {
        cameraChoices.push_back(names);
        return cameraAnswer;
    }
};

// Gives each test its own scratch folder with a filled camera folder and a back-end wired to
// recording prompts. The out folder is only named here, not created; a test that calls
// TransferFile directly makes it first.
class TransfererWIATest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sample pictures are checked before StandardCameraFiles and MakeCameraFolder run.
        for (const char* name : {"Canon.jpg", "Nikon.jpg", "CanonRaw.cr2"})
            REQUIRE_FIXTURE(testsupport::FixturePath(name));
        // The folder is named after the running test, so the tests of this fixture do not work in
        // each other's files.
        root = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        camera = root + "/camera";
        out = root + "/out";
        // Kept as a member because the list is also the expected result: the listing test compares
        // sizes and times with these entries.
        files = cameratest::StandardCameraFiles();
        cameratest::MakeCameraFolder(camera, files);
        backend.SetPrompts(&prompts);
    }

    // Turns a source, which is relative to the camera's root, into the real file on disc. The
    // tests use it to look at the camera's content without going through the back-end they are
    // testing.
    std::string CameraPath(const std::string& source) const { return camera + "/" + source; }

    // Looks an item up by its source, so the tests do not depend on the order of the listing. The
    // pointer leads into the list and holds only while that list is unchanged; null means the file
    // was not listed.
    const TransferItem* Find(const TransferItemList& list, const std::string& source) const
    {
        for (const TransferItem& item : list)
            if (item.source == source) return &item;
        return nullptr;
    }

    std::string root, camera, out;
    std::vector<cameratest::CameraFile> files;
    CameraPrompts prompts;
    CTransfererWIA backend;
};

TEST_F(TransfererWIATest, ListsFilesBelowTheCameraRootWithSizesAndTimes)
{
    // A file the camera gives no size for (still being written) is not offered.
    WriteText(camera + "/DCIM/100CANON/IMG_0009.JPG", "");
    ScopedCameras cameras({camera});
    ASSERT_TRUE(backend.Connect());
    TransferItemList list;
    // The folder argument makes no difference to this back-end: the other tests pass an empty one
    // and get their files as well.
    ASSERT_TRUE(backend.ListFiles(list, "ignored"));
    // The camera folder now holds one file more than files does, so equal counts prove that the
    // empty IMG_0009.JPG was left out.
    ASSERT_EQ(list.size(), files.size());
    for (const cameratest::CameraFile& file : files) {
        const TransferItem* item = Find(list, file.path);
        ASSERT_TRUE(item) << file.path;
        EXPECT_EQ(item->size, static_cast<int32_t>(file.bytes.size()));
        std::tm parts{};
        ASSERT_TRUE(item->date.ToParts(parts));
        // std::tm counts years from 1900 and months from 0, so January 2020 arrives as 120 and 0.
        EXPECT_EQ(parts.tm_year + 1900, file.year);
        EXPECT_EQ(parts.tm_mon + 1, file.month);
        EXPECT_EQ(parts.tm_mday, file.day);
        EXPECT_EQ(parts.tm_hour, file.hour);
        EXPECT_EQ(parts.tm_min, file.minute);
        EXPECT_EQ(parts.tm_sec, file.second);
    }
    backend.Disconnect(&list);
    TransferItemList again;
    // Once disconnected, the same object refuses to list, although it listed the same camera a
    // moment ago.
    EXPECT_FALSE(backend.ListFiles(again, ""));
}

TEST_F(TransfererWIATest, NoCameraFailsTheConnectAndTheEngineSaysSo)
{
    ::unsetenv("LUMBRA_GPHOTO_CAMERAS");
    // With no camera configured the connect itself fails. In the second half the failure comes
    // later, when the engine tries to read the folder.
    EXPECT_FALSE(backend.Connect());

    // A folder that vanished: the camera opens, but cannot be read.
    ScopedCameras cameras({root + "/gone"});
    CqvApp app;
    ASSERT_TRUE(app.InitApp(""));
    app.WriteProfileInt("Camera", "Type", CameraWia);
    app.WriteProfileString("Transfer", "Destination", out);
    // The engine takes its back-end from this factory, which is static and so shared by the whole
    // process. The empty factory set at the end keeps it from reaching later tests.
    CFileTransferer::SetTransfererFactory([](int, int) -> std::unique_ptr<ITransferer> {
        return std::make_unique<CTransfererWIA>();
    });
    CFileTransferer engine;
    FixedPrompts engineprompts;
    engine.SetPrompts(&engineprompts);
    // The camera type and destination are written to the profile before this call, which brings
    // the engine in line with them.
    engine.ApplySettings();
    EXPECT_FALSE(engine.ListCameraFiles(false));
    // Comparing the whole vector also proves that the user gets this one message and no second
    // one.
    EXPECT_EQ(engineprompts.messages, std::vector<uint32_t>{IDS_CARD_NOT_READABLE});
    CFileTransferer::SetTransfererFactory({});
}

TEST_F(TransfererWIATest, ThumbnailIsTheCamerasOwn)
{
    ScopedCameras cameras({camera});
    ASSERT_TRUE(backend.Connect());
    TransferItemList list;
    ASSERT_TRUE(backend.ListFiles(list, ""));
    const TransferItem* nikon = Find(list, "DCIM/101NIKON/DSCN0003.JPG");
    ASSERT_TRUE(nikon);
    const QImage thumbnail = backend.GetThumbnail(*nikon);
    ASSERT_FALSE(thumbnail.isNull());
    // The thumbnail in the picture's EXIF is 32 x 24 dark red.
    EXPECT_EQ(thumbnail.size(), QSize(32, 24));
    // The pixel (16, 12) is the middle of a 32 x 24 image. Qt's dark red has a red value of 128,
    // so the tolerance of 8 accepts 120 to 136.
    const QColor centre = thumbnail.pixelColor(16, 12);
    EXPECT_NEAR(centre.red(), QColor(Qt::darkRed).red(), 8);
    EXPECT_NEAR(centre.green(), 0, 8);
    // The Canon picture and the sound note carry none.
    EXPECT_TRUE(backend.GetThumbnail(*Find(list, "DCIM/100CANON/IMG_0001.JPG")).isNull());
    EXPECT_TRUE(backend.GetThumbnail(*Find(list, "DCIM/100CANON/IMG_0002.WAV")).isNull());
}

TEST_F(TransfererWIATest, CopiesByteForByteAndMoveDeletesOnlyAfterSuccess)
{
    ScopedCameras cameras({camera});
    ASSERT_TRUE(backend.Connect());
    TransferItemList list;
    ASSERT_TRUE(backend.ListFiles(list, ""));
    // TransferFile takes the target from the item at the given index, so every item needs its
    // destination before the loop.
    SetDestinationsIn(list, out);

    // Copy: the camera keeps every file.
    std::filesystem::create_directories(out);
    for (size_t i = 0; i < list.size(); ++i) ASSERT_TRUE(backend.TransferFile(false, list, i));
    for (const TransferItem& item : list) {
        EXPECT_EQ(ReadText(item.destination), ReadText(CameraPath(item.source))) << item.source;
        EXPECT_TRUE(Exists(CameraPath(item.source)));
    }

    // A move whose copy cannot be made (a folder stands at the target) keeps the camera's file.
    TransferItemList moving = {*Find(list, "DCIM/100CANON/IMG_0001.JPG")};
    moving[0].destination = out + "/blocked";
    std::filesystem::create_directories(moving[0].destination);
    EXPECT_FALSE(backend.TransferFile(true, moving, 0));
    EXPECT_TRUE(Exists(CameraPath(moving[0].source)));

    // The same item now gets a free target, which shows that the failed move left it usable.
    moving[0].destination = out + "/moved.jpg";
    ASSERT_TRUE(backend.TransferFile(true, moving, 0));
    // The camera's file is gone after the move, so the copy made in the first half serves as the
    // reference.
    EXPECT_EQ(ReadText(out + "/moved.jpg"), ReadText(out + "/IMG_0001.JPG"));
    EXPECT_FALSE(Exists(CameraPath(moving[0].source)));
}

TEST_F(TransfererWIATest, CancelDuringAFileLeavesNothingAndRecordsNothing)
{
    // A long movie that arrives in many pieces comes first.
    cameratest::AddLongMovie(camera);
    ScopedCameras cameras({camera});
    TransferItemList list;
    ASSERT_TRUE(cameratest::ListWithLongMovieFirst(backend, list));
    SetDestinationsIn(list, out);

    // Cancel is pressed while the movie's second piece arrives.
    platform::GphotoLimits limits;
    // With no waiting time between progress reports, the speed of the machine does not decide
    // whether the cancel falls inside the movie.
    limits.progressInterval = std::chrono::milliseconds(0);
    backend.SetLimits(limits);
    ASSERT_TRUE(backend.Connect());
    // The count of 2 is reached at the movie's second piece, while the first file is still
    // incomplete.
    prompts.cancelAfterFiles = 2;
    CTransferHistory history;
    // A cancelled transfer still returns true, and the checks below expect no failure either:
    // stopping on request is not an error.
    EXPECT_TRUE(backend.Transfer(&history, true, false, list));
    EXPECT_TRUE(history.Entries().empty());
    EXPECT_TRUE(prompts.failures.empty());
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty tree.
    EXPECT_TRUE(Tree(out).empty()) << Tree(out).front();
    // Nothing was moved off the camera.
    for (const TransferItem& item : list) EXPECT_TRUE(Exists(CameraPath(item.source)));
}

TEST_F(TransfererWIATest, SeveralCamerasAreChosenByTheUser)
{
    const std::string second = root + "/second";
    cameratest::MakeCameraFolder(
        second,
        {{"DCIM/100OTHER/OTH_0001.JPG", CameraJpeg("2020:01:01 00:00:00"), 2020, 1, 1, 0, 0, 0}});
    ScopedCameras cameras({camera, second});

    // Declining the choice fails the connect; the back-end does not fall back to the first camera.
    prompts.cameraAnswer = -1;
    EXPECT_FALSE(backend.Connect());
    ASSERT_EQ(prompts.cameraChoices.size(), 1u);
    // Both cameras report the same model, so the folder in the name is what tells them apart.
    EXPECT_EQ(prompts.cameraChoices[0],
              (std::vector<std::string>{"Directory Browse (disk:" + camera + ")",
                                        "Directory Browse (disk:" + second + ")"}));

    // The user is asked again on the next connect, and index 1 is the second name offered.
    prompts.cameraAnswer = 1;
    ASSERT_TRUE(backend.Connect());
    TransferItemList list;
    ASSERT_TRUE(backend.ListFiles(list, ""));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].source, "DCIM/100OTHER/OTH_0001.JPG");
}

TEST_F(TransfererWIATest, CameraModelFromTheFirstPicturesExif)
{
    {
        ScopedCameras cameras({camera});
        std::string make, model;
        // No Connect comes before this call: GetCameraModel can be asked on an unconnected
        // back-end.
        ASSERT_TRUE(backend.GetCameraModel(make, model));
        EXPECT_EQ(make, "Canon");
        EXPECT_EQ(model, "Canon EOS DIGITAL REBEL");
    }
    {
        // Without a picture the camera's own words are left.
        const std::string sounds = root + "/sounds";
        cameratest::MakeCameraFolder(
            sounds, {{"DCIM/100SOUND/SND_0001.WAV", cameratest::SoundNote(), 2020, 1, 1, 0, 0, 0}});
        ScopedCameras cameras({sounds});
        std::string make, model;
        ASSERT_TRUE(backend.GetCameraModel(make, model));
        // The camera is offered as "Directory Browse", and its two words end up as make and model.
        EXPECT_EQ(make, "Directory");
        EXPECT_EQ(model, "Browse");
    }
    ::unsetenv("LUMBRA_GPHOTO_CAMERAS");
    // Filled beforehand, so the last check proves that a failed call clears both strings and
    // leaves no old values behind.
    std::string make = "x", model = "y";
    EXPECT_FALSE(backend.GetCameraModel(make, model));
    EXPECT_TRUE(make.empty() && model.empty());
}

}  // namespace
