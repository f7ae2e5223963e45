// The saves that the kill test stops: one run of a tool over the pictures of a folder, each
// saved over itself. The test names a step at which the process kills itself with SIGKILL;
// the steps are the moments around every rename and sync, where a save's files change state.
// With step 0 the run goes to its end and prints how many steps it took; with step -1 it goes
// to its end while the folder is cleared of stale temporaries at every rename.
// Usage: save_kill_child convert|resize|deadpixels|enhance <folder> <step>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "main/editing/BatchProcessor.h"
#include "main/editing/BatchResize.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/EnhanceSave.h"
#include "platform/AtomicFile.h"

namespace {

long g_step = 0;
long g_killAt = 0;
// Step -1: no kill, but at every rename the folder is cleared of stale temporaries first, as
// another process's save in the same folder may do at that very moment.
bool g_cleanAtRename = false;

void Step()
{
    if (++g_step == g_killAt) ::raise(SIGKILL);
}

// Saves over the picture itself, encoded again, as a user does who turns "Avoid Overwrite"
// off and keeps the proposed name.
class OverItselfPrompts : public IEnhanceSavePrompts
{
public:
    void NotifyAvoidOverwrite() override {}
    int ChooseFileAndSave(const CqvImage&, int, std::string& path, bool, bool& failed) override
    {
        failed = false;
        path += ".jpg";
        return QV_FILE_JPEG;
    }
    bool AskLosslessSave() override { return false; }
    int AskJpegQuality() override { return 85; }
    void ReportSaveFailed(const std::string&, int) override {}
};

std::vector<std::string> Pictures(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != '.') files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool RunBatch(BatchTool tool, const std::vector<std::string>& files)
{
    BatchOutputOptions options = BatchOutputOptions::Defaults(tool);
    options.renameFiles = false;
    options.outputToOtherDir = false;
    options.keepExif = true;
    if (tool == BatchTool::Convert) options.SelectFormat(BATCH_FORMAT_JPEG);
    CUnattendedBatchRunPrompts prompts;
    CBatchProcessor run(tool, options, prompts);
    ResizeSizeOptions size;
    size.longerSide = 200;
    CBatchResize resize(size);
    if (tool == BatchTool::Resize) resize.Attach(run);
    return run.Run(files) == BatchRunResult::Completed;
}

bool RunDeadPixels(const std::vector<std::string>& files)
{
    CDeadPixelsMgr& manager = GetDeadPixelsMgr();
    manager.fileOption = CDeadPixelsMgr::FILE_OPTION_OVERWRITE;
    DeadPixelMap map;
    CqvImageLoader loader;
    const CqvImageHeader header = loader.ReadHeader(files.front());
    map.width = header.width;
    map.height = header.height;
    map.cameraKey = map.formatKey = "*";
    map.pixels = {{3, 3}, {40, 17}, {100, 60}};
    manager.Maps() = {map};
    CUnattendedDeadPixelRepairPrompts prompts;
    manager.FixFiles(files, prompts);
    return true;
}

bool RunEnhance(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        std::unique_ptr<CqvImage> picture = CqvImageLoader().Load(file);
        if (!picture) return false;
        picture->Invert();
        EnhanceSaveInput input;
        input.sourcePath = file;
        input.sourceFormat = QV_FILE_JPEG;
        input.working = picture.get();
        input.keepMetadata = true;
        input.avoidOverwrite = false;
        OverItselfPrompts prompts;
        std::string saved;
        if (SaveEnhancedPicture(input, prompts, saved) != EnhanceSaveOutcome::Saved) return false;
    }
    return true;
}

}  // namespace

// The process's own renames and syncs pass through here, so that a step can be any moment
// around them.
int rename(const char* from, const char* to) noexcept
{
    if (g_cleanAtRename) {
        const std::string folder = std::filesystem::path(from).parent_path().string();
        (void)platform::RemoveStaleTemporaries(folder.empty() ? "." : folder);
    }
    Step();
    const int result = ::renameat(AT_FDCWD, from, AT_FDCWD, to);
    Step();
    return result;
}

int fsync(int fd)
{
    Step();
    return ::fdatasync(fd);
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s convert|resize|deadpixels|enhance <folder> <step>\n",
                     argv[0]);
        return 2;
    }
    QApplication qtApp(argc, argv);
    CqvApp app;
    if (!app.InitApp("")) return 3;
    const std::string kind = argv[1];
    const std::vector<std::string> files = Pictures(argv[2]);
    if (files.empty()) return 4;
    g_step = 0;
    g_killAt = std::atol(argv[3]);
    g_cleanAtRename = g_killAt < 0;

    bool done = false;
    if (kind == "convert")
        done = RunBatch(BatchTool::Convert, files);
    else if (kind == "resize")
        done = RunBatch(BatchTool::Resize, files);
    else if (kind == "deadpixels")
        done = RunDeadPixels(files);
    else if (kind == "enhance")
        done = RunEnhance(files);
    std::printf("%ld\n", g_step);
    return done ? 0 : 5;
}
