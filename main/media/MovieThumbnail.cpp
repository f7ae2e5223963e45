/*
 * Stores a picture as the small JPEG that stands beside a movie. The companion's path is settled
 * first, since that file is both read for EXIF worth keeping and replaced at the end. The picture
 * is shrunk, converted to 8-bit colour, saved in a work folder and given its EXIF there; only then
 * does it take the companion's place. The movie's file times are read once and serve both the EXIF
 * dates of a new companion and the times of the finished file.
 */
#include "main/media/MovieThumbnail.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>

#include "framework/FileTimeKeeper.h"
#include "framework/FileUtils.h"
#include "framework/TiffTags.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "main/core/FileThumbnails.h"
#include "playback/VideoInfo.h"
#include "main/media/MediaFiles.h"
#include "main/metadata/exif/ExifFile.h"

namespace {

// The size cameras give these thumbnails.
constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 120;
constexpr int kThumbnailQuality = 90;

// Local time in EXIF's layout: 19 characters for a four-digit year, which text holds with its
// terminator. A time that cannot be converted gives an empty string.
std::string ExifDate(const timespec& when)
{
    std::tm local{};
    const time_t seconds = when.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

}  // namespace

std::string MovieThumbnailPath(const std::string& movie)
{
    std::string companion = FindThumbnailCompanion(movie);
    if (!companion.empty()) return companion;
    const size_t slash = movie.rfind('/');
    const size_t dot = movie.rfind('.');
    // A dot in a folder name is no extension: /clips.old/movie becomes /clips.old/movie.thm.
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string extension = hasExtension ? movie.substr(dot + 1) : std::string();
    // Digits do not count as lower case, so MP4 gives .THM; Mp4 or an empty extension gives .thm.
    const bool upper =
        !extension.empty() && std::none_of(extension.begin(), extension.end(),
                                           [](unsigned char c) { return std::islower(c) != 0; });
    companion = hasExtension ? movie.substr(0, dot) : movie;
    return companion + (upper ? ".THM" : ".thm");
}

bool StoreMovieThumbnail(const std::string& movie, const CqvImage& picture, std::string* reason)
{
    if (movie.empty() || !picture.IsValid()) return false;
    const std::string companion = MovieThumbnailPath(movie);

    // Fitted into the camera's size, never enlarged, as 8-bit colour for the JPEG writer.
    const double scale = std::min(
        {1.0, double(kThumbnailWidth) / picture.width, double(kThumbnailHeight) / picture.height});
    // 1920 x 1080 scales by 160/1920 to 160 x 90. A 4000 x 10 strip would round to height 0, hence
    // the minimum of 1.
    const int width = std::max(1, int(picture.width * scale + 0.5));
    const int height = std::max(1, int(picture.height * scale + 0.5));
    std::unique_ptr<CqvImage> fitted = picture.Resize(width, height, QV_RESIZE_BILINEAR);
    if (!fitted) return false;
    CqvImageColor8 colour(width, height, CqvUnsetPixels{});
    if (!colour.IsValid()) return false;
    colour.ConvertPixelsFrom(*fitted);

    // The EXIF of the companion there was, else a new block with the movie's facts.
    CExifFile exif;
    // Has to happen before the companion is replaced below. One that does not load counts as
    // missing and gets a new block.
    const bool kept = FileExists(companion) && exif.Load(companion);
    if (!kept) exif.Reset();
    exif.SetUpdateDateTime(false);
    exif.SetUpdatePixelSize(false);
    int movieWidth = 0;
    int movieHeight = 0;
    const CFileTimeKeeper movieTimes(movie);
    if (!kept) {
        if (GetVideoSize(movie, movieWidth, movieHeight)) {
            exif.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelXDimension, 4,
                               static_cast<uint32_t>(movieWidth));
            exif.SetIntegerTag(EXIF_IFD_EXIF, tifftags::kTagPixelYDimension, 4,
                               static_cast<uint32_t>(movieHeight));
        }
        if (movieTimes.IsValid()) {
            const std::string date = ExifDate(movieTimes.ModificationTime());
            exif.SetTextTag(EXIF_IFD0, tifftags::kTagDateTime, date);
            exif.SetTextTag(EXIF_IFD_EXIF, tifftags::kTagDateTimeOriginal, date);
            exif.SetTextTag(EXIF_IFD_EXIF, tifftags::kTagDateTimeDigitized, date);
        }
    }

    // The picture and its EXIF are written in a private work folder; the finished file then
    // replaces the companion whole.
    const media::CWorkFolder work;
    const std::string temporary = work.File("thumbnail.jpg");
    if (temporary.empty()) {
        if (reason) *reason = media::FileFailureText(GetTempFolder(), errno);
        return false;
    }
    CqvSaverJPEG saver;
    saver.quality = kThumbnailQuality;
    // The EXIF is put into the JPEG just saved, so the picture must be written first.
    if (!saver.Save(&colour, temporary) || !exif.SaveTo(temporary)) {
        if (reason) *reason = media::FileFailureText(companion, errno);
        return false;
    }
    std::string why;
    if (!media::PlaceFinishedFile(temporary, companion, {}, why)) {
        if (reason) *reason = why;
        return false;
    }
    // Comes last because the file just placed carries its own times; failing to set them does not
    // fail the store.
    if (movieTimes.IsValid()) (void)movieTimes.ApplyTo(companion);
    return true;
}
