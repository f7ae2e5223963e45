// The Canon back-end over a fake camera layer: the layer's start and end, connecting with a
// bounded camera enumeration, listing below "DCIM" with names confined to their folder,
// thumbnails, downloads with companions through the engine, Cancel and failures that leave
// nothing half-written, and the model of a camera the layer names only by family.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "framework/FileUtils.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransfererCanon.h"
#include "main/download/tests/FakeCanonSdk.h"
#include "main/download/tests/TransferTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/Fixtures.h"

using namespace transfertest;
using namespace canontest;
namespace fs = std::filesystem;

namespace {

uint32_t LocalSeconds(int year, int month, int day, int hour, int minute)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    return static_cast<uint32_t>(std::mktime(&parts));
}

int64_t ModifiedSeconds(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

class Canon : public CardTest
{
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        app.WriteProfileInt("Camera", "Type", CameraCanonSdk);
        app.DeleteProfileValue("Camera", "Memory Card Directory");
        for (const char* key : {"Exclusion 1", "Exclusion 2", "Exclusion 3", "Show Thumbnail"})
            app.DeleteProfileValue("Transfer", key);
        camera = std::make_shared<FakeCamera>();
        SetCanonSdkFactory([camera = camera] { return std::make_unique<FakeCanonSdk>(camera); });
        CFileTransferer::SetTransfererFactory([](int type, int) -> std::unique_ptr<ITransferer> {
            if (type == CameraCanonSdk) return std::make_unique<CTransfererCanon>();
            return nullptr;
        });
    }
    void TearDown() override
    {
        SetCanonSdkFactory(nullptr);
        CFileTransferer::SetTransfererFactory(nullptr);
    }

    // The "DCIM" folder of the camera's first volume, made when missing.
    std::vector<FakeItem>& Dcim()
    {
        if (camera->volumes.empty()) camera->volumes.push_back({{64000, 32000}, {{"DCIM", {}}}});
        return camera->volumes.front().folders.front().items;
    }

    FakeItem& Picture(const std::string& name, std::string data)
    {
        FakeItem item;
        item.name = name;
        item.drivePath = "A:\\DCIM\\100CANON";
        item.time = LocalSeconds(2024, 5, 1, 9, 0);
        item.picture = std::move(data);
        Dcim().push_back(std::move(item));
        return Dcim().back();
    }

    std::unique_ptr<CFileTransferer> Engine()
    {
        auto engine = std::make_unique<CFileTransferer>();
        engine->SetPrompts(&prompts);
        engine->ApplySettings();
        return engine;
    }

    // Every entry below folder, hidden temporary files included.
    static std::vector<std::string> Everything(const std::string& folder)
    {
        std::vector<std::string> paths;
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (!entry.is_directory())
                    paths.push_back(fs::relative(entry.path(), folder).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    std::shared_ptr<FakeCamera> camera;
    FixedPrompts prompts;
};

}  // namespace

TEST_F(Canon, WithoutAUsableLayerTheCameraIsNotOfferedAndNothingWorks)
{
    struct
    {
        const char* what;
        CanonSdkFactory factory;
    } cases[] = {
        {"no layer", nullptr},
        {"factory gives none", [] { return std::unique_ptr<ICanonSdk>(); }},
        {"layer does not start",
         [camera = camera] {
             camera->startResult = kCanonFailed;
             return std::make_unique<FakeCanonSdk>(camera);
         }},
    };
    Picture("IMG_0001.JPG", "picture");
    for (auto& c : cases) {
        SetCanonSdkFactory(c.factory);
        CTransfererCanon canon;
        EXPECT_FALSE(IsCanonSdkReady()) << c.what;
        EXPECT_FALSE(canon.Connect()) << c.what;
        TransferItemList files;
        EXPECT_FALSE(canon.ListFiles(files, "")) << c.what;
        TransferItem item;
        item.destination = out + "/IMG_0001.JPG";
        files.push_back(item);
        EXPECT_TRUE(canon.GetThumbnail(item).isNull()) << c.what;
        EXPECT_FALSE(canon.TransferFile(false, files, 0)) << c.what;
        EXPECT_FALSE(canon.Transfer(nullptr, false, false, files)) << c.what;
        std::string make = "x", model = "y";
        EXPECT_FALSE(canon.GetCameraModel(make, model)) << c.what;
        EXPECT_EQ(make + model, "") << c.what;
        EXPECT_FALSE(Exists(out + "/IMG_0001.JPG")) << c.what;
    }
    EXPECT_EQ(camera->Count("BeginCameraEnum"), 0);

    // The engine tells the user that the camera cannot be read.
    SetCanonSdkFactory(nullptr);
    auto engine = Engine();
    EXPECT_FALSE(engine->ListCameraFiles(false));
    EXPECT_EQ(prompts.messages, std::vector<uint32_t>{IDS_CARD_NOT_READABLE});
}

TEST_F(Canon, LayerStartsWithTheFirstBackendAndEndsWithTheLast)
{
    EXPECT_FALSE(IsCanonSdkReady());
    {
        auto first = std::make_unique<CTransfererCanon>();
        EXPECT_TRUE(IsCanonSdkReady());
        {
            CTransfererCanon second;
            EXPECT_EQ(camera->started, 1);
            Picture("IMG_0001.JPG", "picture");
            EXPECT_TRUE(second.Connect());
        }
        EXPECT_FALSE(camera->cameraOpen);  // a back-end that goes closes its camera
        EXPECT_EQ(camera->ended, 0);
        EXPECT_TRUE(IsCanonSdkReady());
    }
    EXPECT_EQ(camera->ended, 1);
    EXPECT_FALSE(IsCanonSdkReady());
    // The next back-end starts the layer again.
    CTransfererCanon again;
    EXPECT_TRUE(IsCanonSdkReady());
    EXPECT_EQ(camera->started, 2);
}

// A camera with an unusable first volume and its pictures on the second, downloaded and moved
// through the engine: pictures with their thumbnails and sound notes, in the case of their
// extensions, dated by the camera's shooting time, recorded in the history and removed from
// the camera only once copied.
TEST_F(Canon, DownloadThroughTheEngineGivesPicturesCompanionsAndHistory)
{
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    const std::string jpeg = ReadText(fixture);
    camera->volumes.push_back({{0, 0}, {{"DCIM", {}}}});  // no medium: passed over
    camera->volumes.push_back({{64000, 32000}, {{"MISC", {}}, {"Dcim", {}}}});
    auto& items = camera->volumes.back().folders.back().items;
    auto add = [&](FakeItem item) {
        if (item.drivePath.empty()) item.drivePath = "A:\\DCIM\\100CANON";
        item.time = LocalSeconds(2024, 5, 1, 9, 0);
        items.push_back(std::move(item));
    };
    const uint32_t shot = LocalSeconds(2024, 4, 30, 17, 45);
    add({.name = "IMG_0001.JPG", .shootingTime = shot, .picture = jpeg});
    add({.name = "CRW_0002.CRW", .picture = "raw", .thumbnail = "raw thm", .sound = "raw wav"});
    add({.name = "mvi_0003.avi", .other = "movie", .thumbnail = "movie thm"});
    add({.name = "img_0004.cr2", .picture = "raw2", .sound = "raw2 wav"});
    add({.name = "SND_0005.JPG", .sound = "only a sound"});  // neither picture nor other data
    add({.name = "CANONMSC.DAT", .flags = 0, .picture = "not a picture"});
    add({.name = "..\\..\\escape.jpg",
         .drivePath = "A:\\..\\..\\DCIM\\.\\101CANON",
         .picture = "hostile"});

    auto engine = Engine();
    ASSERT_TRUE(engine->ListCameraFiles(false));
    ASSERT_TRUE(engine->TransferFiles(true, false));

    EXPECT_EQ(Everything(out), (std::vector<std::string>{
                                   "100CANON/CRW_0002.CRW",
                                   "100CANON/CRW_0002.THM",
                                   "100CANON/CRW_0002.WAV",
                                   "100CANON/IMG_0001.JPG",
                                   "100CANON/SND_0005.WAV",
                                   "100CANON/img_0004.cr2",
                                   "100CANON/img_0004.wav",
                                   "100CANON/mvi_0003.avi",
                                   "100CANON/mvi_0003.thm",
                                   "101CANON/escape.jpg",
                               }));
    // Nothing landed outside the destination.
    std::vector<std::string> inside;
    for (const std::string& path : Everything(out)) inside.push_back("out/" + path);
    EXPECT_EQ(Everything(root), inside);
    EXPECT_EQ(ReadText(out + "/100CANON/IMG_0001.JPG"), jpeg);
    EXPECT_EQ(ReadText(out + "/100CANON/CRW_0002.THM"), "raw thm");
    EXPECT_EQ(ReadText(out + "/100CANON/CRW_0002.WAV"), "raw wav");
    EXPECT_EQ(ReadText(out + "/100CANON/mvi_0003.avi"), "movie");
    EXPECT_EQ(ReadText(out + "/100CANON/mvi_0003.thm"), "movie thm");
    EXPECT_EQ(ReadText(out + "/101CANON/escape.jpg"), "hostile");
    EXPECT_EQ(ModifiedSeconds(out + "/100CANON/IMG_0001.JPG"), shot);
    EXPECT_EQ(ModifiedSeconds(out + "/100CANON/CRW_0002.CRW"), LocalSeconds(2024, 5, 1, 9, 0));

    // The history knows the five pictures by their place on the camera; the item without
    // picture data was neither recorded nor removed.
    std::vector<std::string> recorded;
    for (const TransferHistoryEntry& entry : engine->History().Entries())
        recorded.push_back(entry.source);
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"DCIM/100CANON/CRW_0002.CRW", "DCIM/100CANON/IMG_0001.JPG",
                                        "DCIM/100CANON/img_0004.cr2", "DCIM/100CANON/mvi_0003.avi",
                                        "DCIM/101CANON/escape.jpg"}));
    std::sort(camera->deleted.begin(), camera->deleted.end());
    EXPECT_EQ(camera->deleted,
              (std::vector<std::string>{"..\\..\\escape.jpg", "CRW_0002.CRW", "IMG_0001.JPG",
                                        "img_0004.cr2", "mvi_0003.avi"}));
    EXPECT_TRUE(prompts.failures.empty());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(camera->openItems, 0);
    EXPECT_FALSE(camera->cameraOpen);
}

