/*
 * Resizes pictures for a batch run and, in a trial run, measures how large the resized files would
 * be. The target sides come from the options and a picture's own sides: decoding uses them to
 * choose a reduced JPEG scale, the transform to do the resize. A reduced decode leaves the
 * full-size sides in two members, which the transform uses up, so each transform must follow the
 * decode of the same source. The trial run calls both steps directly and encodes into temporary
 * files.
 */
#include "main/editing/BatchResize.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "main/core/UprightPicture.h"
#include "resources/TextIds.h"

namespace {

// Indexed by the method entry, so the order here has to match the RESIZE_METHOD entries.
const int kMethodCodes[RESIZE_METHOD_COUNT] = {QV_RESIZE_NEAREST, QV_RESIZE_BILINEAR,
                                               QV_RESIZE_BICUBIC, QV_RESIZE_LANCZOS3,
                                               QV_RESIZE_MITCHELL};

// A side truncated toward zero, kept inside what an int holds (a percentage of a huge picture
// overflows it), at least 1.
int SideOf(double value)
{
    if (!(value >= 1.0)) return 1;  // also NaN
    // Converting a double beyond the int range is undefined, so it is capped before the cast.
    if (value >= double(INT_MAX)) return INT_MAX;
    return int(std::trunc(value));
}

}  // namespace

// An entry outside the table, such as one from a damaged settings store, falls back to bicubic.
int ResizeMethodCode(int32_t entry)
{
    if (entry < 0 || entry >= RESIZE_METHOD_COUNT) return QV_RESIZE_BICUBIC;
    return kMethodCodes[entry];
}

void ResizeSizeOptions::Bind(CqvSerializer& serializer, const std::string& section)
{
    // A fresh object supplies the defaults, so values already set in this one do not become them.
    const ResizeSizeOptions defaults;
    serializer.BindInt(section, "Mode", &mode, defaults.mode);
    serializer.BindInt(section, "Width", &width, defaults.width);
    serializer.BindInt(section, "Width Unit", &widthUnit, defaults.widthUnit);
    serializer.BindBool(section, "Width Keep Aspect Ratio", &widthKeepAspectRatio,
                        defaults.widthKeepAspectRatio);
    serializer.BindInt(section, "Height", &height, defaults.height);
    serializer.BindInt(section, "Height Unit", &heightUnit, defaults.heightUnit);
    serializer.BindBool(section, "Height Keep Aspect Ratio", &heightKeepAspectRatio,
                        defaults.heightKeepAspectRatio);
    serializer.BindInt(section, "Largest", &longerSide, defaults.longerSide);
    serializer.BindInt(section, "Method", &method, defaults.method);
}

// With "keep aspect ratio" on for a side, that side's own setting is ignored and it is derived
// from the other; if both are on, the width is the derived one. A 3000 x 2000 picture with height
// 500 and the width kept in ratio gives 750 x 500.
ResizeDimensions ComputeResizeSize(const ResizeSizeOptions& options, int width, int height)
{
    if (width < 1 || height < 1) return {};
    const double w = width, h = height;
    // Truncation toward zero happens on every step, as the sides are whole pixels.
    double newWidth = options.widthUnit == RESIZE_UNIT_PERCENT
                          ? std::trunc(w * double(options.width) / 100.0)
                          : double(options.width);
    double newHeight = options.heightUnit == RESIZE_UNIT_PERCENT
                           ? std::trunc(h * double(options.height) / 100.0)
                           : double(options.height);
    const double ratio = w / h;
    if (options.mode == RESIZE_MODE_WIDTH_HEIGHT) {
        if (options.widthKeepAspectRatio)
            newWidth = std::trunc(newHeight * ratio);
        else if (options.heightKeepAspectRatio)
            newHeight = std::trunc(newWidth / ratio);
    } else {
        // A square picture takes the second branch and gets the longer side twice. For 3000 x 2000
        // and a longer side of 1000 the height is 1000 / 1.5, cut to 666.
        const double longer = options.longerSide;
        if (w > h) {
            newWidth = longer;
            newHeight = std::trunc(longer / ratio);
        } else {
            newHeight = longer;
            newWidth = std::trunc(ratio * longer);
        }
    }
    return {SideOf(newWidth), SideOf(newHeight)};
}

// The largest of 1, 2, 4 and 8 at which both reduced sides, rounded up, still reach the target, so
// the resize never has to enlarge. For 4000 x 3000 to 800 x 600, scale 4 leaves 1000 x 750 and 8
// would leave 500 x 375, so 4 is chosen.
int ChooseResizeDecodeScale(int width, int height, const ResizeDimensions& target)
{
    int scale = 1;
    for (int next = 2; next <= 8; next *= 2) {
        if ((width + next - 1) / next < target.width || (height + next - 1) / next < target.height)
            break;
        scale = next;
    }
    return scale;
}

