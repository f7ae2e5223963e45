// File-level lossless JPEG operations over the coefficient transforms of QvJpegLossless. Every
// operation reads its whole source into memory first, so the destination may be the source, and
// writes through a temporary file beside the destination that replaces it only when complete.
#include "imaging/jpeg/QvJpegTransform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/jpeg/QvJpegExif.h"
#include "imaging/jpeg/QvJpegLossless.h"
#include "platform/FileContents.h"

namespace {

// Larger files are not pictures this code should hold in memory twice.
constexpr off_t kMaxFileSize = off_t(1) << 31;
// Coordinates beyond this cannot belong to a JPEG (at most 65535 pixels a side) and are kept
// away from the float-to-int conversion.
constexpr float kMaxCoordinate = 1 << 20;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data)
{
    const int fd = platform::OpenRegularFileDescriptor(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              st.st_size <= kMaxFileSize;
    if (ok) {
        data.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += size_t(n);
        }
    }
    ::close(fd);
    return ok;
}

// Writes through the savers' temporary-file target: a failed write leaves the file as it was.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& data,
                        platform::Links links)
{
    CqvSaveTarget target(path, links);
    if (!target.Open()) return false;
    FILE* file = target.File();
    if (!file || std::fwrite(data.data(), 1, data.size(), file) != data.size()) return false;
    return target.Commit();
}

// A picture changed in place through a symbolic link is changed where it lies and the link
// stays: the path of the file the link names, or path itself.
std::string PictureBehindLink(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string behind(resolved);
    std::free(resolved);
    return behind;
}

bool ReadGeometry(const std::vector<uint8_t>& data, CqvJpegGeometry& geometry)
{
    return ReadJpegGeometry(data.data(), data.size(), geometry);
}

bool UsableCoordinate(float value)
{
    return std::isfinite(value) && std::fabs(value) < kMaxCoordinate;
}

int XformForRotation(unsigned code)
{
    switch (code) {
        case QV_ROTATE_90:
            return QV_JXFORM_ROT_90;
        case QV_ROTATE_270:
            return QV_JXFORM_ROT_270;
        case QV_ROTATE_180:
            return QV_JXFORM_ROT_180;
        case QV_MIRROR_LEFT_RIGHT:
            return QV_JXFORM_FLIP_H;
        case QV_FLIP_TOP_BOTTOM:
            return QV_JXFORM_FLIP_V;
        default:
            return QV_JXFORM_NONE;
    }
}

// The JPEG encoder takes 8-bit grey or colour only; match the source's component count so the
// re-encoded blocks fit its sampling.
std::unique_ptr<CqvImage> AsEncodable(std::unique_ptr<CqvImage> image, bool grey)
{
    const int wanted = grey ? QV_PIXEL_GRAY8 : QV_PIXEL_COLOR8;
    if (!image || image->PixelFormat() == wanted) return image;
    std::unique_ptr<CqvImage> converted;
    if (grey)
        converted.reset(new CqvImageGray8(*image));
    else
        converted.reset(new CqvImageColor8(*image));
    if (!converted->IsValid()) return nullptr;
    converted->fileFormat = image->fileFormat;
    return converted;
}

