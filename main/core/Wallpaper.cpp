/*
 * Turns a picture into a bitmap in the program's data folder, makes it the desktop picture and
 * records it in the registry. WriteWallpaperBitmap loads, turns, scales and saves;
 * ShowWallpaperBitmap takes its result, hands the file to the desktop, then writes the registry
 * values and deletes the older bitmaps. The two are tied by the WallpaperBitmap passed between
 * them and by the file name pattern, which also tells the program's own wallpapers from foreign
 * ones when the path is read back.
 */
#include "main/core/Wallpaper.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/FileHelpers.h"
#include "main/core/UprightPicture.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/StringUtils.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "platform/Wallpaper.h"

namespace {

constexpr char kDesktopKey[] = "Control Panel\\Desktop";

// The bitmaps are "<product> wallpaper <stamp>.bmp"; the one of earlier versions had no stamp.
std::string BitmapPrefix() { return GetAppDataFolder(true) + ProductName() + " wallpaper"; }

bool IsOurBitmapName(const std::string& name)
{
    const std::string start = ProductName() + " wallpaper";
    // The length check comes first so that the start and the ending cannot overlap and the second
    // compare never begins before the name does. Nothing between them is required, so a name
    // without a stamp matches too.
    return name.size() >= start.size() + 4 && name.compare(0, start.size(), start) == 0 &&
           name.compare(name.size() - 4, 4, ".bmp") == 0;
}

// A name no bitmap of ours has had in this folder: the time in milliseconds and a number that
// counts up within the process.
std::string NewBitmapPath()
{
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const std::string path = BitmapPrefix() + " " +
                                 std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" +
                                 std::to_string(counter.fetch_add(1)) + ".bmp";
        struct stat st
        {
        };
        // lstat looks at the entry itself, so a link whose target is gone still counts as a taken
        // name. Any failure of lstat ends the search; a folder that cannot be used then shows up
        // when the bitmap is saved.
        if (::lstat(path.c_str(), &st) != 0) return path;
    }
}

// Removes the program's bitmaps in the data folder but keep (empty: all of them).
void RemoveOurBitmaps(const std::string& keep)
{
    const QString folder = QString::fromStdString(GetAppDataFolder(true));
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const std::string path = (QDir(folder).filePath(name)).toStdString();
        // The paths are compared as text, so keep has to be spelled as the data folder joined with
        // the file name.
        if (!IsOurBitmapName(name.toStdString()) || path == keep) continue;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            std::fprintf(stderr, "lumbra: the old wallpaper %s could not be removed: %s\n",
                         path.c_str(), std::strerror(errno));
    }
}

// The values other programs of the suite read to learn the current wallpaper.
void WriteDesktopValues(const std::string& path)
{
    std::vector<platform::RegWrite> writes;
    // An empty path clears only the Wallpaper value; the style and tile values stay as they are.
    if (!path.empty()) {
        writes.push_back({kDesktopKey, "WallpaperStyle", platform::RegValue::String("0")});
        writes.push_back({kDesktopKey, "TileWallpaper", platform::RegValue::String("0")});
    }
    writes.push_back({kDesktopKey, "Wallpaper", platform::RegValue::String(path)});
    (void)platform::SetRegValues(platform::RegRoot::CurrentUser, writes);
}

}  // namespace

QSize WallpaperScreenSize()
{
    QSize size(1024, 768);
    // A process with no application object, or one without a GUI, has no screen to ask and gets
    // the default size.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return size;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Qt gives the size in device-independent pixels: 1280x720 at a ratio of 1.5 is 1920x1080
        // real ones.
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        if (pixels.width() > 0 && pixels.height() > 0) size = pixels;
    }
    return size;
}

std::string GetWallpaperFilePath()
{
    const auto value =
        platform::RegKey::Open(platform::RegRoot::CurrentUser, kDesktopKey).QueryValue("Wallpaper");
    if (!value) return {};
    const std::string path = value->ToString();
    // A wallpaper whose name does not fit the pattern is reported as none.
    return IsOurBitmapName(GetFileName(path)) ? path : std::string();
}

