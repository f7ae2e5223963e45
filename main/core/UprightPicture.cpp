#include "main/core/UprightPicture.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "imaging/image/QvImage.h"
#include "main/core/FileHelpers.h"
#include "main/core/OutputNaming.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "platform/FileContents.h"

namespace {

bool StartsLikeJpeg(const std::string& path)
{
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return false;
    uint8_t start[2] = {};
    const bool read = std::fread(start, 1, 2, file) == 2;
    std::fclose(file);
    return read && start[0] == 0xFF && start[1] == 0xD8;
}

// The turns that make stored pixels upright, in the order they are applied: the lossless
// transforms' single turn where there is one, else a quarter turn clockwise followed by a
// mirror (the transposed picture, 5) or a flip (the transverse one, 7).
std::pair<unsigned, unsigned> TurnsFor(int orientation)
{
    if (orientation == 5) return {QV_ROTATE_90, QV_MIRROR_LEFT_RIGHT};
    if (orientation == 7) return {QV_ROTATE_90, QV_FLIP_TOP_BOTTOM};
    return {RotationForExifOrientation(orientation), QV_ROTATE_NONE};
}

}  // namespace

int PendingOrientation(const std::string& path)
{
    // A raw file's developer applies the camera's orientation while it copies the pixels out.
    if (IsRawFile(path) || !StartsLikeJpeg(path)) return 1;
    int orientation = 0;
    if (!OrientationInPlace(path, orientation) || orientation < 1 || orientation > 8) return 1;
    return orientation;
}

bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

bool TurnUpright(std::unique_ptr<CqvImage>& picture, int orientation)
{
    if (!picture) return true;
    const auto [first, second] = TurnsFor(orientation);
    for (const unsigned code : {first, second}) {
        if (code == QV_ROTATE_NONE) continue;
        std::unique_ptr<CqvImage> turned = picture->Rotate(code);
        picture = std::move(turned);
        if (!picture) return false;
    }
    return true;
}

bool TurnUpright(std::unique_ptr<CqvImage>& picture, const std::string& path)
{
    if (!picture) return true;
    return TurnUpright(picture, PendingOrientation(path));
}

CqvImageHeader UprightHeader(const CqvImageHeader& stored, const std::string& path)
{
    CqvImageHeader upright = stored;
    if (OrientationSwapsSides(PendingOrientation(path))) std::swap(upright.width, upright.height);
    return upright;
}

int StoredWidthHint(int uprightHint, const CqvImageHeader& stored, const CqvImageHeader& upright)
{
    if (uprightHint <= 0 || stored.width == upright.width || upright.width <= 0) return uprightHint;
    return static_cast<int>(int64_t(uprightHint) * stored.width / upright.width);
}