// One pass of the region write-back on a file held in memory.
bool ReplaceRegionData(const std::vector<uint8_t>& source, const CqvImage& image,
                       const CqvRegion& region, std::vector<uint8_t>& out)
{
    CqvJpegGeometry geometry;
    if (!ReadGeometry(source, geometry)) return false;
    if (geometry.components != 1 && geometry.components != 3) return false;
    if (!UsableCoordinate(region.left) || !UsableCoordinate(region.top) ||
        !UsableCoordinate(region.right) || !UsableCoordinate(region.bottom))
        return false;
    const int x0 = int(region.left), y0 = int(region.top);
    const int x1 = std::min({int(region.right), geometry.width, image.width});
    const int y1 = std::min({int(region.bottom), geometry.height, image.height});
    if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0) return false;

    std::unique_ptr<CqvImage> cut(image.Crop(x0, y0, x1 - x0, y1 - y0));
    cut = AsEncodable(std::move(cut), geometry.components == 1);
    if (!cut || !cut->IsValid()) return false;

    const std::string temp = CreateTempFileWithExt(".jpg");
    if (temp.empty()) return false;
    // Encoded in the source's colour space and sampling, at the finest quantisation, so that
    // requantising to the source's tables is the only rounding the new blocks see.
    const bool saved = WithJpegHeader(source, [&](jpeg_decompress_struct* reference) {
        CqvSaverJPEG saver;
        saver.quality = 100;
        saver.criticalSource = reference;
        return saver.Save(cut.get(), temp);
    });
    std::vector<uint8_t> patch;
    const bool read = saved && ReadWholeFile(temp, patch);
    ::unlink(temp.c_str());
    if (!read) return false;

    CqvJpegTransformRequest request;
    request.transform = QV_JXFORM_DROP;
    request.trim = true;
    request.crop = true;
    request.cropX = x0;
    request.cropY = y0;
    request.cropWidth = cut->width;
    request.cropHeight = cut->height;
    request.dropFile = &patch;
    return TransformJpegData(source, request, out);
}

// Why the regular file at path cannot be opened for reading (the system's reason), or 0 when it
// can: a file that opens but does not decode is no picture, one that does not open is unread.
int OpenError(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// The file's read-only attribute: no write bit at all.
bool ReadOnlyFile(const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void RestoreStatus(const std::string& path, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::utimensat(AT_FDCWD, path.c_str(), times, 0);
    (void)::chmod(path.c_str(), st.st_mode & 07777);
}

bool MarkerBegins(const jpeg_saved_marker_ptr marker, const char* text, size_t length)
{
    return marker->data_length >= length && std::memcmp(marker->data, text, length) == 0;
}

bool TurnsAQuarter(unsigned code) { return code == QV_ROTATE_90 || code == QV_ROTATE_270; }

// Makes the saved blocks of the source tell the truth about the turned, newly encoded picture,
// each changed in place: the EXIF record takes the new size and orientation 1 and its
// thumbnail is turned too (the block then points into exifCopy); a JFIF block
// and the JFIF values the encoder copies for its own turn their pixel aspect with the
// picture; an Adobe block names the colour transform the encoder uses (YCbCr for colour).
void FitMarkersToTurnedPicture(jpeg_decompress_struct* source, const CqvImage& turned,
                               unsigned code, std::vector<uint8_t>& exifCopy)
{
    const bool quarter = TurnsAQuarter(code);
    if (quarter) std::swap(source->X_density, source->Y_density);
    for (jpeg_saved_marker_ptr m = source->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && IsExifBlock(m->data, m->data_length)) {
            UpdateExifForReencodedPicture(m->data, m->data_length, uint32_t(turned.width),
                                          uint32_t(turned.height));
            // The thumbnail turns with the picture; the block, grown or shrunk by it, lives in
            // exifCopy while the encoder copies the markers.
            exifCopy.assign(m->data, m->data + m->data_length);
            if (TurnExifThumbnail(exifCopy, XformForRotation(code))) {
                m->data = exifCopy.data();
                m->data_length = unsigned(exifCopy.size());
            }
        } else if (quarter && m->marker == JPEG_APP0 && MarkerBegins(m, "JFIF\0", 5) &&
                   m->data_length >= 12) {
            // "JFIF\0", version (2), unit (1), then the horizontal and vertical density.
            std::swap(m->data[8], m->data[10]);
            std::swap(m->data[9], m->data[11]);
        } else if (m->marker == JPEG_APP0 + 14 && MarkerBegins(m, "Adobe", 5) &&
                   m->data_length >= 12 && turned.PixelFormat() == QV_PIXEL_COLOR8) {
            // "Adobe", version (2), two flag words (4), then the transform: 1 is YCbCr.
            m->data[11] = 1;
        }
    }
}

// The fallback for a JPEG that cannot be turned losslessly: decode, turn, encode at quality.
// Everything the file carries besides its picture stays with it: every comment and APPn block
// in its order (EXIF, XMP, IPTC, ICC profiles ...), brought in line with the new picture by
// FitMarkersToTurnedPicture.
bool ReencodeJpeg(CqvImageLoader& loader, const std::string& path, unsigned code, int32_t quality)
{
    std::vector<uint8_t> original;
    if (!ReadWholeFile(path, original)) return false;
    std::unique_ptr<CqvImage> image(loader.Load(path));
    if (!image) return false;
    std::unique_ptr<CqvImage> turned(image->Rotate(code));
    const bool grey = turned && turned->PixelFormat() == QV_PIXEL_GRAY8;
    turned = AsEncodable(std::move(turned), grey);
    if (!turned) return false;
    std::vector<uint8_t> exifCopy;
    return WithJpegHeader(
        original,
        [&](jpeg_decompress_struct* source) {
            FitMarkersToTurnedPicture(source, *turned, code, exifCopy);
            CqvSaverJPEG saver;
            saver.quality = quality;
            saver.markerSource = source;
            return saver.Save(turned.get(), path);
        },
        true);
}

// Why a JPEG file was not turned without loss.
enum class LosslessTurn
{
    Possible,
    // Its width or height is not a whole number of blocks.
    PartialBlocks,
    // It cannot be read as a JPEG.
    Unreadable,
};

LosslessTurn CheckLosslessTurn(const std::string& path)
{
    std::vector<uint8_t> data;
    CqvJpegGeometry geometry;
    if (!ReadWholeFile(path, data) || !ReadGeometry(data, geometry))
        return LosslessTurn::Unreadable;
    if (geometry.width % geometry.blockWidth != 0 || geometry.height % geometry.blockHeight != 0)
        return LosslessTurn::PartialBlocks;
    return LosslessTurn::Possible;
}

bool ReencodeInSourceFormat(CqvImageLoader& loader, const std::string& path, unsigned code)
{
    std::unique_ptr<CqvImage> image(loader.Load(path));
    if (!image) return false;
    std::unique_ptr<CqvImage> turned(image->Rotate(code));
    return turned && turned->IsValid() && SaveImageInSourceFormat(turned.get(), path);
}

}  // namespace

