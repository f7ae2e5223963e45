// Photographs an HTML page as a real browser engine draws it: headless Chromium loads the file,
// runs its scripts and writes a screenshot, which the tests then read. Chromium runs with a
// private profile and home in a temporary folder and a bounded wait, so nothing of the user's
// is touched and a hung browser ends the test rather than stalling it. A missing browser is a
// failure with its reason, never a skip.
#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>
#include <string>

#include "testsupport/FixturePaths.h"

namespace testsupport {

// The browser engine the tests use (the package chromium-headless-shell).
inline std::string HeadlessBrowserPath() { return ToolPath("chromium-headless-shell"); }

struct PageShot
{
    QImage image;
    // Why there is no image; empty on success.
    std::string error;
};

// Loads htmlPath in a window of width x height, lets its scripts and pictures settle for
// settleMs of the page's own time, and writes the screenshot to pngPath (its folder is made).
// Waits at most timeoutMs for the browser.
inline PageShot PhotographPage(const std::string& htmlPath, const std::string& pngPath,
                               int width = 1024, int height = 768, int settleMs = 4000,
                               int timeoutMs = 90000)
{
    PageShot shot;
    const std::string browser = HeadlessBrowserPath();
    if (browser.empty()) {
        shot.error = "chromium-headless-shell is not installed (scripts/install-deps)";
        return shot;
    }
    QTemporaryDir home;
    if (!home.isValid()) {
        shot.error = "no temporary folder for the browser's home";
        return shot;
    }
    const QString png = QString::fromStdString(pngPath);
    QDir().mkpath(QFileInfo(png).absolutePath());
    QFile::remove(png);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
    process.setProcessEnvironment(environment);
    process.setProgram(QString::fromStdString(browser));
    process.setArguments({
        "--no-sandbox",
        "--disable-gpu",
        "--hide-scrollbars",
        "--no-first-run",
        "--allow-file-access-from-files",
        "--user-data-dir=" + home.path() + "/profile",
        QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
        QStringLiteral("--virtual-time-budget=%1").arg(settleMs),
        "--screenshot=" + png,
        QUrl::fromLocalFile(QString::fromStdString(htmlPath)).toString(),
    });
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(10000)) {
        shot.error = "the browser did not start: " + process.errorString().toStdString();
        return shot;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        shot.error = "the browser did not finish within " + std::to_string(timeoutMs) + " ms";
        return shot;
    }
    const std::string output = process.readAll().toStdString();
    if (!shot.image.load(png)) {
        shot.error = "the browser wrote no screenshot; it said:\n" + output;
        return shot;
    }
    shot.image = shot.image.convertToFormat(QImage::Format_RGB32);
    return shot;
}

// How many pixels of the rectangle differ from colour by more than tolerance in a channel.
inline int PixelsUnlike(const QImage& image, const QRect& area, const QColor& colour,
                        int tolerance = 24)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) > tolerance ||
                std::abs(pixel.green() - colour.green()) > tolerance ||
                std::abs(pixel.blue() - colour.blue()) > tolerance)
                ++count;
        }
    return count;
}

}  // namespace testsupport
