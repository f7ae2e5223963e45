// The mask wipes: each effect builds a grey mask once, and a pixel turns to the new picture as
// soon as the threshold trunc(255 t) passes its mask value.
#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/SystemUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvLoaderBMP.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/transitions/SoftwareTransitions.h"

namespace transitions {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// The bitmap resources of the built-in bitmap wipes.
constexpr uint32_t kBitmapMaskBlocks = 20000;
constexpr uint32_t kBitmapMaskDiamond = 20001;

using Mask = CqvImageGray8;

// Saturates instead of wrapping: a roughened level of -5 becomes 0, where a plain cast to a byte
// would give 251 and turn the earliest pixel into one of the last.
unsigned char Clamp255(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }

// round(a) of the mask rules: trunc(a + 0.5) for the non-negative values they give.
int Round(double a) { return int(std::trunc(a + 0.5)); }

// Null for an empty size or a picture that is not valid, so each builder tests the result before
// it writes. The pixels start unset, hence a builder has to fill every one of them.
std::unique_ptr<CqvImage> NewMask(int width, int height)
{
    if (width <= 0 || height <= 0) return nullptr;
    auto mask = std::make_unique<Mask>(width, height, CqvUnsetPixels{});
    if (!mask->IsValid()) return nullptr;
    return mask;
}

// The two values of a band for u, with the flag set (first) and clear (second), of the five
// band formulas.
void BandValues(int formula, int u, int* set, int* clear)
{
    // u runs from 0 to 126. Formulas 0 to 3 keep the set bands at 127 or below and the clear bands
    // at 127 or above, so one group of bands finishes before the other begins. The default formula
    // spreads both over nearly the whole range, so they wipe together from opposite ends.
    switch (formula) {
        case 0:
            *set = u, *clear = u + 127;
            break;
        case 1:
            *set = 127 - u, *clear = 255 - u;
            break;
        case 2:
            *set = u, *clear = 255 - u;
            break;
        case 3:
            *set = 127 - u, *clear = u + 127;
            break;
        default:
            *set = 2 * u, *clear = 255 - 2 * u;
            break;
    }
}

// 55 to 59 (byColumns false) and 60 to 64: bands P pixels deep, alternating between two ramps.
std::unique_ptr<CqvImage> BandMask(int width, int height, int formula, bool byColumns)
{
    auto mask = NewMask(width, height);
    if (!mask) return nullptr;
    // The depth comes from the height for column bands too: a height of 1080 gives 27, and any
    // height under 440 gives the minimum of 10.
    const int P = std::max(10, height / 40);
    if (!byColumns) {
        bool flag = true;
        for (int y = 0; y < height; ++y) {
            unsigned char* row = mask->Row(y);
            for (int x = 0; x < width; ++x) {
                int set = 0, clear = 0;
                BandValues(formula, int(int64_t(127) * x / width), &set, &clear);
                row[x] = Clamp255(flag ? set : clear);
            }
            // The flip follows the writing of row y, so row P still belongs to the first band.
            // With P = 10 the first band is rows 0 to 10 and the second rows 11 to 20.
            if (y > 0 && y % P == 0) flag = !flag;
        }
    } else {
        bool flag = true;
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                int set = 0, clear = 0;
                BandValues(formula, int(int64_t(127) * y / height), &set, &clear);
                // The walk goes column by column so that the flag holds for a whole column; the
                // row pointer therefore has to be fetched for each pixel.
                mask->Row(y)[x] = Clamp255(flag ? set : clear);
            }
            if (x > 0 && x % P == 0) flag = !flag;
        }
    }
    return mask;
}

// 65 to 68: a diagonal ramp from the top-left corner, turned to start in another corner.
std::unique_ptr<CqvImage> DiagonalMask(int width, int height, int effect)
{
    auto mask = NewMask(width, height);
    if (!mask) return nullptr;
    // The largest x + y in the picture, reached at the bottom-right pixel, which thus gets exactly
    // 255. It is 0 for a 1 x 1 picture, where the division is skipped.
    const int span = width + height - 2;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = mask->Row(y);
        for (int x = 0; x < width; ++x)
            row[x] = span > 0 ? Clamp255(Round(255.0 * (x + y) / span)) : 0;
    }
    // Indexed by effect - 65, so only 65 to 68 may come here. The two quarter turns exchange width
    // and height; PrepareMask scales such a mask back to the picture's size.
    const unsigned turns[] = {0, QV_ROTATE_180, QV_ROTATE_270, QV_ROTATE_90};
    const unsigned code = turns[effect - 65];
    // The explicit move is needed because a conditional expression does not move a local out by
    // itself, and a unique_ptr cannot be copied.
    return code == 0 ? std::move(mask) : mask->Rotate(code);
}