// The camera layer stops a download the user cancelled and leaves half a file; nothing of it
// may stay, the next pictures are not fetched, and the run ends without an error message.
TEST_F(Canon, CancelDuringALongDownloadEndsTheRunQuietlyWithNothingOfThatFile)
{
    Picture("IMG_0001.JPG", Pattern(1 << 20)).thumbnail = "thumbnail";
    Picture("IMG_0002.JPG", "second");
    WriteText(out + "/100CANON/IMG_0001.JPG", "an older copy");
    prompts.overwriteAnswers = {OverwriteAnswer::Overwrite};
    camera->saveSteps = 8;
    prompts.cancelAfterFiles = 3;  // the third progress report, during the first picture

    auto engine = Engine();
    ASSERT_TRUE(engine->ListCameraFiles(false));
    engine->TransferFiles(true, false);

    EXPECT_EQ(Everything(out), std::vector<std::string>{"100CANON/IMG_0001.JPG"});
    EXPECT_TRUE(ReadText(out + "/100CANON/IMG_0001.JPG") == "an older copy");
    EXPECT_TRUE(prompts.failures.empty());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(engine->History().IsEmpty());
    EXPECT_FALSE(engine->Files().front().transferred);
    EXPECT_TRUE(camera->deleted.empty());
    EXPECT_EQ(camera->Count("GetPictureData"), 1);  // the second picture was not fetched
    EXPECT_EQ(camera->openItems, 0);
}