bool GetJpegBlockSize(const std::string& path, int& blockWidth, int& blockHeight)
{
    std::vector<uint8_t> data;
    CqvJpegGeometry geometry;
    if (!ReadWholeFile(path, data) || !ReadGeometry(data, geometry)) return false;
    blockWidth = geometry.blockWidth;
    blockHeight = geometry.blockHeight;
    return true;
}

void AlignRectToBlocks(CqvIntRect& rect, int blockWidth, int blockHeight, int pictureWidth,
                       int pictureHeight)
{
    if (blockWidth < 1 || blockHeight < 1) return;
    // 64-bit arithmetic: the widened edge of a rectangle near INT_MAX must not wrap.
    auto align = [](int32_t& start, int32_t& end, int block, int limit) {
        start = start / block * block;
        const int64_t size = int64_t(end) - start + 1;
        if (size % block == 0) return;
        int64_t widened = int64_t(block) * (size / block + 1) + start - 1;
        widened = std::min<int64_t>(widened, int64_t(limit) - 1);
        end = int32_t(std::max<int64_t>(widened, INT32_MIN));
    };
    align(rect.left, rect.right, blockWidth, pictureWidth);
    align(rect.top, rect.bottom, blockHeight, pictureHeight);
}

void AlignCropToJpegBlocks(CqvIntRect& rect, const std::string& path)
{
    CqvImageLoader loader;
    const CqvImageHeader header = loader.ReadHeader(path);
    if (header.width == 0) return;
    int blockWidth = 0, blockHeight = 0;
    if (!GetJpegBlockSize(path, blockWidth, blockHeight)) return;
    AlignRectToBlocks(rect, blockWidth, blockHeight, header.width, header.height);
}