// 69: noise.
std::unique_ptr<CqvImage> NoiseMask(int width, int height)
{
    auto mask = NewMask(width, height);
    if (!mask) return nullptr;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = mask->Row(y);
        // A draw of 32767 gives 255 and 16384 gives 127. Multiplying before the integer division
        // keeps the steps between.
        for (int x = 0; x < width; ++x) row[x] = Clamp255(255 * RandomNumber() / 32767);
    }
    return mask;
}

// 70 to 73: a ramp across or down the picture, roughened by up to five levels either way.
std::unique_ptr<CqvImage> RoughRampMask(int width, int height, int effect)
{
    auto mask = NewMask(width, height);
    if (!mask) return nullptr;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = mask->Row(y);
        for (int x = 0; x < width; ++x) {
            int v = 0;
            switch (effect) {
                case 70:
                    v = int(std::trunc(255.0 * x / width));
                    break;
                case 71:
                    v = int(std::trunc(255.0 - 255.0 * x / width));
                    break;
                case 72:
                    v = int(std::trunc(255.0 * y / height));
                    break;
                default:
                    v = int(std::trunc(255.0 - 255.0 * y / height));
                    break;
            }
            // The remainder shifts the level by -5 to 4, so the edge of the wipe looks ragged.
            // Near the ends of the ramp the sum can leave the byte range, which the clamp catches.
            row[x] = Clamp255(v + RandomNumber() % 10 - 5);
        }
    }
    return mask;
}

// 74: 16 x 16 blocks in a random order.
std::unique_ptr<CqvImage> BlockMask(int width, int height)
{
    int p[256];
    for (int i = 0; i < 256; ++i) p[i] = i;
    for (int pass = 0; pass < 2; ++pass) {
        // Swapping only reorders p, so each value from 0 to 255 stays present exactly once. Each
        // step of the threshold therefore releases a single block.
        for (int i = 0; i < 256; ++i) std::swap(p[i], p[RandomNumber() % 256]);
    }
    auto blocks = NewMask(160, 160);
    if (!blocks) return nullptr;
    for (int y = 0; y < 160; ++y) {
        // Each block is 10 x 10 pixels here. The pixel at x = 25, y = 31 lies in block column 2 of
        // block row 3 and takes p[50].
        unsigned char* row = blocks->Row(y);
        for (int x = 0; x < 160; ++x)
            row[x] = static_cast<unsigned char>(p[16 * (y / 10) + x / 10]);
    }
    // Nearest neighbour keeps the blocks sharp at any size.
    return blocks->Resize(width, height, QV_RESIZE_NEAREST);
}

// 75 to 84: the distance from the centre or a corner; the odd numbers close toward the point.
std::unique_ptr<CqvImage> DistanceMask(int width, int height, int effect)
{
    auto mask = NewMask(width, height);
    if (!mask) return nullptr;
    int px = 0, py = 0;
    double norm = 0;
    if (effect <= 76) {
        px = width / 2, py = height / 2;
        // Half the diagonal, the distance from the centre to a corner. For 800 x 600 it is 500, so
        // a pixel 150 away from the centre gets 76.5, rounded to 77.
        norm = std::sqrt(double(int64_t(height) * height / 4 + int64_t(width) * width / 4));
    } else {
        // Two effects share each corner: 79 and 80 both give 1, and differ only in the inversion
        // below.
        const int corner = (effect - 77) / 2;  // (0, 0), (W, 0), (W, H), (0, H)
        px = (corner == 1 || corner == 2) ? width : 0;
        py = (corner >= 2) ? height : 0;
        // Measured from a corner, the farthest point is the opposite one, so the norm is the full
        // diagonal.
        norm = std::sqrt(double(int64_t(height) * height + int64_t(width) * width));
    }
    const bool invert = effect % 2 == 1;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = mask->Row(y);
        const int64_t dy = y - py;
        for (int x = 0; x < width; ++x) {
            const int64_t dx = x - px;
            const double d = std::sqrt(double(dx * dx + dy * dy));
            // The norm is 0 only for a 1 x 1 picture, which gets distance 0 instead of a division
            // by zero.
            const int v = norm > 0 ? std::min(255, Round(255.0 * d / norm)) : 0;
            row[x] = static_cast<unsigned char>(invert ? 255 - v : v);
        }
    }
    return mask;
}

// The clock angle of 87 and 88 in single precision: a = atan2(W/2 - x, y - H/2).
float ClockAngle(int x, int y, int width, int height)
{
    // Swapping and negating the usual arguments puts angle 0 straight down and the jump from pi to
    // -pi straight up. Just right of twelve o'clock the angle is near -pi, at three o'clock -pi/2,
    // at nine o'clock pi/2.
    return std::atan2(float(width / 2 - x), float(y - height / 2));
}

