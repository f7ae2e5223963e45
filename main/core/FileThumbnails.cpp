/*
 * Finds a small picture for a file by trying its sources in order of preference, and paints
 * pictures into cells. LoadThumbnail holds one pointer that stays null until a source succeeds,
 * and each later source runs only while it is null, so the order of the blocks is the order of
 * preference. Whatever was found then passes through the panorama crop, the size limit and the
 * pixel conversion. DrawImageInRect works on an image already loaded and takes its geometry from
 * FitRectKeepAspect. No state is kept between calls.
 */
#include "main/core/FileThumbnails.h"

#include <QPainter>
#include <QPen>
#include <cmath>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvRawPreview.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/image/QvImageDraw.h"
#include "main/core/FileHelpers.h"
#include "playback/VideoInfo.h"
#include "main/metadata/exif/ExifFile.h"

std::string FindThumbnailCompanion(const std::string& path)
{
    // The first name that exists wins; a mixed-case ending such as ".Thm" is not tried.
    for (const char* ext : {".thm", ".THM"}) {
        std::string companion = path;
        ChangeFileExt(companion, ext);
        if (FileExists(companion)) return companion;
    }
    return {};
}

bool HasQuickThumbnail(const std::string& path)
{
    // Answered by file type alone: true does not promise that the file really holds a thumbnail,
    // so LoadThumbnail may still end in a full decode.
    if (IsJpegOrTiffFile(path)) return true;
    if (IsRawFile(path) || IsVideoFile(path)) return !FindThumbnailCompanion(path).empty();
    return false;
}

bool CanExtractThumbnail(const std::string& path)
{
    return HasQuickThumbnail(path) || IsRawFile(path);
}

namespace {

// An EXIF thumbnail stands for the picture only when it has the picture's orientation; an
// edited picture often keeps the camera's thumbnail of before the turn.
bool SameShape(const CqvImage& thumbnail, const CqvImageHeader& picture)
{
    // Without a known picture size there is nothing to compare, so the thumbnail is accepted.
    if (picture.width == 0 || picture.height == 0) return true;
    const bool thumbWide = thumbnail.width > thumbnail.height;
    const bool thumbTall = thumbnail.width < thumbnail.height;
    // A square thumbnail passes for a wide or a tall picture, but a square picture needs a square
    // thumbnail. 160 x 120 passes for 6000 x 4000 and fails for 4000 x 6000.
    if (picture.width > picture.height) return !thumbTall;
    if (picture.width < picture.height) return !thumbWide;
    return !thumbWide && !thumbTall;
}

// A panorama's centre at 2 : 1; the picture as it is when it is no panorama or the crop fails.
std::unique_ptr<CqvImage> CropPanorama(std::unique_ptr<CqvImage> picture)
{
    const int w = picture->width, h = picture->height;
    // Both sides must exceed 500, so a strip of 3000 x 400 stays whole.
    if (w <= 500 || h <= 500) return picture;
    std::unique_ptr<CqvImage> centre;
    // For 6000 x 1500, 6000 >= 4500 holds, and the crop starts at x = (6000 - 3000) / 2 = 1500 and
    // is 3000 x 1500. The 64-bit products keep the tripled side from overflowing.
    if (int64_t(w) >= 3 * int64_t(h))
        centre = picture->Crop((w - 2 * h) / 2, 0, 2 * h, h);
    else if (int64_t(h) >= 3 * int64_t(w))
        centre = picture->Crop(0, (h - 2 * w) / 2, w, 2 * w);
    else
        return picture;
    return centre ? std::move(centre) : std::move(picture);
}

}  // namespace

