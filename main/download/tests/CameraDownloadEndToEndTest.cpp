// A download through the engine from a camera that is not a drive gives the same folders, names,
// bytes and times as the same files taken from a memory card by the mass-storage back-end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>

#include "main/download/TransfererWIA.h"
#include "main/download/tests/DirectoryCameraSupport.h"
#include "main/download/tests/TransferTestSupport.h"

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

class CameraDownloadEndToEnd : public cameratest::StandardCameraTest
{
protected:
    void SetUp() override
    {
        StandardCameraTest::SetUp();
        if (IsSkipped()) return;
        // The card holds the same files; its DCIM folder is what the camera's files are named
        // below ("Memory Card Directory").
        cameratest::MakeCameraFolder(card, files);
        CFileTransferer::SetTransfererFactory([](int type, int) -> std::unique_ptr<ITransferer> {
            if (type == CameraWia) return std::make_unique<CTransfererWIA>();
            return nullptr;
        });
    }
    void TearDown() override { CFileTransferer::SetTransfererFactory({}); }

    // One download with the engine as the download window runs it (copy, sub-folders kept).
    // The history names the files as the back-end listed them.
    void Download(int type, const std::string& destination, bool rename, const std::string& mask,
                  std::vector<std::string>& recorded)
    {
        app.WriteProfileInt("Camera", "Type", type);
        app.WriteProfileString("Transfer", "Source", card + "/DCIM");
        app.WriteProfileString("Transfer", "Destination", destination);
        app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
        app.WriteProfileString("Mask and Renaming", "Mask", destination + "/[%Y-%m-%d] %P");
        app.WriteProfileBool("Mask and Renaming", "Rename Files", rename);
        app.WriteProfileString("Mask and Renaming", "Renaming Mask", mask);
        app.DeleteProfileValue("Transfer", "Previous Date");
        app.DeleteProfileValue("Transfer", "Previous Desc");
        fs::remove(CTransferHistory::DefaultPath());
        CFileTransferer engine;
        FixedPrompts prompts;
        engine.SetPrompts(&prompts);
        engine.ApplySettings();
        ASSERT_TRUE(engine.ListCameraFiles(false));
        ASSERT_EQ(engine.Files().size(), 4u);
        ASSERT_TRUE(engine.TransferFiles(false, false));
        EXPECT_TRUE(prompts.failures.empty());
        for (const TransferHistoryEntry& entry : engine.History().Entries())
            recorded.push_back(entry.source);
    }
};

TEST_F(CameraDownloadEndToEnd, SameTreeAsFromACard)
{
    const struct
    {
        bool rename;
        std::string mask;
    } cases[] = {
        {false, ""},
        {true, "%Y%m%d_%h%u%s_%{num:3}.%{EXT}"},
        // Named by picture values: the camera's files come through a temporary folder first.
        {true, "%{width}x%{height}_%{num:2}.%{ext}"},
    };
    cameratest::ScopedCameras cameras({camera});
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const std::string fromCard = root + "/card-" + std::to_string(run);
        const std::string fromCamera = root + "/camera-" + std::to_string(run);
        ++run;
        std::vector<std::string> cardHistory, cameraHistory;
        Download(CameraMassStorage, fromCard, c.rename, c.mask, cardHistory);
        Download(CameraWia, fromCamera, c.rename, c.mask, cameraHistory);
        EXPECT_EQ(cardHistory.size(), 4u);
        // Each camera file once, and nothing of the temporary folder a two-pass run goes through.
        EXPECT_EQ(cameraHistory.size(), 4u);
        for (const char* source : {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.CR2",
                                   "DCIM/100CANON/IMG_0002.WAV", "DCIM/101NIKON/DSCN0003.JPG"})
            EXPECT_EQ(std::count(cameraHistory.begin(), cameraHistory.end(), source), 1) << source;

        const std::vector<std::string> tree = Tree(fromCard);
        ASSERT_EQ(tree.size(), 4u);
        EXPECT_EQ(Tree(fromCamera), tree);
        for (const std::string& path : tree) {
            const std::string a = fromCard + "/" + path, b = fromCamera + "/" + path;
            EXPECT_EQ(
                QProcess::execute("cmp", {QString::fromStdString(a), QString::fromStdString(b)}), 0)
                << path;
            struct stat sa
            {
            }, sb{};
            ASSERT_EQ(::stat(a.c_str(), &sa), 0);
            ASSERT_EQ(::stat(b.c_str(), &sb), 0);
            EXPECT_EQ(sa.st_mtime, sb.st_mtime) << path;
        }
        // The folders are the shooting days' (the empty description leaves no blank).
        EXPECT_EQ(tree.front().substr(0, 13), "[2003-12-04]/");
        EXPECT_EQ(tree.back().substr(0, 13), "[2024-05-06]/");
        // The camera's folders below DCIM are kept as on the card.
        EXPECT_EQ(tree.front().substr(0, 22), "[2003-12-04]/100CANON/");
        EXPECT_EQ(tree.back().substr(0, 22), "[2024-05-06]/101NIKON/");
    }
    // A copy leaves the camera as it was.
    EXPECT_EQ(Tree(camera).size(), 4u);
}

}  // namespace