// A camera that fails part-way through an item: the copy it replaces stays as it was, nothing
// half-written appears, the user is asked whether to go on, and the item stays on the camera.
TEST_F(Canon, FailedDownloadKeepsTheOlderCopyAndLeavesTheItemOnTheCamera)
{
    struct
    {
        const char* failing;
    } cases[] = {
        {"SaveDataToFile:1"},  // the picture itself, half written
        {"SaveDataToFile:2"},  // its thumbnail, after the picture
        {"SaveDataToFile:3"},  // its sound note
        {"CloseItem"},
    };
    for (const auto& c : cases) {
        camera->volumes.clear();
        camera->calls.clear();
        camera->failures = {{c.failing, kCanonFailed}};
        FakeItem& raw = Picture("CRW_0001.CRW", Pattern(4000));
        raw.thumbnail = "thm";
        raw.sound = "wav";
        fs::remove_all(out);
        WriteText(out + "/100CANON/CRW_0001.CRW", "older raw");
        WriteText(out + "/100CANON/CRW_0001.THM", "older thm");
        prompts.failures.clear();
        prompts.overwriteAnswers = {OverwriteAnswer::OverwriteAll};
        app.WriteProfileBool("Transfer", "Show Thumbnail", false);

        auto engine = Engine();
        ASSERT_TRUE(engine->ListCameraFiles(false)) << c.failing;
        engine->TransferFiles(true, false);

        EXPECT_EQ(Everything(out),
                  (std::vector<std::string>{"100CANON/CRW_0001.CRW", "100CANON/CRW_0001.THM"}))
            << c.failing;
        EXPECT_TRUE(ReadText(out + "/100CANON/CRW_0001.CRW") == "older raw") << c.failing;
        EXPECT_EQ(ReadText(out + "/100CANON/CRW_0001.THM"), "older thm") << c.failing;
        EXPECT_EQ(prompts.failures, std::vector<std::string>{out + "/100CANON/CRW_0001.CRW"})
            << c.failing;
        EXPECT_TRUE(engine->History().IsEmpty()) << c.failing;
        EXPECT_TRUE(camera->deleted.empty()) << c.failing;
    }
}

