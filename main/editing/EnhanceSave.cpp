#include "main/editing/EnhanceSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "framework/FileTimeKeeper.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "main/core/FileHelpers.h"
#include "main/editing/EditHistory.h"
#include "main/editing/MetadataKeeper.h"
#include "main/editing/PictureOutput.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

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

// The lossless routes: crop, red-eye blocks, both, or a plain copy of the source, written to a
// private file of the temporary folder (output) that the save then takes the bytes from.
bool WriteLossless(const std::string& source, const LosslessPlan& plan, const CqvImage& working,
                   const std::string& output)
{
    const CqvCropRect rect{float(plan.crop.left), float(plan.crop.top), float(plan.crop.right),
                           float(plan.crop.bottom)};
    if (plan.hasCrop && plan.points.empty()) return CropJpegLossless(source, rect, output);
    if (!plan.hasCrop && !plan.points.empty())
        return WriteRegions(source, working, plan.points, output);
    if (plan.hasCrop) {
        // A crop followed by red-eye corrections: the points are in the cropped picture's
        // coordinates, so the cropped file is made first and its touched blocks re-encoded.
        const std::string cropped = CreateTempFileWithExt(".jpg");
        const bool written = !cropped.empty() && CropJpegLossless(source, rect, cropped) &&
                             WriteRegions(cropped, working, plan.points, output);
        RemoveFile(cropped);
        return written;
    }
    return CopyFileTo(source, output, false);
}

// Appends the bytes of the file at path to file.
bool AppendFileTo(const std::string& path, platform::AtomicFile& file)
{
    std::FILE* in = platform::OpenRegularFile(path);
    if (!in) return false;
    char buffer[65536];
    bool ok = true;
    size_t got = 0;
    while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = file.Write(std::string_view(buffer, got));
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok;
}

// The lossless route into the output's pixel file; false when the route does not work for
// this picture.
bool SaveLossless(const EnhanceSaveInput& input, const LosslessPlan& plan, CPictureOutput& output)
{
    const std::string written = GetTempFilePath();
    if (written.empty()) return false;
    const bool ok = WriteLossless(input.sourcePath, plan, *input.working, written) &&
                    AppendFileTo(written, output.Pixels());
    RemoveFile(written);
    return ok;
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

    // The file dialog only asks: the picture is written here, pixels and kept metadata into
    // one file that replaces the chosen one once.
    bool writeFailed = false;
    const int format =
        prompts.ChooseFileAndSave(*input.working, input.sourceFormat, path, true, writeFailed);
    if (format == 0) {
        if (!writeFailed) return EnhanceSaveOutcome::Cancelled;
        // A format no saver writes.
        prompts.ReportSaveFailed(path, 0);
        return EnhanceSaveOutcome::Failed;
    }

    (void)platform::RemoveStaleTemporaries(GetFileFolder(path));
    auto output =
        std::make_unique<CPictureOutput>(path, platform::LinksForOutput(input.sourcePath, path));
    bool written = output->Open();
    // An encoder that stops on a failed write into the output's stream leaves the system's
    // reason in errno (a full disk); one that gives up on the picture itself leaves none.
    int encodeError = 0;
    const auto encode = [&](CqvImageSaver& saver) {
        errno = 0;
        const bool encoded = saver.SaveInto(input.working, output->Pixels());
        if (!encoded) encodeError = errno;
        return encoded;
    };
    if (written && format == QV_FILE_JPEG) {
        written = plan.possible && prompts.AskLosslessSave() && SaveLossless(input, plan, *output);
        if (!written) {
            CqvSaverJPEG saver;
            saver.quality = prompts.AskJpegQuality();
            if (saver.quality < 0) return EnhanceSaveOutcome::Cancelled;
            // A lossless attempt that failed half-way must leave nothing in the pixels.
            output = std::make_unique<CPictureOutput>(
                path, platform::LinksForOutput(input.sourcePath, path));
            written = output->Open() && encode(saver);
        }
    } else if (written) {
        const std::unique_ptr<CqvImageSaver> saver = CreateImageSaver(format);
        written = saver && encode(*saver);
    }
    // Only JPEG and TIFF files carry EXIF and IPTC. The thumbnail is made again from the
    // saved picture when the source's block had one.
    const bool carriesMetadata = format == QV_FILE_JPEG || format == QV_FILE_TIFF;
    CMetadataKeeper* kept = input.keepMetadata && carriesMetadata ? &keeper : nullptr;
    if (written && kept && keeper.HasExif()) keeper.UpdateFromImage(*input.working);
    // A block that cannot be written leaves the picture as the encoder wrote it.
    if (written) written = output->Commit(kept);
    if (!written) {
        // The output's own reason when a step of the file failed (no rights, a full disk, a
        // link to a missing folder), else the encoder's.
        const int error = output->Error() != 0 ? output->Error() : encodeError;
        output.reset();
        prompts.ReportSaveFailed(path, error);
        return EnhanceSaveOutcome::Failed;
    }
    (void)sourceTimes.ApplyTo(path);

    savedPath = path;
    return EnhanceSaveOutcome::Saved;
}

std::string EnhanceSaveFailedText(const std::string& path, int error)
{
    const std::string reason = error != 0 ? std::string(std::strerror(error))
                                          : LoadResString(IDS_ENHANCE_SAVE_NOT_ENCODED);
    return FormatResString(IDS_ENHANCE_SAVE_FAILED, path, reason);
}

std::string EnhanceCannotOpenText(const std::string& path)
{
    // Opened without waiting, so that a FIFO at the name does not hold the window.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return FormatResString(IDS_VIEWER_CANNOT_OPEN_REASON, path, std::strerror(error));
    }
    ::close(fd);
    return FormatResString(IDS_VIEWER_CANNOT_OPEN, path);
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