// 87: a hand sweeping clockwise from twelve o'clock.
std::unique_ptr<CqvImage> ClockMask(int width, int height)
{
    auto mask = NewMask(width, height);
    if (!mask) return nullptr;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = mask->Row(y);
        for (int x = 0; x < width; ++x) {
            const float a = ClockAngle(x, y, width, height);
            // Maps -pi to pi onto 0 to 255: three o'clock gives 64 and nine o'clock 191. The
            // column straight above the centre has the angle pi and so gets 255, the end of the
            // sweep.
            row[x] = Clamp255(int(std::trunc(255.0f * (a + kPi) / (2.0f * kPi) + 0.5f)));
        }
    }
    return mask;
}

// 88: a fan of 2k sectors swept at once.
std::unique_ptr<CqvImage> FanMask(int width, int height)
{
    auto mask = NewMask(width, height);
    if (!mask) return nullptr;
    // The remainder plus 3 is the number of sectors, 3 to 10, and k is half of it, 1.5 to 5.
    const float k = float(RandomNumber() % 8 + 3) * 0.5f;
    const float sector = kPi / k;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = mask->Row(y);
        for (int x = 0; x < width; ++x) {
            const float a = ClockAngle(x, y, width, height);
            // fmod keeps the sign of its first argument, so the angle must not be negative. Five
            // whole sectors are added: at the largest k of 5 that is pi, just enough to lift -pi
            // to 0, and a whole number of sectors leaves their edges where they were.
            const float within = std::fmod(a + 5.0f * kPi / k, sector);
            // The same as 255 * within / sector, so every sector runs its own ramp from 0 to 255
            // and all of them are swept at the same time.
            row[x] = Clamp255(int(std::trunc(255.0f * k * within / kPi + 0.5f)));
        }
    }
    return mask;
}

// 89: 400 soft blobs of random size and place summed on a 256 x 256 field.
std::unique_ptr<CqvImage> BlobMask()
{
    constexpr int kSide = 256;
    std::vector<float> field(size_t(kSide) * kSide, 0.0f);
    // A value drawn between a and b.
    auto draw = [](float a, float b) { return a + float(RandomNumber()) * (b - a) / 32767.0f; };
    float largest = 0.0f;
    for (int blob = 0; blob < 400; ++blob) {
        const float q = draw(0.0f, 40.0f);
        // The centre may lie up to one radius outside the field, so blobs cut by the border occur
        // as well as whole ones.
        const float cx = draw(-q, kSide + q);
        const float cy = draw(-q, kSide + q);
        // Only the square around the blob is visited, one cell wider than the radius and cut to
        // the field. A square wholly outside leaves an empty range.
        const int i0 = std::max(0, int(std::trunc(cx - q - 1))),
                  i1 = std::min(255, int(std::trunc(cx + q + 1)));
        const int j0 = std::max(0, int(std::trunc(cy - q - 1))),
                  j1 = std::min(255, int(std::trunc(cy + q + 1)));
        for (int i = i0; i <= i1; ++i) {
            for (int j = j0; j <= j1; ++j) {
                // The square of the radius less the squared distance: with q = 10 a cell 6 away
                // gains 64, and one 10 or more away gains nothing.
                const float add =
                    q * q - ((cx - float(i)) * (cx - float(i)) + (cy - float(j)) * (cy - float(j)));
                if (add <= 0.0f) continue;
                float& cell = field[size_t(i) * kSide + size_t(j)];
                cell += add;
                // Cells only ever grow, so the running maximum is the true maximum of the finished
                // field.
                largest = std::max(largest, cell);
            }
        }
    }
    auto mask = NewMask(kSide, kSide);
    if (!mask) return nullptr;
    for (int i = 0; i < kSide; ++i) {
        unsigned char* row = mask->Row(i);
        for (int j = 0; j < kSide; ++j) {
            const float cell = field[size_t(i) * kSide + size_t(j)];
            // Dividing by the largest sum stretches the field to the full range whatever the draws
            // were. Thinly covered cells turn first and the highest peak last.
            row[j] = largest > 0.0f ? Clamp255(int(std::trunc(255.0f * cell / largest))) : 0;
        }
    }
    return mask;
}

// 85, 86 and 90: a grey bitmap of the current resource module.
std::unique_ptr<CqvImage> BitmapMask(uint32_t id, bool invert)
{
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> mask = loader.LoadBitmapResource(id);
    // The conversion receives the address of the pointer and may replace the picture, so the
    // pointer is tested again after it.
    if (!mask || !ConvertPixelFormat(&mask, 1) || !mask || !mask->IsValid()) return nullptr;
    if (invert) mask->Invert();
    return mask;
}

