#include "main/editing/DeadPixelsMgr.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/image/QvImage.h"
#include "imaging/ops/QvDeadPixels.h"
#include "main/core/FileHelpers.h"
#include "main/editing/MetadataKeeper.h"
#include "main/editing/PictureOutput.h"
#include "main/metadata/ExifInfo.h"
#include "platform/AtomicFile.h"
#include "main/editing/EditingOptions.h"
#include "platform/FileOps.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

namespace {

// Far above any real map (a few thousand positions); a larger file is read up to this size,
// as if it ended there.
constexpr size_t kMaxMapFileSize = size_t(256) << 20;
// Numbered backups tried before a copy of an original counts as failed.
constexpr int kMaxBackupNumber = 1000;

std::string ReadMapFile(const std::string& path)
{
    std::string bytes;
    std::FILE* file = platform::OpenRegularFile(path);
    if (!file) return bytes;
    char buffer[65536];
    while (bytes.size() < kMaxMapFileSize) {
        const size_t wanted = std::min(sizeof buffer, kMaxMapFileSize - bytes.size());
        const size_t got = std::fread(buffer, 1, wanted, file);
        bytes.append(buffer, got);
        if (got < wanted) break;
    }
    std::fclose(file);
    return bytes;
}

// Copies the original to backup without ever replacing a file there: a backup left by an
// earlier repair (or another picture's) stays, and this one takes "name (2).ext" ... instead.
// The path of the copy, or "" when no copy could be made.
std::string CopyOriginal(const std::string& original, const std::string& backup)
{
    for (int number = 1; number <= kMaxBackupNumber; ++number) {
        const std::string candidate =
            number == 1 ? backup : platform::CollisionName(backup, number);
        if (CopyFileTo(original, candidate, true)) return candidate;
        if (errno != EEXIST) return std::string();
    }
    return std::string();
}

// The sub-folder setting as a relative path: a typed backslash separates too, and leading
// separators do not make it absolute.
std::string RelativeFolder(std::string folder)
{
    for (char& c : folder)
        if (c == '\\') c = '/';
    const size_t first = folder.find_first_not_of('/');
    return first == std::string::npos ? std::string() : folder.substr(first);
}

}  // namespace

CDeadPixelsMgr::CDeadPixelsMgr()
{
    using O = DeadPixelsOptions;
    static_assert(O::kFileOption.defaultValue == FILE_OPTION_MOVE &&
                  O::kFileOption.maximum == FILE_OPTION_RENAME &&
                  O::kMoveTarget.defaultValue == TARGET_ORIGINAL &&
                  O::kRenameTarget.defaultValue == TARGET_REPAIRED);
    Bind(m_settings, O::kFileOption, &fileOption);
    Bind(m_settings, O::kMoveTarget, &moveTarget);
    Bind(m_settings, O::kMoveFolder, &moveFolder);
    Bind(m_settings, O::kRenameTarget, &renameTarget);
    Bind(m_settings, O::kRenamePrefix, &renamePrefix);
    Bind(m_settings, O::kRenameSuffix, &renameSuffix);
}

CDeadPixelsMgr::~CDeadPixelsMgr() = default;

void CDeadPixelsMgr::ReloadOptions()
{
    m_settings.Load();
    m_settings.Save();
}

std::string CDeadPixelsMgr::GetMapFilePath() { return GetAppDataFolder(true) + "deadpixels.ini"; }