TEST_F(Canon, CameraEnumerationThatNeverAnswersIsBoundedInTriesAndTime)
{
    Picture("IMG_0001.JPG", "picture");
    CTransfererCanon canon;

    // A camera that keeps saying "not yet": asked a bounded number of times.
    camera->busyAnswers = 100000;
    EXPECT_FALSE(canon.Connect());
    EXPECT_LE(camera->Count("NextCamera"), CTransfererCanon::kCameraTries);
    EXPECT_EQ(camera->Count("EndCameraEnum"), 1);
    camera->calls.clear();
    std::string make, model;
    EXPECT_FALSE(canon.GetCameraModel(make, model));
    EXPECT_LE(camera->Count("NextCamera"), CTransfererCanon::kCameraTries);

    // One that answers slowly: asked only for a bounded time.
    camera->calls.clear();
    camera->busyDelay = std::chrono::milliseconds(400);
    // Every try allowed would take twelve seconds: fewer tries were made, so the time ended it.
    EXPECT_FALSE(canon.Connect());
    EXPECT_LT(camera->Count("NextCamera"), CTransfererCanon::kCameraTries);

    // A camera that is busy a few times and then answers is found; none attached is none.
    camera->busyDelay = std::chrono::milliseconds(0);
    camera->busyAnswers = 3;
    EXPECT_TRUE(canon.Connect());
    canon.Disconnect(nullptr);
    camera->attached = false;
    EXPECT_FALSE(canon.Connect());
    EXPECT_FALSE(camera->cameraOpen);
}

TEST_F(Canon, ListingWithoutDcimOrWithACameraErrorFailsAndDisconnects)
{
    struct
    {
        const char* what;
        std::vector<FakeVolume> volumes;
        std::map<std::string, CanonResult> failures;
    } cases[] = {
        {"no DCIM", {{{64000, 1}, {{"MISC", {}}}}}, {}},
        {"DCIM only without medium", {{{0, 0}, {{"DCIM", {}}}}}, {}},
        {"volume walk fails", {{{64000, 1}, {{"DCIM", {}}}}}, {{"BeginVolumeEnum", 0x23}}},
        {"volume info fails", {{{64000, 1}, {{"DCIM", {}}}}}, {{"GetVolumeInfo", 0x23}}},
        {"folder walk fails", {{{64000, 1}, {{"DCIM", {}}}}}, {{"NextChild", 0x23}}},
        {"item walk fails", {{{64000, 1}, {{"DCIM", {{.name = "A.JPG"}}}}}}, {{"NextItem", 0x23}}},
        {"item info fails",
         {{{64000, 1}, {{"DCIM", {{.name = "A.JPG"}}}}}},
         {{"GetItemInfo", 0x23}}},
    };
    for (auto& c : cases) {
        camera->volumes = c.volumes;
        camera->failures = c.failures;
        CTransfererCanon canon;
        ASSERT_TRUE(canon.Connect()) << c.what;
        TransferItemList files;
        EXPECT_FALSE(canon.ListFiles(files, "")) << c.what;
        EXPECT_FALSE(camera->cameraOpen) << c.what;
    }

    // Through the engine the user hears that the camera could not be read.
    camera->volumes = {{{64000, 1}, {{"MISC", {}}}}};
    camera->failures.clear();
    auto engine = Engine();
    EXPECT_FALSE(engine->ListCameraFiles(false));
    EXPECT_EQ(prompts.messages, std::vector<uint32_t>{IDS_CARD_NOT_READABLE});
    EXPECT_FALSE(camera->cameraOpen);
}