// 101 upward: the user's bitmap, scaled with the entry's own method.
std::unique_ptr<CqvImage> CustomMask(const TransitionMask& entry, int width, int height)
{
    CqvLoaderBMP loader;
    std::unique_ptr<CqvImage> mask = loader.Load(entry.path, false, 0);
    if (!mask || !mask->IsValid() || !ConvertPixelFormat(&mask, 1) || !mask) return nullptr;
    // Method 0 keeps hard edges between grey levels; any other value blends them.
    const int method = entry.method == 0 ? QV_RESIZE_NEAREST : QV_RESIZE_BILINEAR;
    if (mask->width == width && mask->height == height) return mask;
    return mask->Resize(width, height, method);
}

}  // namespace

// Picks the builder for an effect. Null for an empty size, an effect number without a mask, a
// custom effect without an entry, or a builder that failed. The result need not have the requested
// size: the bitmaps and the 256 x 256 blob field ignore it, so callers that need it to fit go
// through PrepareMask.
std::unique_ptr<CqvImage> BuildMask(int effect, int width, int height, const TransitionMask* custom)
{
    if (width <= 0 || height <= 0) return nullptr;
    if (effect >= 55 && effect <= 59) return BandMask(width, height, effect - 55, false);
    if (effect >= 60 && effect <= 64) return BandMask(width, height, effect - 60, true);
    if (effect >= 65 && effect <= 68) return DiagonalMask(width, height, effect);
    if (effect == 69) return NoiseMask(width, height);
    if (effect >= 70 && effect <= 73) return RoughRampMask(width, height, effect);
    if (effect == 74) return BlockMask(width, height);
    if (effect >= 75 && effect <= 84) return DistanceMask(width, height, effect);
    if (effect == 85 || effect == 86) return BitmapMask(kBitmapMaskDiamond, effect == 85);
    if (effect == 87) return ClockMask(width, height);
    if (effect == 88) return FanMask(width, height);
    if (effect == 89) return BlobMask();
    if (effect == 90) return BitmapMask(kBitmapMaskBlocks, false);
    if (effect >= kFirstCustomTransition && custom) return CustomMask(*custom, width, height);
    return nullptr;
}

// Builds the mask and brings it to the form ComposeMaskFrame reads: converted, and exactly width x
// height. Null when any step fails, so the caller has to test it.
std::unique_ptr<CqvImage> PrepareMask(int effect, int width, int height,
                                      const TransitionMask* custom)
{
    std::unique_ptr<CqvImage> mask = BuildMask(effect, width, height, custom);
    if (!mask || !ConvertPixelFormat(&mask, 1) || !mask || !mask->IsValid()) return nullptr;
    // A mask of the picture's size passes unchanged.
    if (mask->width == width && mask->height == height) return mask;
    std::unique_ptr<CqvImage> scaled = mask->Resize(width, height, QV_RESIZE_BILINEAR);
    if (!scaled || !scaled->IsValid()) return nullptr;
    return scaled;
}

// Draws the part of the picture that the canvas shows; origin is the picture point at the canvas's
// top-left pixel. Canvas and pictures need 3 bytes per pixel in the same channel order, and the
// mask 1. The limits come from the canvas, `from` and the mask, so `to` must be at least as large
// as `from`.
void ComposeMaskFrame(QImage& canvas, const QPoint& origin, const CqvImage& from,
                      const CqvImage& to, const CqvImage& mask, int threshold)
{
    // A negative origin leaves a margin that is not touched: with origin x = -20, a picture 100
    // wide and a canvas 200 wide, canvas columns 20 to 119 are written.
    const int x0 = std::max(0, -origin.x()), y0 = std::max(0, -origin.y());
    const int x1 = std::min({canvas.width(), from.width - origin.x(), mask.width - origin.x()});
    const int y1 = std::min({canvas.height(), from.height - origin.y(), mask.height - origin.y()});
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        const int py = origin.y() + y;
        const unsigned char* m = mask.Row(py);
        const unsigned char* oldRow = from.Row(py);
        const unsigned char* newRow = to.Row(py);
        // Fetched for each row because QImage pads its lines, so rows do not follow each other at
        // 3 * width bytes.
        unsigned char* out = canvas.scanLine(y);
        for (int x = x0; x < x1; ++x) {
            const int px = origin.x() + x;
            // A value of 255 never passes: those pixels change only with the closing draw.
            const unsigned char* in = (m[px] < threshold ? newRow : oldRow) + 3 * px;
            out[3 * x] = in[0];
            out[3 * x + 1] = in[1];
            out[3 * x + 2] = in[2];
        }
    }
}

}  // namespace transitions
