// A download through the engine from a camera that is not a drive gives the same folders, names,
// bytes and times as the same files taken from a memory card by the mass-storage back-end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "main/download/TransfererWIA.h"
#include "main/download/tests/DirectoryCameraSupport.h"
#include "main/download/tests/TransferTestSupport.h"
#include "resources/TextIds.h"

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

namespace {

// Prompts that answer the question whether to keep the pictures on the camera, may cancel the
// description asked for each file, and record what they were shown.
class TwoPassPrompts : public FixedPrompts
{
public:
    bool keepOnCamera = false;
    bool cancelDescription = false;
    // The progress window's Cancel is pressed once, as the file of this number (from 1) begins.
    size_t cancelAtFile = 0;
    bool cancelPressed = false;
    std::vector<uint32_t> questions;
    std::vector<std::string> opened;

    bool AskQuestion(uint32_t textId, TransferMessageIcon, TransferButtons buttons, bool) override
    {
        questions.push_back(textId);
        if (textId == IDS_ASK_KEEP_ON_CAMERA) return keepOnCamera;
        return buttons != TransferButtons::YesNoDefaultNo;
    }
    int AskDescription(const DescriptionRequest&, OleDate&, std::string&) override
    {
        return cancelDescription ? DescriptionCancelled : DescriptionConfirmed;
    }
    void OpenFolder(const std::string& folder) override { opened.push_back(folder); }
    void SetProgressText(const std::string& text) override
    {
        FixedPrompts::SetProgressText(text);
        if (texts.size() == cancelAtFile) cancelPressed = true;
    }
    bool PumpProgress() override { return std::exchange(cancelPressed, false); }
};

// Downloads from a camera whose file names need values read from the pictures: the pictures
// are staged beside their destination, and a move takes a picture off the camera only once it
// is in its place.
class TwoPassDownload : public CameraDownloadEndToEnd
{
protected:
    void SetUp() override
    {
        CameraDownloadEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        runtime = std::string(std::getenv("XDG_RUNTIME_DIR"));
        app.WriteProfileInt("Camera", "Type", CameraWia);
        app.WriteProfileString("Transfer", "Destination", out);
        app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
        app.WriteProfileString("Mask and Renaming", "Mask", out + "/[%Y-%m-%d]");
        app.WriteProfileBool("Mask and Renaming", "Rename Files", true);
        fs::remove(CTransferHistory::DefaultPath());
    }

    // Everything in the runtime folder, which a download must leave alone.
    std::vector<std::string> Runtime() const { return Tree(runtime); }

    // One download as the download window runs it.
    bool Download(TwoPassPrompts& prompts, const std::string& mask, bool move,
                  std::vector<std::string>* recorded = nullptr)
    {
        app.WriteProfileString("Mask and Renaming", "Renaming Mask", mask);
        CFileTransferer engine;
        engine.SetPrompts(&prompts);
        engine.ApplySettings();
        if (!engine.ListCameraFiles(false)) return false;
        const bool result = engine.TransferFiles(move, false);
        if (recorded)
            for (const TransferHistoryEntry& entry : engine.History().Entries())
                recorded->push_back(entry.source);
        return result;
    }

    // The private folders a run made in the destination.
    std::vector<std::string> Staging() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().filename().string().rfind(".lumbra-download-", 0) == 0)
                found.push_back(entry.path().string());
        return found;
    }

    std::string runtime;
};

}  // namespace