// Names and folders come from the camera: only the last part of a name counts, names that
// climb are left out, the folder text is read within its area, and a drive path becomes a
// source with "/" separators.
TEST_F(Canon, NamesFromTheCameraAreReadWithinTheirAreaAndConfined)
{
    using Area = std::array<char, CanonItemInfo::kTextSize>;
    // The texts one after the other, each ended by a zero byte (the last one only when it
    // fits), as the camera fills its area.
    auto area = [](std::initializer_list<std::string> texts) {
        std::string bytes;
        for (const std::string& text : texts) bytes += text + '\0';
        Area result{};
        std::copy_n(bytes.begin(), std::min(bytes.size(), result.size()), result.begin());
        return result;
    };
    const std::string longName(512, 'N');
    const std::string longFolder(512 - 10 - 8, 'B');
    struct
    {
        Area text;
        std::string expected;  // empty: not listed
    } cases[] = {
        {area({"IMG_1.JPG"}), "IMG_1.JPG"},
        {area({"IMG_2.JPG", "A:\\DCIM\\100CANON"}), "DCIM/100CANON/IMG_2.JPG"},
        // Not drive paths: too short, a slash third, empty; the first that is one counts.
        {area({"IMG_3.JPG", "A:\\DCI", "A:/DCIM/X", "", "B:\\DCIM\\101", "C:\\DCIM\\102"}),
         "DCIM/101/IMG_3.JPG"},
        {area({"..\\..\\IMG_4.JPG", "A:\\..\\DCIM\\.\\\\100\\"}), "DCIM/100/IMG_4.JPG"},
        {area({"sub/IMG_5.JPG"}), "IMG_5.JPG"},
        {area({".."}), ""},
        {area({"."}), ""},
        {area({"x\\.."}), ""},
        {area({""}), ""},
        // Texts without their zero byte end with the area.
        {area({longName}), longName},
        {area({"IMG_6.JPG", "A:\\DCIM\\" + longFolder}), "DCIM/" + longFolder + "/IMG_6.JPG"},
    };
    for (auto& c : cases) {
        FakeItem item;
        item.rawText = c.text;
        item.picture = "data";
        Dcim().push_back(item);
    }
    // The camera's shooting time replaces the file's time when the camera has one.
    Dcim()[0].time = LocalSeconds(2023, 1, 2, 3, 4);
    Dcim()[1].time = LocalSeconds(2023, 1, 2, 3, 4);
    Dcim()[1].shootingTime = LocalSeconds(2022, 6, 7, 8, 9);

    CTransfererCanon canon;
    ASSERT_TRUE(canon.Connect());
    TransferItemList files;
    ASSERT_TRUE(canon.ListFiles(files, ""));
    std::vector<std::string> sources;
    for (const TransferItem& item : files) sources.push_back(item.source);
    std::vector<std::string> expected;
    for (auto& c : cases)
        if (!c.expected.empty()) expected.push_back(c.expected);
    EXPECT_EQ(sources, expected);
    ASSERT_GE(files.size(), 2u);
    std::tm parts{};
    ASSERT_TRUE(files[0].date.ToParts(parts));
    EXPECT_EQ(parts.tm_year + 1900, 2023);
    ASSERT_TRUE(files[1].date.ToParts(parts));
    EXPECT_EQ(parts.tm_year + 1900, 2022);
    EXPECT_EQ(parts.tm_hour, 8);
    EXPECT_EQ(files[0].size, 4);
    EXPECT_EQ(camera->openItems, 0);
    EXPECT_EQ(camera->access, 0);  // the listing ends its access
}

TEST_F(Canon, ThumbnailComesFromTheCameraThroughATemporaryFile)
{
    Picture("IMG_0001.JPG", "picture").thumbnail = CameraJpeg("2024:05:01 09:00:00");
    Picture("IMG_0002.JPG", "picture");
    const std::vector<std::string> temporaries = Everything(GetTempFolder());

    CTransfererCanon canon;
    ASSERT_TRUE(canon.Connect());
    TransferItemList files;
    ASSERT_TRUE(canon.ListFiles(files, ""));
    ASSERT_EQ(files.size(), 2u);
    const QImage thumbnail = canon.GetThumbnail(files[0]);
    EXPECT_EQ(thumbnail.size(), QSize(32, 24));
    EXPECT_TRUE(canon.GetThumbnail(files[1]).isNull());
    EXPECT_EQ(camera->openItems, 0);
    EXPECT_EQ(Everything(GetTempFolder()), temporaries);
}

