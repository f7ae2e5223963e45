#include "main/core/ui/OutputFiles.h"

#include <cstring>
#include <memory>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/formats/QvImageSaverGIF.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "framework/FileTimeKeeper.h"
#include "main/core/FileHelpers.h"
#include "main/core/JpegOptions.h"
#include "main/core/OutputNaming.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "main/metadata/ExifInfo.h"
#include "resources/TextIds.h"

namespace {

void AppendExtensionUnless(std::string& path, const std::string& lowerExt, const char* wanted)
{
    if (lowerExt != wanted) path += wanted;
}

// One file of RotateImageFiles as AutoRotateImage follows it. The run passes over a read-only
// file without failing, so its result alone does not say that the file was turned; the "done"
// stage does, unless the not-lossless question skipped the file.
struct TurnState
{
    const NotLosslessQuestion* notLossless = nullptr;
    bool turned = false;
    bool askedNotLossless = false;
    bool skipped = false;
    bool stopped = false;
    // The file went to the failed stage; failure says why.
    bool failed = false;
    QvRotateFailure failure;
};

int FollowTurn(int, std::string path, int stage, void* extra, intptr_t value)
{
    TurnState& state = *reinterpret_cast<TurnState*>(value);
    if (stage == QV_ROTATE_STAGE_NOT_LOSSLESS) {
        state.askedNotLossless = true;
        int answer = QV_ROTATE_ANSWER_SKIP;
        if (state.notLossless && *state.notLossless)
            answer = (*state.notLossless)(path, *static_cast<int32_t*>(extra));
        if (answer == QV_ROTATE_ANSWER_STOP) state.stopped = true;
        if (answer != QV_ROTATE_ANSWER_REENCODE && answer != QV_ROTATE_ANSWER_STOP) {
            answer = QV_ROTATE_ANSWER_SKIP;
            state.skipped = true;
        }
        return answer;
    }
    if (stage == QV_ROTATE_STAGE_DONE && !state.skipped) state.turned = true;
    if (stage == QV_ROTATE_STAGE_FAILED) {
        state.failed = true;
        if (extra) state.failure = *static_cast<const QvRotateFailure*>(extra);
    }
    return 0;
}

// A long list is cut short: the first paths show the user where to look.
std::string ListedPaths(const std::vector<std::string>& paths)
{
    constexpr size_t kListedPaths = 10;
    std::string listed;
    for (size_t i = 0; i < paths.size() && i < kListedPaths; ++i)
        listed += (i > 0 ? "\n" : "") + paths[i];
    if (paths.size() > kListedPaths) listed += "\n...";
    return listed;
}

// The file dialog asked about replacing the name the user typed; when the format's extension
// was appended after it, the completed name may be another existing file (the original picture
// itself, when the proposal was its name without extension), so the question is asked again.
bool ConfirmCompletedName(const std::string& completed, const std::string& chosen, QWidget* owner)
{
    if (completed == chosen || !FileExists(completed)) return true;
    return ShowMessageText(owner, FormatResString(IDS_OUTPUT_REPLACE_FILE, completed),
                           MB_ICONEXCLAMATION, MB_YESNO) == IDYES;
}

}  // namespace

int SaveImageWithDialog(const CqvImage& image, int format, std::string& path, uint32_t titleId,
                        QWidget* owner, bool callerWrites, bool* writeFailed)
{
    if (writeFailed) *writeFailed = false;
    if (format == 0) format = image.fileFormat != QV_FILE_NONE ? image.fileFormat : QV_FILE_JPEG;

    std::vector<std::string> files;
    if (!ShowImageFileDialog(false, false, files, path, titleId, &format, owner, false)) return 0;
    path = files.front();
    const std::string ext = GetFileExtLower(path);

    std::unique_ptr<CqvImageSaver> saver;
    switch (format) {
        case QV_FILE_BMP:
            AppendExtensionUnless(path, ext, ".bmp");
            saver = std::make_unique<CqvSaverBMP>();
            break;
        case QV_FILE_JPEG:
            if (!IsJpegExtension(ext)) path += ".jpg";
            saver = std::make_unique<CqvSaverJPEG>();
            break;
        case QV_FILE_PNG:
            AppendExtensionUnless(path, ext, ".png");
            saver = std::make_unique<CqvSaverPNG>();
            break;
        case QV_FILE_TIFF:
            if (!IsTiffExtension(ext)) path += ".tif";
            saver = std::make_unique<CqvSaverTIFF>();
            break;
        case QV_FILE_GIF:
            AppendExtensionUnless(path, ext, ".gif");
            saver = std::make_unique<CqvSaverGIF>();
            break;
        default:
            if (writeFailed) *writeFailed = true;
            return 0;
    }
    // Asked once, whatever the format, before the quality: a No leaves nothing else to answer.
    if (!ConfirmCompletedName(path, files.front(), owner)) return 0;
    if (callerWrites) return format;
    if (format == QV_FILE_JPEG) {
        // A cancelled quality is a cancelled save: the chosen file stays as it is.
        const std::optional<int32_t> quality = AskJpegQuality(owner);
        if (!quality) return 0;
        static_cast<CqvSaverJPEG&>(*saver).quality = *quality;
    }
    if (saver->Save(&image, path)) return format;
    if (writeFailed) *writeFailed = true;
    return 0;
}

