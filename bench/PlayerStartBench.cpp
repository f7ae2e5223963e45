// Memory and time to the first picture of the slideshow player on a show of 300 camera pictures
// (6000 x 4000 JPEGs, some 850 MB in all), goals under 300 MB and under a second. The
// player reads the show's directory and each picture when it is shown. Beside it, the
// reference: the same show's pack read whole into memory, as a player that loaded everything
// at its start would. Each figure is measured in a process of its own (this program started
// again with "--player" or "--whole"), which reports its peak resident memory; the show is
// built by a third one, so that building it weighs on neither.
#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "bench/BenchGoal.h"
#include "showformat/ResourcePack.h"
#include "players/engine/PlayerMedia.h"
#include "players/engine/PlayerShow.h"
#include "players/engine/SlideShowWnd.h"
#include "players/tests/support/ShowFiles.h"

namespace {

constexpr int kPictures = 300;
constexpr int kPictureWidth = 6000, kPictureHeight = 4000;
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr double kGoalMegabytes = 300;
constexpr double kGoalSeconds = 1.0;

// A camera-sized picture with detail everywhere; variant makes each one differ.
std::string CameraPicture(int variant)
{
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient across(0, 0, kPictureWidth, kPictureHeight);
    across.setColorAt(0, QColor::fromHsv(variant * 37 % 360, 200, 230));
    across.setColorAt(1, QColor::fromHsv((variant * 37 + 180) % 360, 160, 60));
    painter.fillRect(image.rect(), across);
    painter.setPen(QColor(255, 255, 255, 90));
    for (int x = 0; x < kPictureWidth; x += 40 + variant % 5)
        painter.drawLine(x, 0, kPictureWidth - x, kPictureHeight);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

double PeakMegabytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

int BuildShow(const std::string& path)
{
    const std::string program = path + ".program";
    showtest::WriteWholeFile(program, std::string(4096, 'p'));
    showtest::ShowContent content;
    // A handful of different pictures, repeated: the show's size is what counts.
    std::vector<std::string> pictures;
    for (int i = 0; i < 8; ++i) pictures.push_back(CameraPicture(i));
    for (int i = 0; i < kPictures; ++i) content.items.push_back(pictures[size_t(i) % 8]);
    content.payload.loop = true;
    content.payload.delay = 3600;
    std::string error;
    if (!showtest::BuildShow(program, path, std::move(content), error)) {
        std::fprintf(stderr, "cannot build the show: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The player's start: the show opened, its window made and its first picture on screen.
int RunPlayer(const std::string& path)
{
    players::UseBuiltInMediaBackEnd();
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<players::CPlayerShow> show;
    std::string error;
    if (players::CPlayerShow::Open(path, show, error) != players::CPlayerShow::Status::Ok) {
        std::fprintf(stderr, "cannot open the show: %s\n", error.c_str());
        return 1;
    }
    auto* window = new players::CSlideShowWnd(std::move(show));
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    bool shown = false;
    QObject::connect(window, &players::CSlideShowWnd::itemShown, [&shown] { shown = true; });
    window->Start(QRect(0, 0, kScreenWidth, kScreenHeight));
    while (!shown) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The picture has been painted once the window has handled its paint event.
    window->repaint();
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%.3f %.1f\n", seconds, PeakMegabytes());
    window->close();
    QCoreApplication::processEvents();
    return 0;
}

// The reference: the whole pack read into memory.
int ReadWhole(const std::string& path)
{
    QElapsedTimer timer;
    timer.start();
    std::string error;
    const std::optional<media::ResourcePack> pack = media::ResourcePack::Read(path, &error);
    if (!pack) {
        std::fprintf(stderr, "cannot read the pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%.3f %.1f\n", timer.nsecsElapsed() / 1e9, PeakMegabytes());
    return 0;
}

// Runs this program again with mode; its two figures (seconds, megabytes), or false.
bool Measure(const char* mode, const QString& show, double& seconds, double& megabytes)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, show});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return false;
    return std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf", &seconds,
                       &megabytes) == 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--build") == 0) return BuildShow(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--player") == 0) return RunPlayer(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--whole") == 0) return ReadWhole(argv[2]);

    QTemporaryDir dir;
    const QString show = dir.filePath("show");
    {
        QProcess build;
        build.setProcessChannelMode(QProcess::ForwardedChannels);
        build.start(QCoreApplication::applicationFilePath(), {"--build", show});
        if (!build.waitForFinished(-1) || build.exitCode() != 0) return 1;
    }
    std::printf("show of %d pictures of %d x %d: %.0f MB\n", kPictures, kPictureWidth,
                kPictureHeight, QFileInfo(show).size() / 1048576.0);

    bench::Goals goals;
    for (int run = 1; run <= 2; ++run) {
        double seconds = 0, megabytes = 0, wholeSeconds = 0, wholeMegabytes = 0;
        if (!Measure("--player", show, seconds, megabytes) ||
            !Measure("--whole", show, wholeSeconds, wholeMegabytes)) {
            std::fprintf(stderr, "a measuring run failed\n");
            return 1;
        }
        std::printf(
            "run %d: player %.2f s to the first picture, peak %.0f MB (goals %.0f s, %.0f MB); "
            "the pack read whole: %.2f s, peak %.0f MB\n",
            run, seconds, megabytes, kGoalSeconds, kGoalMegabytes, wholeSeconds, wholeMegabytes);
        const std::string label = "run " + std::to_string(run) + ": ";
        goals.Check(seconds < kGoalSeconds, label + "the first picture took a second or more");
        goals.Check(megabytes < kGoalMegabytes, label + "the player took 300 MB or more");
    }
    return goals.ExitStatus();
}