void CDeadPixelsMgr::LoadMaps()
{
    const std::string bytes = ReadMapFile(GetMapFilePath());
    m_maps = ParseDeadPixelMaps(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool CDeadPixelsMgr::SaveMaps()
{
    const std::string path = GetMapFilePath();
    if (m_maps.empty()) return std::remove(path.c_str()) == 0 || errno == ENOENT;
    return platform::WriteFileAtomically(path, FormatDeadPixelMaps(m_maps),
                                         platform::Links::Follow);
}

void CDeadPixelsMgr::GetCameraKey(const std::string& path, std::string& cameraKey,
                                  std::string& formatKey)
{
    CExifInfo exif;
    // A file without EXIF names no camera: the keys come out empty below.
    (void)exif.Load(path);
    const std::string make = exif.Make() ? exif.Make()->value : std::string();
    const std::string model = exif.Model() ? exif.Model()->value : std::string();
    if (exif.CompressedBitsPerPixel() && formatKey.empty())
        formatKey = exif.CompressedBitsPerPixel()->value;
    // The thumbnail's place in the block differs between the quality modes of many cameras.
    if (exif.ThumbnailOffset()) formatKey = exif.ThumbnailOffset()->value;

    cameraKey = make + " " + model;
    if (cameraKey == " ") {
        cameraKey.clear();
        formatKey.clear();
        return;
    }
    CqvImageLoader loader;
    const CqvImageHeader header = loader.ReadHeader(path);
    if (header.fileFormat == QV_FILE_TIFF)
        formatKey = "TIFF";
    else if (header.fileFormat == QV_FILE_JPEG && formatKey.empty())
        formatKey = "JPEG";
    // The file keeps keys no longer than this, so a picture's keys must compare in that form.
    cameraKey = BoundDeadPixelKey(cameraKey);
    formatKey = BoundDeadPixelKey(formatKey);
}

const DeadPixelMap* CDeadPixelsMgr::FindBestMap(int32_t width, int32_t height,
                                                const std::string& cameraKey,
                                                const std::string& formatKey) const
{
    const DeadPixelMap* best = nullptr;
    int bestScore = 0;
    for (const DeadPixelMap& map : m_maps) {
        if (map.width != width || map.height != height) continue;
        int score = 0;
        if (map.cameraKey == cameraKey)
            score = 2;
        else if (map.cameraKey == "*")
            score = 1;
        else
            continue;
        if (map.formatKey == formatKey)
            score += 2;
        else if (map.formatKey == "*")
            score += 1;
        // A later map must score higher to win.
        if (score > bestScore) {
            best = &map;
            bestScore = score;
        }
    }
    return best;
}

std::unique_ptr<CqvImage> CDeadPixelsMgr::CorrectFile(const std::string& path,
                                                      CqvRegionList& blocks, bool& damaged)
{
    damaged = false;
    if (m_maps.empty()) return nullptr;
    CqvImageLoader loader;
    // A picture of a size no map has is not decoded at all (a raw file's header may give
    // another size than its development, so it is always decoded).
    const CqvImageHeader header = loader.ReadHeader(path);
    if (header.width > 0 && header.fileFormat != QV_FILE_RAW) {
        bool sized = false;
        for (const DeadPixelMap& map : m_maps)
            sized = sized || (map.width == header.width && map.height == header.height);
        if (!sized) return nullptr;
    }
    std::unique_ptr<CqvImage> image = loader.Load(path);
    if (!image || !image->IsValid() || image->PixelFormat() != QV_PIXEL_COLOR8) return nullptr;
    // A picture read only in part would be written back with a fill where its data was lost.
    damaged = image->damaged;
    if (damaged) return nullptr;

    std::string cameraKey, formatKey;
    GetCameraKey(path, cameraKey, formatKey);
    const DeadPixelMap* map = FindBestMap(image->width, image->height, cameraKey, formatKey);
    if (!map) return nullptr;

    // The store may have been edited in memory since it was read: only positions inside the
    // picture are repaired or name a block.
    DeadPixelList pixels;
    CqvPointList points;
    for (const PixelPosition& p : map->pixels) {
        if (p.x < 0 || p.y < 0 || p.x >= image->width || p.y >= image->height) continue;
        pixels.emplace_back(p.x, p.y);
        points.push_back(CqvPoint{p.x, p.y});
    }
    CorrectDeadPixels8(image.get(), pixels);
    // Without the block grid no block is named, and the file is left as it is.
    if (image->fileFormat == QV_FILE_JPEG) (void)AlignRegionsToJpegBlocks(path, points, blocks);
    return image;
}

bool CDeadPixelsMgr::FixFile(const std::string& path, IDeadPixelRepairPrompts& prompts, FixRun& run)
{
    std::string drive, folder, baseName, ext;
    SplitPath(path, drive, folder, baseName, ext);

    CqvRegionList blocks;
    bool damaged = false;
    const std::unique_ptr<CqvImage> image = CorrectFile(path, blocks, damaged);
    if (damaged) run.damaged.push_back(path);
    if (!image) return false;
    // Nothing of this picture is written yet: a cancel during its repair leaves it as it was.
    if (prompts.IsCancelled()) return true;
    const bool jpeg = image->fileFormat == QV_FILE_JPEG;
    // Pictures of a format without a writer (raw, PNM, PSD) cannot be stored repaired.
    if (!jpeg && !CreateImageSaver(image->fileFormat)) return true;

    // Values the map editor never offers are read as the default, which keeps the original.
    const int32_t option = (fileOption == FILE_OPTION_OVERWRITE || fileOption == FILE_OPTION_RENAME)
                               ? fileOption
                               : int32_t(FILE_OPTION_MOVE);
    std::string newPath = drive + folder;
    AppendBackslash(newPath);
    bool originalMoves = false;
    if (option == FILE_OPTION_MOVE) {
        const std::string subfolder = RelativeFolder(moveFolder);
        if (!subfolder.empty()) newPath = JoinPath(newPath, subfolder);
        AppendBackslash(newPath);
        // A folder that cannot be made fails the copy or the write below.
        (void)CreateFolderTree(newPath);
        newPath += baseName + ext;
        originalMoves = moveTarget == TARGET_ORIGINAL;
    } else if (option == FILE_OPTION_RENAME) {
        newPath += renamePrefix + baseName + renameSuffix + ext;
        originalMoves = renameTarget == TARGET_ORIGINAL;
    }

    std::string source = path, target = path;
    if (option != FILE_OPTION_OVERWRITE) {
        // Options that name the picture itself would leave no original to keep.
        std::string backup;
        if (!platform::IsSameFile(newPath, path)) {
            if (!originalMoves) {
                target = newPath;
            } else {
                backup = CopyOriginal(path, newPath);
                // The repaired blocks go into the bytes of the copy, so the original is never
                // read while it is being replaced.
                source = backup;
            }
        }
        if (platform::IsSameFile(newPath, path) || (originalMoves && backup.empty())) {
            prompts.ReportCopyFailed(baseName);
            return false;
        }
    }
    // The folders this repair writes in (the picture's, the kept original's) lose what killed
    // saves and copies left there.
    RemoveStaleTemporariesOnce(GetFileFolder(target), run.cleanedFolders);
    if (!platform::IsSameFile(source, path))
        RemoveStaleTemporariesOnce(GetFileFolder(source), run.cleanedFolders);
    // A failed write leaves the file as it was (every writer replaces atomically); the repair
    // reports nothing for it.
    if (jpeg) {
        // The blocks are written into a copy of the source's own bytes: every marker (EXIF,
        // IPTC, comments) and every other block stays as it was.
        (void)SaveJpegRegions(source, image.get(), blocks, target);
        return true;
    }
    const std::unique_ptr<CqvImageSaver> saver = CreateImageSaver(image->fileFormat);
    CPictureOutput output(target, platform::LinksForOutput(source, target));
    if (!output.Open() || !saver->SaveInto(image.get(), output.Pixels())) return true;
    // The TIFF writer writes pixels only: the source's EXIF and IPTC go in with them, so that
    // the picture is replaced once, never left without its metadata.
    CMetadataKeeper keeper(image->fileFormat == QV_FILE_TIFF ? source : std::string());
    if (keeper.HasExif()) keeper.UpdateFromImage(*image);
    (void)output.Commit(&keeper);
    return true;
}

void CDeadPixelsMgr::FixFiles(const std::vector<std::string>& files,
                              IDeadPixelRepairPrompts& prompts)
{
    prompts.StartProgress(int(files.size()));
    FixRun run;
    for (const std::string& path : files) {
        prompts.SetProgressText(GetFileName(path));
        const bool written = FixFile(path, prompts, run);
        prompts.AdvanceProgress();
        // Files skipped before any repair do not end the run.
        if (written && prompts.IsCancelled()) break;
    }
    prompts.EndProgress();
    if (!run.damaged.empty()) prompts.ReportDamaged(run.damaged);
}

CDeadPixelsMgr& GetDeadPixelsMgr()
{
    static CDeadPixelsMgr manager;
    return manager;
}

std::vector<DeadPixelMap>& GetDeadPixelMaps() { return GetDeadPixelsMgr().Maps(); }