bool AlignRegionsToJpegBlocks(const std::string& path, const CqvPointList& points,
                              CqvRegionList& regions)
{
    int bw = 0, bh = 0;
    if (!GetJpegBlockSize(path, bw, bh)) return false;
    for (const CqvPoint& point : points) {
        CqvRegion region;
        region.left = float(point.x / bw * bw);
        region.top = float(point.y / bh * bh);
        region.right = region.left + float(bw);
        region.bottom = region.top + float(bh);
        if (std::find(regions.begin(), regions.end(), region) == regions.end())
            regions.push_back(region);
    }
    return true;
}

bool TransformJpegFile(const std::string& path, int transform)
{
    if (transform < QV_JXFORM_NONE || transform >= QV_JXFORM_DROP) return false;
    std::vector<uint8_t> data;
    CqvJpegGeometry geometry;
    if (!ReadWholeFile(path, data) || !ReadGeometry(data, geometry)) return false;
    // Partial edge blocks are never moved, whatever the transform: the caller decides what to do
    // with such a picture.
    if (geometry.width % geometry.blockWidth != 0 || geometry.height % geometry.blockHeight != 0)
        return false;
    CqvJpegTransformRequest request;
    request.transform = transform;
    std::vector<uint8_t> out;
    return TransformJpegData(data, request, out) &&
           WriteFileReplacing(path, out, platform::Links::Follow);
}

bool RotateImageFiles(const std::vector<std::string>& paths, unsigned code,
                      RotateImageFilesCallback callback, intptr_t userValue)
{
    if (paths.empty() || code > QV_FLIP_TOP_BOTTOM) return false;
    CqvImageLoader loader;
    bool overall = true;
    int index = 0;
    for (const std::string& path : paths) {
        ++index;
        // A picture opened through a link turns where it lies; the link stays a link.
        const std::string file = PictureBehindLink(path);
        struct stat status
        {
        };
        QvRotateFailure failure;
        // Only a regular file is opened: reading a FIFO or a device would wait for a writer
        // that may never come. Nothing else is asked about such a file, nor about one that is
        // gone or may not be read.
        const bool found = ::stat(file.c_str(), &status) == 0;
        const bool regular = found && S_ISREG(status.st_mode);
        const int readError = !found ? errno : regular ? OpenError(file) : 0;
        if (!regular || readError != 0) {
            failure.cause = QvRotateFailure::Unreadable;
            failure.error = readError;
            overall = false;
            if (callback && callback(index, path, QV_ROTATE_STAGE_FAILED, &failure, userValue) ==
                                QV_ROTATE_ANSWER_STOP)
                break;
            continue;
        }
        const bool jpeg = loader.ReadHeader(path).fileFormat == QV_FILE_JPEG;
        const bool keepsExif = jpeg;
        if (callback && callback(index, path, QV_ROTATE_STAGE_BEFORE, const_cast<bool*>(&keepsExif),
                                 userValue) == QV_ROTATE_ANSWER_STOP)
            break;

        // A file the user made read-only is one to leave as it is; one the user may not change
        // (another user's, an immutable one, on a read-only file system) is a failure with the
        // system's reason.
        const bool readOnly = ReadOnlyFile(status);
        if (readOnly || ::access(file.c_str(), W_OK) != 0) {
            failure.cause = readOnly ? QvRotateFailure::ReadOnly : QvRotateFailure::NotWritten;
            failure.error = readOnly ? EACCES : errno;
            if (!readOnly) overall = false;
            if (callback && callback(index, path, QV_ROTATE_STAGE_FAILED, &failure, userValue) ==
                                QV_ROTATE_ANSWER_STOP)
                break;
            continue;
        }

        bool ok = false;
        bool stop = false;
        errno = 0;
        if (jpeg) {
            ok = TransformJpegFile(file, XformForRotation(code));
            failure.error = errno;
            // Only a picture with partial edge blocks cannot be turned without loss; one that
            // could not be read or written is no such picture, and compressing it again would
            // meet the same fault.
            const LosslessTurn turn = ok ? LosslessTurn::Possible : CheckLosslessTurn(file);
            if (turn == LosslessTurn::Unreadable) {
                failure.cause = QvRotateFailure::Unreadable;
                failure.error = OpenError(file);
            }
            if (!ok && callback && turn == LosslessTurn::PartialBlocks) {
                int32_t quality = 85;
                const int answer =
                    callback(index, path, QV_ROTATE_STAGE_NOT_LOSSLESS, &quality, userValue);
                if (answer == QV_ROTATE_ANSWER_STOP)
                    stop = true;
                else if (answer == QV_ROTATE_ANSWER_SKIP)
                    ok = true;
                else if (answer == QV_ROTATE_ANSWER_REENCODE) {
                    errno = 0;
                    ok = ReencodeJpeg(loader, file, code, quality);
                    failure.error = errno;
                }
            }
        } else {
            ok = ReencodeInSourceFormat(loader, file, code);
            failure.error = errno;
            if (!ok && loader.ReadHeader(file).fileFormat == QV_FILE_NONE) {
                failure.cause = QvRotateFailure::Unreadable;
                failure.error = OpenError(file);
            }
        }
        if (stop) break;

        if (ok) RestoreStatus(file, status);
        if (!ok) overall = false;
        if (callback && callback(index, path, ok ? QV_ROTATE_STAGE_DONE : QV_ROTATE_STAGE_FAILED,
                                 ok ? nullptr : &failure, userValue) == QV_ROTATE_ANSWER_STOP)
            break;
    }
    return overall;
}