std::string TurnFailureText(const std::string& path, const QvRotateFailure& failure)
{
    switch (failure.cause) {
        case QvRotateFailure::ReadOnly:
            return FormatResString(IDS_TURN_FAILED_READ_ONLY, path);
        case QvRotateFailure::Unreadable:
            // A file that cannot be opened at all is no broken picture: the system says why.
            if (failure.error != 0)
                return FormatResString(IDS_TURN_FAILED_NOT_READ, path,
                                       std::strerror(failure.error));
            return FormatResString(IDS_TURN_FAILED_UNREADABLE, path);
        case QvRotateFailure::NotWritten:
            break;
    }
    if (failure.error == 0) return FormatResString(IDS_TURN_FAILED_UNKNOWN, path);
    return FormatResString(IDS_TURN_FAILED_NOT_WRITTEN, path, std::strerror(failure.error));
}

AutoRotateOutcome AutoRotateImage(const std::string& path, bool& tagNotReset,
                                  const NotLosslessQuestion& notLossless, QvRotateFailure* failure)
{
    tagNotReset = false;
    int orientation = 0;
    unsigned code = QV_ROTATE_NONE;
    if (IsImageFile(path) && OrientationInPlace(path, orientation))
        code = RotationForExifOrientation(orientation);
    if (code == QV_ROTATE_NONE) return AutoRotateOutcome::Untouched;

    const CFileTimeKeeper times(path);
    CExifInfo exif;
    const bool hasExif = exif.Load(path, false, true);
    TurnState state;
    state.notLossless = &notLossless;
    const bool ran = RotateImageFiles({path}, code, FollowTurn, reinterpret_cast<intptr_t>(&state));
    if (state.stopped) return AutoRotateOutcome::Stopped;
    // A read-only file is one the caller chose to leave; any other failure left the picture
    // stored turned although the user asked to turn it.
    const bool failedTurn = state.failed && state.failure.cause != QvRotateFailure::ReadOnly;
    if (failedTurn && failure) *failure = state.failure;
    if (!ran || !state.turned)
        return state.askedNotLossless || failedTurn ? AutoRotateOutcome::LeftTurned
                                                    : AutoRotateOutcome::Untouched;
    if (hasExif) {
        CExifFile& block = exif.ExifFile();
        block.RebuildThumbnail(false, "");
        block.SetOrientation(1);
        // The turn stands either way; a block that cannot be written back keeps its old
        // orientation tag, which the user is told at the end.
        if (!block.Save()) tagNotReset = true;
    }
    times.Restore();
    return AutoRotateOutcome::Turned;
}

void ShowOrientationNotReset(const std::vector<std::string>& paths, QWidget* owner)
{
    if (paths.empty()) return;
    ShowMessageText(owner, FormatResString(IDS_ORIENTATION_NOT_RESET, ListedPaths(paths)),
                    MB_ICONEXCLAMATION, MB_OK);
}

void ShowLeftTurned(const std::vector<std::string>& paths, QWidget* owner)
{
    if (paths.empty()) return;
    ShowMessageText(owner, FormatResString(IDS_AUTO_ROTATE_LEFT_TURNED, ListedPaths(paths)),
                    MB_ICONEXCLAMATION, MB_OK);
}

void AutoRotateImages(const std::vector<std::string>& files, QWidget* owner,
                      AutoRotateCallback callback, void* context)
{
    CJobProgressWindow job(owner);
    AutoRotateImages(job, files, callback, context);
}

void AutoRotateImages(CJobProgressWindow& job, const std::vector<std::string>& files,
                      AutoRotateCallback callback, void* context)
{
    // Turned pictures whose tag still asks for the turn: every viewer would turn them again.
    std::vector<std::string> tagNotReset;
    // Pictures still stored turned: their tag still tells viewers, but the command did not do
    // its job for them.
    std::vector<std::string> leftTurned;
    const std::string text = LoadResString(IDS_AUTO_ROTATING);
    job.Run([&](CWorker::CJobContext& run) {
        // Asked once for the run, at the first picture that needs it; the answer holds for the
        // rest. A question the job could not ask (it was cancelled) stops the run.
        int decided = 0;
        int32_t quality = 0;
        const NotLosslessQuestion ask = [&](const std::string& path, int32_t& wanted) {
            if (decided == 0) {
                if (!run.Call([&] {
                        const int reply = ShowMessageText(
                            job.ProgressWindow() ? job.ProgressWindow() : job.Owner(),
                            FormatResString(IDS_AUTO_ROTATE_NOT_LOSSLESS, path), MB_ICONQUESTION,
                            MB_YESNO);
                        decided =
                            reply == IDYES ? QV_ROTATE_ANSWER_REENCODE : QV_ROTATE_ANSWER_SKIP;
                    }))
                    return int(QV_ROTATE_ANSWER_STOP);
                quality = JpegOptions::Load().quality;
            }
            wanted = quality;
            return decided;
        };
        job.OpenProgress(run, static_cast<int>(files.size()));
        job.ShowText(run, text);
        for (const std::string& path : files) {
            // A file in hand is turned whole; the next one is not begun after a Cancel.
            if (run.IsCancelled()) break;
            bool notReset = false;
            bool stop = false;
            QvRotateFailure failure;
            failure.cause = QvRotateFailure::ReadOnly;
            switch (AutoRotateImage(path, notReset, ask, &failure)) {
                case AutoRotateOutcome::Turned:
                    if (notReset) tagNotReset.push_back(path);
                    if (callback && !callback(path, context)) stop = true;
                    break;
                case AutoRotateOutcome::LeftTurned:
                    // One whose turn failed is named with the reason.
                    leftTurned.push_back(failure.cause == QvRotateFailure::ReadOnly
                                             ? path
                                             : TurnFailureText(path, failure));
                    break;
                case AutoRotateOutcome::Stopped:
                    stop = true;
                    break;
                case AutoRotateOutcome::Untouched:
                    break;
            }
            job.Step(run);
            if (stop) break;
        }
        job.CloseProgress(run);
    });
    ShowOrientationNotReset(tagNotReset, job.Owner());
    ShowLeftTurned(leftTurned, job.Owner());
}
