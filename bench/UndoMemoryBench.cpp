// Memory and speed of the enhance editor's undo history on a 24-megapixel photograph (6000 x
// 4000, decoded from the JPEG of BenchPhoto.h, with a red eye painted in): ten edits of every
// sort at the editor's default settings (colour cast, automatic levels, sharpen, a
// brightness/contrast slider edit, a saturation slider edit, red eye, sepia, crop, borders, a
// quarter turn). Reported: the bytes the history holds after the ten edits and after undoing
// them all, against ten full copies of the picture (720 MB) as a history of copies would hold,
// and the time of one undo and one redo.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/image/QvImage.h"
#include "imaging/ops/QvAutoCorrect.h"
#include "imaging/ops/QvBorders.h"
#include "imaging/ops/QvEffects.h"
#include "imaging/ops/QvGaussianBlur.h"
#include "imaging/ops/QvRedEye.h"
#include "imaging/ops/QvToneCurves.h"
#include "main/editing/EditHistory.h"

namespace {

constexpr int kEyeX = 3000, kEyeY = 2000, kEyeRadius = 12;

// The photograph, decoded once, with a red pupil painted at (kEyeX, kEyeY).
const CqvImage& Photo()
{
    static const std::unique_ptr<CqvImage> photo = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/undobenchXXXXXX.jpg";
        const int fd = mkstemps(path.data(), 4);
        if (fd < 0) std::abort();
        FILE* file = fdopen(fd, "wb");
        if (!file || !bench::WritePhoto(file)) std::abort();
        std::fclose(file);
        CqvLoaderJPEG loader;
        std::unique_ptr<CqvImage> image = loader.Load(path, false, 0);
        std::remove(path.c_str());
        if (!image || image->PixelFormat() != QV_PIXEL_COLOR8) std::abort();
        auto& colour = static_cast<CqvImageColor8&>(*image);
        for (int y = -kEyeRadius; y <= kEyeRadius; ++y)
            for (int x = -kEyeRadius; x <= kEyeRadius; ++x)
                if (x * x + y * y <= kEyeRadius * kEyeRadius)
                    colour.At(kEyeX + x, kEyeY + y) = CqvColorT<unsigned char>::FromRgb(0xD02020);
        return image;
    }();
    return *photo;
}

std::unique_ptr<CqvImage> Copy(const CqvImage& picture)
{
    std::unique_ptr<CqvImage> copy = picture.Clone();
    copy->fileFormat = picture.fileFormat;
    return copy;
}

std::unique_ptr<CqvImage> Applied(const CqvImage& picture, void (*op)(CqvImage*))
{
    std::unique_ptr<CqvImage> copy = Copy(picture);
    op(copy.get());
    return copy;
}

EditStep Step(EditKind kind)
{
    EditStep step;
    step.kind = kind;
    return step;
}

