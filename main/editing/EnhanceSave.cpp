#include "main/editing/EnhanceSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "framework/FileTimeKeeper.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "main/core/FileHelpers.h"
#include "main/editing/EditHistory.h"
#include "main/editing/MetadataKeeper.h"
#include "main/metadata/exif/ExifFile.h"
#include "resources/TextIds.h"

namespace {

// What the history allows to be written without re-encoding the whole picture.
struct LosslessPlan
{
    bool possible = false;
    // A crop made on the block grid, in the source's coordinates.
    bool hasCrop = false;
    CqvIntRect crop;
    // The pixels red-eye corrections changed, in the coordinates of the picture they were
    // made on (the cropped one when a crop came first).
    CqvPointList points;
};

// Walks the undo list from its oldest entry: at most one crop made with its lossless flag, and
// only red-eye corrections after it, can be written from the source file's own blocks.
LosslessPlan AnalyseHistory(const CEditHistory* history, int sourceFormat)
{
    LosslessPlan plan;
    if (sourceFormat != QV_FILE_JPEG) return plan;
    bool seenRedEye = false;
    const size_t count = history ? history->UndoCount() : 0;
    for (size_t i = 0; i < count; ++i) {
        const EditStep& step = history->UndoStep(i);
        if (step.kind == EditKind::RedEye) {
            // The entry keeps its own list: the save only copies it.
            for (const QPoint& p : step.points) plan.points.push_back(CqvPoint{p.x(), p.y()});
            seenRedEye = true;
            continue;
        }
        if (seenRedEye || plan.hasCrop || step.kind != EditKind::Crop || step.value2 != 1)
            return LosslessPlan{};
        plan.crop = CqvIntRect{step.left, step.top, step.right, step.bottom};
        plan.hasCrop = true;
    }
    plan.possible = true;
    return plan;
}

// Whether both paths name the same existing file (a link or another spelling included).
bool IsSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

void RemoveFile(const std::string& path)
{
    if (!path.empty()) ::unlink(path.c_str());
}

// Re-encodes only the blocks that hold the points, from the picture; every other block of the
// input keeps its data. The picture must have the input's size.
bool WriteRegions(const std::string& input, const CqvImage& picture, const CqvPointList& points,
                  const std::string& output)
{
    CqvImageLoader loader;
    const CqvImageHeader header = loader.ReadHeader(input);
    if (header.width != picture.width || header.height != picture.height) return false;
    CqvRegionList regions;
    if (!AlignRegionsToJpegBlocks(input, points, regions)) return false;
    if (regions.empty()) return CopyFileTo(input, output, false);
    return SaveJpegRegions(input, &picture, regions, output);
}

// The lossless routes: crop, red-eye blocks, both, or a plain copy of the source.
bool WriteLossless(const std::string& source, const LosslessPlan& plan, const CqvImage& working,
                   const std::string& output)
{
    // Writing onto the source itself reads from a copy of it, so that the source's bytes are
    // never read while they are being replaced.
    std::string input = source;
    std::string sourceCopy;
    if (IsSameFile(source, output)) {
        sourceCopy = GetTempFilePath();
        if (sourceCopy.empty()) return false;
        if (!CopyFileTo(source, sourceCopy, false)) {
            RemoveFile(sourceCopy);
            return false;
        }
        input = sourceCopy;
    }

    bool written = false;
    const CqvCropRect rect{float(plan.crop.left), float(plan.crop.top), float(plan.crop.right),
                           float(plan.crop.bottom)};
    if (plan.hasCrop && plan.points.empty()) {
        written = CropJpegLossless(input, rect, output);
    } else if (!plan.hasCrop && !plan.points.empty()) {
        written = WriteRegions(input, working, plan.points, output);
    } else if (plan.hasCrop) {
        // A crop followed by red-eye corrections: the points are in the cropped picture's
        // coordinates, so the cropped file is made first and its touched blocks re-encoded.
        const std::string cropped = CreateTempFileWithExt(".jpg");
        written = !cropped.empty() && CropJpegLossless(input, rect, cropped) &&
                  WriteRegions(cropped, working, plan.points, output);
        RemoveFile(cropped);
    } else {
        written = CopyFileTo(input, output, false);
    }
    RemoveFile(sourceCopy);
    return written;
}

// The new file's EXIF thumbnail is made again from its own picture.
void RebuildExifThumbnail(const std::string& path)
{
    CExifFile exif;
    if (!exif.Load(path)) return;
    exif.RebuildThumbnail(false);
    (void)exif.Save();
}

}  // namespace

