// Frames per second that reach the screen while the slideshow player cross-fades between two
// full-HD pictures (1920 x 1080), goal 60, measured in the player's own window on an X server
// (scripts/bench gives it Xvfb at that size). Beside it, in the same moment, the reference: the
// transition engine alone composing the same cross-fade for a sink that keeps nothing, the
// most the window could show. Two runs of each are reported.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/BenchGoal.h"
#include "players/engine/PlayerMedia.h"
#include "players/engine/PlayerPicture.h"
#include "players/engine/PlayerShow.h"
#include "players/engine/SlideShowWnd.h"
#include "players/tests/support/ShowFiles.h"
#include "imaging/image/QvImage.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kGoalFps = 60;
constexpr float kSeconds = 2.0f;

// A picture with detail everywhere: two crossing gradients and a grid.
std::string Scene(bool turned)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient across(0, 0, kWidth, 0);
    across.setColorAt(0, turned ? Qt::darkBlue : Qt::yellow);
    across.setColorAt(1, turned ? Qt::cyan : Qt::darkRed);
    painter.fillRect(image.rect(), across);
    painter.setPen(QColor(turned ? 255 : 0, 128, turned ? 0 : 255));
    for (int x = 0; x < kWidth; x += 24) painter.drawLine(x, 0, kWidth - x, kHeight);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

class CountingSink : public ITransitionSink
{
public:
    void ShowFrame(const QImage&, const QRect&, const TransitionFrame& info) override
    {
        if (!info.final) ++frames;
    }
    int frames = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    players::UseBuiltInMediaBackEnd();
    QTemporaryDir dir;
    const std::string program = dir.filePath("player").toStdString();
    showtest::WriteWholeFile(program, std::string(4096, 'p'));
    showtest::ShowContent content;
    content.items = {Scene(false), Scene(true)};
    content.payload.loop = true;
    content.payload.delay = 3600;
    content.payload.useTransitions = true;
    content.payload.transitionDuration = kSeconds;
    content.payload.effectFlags.fill(0);
    content.payload.effectFlags[0] = 1;  // the cross-fade alone
    const std::string show = dir.filePath("show").toStdString();
    std::string error;
    std::unique_ptr<players::CPlayerShow> opened;
    if (!showtest::BuildShow(program, show, content, error) ||
        players::CPlayerShow::Open(show, opened, error) != players::CPlayerShow::Status::Ok) {
        std::fprintf(stderr, "cannot build the show: %s\n", error.c_str());
        return 1;
    }
    const auto from = players::DecodeShowPicture(content.items[0]);
    const auto to = players::DecodeShowPicture(content.items[1]);

    auto* window = new players::CSlideShowWnd(std::move(opened));
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->Start(QRect(0, 0, kWidth, kHeight));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) app.processEvents(QEventLoop::AllEvents, 50);

    bench::Goals goals;
    for (int run = 1; run <= 2; ++run) {
        const int before = window->PaintedTransitionFrames();
        QElapsedTimer timer;
        timer.start();
        window->ShowNextPicture();
        while (window->TransitionRunning() || timer.elapsed() < 50)
            app.processEvents(QEventLoop::AllEvents, 5);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double shown = (window->PaintedTransitionFrames() - before) / seconds;

        CountingSink sink;
        QElapsedTimer engine;
        engine.start();
        PlayTransition(&sink, 0, 0, kWidth, kHeight, from.get(), to.get(), 0, kSeconds, nullptr,
                       nullptr);
        const double composed = sink.frames / (engine.nsecsElapsed() / 1e9);
        std::printf(
            "run %d: player window %.1f frames/s on screen; engine alone %.1f frames/s "
            "(goal %.0f)\n",
            run, shown, composed, kGoalFps);
        goals.Check(shown >= kGoalFps, "run " + std::to_string(run) +
                                           ": the player's cross-fade below 60 frames per second");
    }
    window->close();
    app.processEvents();
    return goals.ExitStatus();
}