// The ten edits, as the editor makes them; after each, noted(name) is called.
void TenEdits(CEditHistory& history, const std::function<void(const char*)>& noted)
{
    history.Push(Step(EditKind::ColorBalance), Applied(history.Working(), AutoColorBalance));
    noted("01_colour_cast");
    history.Push(Step(EditKind::AutoLevels), Applied(history.Working(), AutoLevels));
    noted("02_auto_levels");
    history.Push(Step(EditKind::Sharpen),
                 Applied(history.Working(), [](CqvImage* p) { UnsharpMask(p, 1.1f, 0.5f, 4); }));
    noted("03_sharpen");

    history.OpenSliderEdit(EditKind::BrightnessContrast);
    std::unique_ptr<CqvImage> adjusted = Copy(history.SliderBase());
    AdjustBrightnessContrast(adjusted.get(), 20, -10);
    history.UpdateSliderEdit(std::move(adjusted), 20, -10);
    history.CloseSliderEdit();
    noted("04_brightness_contrast");

    history.OpenSliderEdit(EditKind::Saturation);
    adjusted = Copy(history.SliderBase());
    AdjustSaturation(adjusted.get(), 30);
    history.UpdateSliderEdit(std::move(adjusted), 30, 0);
    history.CloseSliderEdit();
    noted("05_saturation");

    // Red eye: the correction of a crop around the eye pasted back, as the editor does it.
    EditStep redEye = Step(EditKind::RedEye);
    redEye.left = kEyeX - 30, redEye.top = kEyeY - 30, redEye.right = kEyeX + 30,
    redEye.bottom = kEyeY + 30;
    std::unique_ptr<CqvImage> eye = history.Working().Crop(redEye.left, redEye.top, 60, 60);
    CorrectRedEye(eye.get(), 0, 0, 60, 60, redEye.points, 1.0, 1.0, nullptr);
    if (redEye.points.empty()) std::abort();
    for (QPoint& p : redEye.points) p += QPoint(redEye.left, redEye.top);
    std::unique_ptr<CqvImage> corrected = Copy(history.Working());
    corrected->Paste(eye.get(), redEye.left, redEye.top);
    history.Push(redEye, std::move(corrected));
    noted("06_red_eye");

    history.Push(Step(EditKind::BlackWhiteOrSepia), Applied(history.Working(), ApplySepia));
    noted("07_sepia");
    EditStep crop = Step(EditKind::Crop);
    crop.left = 200, crop.top = 150, crop.right = 200 + 5600 - 1, crop.bottom = 150 + 3700 - 1;
    history.Push(crop, history.Working().Crop(200, 150, 5600, 3700));
    noted("08_crop");
    history.Push(Step(EditKind::Borders), AddBorders(BorderOptions(), &history.Working()));
    noted("09_borders");
    history.Push(Step(EditKind::Rotate), history.Working().Rotate(QV_ROTATE_90));
    noted("10_rotate");
    if (history.UndoCount() != 10) std::abort();
}

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pass: the ten edits, all undone, all redone; memory and the slowest single undo and redo.
void TenEditsMemory(benchmark::State& state)
{
    const CqvImage& photo = Photo();
    const double copy = double(photo.GetStride()) * photo.height;
    for (auto _ : state) {
        CEditHistory history(Copy(photo));
        // What each edit added to the history.
        double before = 0;
        const double pushTime = Seconds([&] {
            TenEdits(history, [&](const char* name) {
                const double now = double(history.BytesHeld());
                state.counters[std::string(name) + "_MB"] = (now - before) / 1e6;
                before = now;
            });
        });
        const double held = double(history.BytesHeld());
        double slowestUndo = 0, slowestRedo = 0;
        while (history.CanUndo())
            slowestUndo = std::max(slowestUndo, Seconds([&] { history.Undo(); }));
        const double heldUndone = double(history.BytesHeld());
        while (history.CanRedo())
            slowestRedo = std::max(slowestRedo, Seconds([&] { history.Redo(); }));
        state.counters["held_MB"] = held / 1e6;
        state.counters["held_after_undo_all_MB"] = heldUndone / 1e6;
        state.counters["ten_full_copies_MB"] = 10 * copy / 1e6;
        state.counters["share_of_copies_pct"] = 100 * held / (10 * copy);
        state.counters["edits_and_history_s"] = pushTime;
        state.counters["slowest_undo_s"] = slowestUndo;
        state.counters["slowest_redo_s"] = slowestRedo;
    }
}
BENCHMARK(TenEditsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One undo and one redo of a global edit (sharpen: its difference is the least regular).
void UndoRedoSharpen(benchmark::State& state, bool undo)
{
    CEditHistory history(Copy(Photo()));
    history.Push(Step(EditKind::Sharpen),
                 Applied(history.Working(), [](CqvImage* p) { UnsharpMask(p, 1.1f, 0.5f, 4); }));
    for (auto _ : state) {
        if (undo) {
            history.Undo();
            state.PauseTiming();
            history.Redo();
            state.ResumeTiming();
        } else {
            state.PauseTiming();
            history.Undo();
            state.ResumeTiming();
            history.Redo();
        }
    }
    state.counters["held_MB"] = double(history.BytesHeld()) / 1e6;
}
BENCHMARK_CAPTURE(UndoRedoSharpen, Undo, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UndoRedoSharpen, Redo, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
