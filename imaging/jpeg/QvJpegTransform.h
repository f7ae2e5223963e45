// Lossless JPEG operations of the program: turning and flipping files in place (with a fallback
// question for files that cannot be turned losslessly), crop on the block grid, and writing
// edited regions back into a JPEG file block by block while every other block keeps its data.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "imaging/jpeg/QvJpegLossless.h"

class CqvImage;

// Pixel rectangle with right and bottom inclusive.
struct CqvIntRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const CqvIntRect&) const = default;
};

// Crop rectangle with right and bottom inclusive: width = right - left + 1.
struct CqvCropRect
{
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// Region with right and bottom exclusive: width = right - left.
struct CqvRegion
{
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool operator==(const CqvRegion&) const = default;
};

struct CqvPoint
{
    int32_t x = 0;
    int32_t y = 0;
};

using CqvRegionList = std::list<CqvRegion>;
using CqvPointList = std::list<CqvPoint>;

// Stages of the RotateImageFiles callback.
enum QvRotateStage : int
{
    // extra: const bool*, true when the turn keeps the file's EXIF block in step itself (its
    // picture size and its thumbnail, turned with the picture): so it does for a JPEG.
    QV_ROTATE_STAGE_BEFORE = 0,
    QV_ROTATE_STAGE_NOT_LOSSLESS = 1,  // extra: int32_t* quality, preset to 85
    QV_ROTATE_STAGE_DONE = 2,
    // extra: const QvRotateFailure*, why the file was not turned.
    QV_ROTATE_STAGE_FAILED = 3,
};

// Why RotateImageFiles did not turn a file (stage 3).
struct QvRotateFailure
{
    enum Cause : int
    {
        // The file is read-only: it has no write bit at all.
        ReadOnly,
        // The file cannot be read as a picture: error is the system's reason when it cannot be
        // read at all (gone, not permitted), 0 when it is no regular file or no picture.
        Unreadable,
        // The file may not be changed (another user's, immutable, on a read-only file system),
        // or the turned picture could not be written or put in place of the file.
        NotWritten,
    };
    Cause cause = NotWritten;
    // The system's reason (an errno value), 0 when none is known.
    int error = 0;
};

// Answers of the callback.
enum QvRotateAnswer : int
{
    QV_ROTATE_ANSWER_STOP = 1,
    QV_ROTATE_ANSWER_REENCODE = 2,  // stage 1 only
    QV_ROTATE_ANSWER_SKIP = 3,      // stage 1 only: leave the file, count it as done
};

// (index from 1, path, stage, extra, user value) -> answer.
using RotateImageFilesCallback = int (*)(int index, std::string path, int stage, void* extra,
                                         intptr_t userValue);

// The MCU of the file: 8 x the largest sampling factors. False when the file cannot be read as
// a JPEG.
bool GetJpegBlockSize(const std::string& path, int& blockWidth, int& blockHeight);

// Moves left and top down onto the grid and widens right and bottom to whole blocks, held at
// the picture's last column and row. A block size below 1 leaves the rectangle unchanged.
void AlignRectToBlocks(CqvIntRect& rect, int blockWidth, int blockHeight, int pictureWidth,
                       int pictureHeight);

// AlignRectToBlocks with the file's block and picture size; unchanged when they cannot be read.
void AlignCropToJpegBlocks(CqvIntRect& rect, const std::string& path);

// Appends, once each and in point order, the block region that holds each point. Regions are
// not clipped to the picture. False when the block size cannot be read.
bool AlignRegionsToJpegBlocks(const std::string& path, const CqvPointList& points,
                              CqvRegionList& regions);

// Transforms the file in place (a QvJpegXform other than the drop). Refuses, leaving the file
// untouched, a picture whose width or height is not a whole number of blocks, for every
// transform. The file is replaced only by a complete new one.
[[nodiscard]] bool TransformJpegFile(const std::string& path, int transform);

// Turns each file by a rotation code of CqvImage::Rotate (0 to 5): JPEG losslessly when it can
// (a picture whose sides are not whole blocks as the callback decides at stage 1; a failed read
// or write is no such picture and goes to stage 3 with its cause), other formats decoded,
// turned and written in their own format. A path that names no regular file (gone, a FIFO, a
// device, never opened) or one that may not be read goes to stage 3 alone, without stage 0. A
// handled file keeps its modification and access times and its mode. True when every handled file
// succeeded; false at once for an empty list or an unknown code.
[[nodiscard]] bool RotateImageFiles(const std::vector<std::string>& paths, unsigned code,
                                    RotateImageFilesCallback callback, intptr_t userValue);

// Writes the blocks of the source that the rectangle covers (its corner moved down to the
// grid, partial edge blocks of the result kept) without re-encoding. The destination may be
// the source.
[[nodiscard]] bool CropJpegLossless(const std::string& source, const CqvCropRect& rect,
                                    const std::string& destination);

// Writes the source with the blocks of one region encoded again from the image (same size as
// the source's picture), in the source's quantisation; every other block keeps its data. A
// region reaching past the picture is clipped to it.
[[nodiscard]] bool ReplaceJpegRegion(const std::string& source, const std::string& destination,
                                     const CqvImage* image, const CqvRegion& region);

// ReplaceJpegRegion for each region in turn. An empty list writes nothing and gives true. The
// destination is written once, at the end; nothing is left behind on failure.
[[nodiscard]] bool SaveJpegRegions(const std::string& source, const CqvImage* image,
                                   const CqvRegionList& regions, const std::string& destination);