std::unique_ptr<CqvImage> LoadThumbnail(const std::string& path, int size, bool useExif,
                                        uint32_t background)
{
    const bool isPicture = IsImageFile(path);
    const bool isRaw = IsRawFile(path);
    const bool isMovie = IsVideoFile(path);
    // Fuji's raw files carry a thumbnail too small and of another shape than the picture.
    if (isRaw && GetFileExtLower(path) == ".raf") useExif = false;

    std::unique_ptr<CqvImage> picture;
    if (isRaw || isMovie) {
        const std::string companion = FindThumbnailCompanion(path);
        if (!companion.empty()) {
            CqvImageLoader black;
            // A companion that cannot be decoded leaves picture null, so the sources below still
            // get their turn.
            picture = black.Load(companion, true, size);
        }
    }
    // Remembers where the picture came from, because only an EXIF thumbnail is checked against the
    // picture's shape.
    bool fromExif = false;
    if (!picture && useExif && (isPicture || isRaw)) {
        CExifFile exif;
        picture = exif.LoadThumbnail(path);
        fromExif = picture != nullptr;
    }
    if (!picture && isRaw) picture = LoadRawPreview(path);

    if (picture && fromExif && !isRaw) {
        CqvImageLoader headerReader;
        // Dropping the thumbnail here sends control into the full decode below; this check must
        // therefore stay ahead of it.
        if (!SameShape(*picture, headerReader.ReadHeader(path))) picture.reset();
    }

    if (!picture) {
        if (isMovie) {
            picture = GrabVideoFrame(path, -1);
        } else {
            CqvImageLoader loader(CqvColorT<unsigned char>::FromRgb(background));
            picture = loader.Load(path, true, size);
        }
    }
    if (!picture || !picture->IsValid()) return nullptr;

    // Cropping comes before the size limit. A picture still 6000 x 1500 here becomes 3000 x 1500
    // and then 300 x 150 for size 300; reduced first, it would fall under the 500 limit and stay a
    // thin strip.
    picture = CropPanorama(std::move(picture));
    // A size of 0 or less means no limit, and a picture already small enough is never enlarged.
    if (size > 0 && (picture->width > size || picture->height > size)) {
        std::unique_ptr<CqvImage> fitted = picture->FitInto(size, false, QV_RESIZE_BILINEAR);
        if (!fitted) return nullptr;
        picture = std::move(fitted);
    }
    if (!ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) return nullptr;
    return picture;
}

// Cross-multiplying compares sw / tw with sh / th without dividing, in 64 bits against overflow.
// For 400 x 300 into 200 x 200, 80000 > 60000 makes the width decide: the result is 200 x 150,
// placed 25 below the target's top. An empty source gives an empty rectangle at the target's
// centre.
void FitRectKeepAspect(const QRect& source, QRect& target, bool enlarge)
{
    const int sw = source.width(), sh = source.height();
    const int tw = target.width(), th = target.height();
    int w = sw, h = sh;
    if (sw <= 0 || sh <= 0) {
        w = h = 0;
    } else if (enlarge || sw > tw || sh > th) {
        // The side that reaches the target first decides.
        if (int64_t(sw) * th > int64_t(sh) * tw) {
            w = tw;
            h = int(std::lround(double(sh) * tw / sw));
        } else {
            h = th;
            w = int(std::lround(double(sw) * th / sh));
        }
    }
    target = QRect(target.left() + (tw - w) / 2, target.top() + (th - h) / 2, w, h);
}