float WallpaperScaleFactor(int screenWidth, int screenHeight, int width, int height, bool enlarge,
                           bool stretch)
{
    if (width <= 0 || height <= 0) return 1.0f;
    const float sx = float(screenWidth) / float(width);
    const float sy = float(screenHeight) / float(height);
    // The smaller ratio keeps the whole picture on the screen. On 1920x1080, a 4000x3000 picture
    // gives 0.48 and 0.36, so stretch yields 0.36 (1440x1080); an 800x600 one gives 2.4 and 1.8,
    // so enlarge yields 1.8.
    if ((stretch && (sx < 1 || sy < 1)) || (enlarge && (sx > 1 || sy > 1))) return std::min(sx, sy);
    return 1.0f;
}

WallpaperBitmap WriteWallpaperBitmap(const std::string& picture, QSize screen, bool enlarge,
                                     bool stretch)
{
    WallpaperBitmap result;
    CqvImageLoader loader(CqvColorT<unsigned char>{});
    std::unique_ptr<CqvImage> image = loader.Load(picture, false, 0);
    // TurnUpright counts a null picture as done, so a failed load is caught by the check after it.
    // Turning comes before the factor is worked out, which needs the upright sides.
    if (!TurnUpright(image, picture) || !image || !ConvertPixelFormat(&image, 3)) return result;

    const float factor = WallpaperScaleFactor(screen.width(), screen.height(), image->width,
                                              image->height, enlarge, stretch);
    if (factor != 1.0f) {
        // When scaling fails, the picture is written at its own size.
        if (std::unique_ptr<CqvImage> scaled = image->Scale(factor, factor, 1))
            image = std::move(scaled);
    }

    result.file = NewBitmapPath();
    CqvSaverBMP saver;
    // Cleared so that an error left by an earlier call is not given as the reason; a failed save
    // that sets none is reported as EIO.
    errno = 0;
    if (!saver.Save(image.get(), result.file)) {
        const int error = errno;
        result.outcome = WallpaperOutcome::NotWritten;
        result.reason = std::strerror(error ? error : EIO);
        return result;
    }
    // Set means here only that the file is ready to be shown.
    result.outcome = WallpaperOutcome::Set;
    return result;
}

WallpaperOutcome ShowWallpaperBitmap(const WallpaperBitmap& bitmap)
{
    if (bitmap.outcome != WallpaperOutcome::Set) return bitmap.outcome;
    // The desktop is switched first: on a refusal only the new file is deleted, and the registry
    // values and the previous bitmap stay as they were.
    if (!platform::SetDesktopPicture(bitmap.file)) {
        (void)::unlink(bitmap.file.c_str());
        return WallpaperOutcome::Refused;
    }
    WriteDesktopValues(bitmap.file);
    RemoveOurBitmaps(bitmap.file);
    return WallpaperOutcome::Set;
}

std::string WallpaperFailureText(const WallpaperBitmap& bitmap, WallpaperOutcome outcome,
                                 const std::string& picture)
{
    switch (outcome) {
        case WallpaperOutcome::Set:
            return {};
        case WallpaperOutcome::NotLoaded:
            return FormatResString(IDS_WALLPAPER_NOT_LOADED, picture);
        case WallpaperOutcome::NotWritten:
            return FormatResString(IDS_WALLPAPER_NOT_WRITTEN, bitmap.file, bitmap.reason);
        case WallpaperOutcome::Refused:
            return LoadResString(IDS_WALLPAPER_REFUSED);
    }
    return {};
}

WallpaperOutcome SetDesktopWallpaper(const std::string& path, bool enlarge, bool stretch)
{
    return ShowWallpaperBitmap(WriteWallpaperBitmap(path, WallpaperScreenSize(), enlarge, stretch));
}

void RemoveDesktopWallpaper()
{
    // On a refusal the values and bitmaps stay, as the desktop may still be showing one of them.
    if (!platform::SetDesktopPicture(std::string())) return;
    WriteDesktopValues(std::string());
    RemoveOurBitmaps(std::string());
}
