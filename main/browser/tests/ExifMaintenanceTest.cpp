// The EXIF maintenance runs as jobs: they stop before the next file once cancelled, and a
// failure the prompts answer with "stop" ends the run there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/Worker.h"
#include "main/browser/ExifMaintenance.h"
#include "main/metadata/ExifInfo.h"
#include "resources/TextIds.h"
#include "testsupport/FixturePaths.h"

namespace fs = std::filesystem;

namespace {

// Prompts that keep what they were told; the run is cancelled when it starts on cancelAt, and
// failures answer goOn.
class CRecordingPrompts final : public IExifMaintenancePrompts
{
public:
    CRecordingPrompts(CWorker& worker, std::string cancelAt, bool goOn)
        : m_worker(worker), m_cancelAt(std::move(cancelAt)), m_goOn(goOn)
    {
    }
    void Working(const std::string& path) override
    {
        worked.push_back(fs::path(path).filename().string());
        if (path == m_cancelAt) m_worker.Cancel();
    }
    bool Failed(uint32_t textId, const std::string& path, int /*error*/) override
    {
        failed.emplace_back(textId, fs::path(path).filename().string());
        return m_goOn;
    }

    std::vector<std::string> worked;
    std::vector<std::pair<uint32_t, std::string>> failed;

private:
    CWorker& m_worker;
    std::string m_cancelAt;
    bool m_goOn;
};

bool HasThumbnail(const std::string& path)
{
    CExifInfo info;
    return info.Load(path) && info.ExifFile().HasThumbnail();
}

class ExifMaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("exif-maintenance-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Copy(const std::string& fixture, const std::string& name)
    {
        const fs::path path = folder / name;
        fs::copy_file(testsupport::FixturePath(fixture), path);
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        return path.string();
    }

    // Runs the job on a worker and waits for it; the number of files it finished.
    template <typename Run>
    int RunJob(CWorker& worker, Run run)
    {
        int done = -1;
        worker.Schedule(&receiver, [&](CWorker::CJobContext& context) { done = run(context); });
        EXPECT_TRUE(worker.Wait(20000));
        return done;
    }

    fs::path folder;
    QObject receiver;
};

TEST_F(ExifMaintenanceTest, ACancelledRunFinishesTheFileInHandAndLeavesTheRest)
{
    const std::vector<std::string> files = {Copy("GPS.jpg", "a.jpg"), Copy("GPS.jpg", "b.jpg"),
                                            Copy("GPS.jpg", "c.jpg")};
    ASSERT_TRUE(HasThumbnail(files[2]));
    CWorker worker;
    CRecordingPrompts prompts(worker, files[1], true);
    EXPECT_EQ(RunJob(worker,
                     [&](CWorker::CJobContext& context) {
                         return RewriteExif(context, ExifRewrite::RemoveThumbnail, files, prompts);
                     }),
              2);
    EXPECT_EQ(prompts.worked, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(HasThumbnail(files[0]));
    EXPECT_FALSE(HasThumbnail(files[1]));
    EXPECT_TRUE(HasThumbnail(files[2]));
}

// An unreadable picture, a companion that is missing (passed over in silence) and one that is
// no picture: each failure names its file, and "stop" ends the run at the first.
TEST_F(ExifMaintenanceTest, FailuresAreToldAndStopTheRunWhenAnsweredSo)
{
    const std::string broken = (folder / "broken.jpg").string();
    std::ofstream(broken, std::ios::binary) << "\xFF\xD8\xFF\xE1 not a picture";
    const std::string good = Copy("GPS.jpg", "good.jpg");
    const std::vector<ExifTransfer> exports = {{broken, ExifCompanionPath(broken)},
                                               {good, ExifCompanionPath(good)}};
    const std::vector<ExifTransfer> imports = {{good, (folder / "missing.exif").string()},
                                               {good, broken},
                                               {good, ExifCompanionPath(good)}};
    struct Case
    {
        bool goOn;
        int exported;
        int imported;
    };
    for (const Case c : {Case{true, 2, 3}, Case{false, 1, 2}}) {
        SCOPED_TRACE(c.goOn);
        fs::remove(ExifCompanionPath(good));
        CWorker worker;
        CRecordingPrompts prompts(worker, std::string(), c.goOn);
        EXPECT_EQ(RunJob(worker,
                         [&](CWorker::CJobContext& context) {
                             return ExportExifBlocks(context, exports, prompts);
                         }),
                  c.exported);
        EXPECT_EQ(fs::exists(ExifCompanionPath(good)), c.goOn);
        EXPECT_EQ(RunJob(worker,
                         [&](CWorker::CJobContext& context) {
                             return ImportExifBlocks(context, imports, prompts);
                         }),
                  c.imported);
        EXPECT_EQ(prompts.failed, (std::vector<std::pair<uint32_t, std::string>>{
                                      {IDS_BROWSER_EXIF_UNREADABLE, "broken.jpg"},
                                      {IDS_BROWSER_EXIF_UNREADABLE, "broken.jpg"}}));
    }
}

}  // namespace