// A camera the layer names only by its family ("#" in the name) is named by the EXIF Make and
// Model of its first picture, which is copied for that and removed again.
TEST_F(Canon, CameraModelWithHashComesFromTheFirstPicture)
{
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    REQUIRE_TOOL("exiftool");
    QProcess exiftool;
    exiftool.start(QString::fromStdString(testsupport::ToolPath("exiftool")),
                   {"-s3", "-Make", "-Model", QString::fromStdString(fixture)});
    ASSERT_TRUE(exiftool.waitForFinished());
    const QStringList lines = QString::fromUtf8(exiftool.readAllStandardOutput()).split('\n');
    ASSERT_GE(lines.size(), 2);

    Picture("IMG_0001.JPG", ReadText(fixture));
    Picture("IMG_0002.JPG", "second");
    const std::vector<std::string> temporaries = Everything(GetTempFolder());
    CTransfererCanon canon;
    std::string make, model;

    ASSERT_TRUE(canon.GetCameraModel(make, model));
    EXPECT_EQ(make, "Canon");
    EXPECT_EQ(model, "Canon PowerShot G5");
    EXPECT_EQ(camera->Count("OpenCamera"), 0);  // a full name needs no picture

    camera->name = "PowerShot #2";
    ASSERT_TRUE(canon.GetCameraModel(make, model));
    EXPECT_EQ(make, lines[0].trimmed().toStdString());
    EXPECT_EQ(model, lines[1].trimmed().toStdString());
    EXPECT_EQ(camera->Count("GetPictureData"), 1);
    EXPECT_FALSE(camera->cameraOpen);
    EXPECT_EQ(Everything(GetTempFolder()), temporaries);
    EXPECT_TRUE(camera->deleted.empty());

    // A first picture without EXIF leaves the layer's name.
    Dcim()[0].picture = "no exif";
    ASSERT_TRUE(canon.GetCameraModel(make, model));
    EXPECT_EQ(make + "/" + model, "Canon/PowerShot #2");
}

// Named by picture values, two pictures moved with "No" to keeping them on the camera, the
// second one's place taken by a file the user keeps: the first is in its place and off the
// camera; the second stays on the camera and its staged copy is named to the user.
TEST_F(Canon, TwoPassMoveRemovesOnlyThePicturesInPlace)
{
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    const std::string jpeg = ReadText(fixture);
    Picture("IMG_0001.JPG", jpeg);
    Picture("IMG_0002.JPG", jpeg).time = LocalSeconds(2024, 5, 2, 9, 0);
    app.WriteProfileBool("Mask and Renaming", "Rename Files", true);
    app.WriteProfileString("Mask and Renaming", "Renaming Mask",
                           "%{width}x%{height}_%{num:2}.%{ext}");

    // A copy shows the names.
    {
        auto engine = Engine();
        ASSERT_TRUE(engine->ListCameraFiles(false));
        ASSERT_TRUE(engine->TransferFiles(false, true));
    }
    const std::vector<std::string> names = Everything(out);
    ASSERT_EQ(names.size(), 2u) << testing::PrintToString(names);
    ASSERT_TRUE(camera->deleted.empty());
    fs::remove(out + "/" + names.front());
    WriteText(out + "/" + names.back(), "kept");
    fs::remove(CTransferHistory::DefaultPath());

    struct MovePrompts : FixedPrompts
    {
        bool AskQuestion(uint32_t textId, TransferMessageIcon, TransferButtons, bool) override
        {
            return textId != IDS_ASK_KEEP_ON_CAMERA;
        }
    } movePrompts;
    auto engine = Engine();
    engine->SetPrompts(&movePrompts);
    ASSERT_TRUE(engine->ListCameraFiles(false));
    ASSERT_TRUE(engine->TransferFiles(true, true));
    EXPECT_EQ(camera->deleted, std::vector<std::string>{"IMG_0001.JPG"});
    EXPECT_TRUE(ReadText(out + "/" + names.front()) == jpeg);
    EXPECT_EQ(ReadText(out + "/" + names.back()), "kept");
    ASSERT_EQ(movePrompts.messages, std::vector<uint32_t>{IDS_STAGED_FILES_KEPT});
    const std::string staging = movePrompts.messageDetails.front();
    EXPECT_EQ(staging.rfind(out + "/.lumbra-download-", 0), 0u) << staging;
    EXPECT_EQ(Everything(staging), std::vector<std::string>{"100CANON/IMG_0002.JPG"});
    EXPECT_TRUE(ReadText(staging + "/100CANON/IMG_0002.JPG") == jpeg);
    EXPECT_EQ(camera->openItems, 0);
}
