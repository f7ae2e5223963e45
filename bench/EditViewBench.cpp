// The enhance editor's edit view with the benchmarks' 24-megapixel test photograph (6000 x 4000,
// decoded from its JPEG file and converted to 24-bit colour as the editor holds it), in a
// 1600 x 1000 view on an offscreen full-HD screen, default settings:
//
//   EditViewPaintFit        one full paint of the fitted picture (the view grabbed);
//   EditViewPaintActual     one full paint at 100 % (only the visible 1600 x 1000 is resampled);
//   EditViewPanStep         one pan step of 8 pixels at 100 %: the shown pixels are shifted and
//                           the uncovered strip painted, until the screen shows it;
//   EditViewSetImage/0,1    handing a new picture to the view (the editor does it after every
//                           edit): offsets and a repaint, for a 24-bit (0) and a 32-bit (1)
//                           picture, both drawn as they are;
//   ConversionReference     converting the 24-bit picture to 32 bits (QImage::convertToFormat),
//                           what a view that converted its picture for drawing would pay;
//   WholePictureScaleReference  resampling the whole picture to the view's size with Qt's
//                           smooth scaling, what a view that scaled per paint would pay.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchPhoto.h"
#include "main/editing/ui/ImageEditView.h"

namespace {

QImage& Photo()
{
    static QImage photo = [] {
        const std::string jpeg = bench::EncodeScene(6000, 4000, 90);
        QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(jpeg.data()),
                                          static_cast<int>(jpeg.size()), "JPG");
        return decoded.convertToFormat(QImage::Format_RGB888);
    }();
    return photo;
}

struct ShownView
{
    ShownView()
    {
        view.resize(1600, 1000);
        view.SetImage(Photo());
        view.show();
        QApplication::processEvents();
    }
    CImageEditView view;
};

void EditViewPaintFit(benchmark::State& state)
{
    ShownView shown;
    shown.view.FitToWindow();
    for (auto _ : state) benchmark::DoNotOptimize(shown.view.grab());
}
BENCHMARK(EditViewPaintFit)->Unit(benchmark::kMillisecond);

void EditViewPaintActual(benchmark::State& state)
{
    ShownView shown;
    shown.view.SetZoom(1.0);
    for (auto _ : state) benchmark::DoNotOptimize(shown.view.grab());
}
BENCHMARK(EditViewPaintActual)->Unit(benchmark::kMillisecond);

void EditViewPanStep(benchmark::State& state)
{
    ShownView shown;
    shown.view.SetZoom(1.0);
    shown.view.SetOffsets(0, 1000);
    int direction = 8;
    for (auto _ : state) {
        if (!shown.view.ScrollBy(direction, 0, false)) {
            direction = -direction;
            (void)shown.view.ScrollBy(direction, 0, false);
        }
        QApplication::processEvents();
    }
}
BENCHMARK(EditViewPanStep)->Unit(benchmark::kMicrosecond);

// Argument 0: the picture in 24-bit RGB; 1: in the 32-bit form.
void EditViewSetImage(benchmark::State& state)
{
    ShownView shown;
    shown.view.FitToWindow();
    const QImage source =
        state.range(0) == 0 ? Photo() : Photo().convertToFormat(QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        // A new picture each time, as an edit makes one.
        QImage edited = source.copy();
        state.ResumeTiming();
        shown.view.SetImage(edited);
    }
}
BENCHMARK(EditViewSetImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ConversionReference(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Photo().convertToFormat(QImage::Format_RGB32));
}
BENCHMARK(ConversionReference)->Unit(benchmark::kMillisecond);

void WholePictureScaleReference(benchmark::State& state)
{
    const QImage& photo = Photo();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            photo.scaled(1500, 1000, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
BENCHMARK(WholePictureScaleReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (Photo().isNull()) {
        std::fprintf(stderr, "cannot make the test photograph\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
