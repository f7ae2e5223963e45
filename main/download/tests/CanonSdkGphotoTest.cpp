// The Canon camera layer over libgphoto2, driven by the Canon back-end and the engine against a
// directory camera named as a Canon camera.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "main/download/CanonSdkGphoto.h"
#include "main/download/TransfererCanon.h"
#include "main/download/tests/DirectoryCameraSupport.h"
#include "main/download/tests/TransferTestSupport.h"

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

// Runs the Canon back-end, alone and under the engine, against a folder that libgphoto2 presents
// as a camera. SetUp installs two global factories, one for the camera layer and one through which
// the engine gets its back-end. A test then names the camera with UseCamera before it connects or
// lists, because detection reads that name from the environment. Expected sizes, times and bytes
// come from the base fixture's file list, which also filled the camera folder.
class CanonGphoto : public cameratest::StandardCameraTest
{
protected:
    void SetUp() override
    {
        StandardCameraTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked again
        // here.
        if (IsSkipped()) return;
        app.WriteProfileInt("Camera", "Type", CameraCanonSdk);
        SetCanonSdkFactory([] { return CreateCanonSdkGphoto(); });
        CFileTransferer::SetTransfererFactory([](int type, int) -> std::unique_ptr<ITransferer> {
            if (type == CameraCanonSdk) return std::make_unique<CTransfererCanon>();
            return nullptr;
        });
    }
    // The factories and the environment variable outlive the fixture object and would leak into
    // later tests. GoogleTest also calls this after a skipped SetUp, when nothing was installed.
    void TearDown() override
    {
        ::unsetenv("LUMBRA_GPHOTO_CAMERAS");
        CFileTransferer::SetTransfererFactory(nullptr);
        SetCanonSdkFactory(nullptr);
    }
    // Builds an entry such as "Canon:Directory Browse=disk:<root>/camera". It replaces the
    // previous value, so one test can switch cameras.
    void UseCamera(const std::string& model)
    {
        ::setenv("LUMBRA_GPHOTO_CAMERAS", (model + "=disk:" + camera).c_str(), 1);
    }
};

TEST_F(CanonGphoto, OnlyCanonCamerasAreOffered)
{
    UseCamera("Directory Browse");
    CTransfererCanon backend;
    // With the layer known to be ready, the refusal below must come from the camera's model.
    ASSERT_TRUE(IsCanonSdkReady());
    EXPECT_FALSE(backend.Connect());
    std::string make, model;
    EXPECT_FALSE(backend.GetCameraModel(make, model));

    UseCamera("Canon:Directory Browse");
    // The same back-end object finds the renamed camera without a new Connect, so the earlier
    // refusal must not stick.
    ASSERT_TRUE(backend.GetCameraModel(make, model));
    EXPECT_EQ(make, "Canon");
    EXPECT_EQ(model, "Canon Directory Browse");
}

TEST_F(CanonGphoto, ListsTheDcimPicturesWithTheirShootingTimes)
{
    UseCamera("Canon:Directory Browse");
    CTransfererCanon backend;
    ASSERT_TRUE(backend.Connect());
    TransferItemList list;
    ASSERT_TRUE(backend.ListFiles(list, ""));
    // Equal counts plus one match per expected file rule out extra entries; the search by source
    // keeps the listing order free.
    ASSERT_EQ(list.size(), files.size());
    for (const cameratest::CameraFile& file : files) {
        const auto item = std::find_if(list.begin(), list.end(), [&](const TransferItem& one) {
            return one.source == file.path;
        });
        ASSERT_NE(item, list.end()) << file.path;
        EXPECT_EQ(item->size, static_cast<int32_t>(file.bytes.size()));
        std::tm parts{};
        ASSERT_TRUE(item->date.ToParts(parts));
        EXPECT_EQ(parts.tm_year + 1900, file.year);
        EXPECT_EQ(parts.tm_mday, file.day);
        EXPECT_EQ(parts.tm_hour, file.hour);
        EXPECT_EQ(parts.tm_sec, file.second);
        // The camera's thumbnail where the picture has one.
        EXPECT_EQ(backend.GetThumbnail(*item).isNull(), file.path.find("DSCN") == std::string::npos)
            << file.path;
    }
    backend.Disconnect(&list);
}

TEST_F(CanonGphoto, MoveThroughTheEngineGivesTheCamerasBytesAndEmptiesIt)
{
    UseCamera("Canon:Directory Browse");
    CFileTransferer engine;
    FixedPrompts prompts;
    engine.SetPrompts(&prompts);
    engine.ApplySettings();
    ASSERT_TRUE(engine.ListCameraFiles(false));
    std::vector<std::string> originals;
    for (const cameratest::CameraFile& file : files) originals.push_back(file.bytes);
    ASSERT_TRUE(engine.TransferFiles(true, true));
    EXPECT_TRUE(prompts.failures.empty());
    // Flat into the destination: the four files (a JPEG's thumbnail is no companion).
    for (const cameratest::CameraFile& file : files) {
        const std::string copy = out + "/" + fs::path(file.path).filename().string();
        ASSERT_TRUE(Exists(copy)) << copy;
        EXPECT_EQ(ReadText(copy), file.bytes);
        EXPECT_FALSE(Exists(camera + "/" + file.path)) << file.path;
    }
    EXPECT_EQ(engine.History().Entries().size(), files.size());
}

TEST_F(CanonGphoto, CancelDuringAFileLeavesItOnTheCamera)
{
    // Dated 2001, the movie sorts ahead of the oldest standard picture from 2003, so the cancel
    // hits it.
    cameratest::AddLongMovie(camera);
    UseCamera("Canon:Directory Browse");
    CTransfererCanon backend;
    FixedPrompts prompts;
    backend.SetPrompts(&prompts);
    TransferItemList list;
    ASSERT_TRUE(cameratest::ListWithLongMovieFirst(backend, list));
    // No engine plans the copy here, so the destinations must be set before Transfer.
    SetDestinationsIn(list, out);
    prompts.cancelAfterFiles = 1;
    CTransferHistory history;
    backend.Transfer(&history, true, false, list);
    EXPECT_TRUE(Exists(camera + "/DCIM/100CANON/MVI_0001.MOV"));
    EXPECT_FALSE(Exists(out + "/MVI_0001.MOV"));
    // An empty history also shows that no later file was taken after the cancel.
    EXPECT_TRUE(history.Entries().empty());
}

}  // namespace
