#include "main/browser/ExifMaintenance.h"

#include <unistd.h>

#include <cerrno>

#include <memory>
#include <type_traits>

#include "framework/FileTimeKeeper.h"
#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/core/FileHelpers.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/iptc/IptcData.h"
#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "resources/TextIds.h"

namespace {

// Writes the block into a new companion file: a 1 x 1 pixel colour JPEG that carries it. The
// companion is replaced only once it is complete, so a failed write leaves an older one as it
// was and never a companion without EXIF.
bool WriteExifCompanion(CExifFile& exif, const std::string& target)
{
    platform::AtomicFile companion(target, platform::Links::Replace);
    if (!companion.Open()) return false;

    std::string pixelPath;
    const int pixelFile = platform::CreateTemporaryBeside(target, 0600, pixelPath);
    if (pixelFile < 0) return false;
    bool written = false;
    if (std::unique_ptr<CqvImage> pixel = CreateImage(3, 1, 1, true)) {
        CqvSaverJPEG saver;
        written = saver.Save(pixel.get(), pixelPath) &&
                  exif.WriteTo(companion.TemporaryPath(), pixelPath) && companion.Commit();
    }
    ::unlink(pixelPath.c_str());
    ::close(pixelFile);
    return written;
}

// False: a failure the user chose to stop at.
bool RewriteOne(ExifRewrite what, const std::string& file, IExifMaintenancePrompts& prompts)
{
    CExifInfo info;
    const bool loaded = info.Load(file);
    CExifFile& exif = info.ExifFile();
    // The EXIF of a raw or movie file lives in its ".thm" companion: that file is the one the
    // thumbnail commands rewrite, and its times are the ones kept.
    const bool fromCompanion =
        loaded && !exif.fileName.empty() && !platform::IsSameFile(exif.fileName, file);
    const std::string written = fromCompanion ? exif.fileName : file;
    const CFileTimeKeeper times(what != ExifRewrite::RemoveExif ? written : file);
    // A writer that fails without a system error leaves errno at 0: its message says all.
    errno = 0;
    if (what == ExifRewrite::RemoveExif) {
        if (fromCompanion && ::unlink(written.c_str()) != 0 && errno != ENOENT)
            return prompts.Failed(IDS_BROWSER_EXIF_THM_NOT_DELETED, written, errno);
        // A raw file is only ever read: rewriting its container could lose the picture.
        if (CExifFile::IsReadOnlyPicture(file)) return true;
        errno = 0;
        if (!RemoveExif(file)) return prompts.Failed(IDS_BROWSER_EXIF_NOT_WRITTEN, file, errno);
    } else if (loaded) {
        if (what == ExifRewrite::RemoveThumbnail)
            exif.ClearThumbnail();
        else
            exif.RebuildThumbnail(true);
        errno = 0;
        if (!exif.Save()) return prompts.Failed(IDS_BROWSER_EXIF_NOT_WRITTEN, written, errno);
    }
    times.Restore();
    return true;
}

// False: a failure the user chose to stop at.
bool ExportOne(const ExifTransfer& transfer, IExifMaintenancePrompts& prompts)
{
    // The companion replaces what is at its path: never the picture it is made from.
    if (platform::IsSameFile(transfer.companion, transfer.picture))
        return prompts.Failed(IDS_BROWSER_EXIF_OWN_PICTURE, transfer.companion, 0);
    CExifInfo info;
    if (!info.Load(transfer.picture))
        return prompts.Failed(IDS_BROWSER_EXIF_UNREADABLE, transfer.picture, 0);
    errno = 0;
    if (!WriteExifCompanion(info.ExifFile(), transfer.companion))
        return prompts.Failed(IDS_BROWSER_EXIF_NOT_WRITTEN, transfer.companion, errno);
    return true;
}

bool ImportOne(const ExifTransfer& transfer, IExifMaintenancePrompts& prompts)
{
    if (!FileExists(transfer.companion)) return true;
    CExifInfo info;
    if (!info.Load(transfer.companion))
        return prompts.Failed(IDS_BROWSER_EXIF_UNREADABLE, transfer.companion, 0);
    CExifFile& exif = info.ExifFile();
    // The companion's thumbnail shows its 1 x 1 pixel: the picture gets its own.
    if (exif.HasThumbnail()) {
        CqvImageLoader loader;
        const std::unique_ptr<CqvImage> picture = loader.Load(transfer.picture);
        exif.SetThumbnail(picture.get());
    }
    const CFileTimeKeeper times(transfer.picture);
    errno = 0;
    if (!exif.SaveTo(transfer.picture))
        return prompts.Failed(IDS_BROWSER_EXIF_NOT_WRITTEN, transfer.picture, errno);
    times.Restore();
    return true;
}

// The loop every run shares: step returns false to stop.
template <typename Item, typename Step>
int ForEachFile(CWorker::CJobContext& context, const std::vector<Item>& items,
                IExifMaintenancePrompts& prompts, Step step)
{
    const int count = static_cast<int>(items.size());
    int done = 0;
    for (const Item& item : items) {
        if (context.IsCancelled()) break;
        if constexpr (std::is_same_v<Item, ExifTransfer>)
            prompts.Working(item.picture);
        else
            prompts.Working(item);
        const bool goOn = step(item);
        context.ReportProgress(++done, count);
        if (!goOn) break;
    }
    return done;
}

}  // namespace

std::string ExifCompanionPath(const std::string& path)
{
    std::string companion = path;
    ChangeFileExt(companion, ".exif");
    return companion;
}

bool CanCarryQuickThumbnail(const std::string& path)
{
    if (IsJpegOrTiffFile(path)) return true;
    if (!IsRawFile(path) && !IsVideoFile(path)) return false;
    for (const char* ext : {".thm", ".THM"}) {
        std::string companion = path;
        ChangeFileExt(companion, ext);
        if (FileExists(companion)) return true;
    }
    return false;
}

int RewriteExif(CWorker::CJobContext& context, ExifRewrite what,
                const std::vector<std::string>& files, IExifMaintenancePrompts& prompts)
{
    return ForEachFile(context, files, prompts,
                       [&](const std::string& file) { return RewriteOne(what, file, prompts); });
}

int ExportExifBlocks(CWorker::CJobContext& context, const std::vector<ExifTransfer>& transfers,
                     IExifMaintenancePrompts& prompts)
{
    return ForEachFile(context, transfers, prompts,
                       [&](const ExifTransfer& each) { return ExportOne(each, prompts); });
}

int ImportExifBlocks(CWorker::CJobContext& context, const std::vector<ExifTransfer>& transfers,
                     IExifMaintenancePrompts& prompts)
{
    return ForEachFile(context, transfers, prompts,
                       [&](const ExifTransfer& each) { return ImportOne(each, prompts); });
}

bool RemoveMetadata(const std::string& file, bool exifToo)
{
    const CFileTimeKeeper times(file);
    const bool removed = (!exifToo || RemoveExif(file)) && RemoveIptc(file);
    times.Restore();
    return removed;
}