void DrawImageInRect(QPainter& painter, const CqvImage* image, const CqvImageHeader& header,
                     const QRect& cell, int mode, bool turn, bool frame, double scale)
{
    if (!image || !image->IsValid()) return;
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(scale > 0)) scale = 1;
    const int w = cell.width(), h = cell.height();
    // The size comes from the header, not from image, which may be a reduced copy: 3000 stored
    // pixels at scale 10 take 300 units even when image is only 600 wide.
    int sw = int(std::lround(header.width / scale));
    int sh = int(std::lround(header.height / scale));

    // Work on copies only where the picture must change; the caller's image stays as it is.
    std::unique_ptr<CqvImage> work;
    const CqvImage* picture = image;
    // The argument is fully built from the old picture before work lets that picture go. On null
    // nothing changes, so a failed step leaves the previous picture in use.
    const auto replace = [&](std::unique_ptr<CqvImage> next) {
        if (!next) return false;
        work = std::move(next);
        picture = work.get();
        return true;
    };

    if (turn && header.height > 0 && h > 0) {
        const double pictureRatio = double(header.width) / header.height;
        const double cellRatio = double(w) / h;
        // A square picture or cell has ratio 1 and never causes a turn. The sides are swapped only
        // after the rotation succeeded, so that sw and sh keep matching the pixels.
        if ((pictureRatio > 1 && cellRatio < 1) || (pictureRatio < 1 && cellRatio > 1)) {
            if (replace(picture->Rotate(QV_ROTATE_90))) std::swap(sw, sh);
        }
    }

    QRect place(cell.left(), cell.top(), w, h);
    if (mode == kDrawNaturalSize) {
        int x = cell.left(), y = cell.top(), dw = sw, dh = sh;
        int cropX = 0, cropY = 0, cropW = picture->width, cropH = picture->height;
        if (sw < w) {
            x += (w - sw) / 2;
        } else if (sw > w && sw > 0) {
            dw = w;
            // Converts cell units into image pixels: with sw = 300, w = 200 and an image 600 wide,
            // cropW is 400 and cropX is 100.
            cropW = int(std::lround(double(picture->width) * w / sw));
            cropX = (picture->width - cropW) / 2;
        }
        if (sh < h) {
            y += (h - sh) / 2;
        } else if (sh > h && sh > 0) {
            dh = h;
            cropH = int(std::lround(double(picture->height) * h / sh));
            cropY = (picture->height - cropH) / 2;
        }
        if ((cropW != picture->width || cropH != picture->height) && cropW > 0 && cropH > 0)
            replace(picture->Crop(cropX, cropY, cropW, cropH));
        place = QRect(x, y, dw, dh);
    } else {
        if (mode == kDrawFill && w > 0 && h > 0) {
            QRect placed(0, 0, w, h);
            // A trial fit at origin 0, so that left or top directly shows the gap beside or above
            // the picture. The halved gap rounds down, so one spare pixel counts as none.
            FitRectKeepAspect(QRect(0, 0, sw, sh), placed, true);
            if (placed.left() > 0) {
                // Narrower than the cell: the full width, the height cut to the cell's shape.
                const double fraction = double(placed.width()) / w;
                // A 200 x 200 picture in a 400 x 200 cell is placed 200 wide, so fraction is 0.5;
                // half the height is kept and sh becomes 100, which gives the cell's 2 : 1.
                const int cropH = int(std::lround(picture->height * fraction));
                const int cropY = int(std::lround((picture->height - cropH) / 2.0));
                if (cropH > 0 && replace(picture->Crop(0, cropY, picture->width, cropH)))
                    sh = int(std::lround(sh * fraction));
            } else if (placed.top() > 0) {
                const double fraction = double(placed.height()) / h;
                const int cropW = int(std::lround(picture->width * fraction));
                const int cropX = int(std::lround((picture->width - cropW) / 2.0));
                if (cropW > 0 && replace(picture->Crop(cropX, 0, cropW, picture->height)))
                    sw = int(std::lround(sw * fraction));
            }
        }
        FitRectKeepAspect(QRect(0, 0, sw, sh), place, true);
        // Rounding can bring a very thin side to 0: 5000 x 2 in a 100 x 100 cell gives a height of
        // 0.04. One pixel keeps it visible.
        if (place.width() == 0) place.setWidth(1);
        if (place.height() == 0) place.setHeight(1);
    }

    // Drawing needs 8-bit pixels; a 16-bit picture is narrowed first.
    if (picture->BytesPerChannel() != 1) {
        const int format = picture->ChannelCount() == 1   ? QV_PIXEL_GRAY8
                           : picture->ChannelCount() == 4 ? QV_PIXEL_ALPHA8
                                                          : QV_PIXEL_COLOR8;
        // The conversion changes the image it is given, so the caller's image is cloned unless an
        // earlier step already made a private copy.
        std::unique_ptr<CqvImage> narrowed = work ? std::move(work) : picture->Clone();
        if (!narrowed || !ConvertPixelFormat(&narrowed, format)) return;
        work = std::move(narrowed);
        picture = work.get();
    }
    if (place.width() > 0 && place.height() > 0) {
        // If resizing fails, Draw still receives the same target rectangle, with the unresized
        // picture as its source.
        if (picture->width != place.width() || picture->height != place.height())
            replace(picture->Resize(place.width(), place.height(), QV_RESIZE_BICUBIC));
        (void)Draw(*picture, painter, 0, 0, float(picture->width), float(picture->height),
                   float(place.left()), float(place.top()), float(place.left() + place.width()),
                   float(place.top() + place.height()));  // nothing to report: a cell stays blank
    }

    if (frame) {
        painter.save();
        QPen pen(Qt::black, 1, Qt::DashLine);
        // A cosmetic pen stays one device pixel wide whatever scale the painter has.
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Around the cell: from one pixel left of and above it (never before 0) to the first
        // pixel past its right and bottom edges.
        const int left = std::max(cell.left() - 1, 0), top = std::max(cell.top() - 1, 0);
        // Added up by hand because QRect::right() and bottom() give the last pixel inside, one
        // less than needed here.
        const int right = cell.left() + w, bottom = cell.top() + h;
        // Four lines each starting at the top or left, so that the dashes begin at the corner.
        painter.drawLine(left, top, right, top);
        painter.drawLine(left, top, left, bottom);
        painter.drawLine(left, bottom, right, bottom);
        painter.drawLine(right, top, right, bottom);
        painter.restore();
    }
}