bool CropJpegLossless(const std::string& source, const CqvCropRect& rect,
                      const std::string& destination)
{
    if (!UsableCoordinate(rect.left) || !UsableCoordinate(rect.top) ||
        !UsableCoordinate(rect.right) || !UsableCoordinate(rect.bottom))
        return false;
    std::vector<uint8_t> data;
    if (!ReadWholeFile(source, data)) return false;
    CqvJpegTransformRequest request;
    request.transform = QV_JXFORM_NONE;
    request.trim = true;
    request.crop = true;
    request.cropWidth = int(rect.right - rect.left + 1);
    request.cropHeight = int(rect.bottom - rect.top + 1);
    request.cropX = int(rect.left);
    request.cropY = int(rect.top);
    std::vector<uint8_t> out;
    return TransformJpegData(data, request, out) &&
           WriteFileReplacing(destination, out, platform::LinksForOutput(source, destination));
}

bool ReplaceJpegRegion(const std::string& source, const std::string& destination,
                       const CqvImage* image, const CqvRegion& region)
{
    std::vector<uint8_t> data, out;
    if (!image || !image->IsValid() || !ReadWholeFile(source, data)) return false;
    return ReplaceRegionData(data, *image, region, out) &&
           WriteFileReplacing(destination, out, platform::LinksForOutput(source, destination));
}

bool SaveJpegRegions(const std::string& source, const CqvImage* image, const CqvRegionList& regions,
                     const std::string& destination)
{
    if (regions.empty()) return true;
    if (!image || !image->IsValid()) return false;
    // The passes chain in memory: each reads the previous result whole, and only the last is
    // written, so no intermediate file can be left behind.
    std::vector<uint8_t> current, next;
    if (!ReadWholeFile(source, current)) return false;
    for (const CqvRegion& region : regions) {
        if (!ReplaceRegionData(current, *image, region, next)) return false;
        current.swap(next);
    }
    return WriteFileReplacing(destination, current, platform::LinksForOutput(source, destination));
}