EnhanceSaveOutcome SaveEnhancedPicture(const EnhanceSaveInput& input, IEnhanceSavePrompts& prompts,
                                       std::string& savedPath)
{
    if (!input.working || !input.working->IsValid()) return EnhanceSaveOutcome::Failed;

    // Read before anything is written: the output may replace the source.
    CMetadataKeeper keeper(input.keepMetadata ? input.sourcePath : std::string());
    const LosslessPlan plan = AnalyseHistory(input.history, input.sourceFormat);

    std::string drive, folder, baseName, ext;
    SplitPath(input.sourcePath, drive, folder, baseName, ext);
    std::string path = drive + folder + baseName;
    if (input.avoidOverwrite) {
        path += LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_SUFFIX);
        prompts.NotifyAvoidOverwrite();
    }

    const CFileTimeKeeper sourceTimes(input.sourcePath);

    bool writeFailed = false;
    const int format = prompts.ChooseFileAndSave(*input.working, input.sourceFormat, path,
                                                 plan.possible, writeFailed);
    if (format == 0) {
        if (!writeFailed) return EnhanceSaveOutcome::Cancelled;
        prompts.ReportSaveFailed(path);
        return EnhanceSaveOutcome::Failed;
    }

    if (format == QV_FILE_JPEG && plan.possible) {
        // The file dialog left the JPEG to us.
        bool written = prompts.AskLosslessSave() &&
                       WriteLossless(input.sourcePath, plan, *input.working, path);
        if (!written) {
            CqvSaverJPEG saver;
            saver.quality = prompts.AskJpegQuality();
            written = saver.Save(input.working, path);
        }
        if (!written) {
            prompts.ReportSaveFailed(path);
            return EnhanceSaveOutcome::Failed;
        }
    }

    // The picture is written; a metadata step that fails leaves it as the encoder wrote it.
    if (input.keepMetadata) {
        (void)keeper.WriteTo(path);
        RebuildExifThumbnail(path);
    }
    (void)sourceTimes.ApplyTo(path);

    savedPath = path;
    return EnhanceSaveOutcome::Saved;
}

namespace {

struct FileStatus
{
    bool exists = false;
    timespec modified{};
    off_t size = 0;

    bool operator==(const FileStatus& other) const
    {
        return exists == other.exists && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && size == other.size;
    }
};

FileStatus ReadStatus(const std::string& path)
{
    FileStatus status;
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) return status;
    status.exists = true;
    status.modified = info.st_mtim;
    status.size = info.st_size;
    return status;
}

}  // namespace

std::unique_ptr<CqvImage> RunExternalEditor(const std::string& editorPath, const CqvImage& working,
                                            IExternalEditorPrompts& prompts)
{
    prompts.NotifyExternalEditor();

    // An editor started on an empty or half-written file could only lose the picture.
    const std::string temp = CreateTempFileWithExt(".tif");
    if (temp.empty()) {
        prompts.ReportHandOverFailed();
        return nullptr;
    }
    CqvSaverTIFF saver;
    if (!saver.Save(&working, temp)) {
        RemoveFile(temp);
        prompts.ReportHandOverFailed();
        return nullptr;
    }
    const FileStatus before = ReadStatus(temp);

    // The editor gets the path as its one argument, never through a shell, so no character of
    // the path or the editor's name can be taken as a command.
    const bool started =
        !editorPath.empty() && QProcess::startDetached(QString::fromStdString(editorPath),
                                                       QStringList{QString::fromStdString(temp)},
                                                       QString::fromStdString(GetFileFolder(temp)));
    if (!started) {
        prompts.ReportEditorNotStarted();
        RemoveFile(temp);
        return nullptr;
    }

    prompts.WaitForEditor();

    if (ReadStatus(temp) == before) {
        RemoveFile(temp);
        return nullptr;
    }
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> picture = loader.Load(temp);
    RemoveFile(temp);
    // The editor's other operations work on 24-bit colour, as after opening and revert.
    if (picture && picture->PixelFormat() != QV_PIXEL_COLOR8 &&
        !ConvertPixelFormat(&picture, QV_PIXEL_COLOR8))
        return nullptr;
    return picture;
}
