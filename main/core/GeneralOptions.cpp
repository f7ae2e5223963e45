/*
 * Ties the fields of each option struct to their stored keys. The leading :: is needed because the
 * member Bind hides the free functions.
 */
#include "main/core/GeneralOptions.h"

#include "framework/QvSerializer.h"

void GeneralOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kTrayDoubleClick, &trayDoubleClick);
    ::Bind(s, kWindowsXpMenus, &windowsXpMenus);
    ::Bind(s, kFlatLook, &flatLook);
    ::Bind(s, kCleanExposureTime, &cleanExposureTime);
    ::Bind(s, kAutoUpdate, &autoUpdate);
    ::Bind(s, kShowSplashScreen, &showSplashScreen);
    ::Bind(s, kHtmlCharset, &htmlCharset);
}

void WallpaperOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kEnlarge, &enlarge);
    ::Bind(s, kStretch, &stretch);
}

void WallpaperRotationOptions::Bind(CqvSerializer& s)
{
    ::Bind(s, kRotate, &rotate);
    ::Bind(s, kHours, &hours);
    ::Bind(s, kMinutes, &minutes);
    ::Bind(s, kSeconds, &seconds);
    ::Bind(s, kDirectory, &directory);
    ::Bind(s, kRecursive, &recursive);
    // This Bind hides the base's, so without the explicit call enlarge and stretch would stay
    // unbound.
    WallpaperOptions::Bind(s);
}
