#include "main/core/Wallpaper.h"

#include <QGuiApplication>
#include <QScreen>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/FileHelpers.h"
#include "platform/Registry.h"
#include "platform/Wallpaper.h"

namespace {

constexpr char kDesktopKey[] = "Control Panel\\Desktop";

// The primary screen in pixels; a process without a screen takes the common 1024 x 768.
void ScreenSize(int& width, int& height)
{
    width = 1024;
    height = 768;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size() * screen->devicePixelRatio();
        if (size.width() > 0 && size.height() > 0) {
            width = size.width();
            height = size.height();
        }
    }
}

// The values other programs of the suite read to learn the current wallpaper.
void WriteDesktopValues(const std::string& path)
{
    std::vector<platform::RegWrite> writes;
    if (!path.empty()) {
        writes.push_back({kDesktopKey, "WallpaperStyle", platform::RegValue::String("0")});
        writes.push_back({kDesktopKey, "TileWallpaper", platform::RegValue::String("0")});
    }
    writes.push_back({kDesktopKey, "Wallpaper", platform::RegValue::String(path)});
    (void)platform::SetRegValues(platform::RegRoot::CurrentUser, writes);
}

}  // namespace

std::string GetWallpaperFilePath()
{
    return GetAppDataFolder(true) + ProductName() + " wallpaper.bmp";
}

float WallpaperScaleFactor(int screenWidth, int screenHeight, int width, int height, bool enlarge,
                           bool stretch)
{
    if (width <= 0 || height <= 0) return 1.0f;
    const float sx = float(screenWidth) / float(width);
    const float sy = float(screenHeight) / float(height);
    if ((stretch && (sx < 1 || sy < 1)) || (enlarge && (sx > 1 || sy > 1))) return std::min(sx, sy);
    return 1.0f;
}

bool SetDesktopWallpaper(const std::string& path, bool enlarge, bool stretch)
{
    CqvImageLoader loader(CqvColorT<unsigned char>{});
    std::unique_ptr<CqvImage> picture = loader.Load(path, false, 0);
    if (!picture || !ConvertPixelFormat(&picture, 3)) return false;

    int screenWidth = 0, screenHeight = 0;
    ScreenSize(screenWidth, screenHeight);
    const float factor = WallpaperScaleFactor(screenWidth, screenHeight, picture->width,
                                              picture->height, enlarge, stretch);
    if (factor != 1.0f) {
        if (std::unique_ptr<CqvImage> scaled = picture->Scale(factor, factor, 1))
            picture = std::move(scaled);
    }

    const std::string file = GetWallpaperFilePath();
    CqvSaverBMP saver;
    // A failed write is not reported: the desktop then shows the file's previous content.
    (void)saver.Save(picture.get(), file);
    picture.reset();

    if (platform::SetDesktopPicture(file)) WriteDesktopValues(file);
    return true;
}

void RemoveDesktopWallpaper()
{
    if (platform::SetDesktopPicture(std::string())) WriteDesktopValues(std::string());
}
