// The EXIF maintenance of picture files behind the browser's commands: removing the EXIF data
// or the EXIF thumbnails, rebuilding the thumbnails, keeping a picture's EXIF in a ".exif"
// companion file (a 1 x 1 pixel JPEG that carries the block) and putting it back, and removing
// IPTC. Every rewrite keeps the picture's times. The runs over several files are jobs of a
// worker: they stop at the next file once cancelled, and tell of a file that failed through
// their prompts, never through a window of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Worker.h"

// The ".exif" file beside a picture that keeps its EXIF block.
std::string ExifCompanionPath(const std::string& path);
// Whether the file can carry an EXIF thumbnail that is had without decoding the picture: a JPEG
// or TIFF, or a raw or movie file with the ".thm" file a camera writes beside it.
bool CanCarryQuickThumbnail(const std::string& path);

// What a maintenance run tells and asks on its way; called on the job's thread.
class IExifMaintenancePrompts
{
public:
    virtual ~IExifMaintenancePrompts() = default;
    // The run starts on the file.
    virtual void Working(const std::string& path) = 0;
    // The file could not be read, written or deleted: textId is the message, whose "%s" names
    // the file, and error the system's reason (an errno value; 0 when the message says all).
    // False stops the run.
    virtual bool Failed(uint32_t textId, const std::string& path, int error) = 0;
};

enum class ExifRewrite
{
    RemoveExif,
    RemoveThumbnail,
    RebuildThumbnail,
};

// A picture and the companion its block goes to (export) or comes from (import).
struct ExifTransfer
{
    std::string picture;
    std::string companion;
};

// Each run looks at the cancel flag before every file, reports the files done as its progress
// and returns how many it finished; a file is always written whole or not at all.

// Removes the EXIF block (a raw or movie file loses its ".thm" companion instead; the raw file
// itself is only ever read), or removes or rebuilds the EXIF thumbnails. A file that cannot be
// rewritten, or a companion that cannot be deleted, is told through the prompts.
int RewriteExif(CWorker::CJobContext& context, ExifRewrite what,
                const std::vector<std::string>& files, IExifMaintenancePrompts& prompts);
// Writes each picture's block into its companion; never over the picture itself.
int ExportExifBlocks(CWorker::CJobContext& context, const std::vector<ExifTransfer>& transfers,
                     IExifMaintenancePrompts& prompts);
// Puts each companion's block into its picture, with a thumbnail made from the picture;
// companions that do not exist are passed over.
int ImportExifBlocks(CWorker::CJobContext& context, const std::vector<ExifTransfer>& transfers,
                     IExifMaintenancePrompts& prompts);
// Removes the file's IPTC data, with exifToo its EXIF data first. False when it could not.
bool RemoveMetadata(const std::string& file, bool exifToo);