std::unique_ptr<CqvImage> CBatchResize::Decode(const std::string& source, int uprightTurn)
{
    // Cleared first, so a failed or full-size decode leaves no sides of an earlier picture for
    // Transform.
    m_sourceWidth = m_sourceHeight = 0;
    CqvImageLoader loader;
    int sizeHint = 0;
    const CqvImageHeader header = loader.ReadHeader(source);
    // The picture as it will stand when Transform gets it.
    int width = header.width, height = header.height;
    if (OrientationSwapsSides(uprightTurn)) std::swap(width, height);
    // Nearest picks single pixels, and a reduced decode would already have blended them, so that
    // method gets the full-size picture.
    if (header.fileFormat == QV_FILE_JPEG && header.width > 0 && header.height > 0 &&
        m_options.method != RESIZE_METHOD_NEAREST) {
        const ResizeDimensions target = ComputeResizeSize(m_options, width, height);
        const int scale = ChooseResizeDecodeScale(width, height, target);
        // The loader picks the power of two nearest to width / hint, which is this scale.
        if (scale > 1) sizeHint = header.width / scale;
    }
    std::unique_ptr<CqvImage> picture = loader.Load(source, false, sizeHint);
    if (!picture) return nullptr;
    if (sizeHint > 0) {
        m_sourceWidth = width;
        m_sourceHeight = height;
    }
    return picture;
}

std::unique_ptr<CqvImage> CBatchResize::Transform(std::unique_ptr<CqvImage> picture)
{
    if (!picture || !picture->IsValid()) return nullptr;
    // A picture decoded at a reduced scale gets the size its full-size picture would get.
    const bool scaled = m_sourceWidth > 0 && m_sourceHeight > 0;
    // Without the kept sides a percentage would apply twice: 25 % of a 4000 wide picture is 1000,
    // but 25 % of its copy decoded at 1000 would be 250.
    const ResizeDimensions size =
        ComputeResizeSize(m_options, scaled ? m_sourceWidth : picture->width,
                          scaled ? m_sourceHeight : picture->height);
    m_sourceWidth = m_sourceHeight = 0;
    // The product is formed in 64 bits because two int sides can overflow an int.
    if (size.width < 1 || int64_t(size.width) * int64_t(size.height) > kResizeMaxPixels)
        return nullptr;
    std::unique_ptr<CqvImage> result =
        picture->Resize(size.width, size.height, ResizeMethodCode(m_options.method));
    if (!result || !result->IsValid()) return nullptr;
    result->fileFormat = picture->fileFormat;
    return result;
}

// Both callbacks keep references, so this object and the run must outlive every run made with
// them. The turn is read at each decode, since it changes from source to source.
void CBatchResize::Attach(CBatchProcessor& run)
{
    run.SetDecoder(
        [this, &run](const std::string& source) { return Decode(source, run.UprightTurn()); });
    run.SetTransform(
        [this](std::unique_ptr<CqvImage> picture) { return Transform(std::move(picture)); });
}

bool MeasureResizedFiles(const std::vector<std::string>& sources, const ResizeSizeOptions& size,
                         const BatchOutputOptions& output, IBatchRunPrompts& prompts,
                         std::vector<std::vector<std::string>>& rows)
{
    rows.clear();
    CBatchResize resize(size);
    uint64_t total = 0;
    bool abandoned = false;
    prompts.StartProgress(int(sources.size()));
    for (const std::string& source : sources) {
        const std::string temp = GetTempFilePath();
        prompts.SetProgressText(GetFileName(source));
        std::unique_ptr<CqvImage> result;
        if (!temp.empty()) {
            std::unique_ptr<CqvImage> picture = resize.Decode(source);
            // Read before the picture is handed to Transform, which consumes it.
            const int fileFormat = picture ? picture->fileFormat : QV_FILE_NONE;
            if (picture) result = resize.Transform(std::move(picture));
            if (result) {
                // Taken before encoding, which may replace the picture.
                const int width = result->width, height = result->height;
                if (EncodeBatchOutput(result, fileFormat, output, temp)) {
                    std::error_code error;
                    const uintmax_t bytes = std::filesystem::file_size(temp, error);
                    // A size that cannot be read only leaves out this row.
                    if (!error) {
                        rows.push_back(
                            {GetFileName(source), FormatString("%d x %d", width, height),
                             FormatResString(IDS_BROWSER_SIZE_KB, double(uint64_t(bytes) / 1024))});
                        total += bytes;
                    }
                }
            }
            // Removed whether or not encoding succeeded; the error code keeps a failed removal
            // from throwing.
            std::error_code error;
            std::filesystem::remove(temp, error);
        }
        prompts.AdvanceProgress();
        // Only a source that gave a result leads to the cancel question; a failed one goes
        // straight on to the next.
        if (result) {
            result.reset();
            if (prompts.IsCancelled()) {
                abandoned = true;
                break;
            }
        }
    }
    prompts.EndProgress();
    if (abandoned) {
        rows.clear();
        return false;
    }
    rows.push_back({"", "", "----------"});
    // Bytes are summed before rounding down, so the total can exceed the sum of the rows: two
    // files of 1536 bytes show 1 each but 3 in total.
    rows.push_back({"", LoadResString(IDS_RESIZE_TOTAL),
                    FormatResString(IDS_BROWSER_SIZE_KB, double(total / 1024))});
    return true;
}