// A move, "No" to keeping the pictures on the camera, and one picture whose place is taken
// (an older file the user keeps): the three others are in their places with the camera's bytes
// and are off the camera; the fourth stays on the camera, its staged copy is kept in a private
// folder in the destination and that folder is named to the user; the history knows the three.
// Nothing goes through the runtime folder.
TEST_F(TwoPassDownload, AMoveTakesAPictureOffTheCameraOnlyOnceItIsInPlace)
{
    const std::string mask = "%{width}x%{height}_%{num:2}.%{ext}";
    cameratest::ScopedCameras cameras({camera});
    const std::vector<std::string> runtimeBefore = Runtime();
    // A copy first shows where each picture goes, with what bytes.
    {
        TwoPassPrompts prompts;
        ASSERT_TRUE(Download(prompts, mask, false));
    }
    const std::string reference = root + "/reference";
    fs::rename(out, reference);
    const std::vector<std::string> targets = Tree(reference);
    ASSERT_EQ(targets.size(), 4u) << testing::PrintToString(targets);
    ASSERT_EQ(targets.back().substr(0, 22), "[2024-05-06]/101NIKON/");
    const std::string taken = out + "/" + targets.back();
    WriteText(taken, "the user's older picture");
    fs::remove(CTransferHistory::DefaultPath());

    TwoPassPrompts prompts;
    std::vector<std::string> recorded;
    ASSERT_TRUE(Download(prompts, mask, true, &recorded));
    ASSERT_FALSE(prompts.questions.empty());
    EXPECT_EQ(prompts.questions.front(), IDS_ASK_KEEP_ON_CAMERA);
    EXPECT_EQ(prompts.overwriteAsked, std::vector<std::string>{taken});

    // The camera keeps only the picture that did not reach its place.
    EXPECT_EQ(Tree(camera), std::vector<std::string>{"DCIM/101NIKON/DSCN0003.JPG"});
    EXPECT_EQ(ReadText(taken), "the user's older picture");
    for (size_t i = 0; i + 1 < targets.size(); ++i)
        EXPECT_EQ(QProcess::execute("cmp", {QString::fromStdString(out + "/" + targets[i]),
                                            QString::fromStdString(reference + "/" + targets[i])}),
                  0)
            << targets[i];
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.CR2",
                                        "DCIM/100CANON/IMG_0002.WAV"}));

    // The staged copy of the fourth is in a private folder of the destination, named.
    const std::vector<std::string> staging = Staging();
    ASSERT_EQ(staging.size(), 1u);
    ASSERT_EQ(prompts.messageDetails.size(), 1u) << testing::PrintToString(prompts.messages);
    EXPECT_EQ(prompts.messages.back(), IDS_STAGED_FILES_KEPT);
    EXPECT_EQ(prompts.messageDetails.back(), staging.front());
    EXPECT_EQ(Tree(staging.front()), std::vector<std::string>{"101NIKON/DSCN0003.JPG"});
    EXPECT_EQ(QProcess::execute("cmp",
                                {QString::fromStdString(staging.front() + "/101NIKON/DSCN0003.JPG"),
                                 QString::fromStdString(camera + "/DCIM/101NIKON/DSCN0003.JPG")}),
              0);
    EXPECT_EQ(Runtime(), runtimeBefore);
}

// Runs that end early or stop half way. A description prompt cancelled after the pictures were
// staged: nothing is placed, the camera keeps everything despite the move, and the user is told
// where the staged copies are. A Cancel on the progress after two files: those two are in place
// and off the camera, the others stay on it, and the private folder is gone.
TEST_F(TwoPassDownload, EarlyEndsKeepTheCameraWholeAndTellWhereTheCopiesAre)
{
    cameratest::ScopedCameras cameras({camera});
    const std::vector<std::string> runtimeBefore = Runtime();
    const std::vector<std::string> onCamera = Tree(camera);
    ASSERT_EQ(onCamera.size(), 4u);
    {
        TwoPassPrompts prompts;
        prompts.cancelDescription = true;
        EXPECT_FALSE(Download(prompts, "%{width}x%{height}_%P.%{ext}", true));
        EXPECT_EQ(Tree(camera), onCamera);
        const std::vector<std::string> staging = Staging();
        ASSERT_EQ(staging.size(), 1u);
        EXPECT_EQ(prompts.messages, std::vector<uint32_t>{IDS_STAGED_FILES_KEPT});
        EXPECT_EQ(prompts.messageDetails, std::vector<std::string>{staging.front()});
        EXPECT_EQ(prompts.opened.size(), 1u);
        EXPECT_EQ(Tree(staging.front()).size(), 4u);
        // Nothing reached a place of its own.
        for (const std::string& path : Tree(out))
            EXPECT_EQ(path.rfind(".lumbra-download-", 0), 0u) << path;
        fs::remove_all(out);
    }
    {
        TwoPassPrompts prompts;
        // As the second file comes: it is either not staged or the last one staged.
        prompts.cancelAtFile = 2;
        EXPECT_TRUE(Download(prompts, "%{width}x%{height}_%{num:2}.%{ext}", true));
        const size_t placed = Tree(out).size();
        EXPECT_TRUE(placed == 1 || placed == 2) << testing::PrintToString(Tree(out));
        EXPECT_EQ(Tree(camera).size(), 4 - placed) << testing::PrintToString(Tree(camera));
        ASSERT_FALSE(Tree(camera).empty());
        EXPECT_EQ(Tree(camera).back(), "DCIM/101NIKON/DSCN0003.JPG");
        EXPECT_TRUE(Staging().empty());
        EXPECT_TRUE(prompts.messages.empty()) << testing::PrintToString(prompts.messages);
    }
    EXPECT_EQ(Runtime(), runtimeBefore);
}
