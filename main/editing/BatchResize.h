// The batch resize tool without its window: the size options, the new size of a picture, the
// run's decoding and transform (JPEG files decoded at the smallest DCT scale that still covers
// the new size, then resampled with the chosen method) and the size report's measurements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "main/editing/BatchProcessor.h"

class CqvImage;
class CqvSerializer;

// Range of the width, height and longer-side fields.
inline constexpr int32_t kResizeMinSize = 1;
inline constexpr int32_t kResizeMaxSize = 10000;
// The largest result picture the run makes, in pixels: as large as any picture the loaders
// read. A percentage of a large picture can ask for far more than memory holds.
inline constexpr int64_t kResizeMaxPixels = int64_t(1) << 28;

enum ResizeMode : int32_t
{
    RESIZE_MODE_LONGER_SIDE = 0,
    RESIZE_MODE_WIDTH_HEIGHT = 1,
};

enum ResizeUnit : int32_t
{
    RESIZE_UNIT_PIXELS = 0,
    RESIZE_UNIT_PERCENT = 1,
};

// Entries of the method list, in list order.
enum ResizeMethodEntry : int32_t
{
    RESIZE_METHOD_NEAREST = 0,
    RESIZE_METHOD_BILINEAR = 1,
    RESIZE_METHOD_BICUBIC = 2,
    RESIZE_METHOD_LANCZOS = 3,
    RESIZE_METHOD_MITCHELL = 4,
    RESIZE_METHOD_COUNT = 5,
};

// The resampling code CqvImage::Resize takes for a method entry. A stored entry outside the
// list (which the list cannot show) resamples as the default entry, bicubic.
int ResizeMethodCode(int32_t entry);

// The size options of section "Batch Resizing".
struct ResizeSizeOptions
{
    int32_t mode = RESIZE_MODE_LONGER_SIDE;
    int32_t width = 640;
    int32_t widthUnit = RESIZE_UNIT_PIXELS;
    // The width is derived from the height (takes precedence when both are on).
    bool widthKeepAspectRatio = false;
    int32_t height = 480;
    int32_t heightUnit = RESIZE_UNIT_PIXELS;
    // The height is derived from the width.
    bool heightKeepAspectRatio = false;
    int32_t longerSide = 640;
    int32_t method = RESIZE_METHOD_BICUBIC;

    void Bind(CqvSerializer& serializer, const std::string& section);
};

struct ResizeDimensions
{
    int width = 0;
    int height = 0;
};

// The new size of a picture of width x height pixels: longer side, or width and height in
// pixels or percent with either derived from the other through the picture's ratio; products
// and quotients in double precision, truncated toward zero, each side at least 1 (and at most
// INT_MAX). {0, 0} for a picture without pixels.
ResizeDimensions ComputeResizeSize(const ResizeSizeOptions& options, int width, int height);

// The largest JPEG DCT scale denominator (1, 2, 4 or 8) at which a width x height JPEG still
// decodes to at least the new size on both sides (libjpeg rounds scaled sides up).
int ChooseResizeDecodeScale(int width, int height, const ResizeDimensions& target);

// One source's decoding and transform for a run or a size report.
class CBatchResize
{
public:
    explicit CBatchResize(const ResizeSizeOptions& options) : m_options(options) {}

    // Decodes the source, remembering its full size for Transform. A JPEG file is decoded at
    // the smallest DCT scale that still covers its new size (except for nearest-neighbour
    // resampling, which must pick the file's own pixels); every other file at full size.
    // uprightTurn is the EXIF orientation by which the caller turns the decoded picture before
    // Transform (1: none): the new size is worked out on the picture as it will stand.
    [[nodiscard]] std::unique_ptr<CqvImage> Decode(const std::string& source, int uprightTurn = 1);
    // Resizes the picture Decode gave (or any full-size picture) to the new size of its
    // source's full size with the chosen method; the file-format code is carried over. Null
    // when the picture has no pixels, the result would exceed kResizeMaxPixels, or the result
    // has no pixel buffer.
    [[nodiscard]] std::unique_ptr<CqvImage> Transform(std::unique_ptr<CqvImage> picture);
    // Makes the run decode and transform through this object, which must outlive the run.
    void Attach(CBatchProcessor& run);

private:
    ResizeSizeOptions m_options;
    // Full size of the source Decode read last; 0 when unknown.
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
};

// The rows of the size report (file name, "W x H", size in kilobytes; then a line and the
// total) for the sources resized and encoded as a run would, into temporary files that are
// deleted again; no output is written. Progress and cancel go through prompts (only its
// progress and IsCancelled are used). False when the user cancelled (rows are then left
// empty).
[[nodiscard]] bool MeasureResizedFiles(const std::vector<std::string>& sources,
                                       const ResizeSizeOptions& size,
                                       const BatchOutputOptions& output, IBatchRunPrompts& prompts,
                                       std::vector<std::vector<std::string>>& rows);
