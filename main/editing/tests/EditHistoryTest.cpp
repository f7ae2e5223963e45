// The enhance editor's edit history: every kind of edit undone and redone gives back exactly
// the pictures it started from and made, slider edits behave as the editor's sliders need, and
// the history holds a compact record instead of full copies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/ops/QvAutoCorrect.h"
#include "imaging/ops/QvBorders.h"
#include "imaging/ops/QvEffects.h"
#include "imaging/ops/QvGaussianBlur.h"
#include "imaging/ops/QvRedEye.h"
#include "imaging/ops/QvToneCurves.h"
#include "main/editing/EditHistory.h"
#include "main/editing/PictureChange.h"

namespace {

// A photograph-like picture: smooth gradients with fine noise and a red spot (an eye) at
// (cx, cy).
std::unique_ptr<CqvImage> Photo(int width, int height, int cx = 60, int cy = 40)
{
    // The dimensions must be above zero because the gradients divide by width, height and their
    // sum. A test can move the spot with cx and cy so that it falls inside its own correction
    // rectangle.
    auto image = std::make_unique<CqvImageColor8>(width, height);
    // The fixed seed makes two calls with the same arguments draw the same noise, so a failure can
    // be repeated.
    uint32_t state = 777;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A linear congruential step; the unsigned product wraps modulo 2^32, which the
            // language defines.
            state = state * 1664525u + 1013904223u;
            // The top four bits give noise from 0 to 15. The high bits of such a generator vary
            // better than the low ones.
            const int noise = int(state >> 28);
            CqvColorT<unsigned char>& p = image->At(x, y);
            // The squared distance must stay below 36, so the spot covers the pixels less than 6
            // away from (cx, cy): 109 pixels when it lies wholly inside the picture.
            const bool eye = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 36;
            // The gradients leave room for the noise, so no cast wraps: red reaches at most 30 +
            // 149 + 15 = 194, green 204 and blue 164.
            p.red = (unsigned char)(eye ? 220 : 30 + x * 150 / width + noise);
            p.green = (unsigned char)(eye ? 30 : 40 + y * 150 / height + noise);
            p.blue = (unsigned char)(eye ? 35 : 50 + (x + y) * 100 / (width + height) + noise);
        }
    image->fileFormat = QV_FILE_JPEG;
    return image;
}

// Same size, format, origin and every byte of the pixel buffer (row padding included).
::testing::AssertionResult Same(const CqvImage& a, const CqvImage& b)
{
    // The byte count below comes from a alone, so a difference in size or format has to return
    // first; otherwise the comparison could read past the end of b.
    if (a.width != b.width || a.height != b.height || a.PixelFormat() != b.PixelFormat() ||
        a.fileFormat != b.fileFormat)
        return ::testing::AssertionFailure()
               << a.width << "x" << a.height << " format " << a.PixelFormat() << " file "
               << a.fileFormat << " vs " << b.width << "x" << b.height << " format "
               << b.PixelFormat() << " file " << b.fileFormat;
    // Both factors are widened before the multiplication, so a large picture does not overflow
    // int.
    const size_t bytes = size_t(a.GetStride()) * size_t(a.height);
    // An empty picture skips memcmp, which must not be given null pointers even for a length of 0.
    if (bytes && std::memcmp(a.GetBits(), b.GetBits(), bytes) != 0)
        return ::testing::AssertionFailure() << "pixels differ";
    return ::testing::AssertionSuccess();
}

// A copy with the same origin (Clone leaves it unset).
std::unique_ptr<CqvImage> Copy(const CqvImage& picture)
{
    std::unique_ptr<CqvImage> copy = picture.Clone();
    copy->fileFormat = picture.fileFormat;
    return copy;
}

// In-place operations as the editor applies them: on a copy of the working picture.
std::unique_ptr<CqvImage> Applied(const CqvImage& picture, const std::function<void(CqvImage*)>& op)
{
    // Working on a clone leaves the input untouched, which matters because callers pass the
    // history's own working picture or a saved state. The result has no file format set, as Clone
    // does not carry it over.
    std::unique_ptr<CqvImage> copy = picture.Clone();
    op(copy.get());
    return copy;
}

// One entry of the test table: the name labels failure messages, the step is what goes into the
// history, and make computes the new picture from the previous one without changing it.
struct Edit
{
    std::string name;
    EditStep step;
    std::function<std::unique_ptr<CqvImage>(const CqvImage&)> make;
};

// Fields not set here, such as the rectangle and the points, keep the defaults of EditStep;
// callers fill them in afterwards where a kind needs them.
EditStep Step(EditKind kind, int32_t v1 = 0, int32_t v2 = 0)
{
    EditStep step;
    step.kind = kind;
    step.value1 = v1;
    step.value2 = v2;
    return step;
}

// One edit of every kind, global, local and size-changing, and pictures from outside.
std::vector<Edit> EveryKind()
{
    std::vector<Edit> edits;
    const auto inPlace = [&](std::string name, EditStep step, std::function<void(CqvImage*)> op) {
        // The operation is captured by value because the stored function outlives this call. The
        // edits vector can be taken by reference, as the helper is used only inside this function.
        edits.push_back(
            {std::move(name), std::move(step), [op](const CqvImage& p) { return Applied(p, op); }});
    };
    // The order matters to the chained test, where each edit starts from the result of the one
    // before: red eye then meets a picture that has been through black and white and sepia. The
    // test of each kind alone gives every edit a fresh photo.
    inPlace("colour balance", Step(EditKind::ColorBalance), AutoColorBalance);
    inPlace("shadows and highlights", Step(EditKind::ShadowsHighlights), BalanceShadowsHighlights);
    inPlace("auto levels", Step(EditKind::AutoLevels), AutoLevels);
    inPlace("auto contrast", Step(EditKind::AutoContrast), AutoContrast);
    inPlace("sharpen", Step(EditKind::Sharpen), [](CqvImage* p) { UnsharpMask(p, 1.1f, 0.5f, 4); });
    inPlace("brightness and contrast", Step(EditKind::BrightnessContrast, 20, -10),
            [](CqvImage* p) { AdjustBrightnessContrast(p, 20, -10); });
    inPlace("saturation", Step(EditKind::Saturation, 40),
            [](CqvImage* p) { AdjustSaturation(p, 40); });
    inPlace("black and white", Step(EditKind::BlackWhiteOrSepia),
            [](CqvImage* p) { AdjustSaturation(p, -127); });
    inPlace("sepia", Step(EditKind::BlackWhiteOrSepia), ApplySepia);
    EditStep redEye = Step(EditKind::RedEye);
    // The rectangle surrounds the default spot of Photo at (60, 40), and the same four numbers go
    // to CorrectRedEye below. The points found there stay in a local list, so this step carries
    // none.
    redEye.left = 50, redEye.top = 30, redEye.right = 70, redEye.bottom = 50;
    edits.push_back({"red eye", redEye, [](const CqvImage& p) {
                         std::unique_ptr<CqvImage> copy = p.Clone();
                         RedEyePointList points;
                         CorrectRedEye(copy.get(), 50, 30, 70, 50, points, 1.0, 1.0, nullptr);
                         return copy;
                     }});
    EditStep crop = Step(EditKind::Crop, 2, 1);
    // Right and bottom are inclusive, hence the - 1: a crop of 101 by 67 at (13, 7) ends at column
    // 113 and row 73. The Crop call takes width and height instead, so both forms must be changed
    // together.
    crop.left = 13, crop.top = 7, crop.right = 13 + 101 - 1, crop.bottom = 7 + 67 - 1;
    edits.push_back({"crop", crop, [](const CqvImage& p) { return p.Crop(13, 7, 101, 67); }});
    edits.push_back({"borders", Step(EditKind::Borders),
                     [](const CqvImage& p) { return AddBorders(BorderOptions(), &p); }});
    // The two turns share one edit kind, and the step does not say which way the picture went; the
    // record has to learn the direction from the pictures.
    edits.push_back({"rotate clockwise", Step(EditKind::Rotate),
                     [](const CqvImage& p) { return p.Rotate(QV_ROTATE_90); }});
    edits.push_back({"rotate counter-clockwise", Step(EditKind::Rotate),
                     [](const CqvImage& p) { return p.Rotate(QV_ROTATE_270); }});
    // A crop whose rectangle the step does not tell (the record must find or do without it).
    edits.push_back({"crop without its rectangle", Step(EditKind::ExternalEditor),
                     [](const CqvImage& p) { return p.Crop(3, 5, p.width - 9, p.height - 6); }});
    // The input is ignored, so old and new picture differ in size and content, with the spot at
    // (20, 20) as well.
    edits.push_back({"external editor, another size", Step(EditKind::ExternalEditor),
                     [](const CqvImage&) { return Photo(97, 131, 20, 20); }});
    edits.push_back(
        {"external editor, grey", Step(EditKind::ExternalEditor), [](const CqvImage& p) {
             auto grey = std::make_unique<CqvImageGray8>(p);
             // A file format other than the JPEG of Photo makes Same notice a history that
             // restores the pixels but loses the origin.
             grey->fileFormat = QV_FILE_PNG;
             return std::unique_ptr<CqvImage>(std::move(grey));
         }});
    // In the chained test the input is the grey picture of the edit before, so the pixel format
    // changes back. Alone it starts from a colour photo and the format stays the same.
    edits.push_back(
        {"external editor, back to colour", Step(EditKind::ExternalEditor), [](const CqvImage& p) {
             return std::unique_ptr<CqvImage>(std::make_unique<CqvImageColor8>(p));
         }});
    return edits;
}

TEST(EditHistory, EveryKindUndoesAndRedoesToTheExactPictures)
{
    const std::vector<Edit> edits = EveryKind();
    CEditHistory history(Photo(160, 110));
    // states[i]: the picture after i edits, computed directly.
    std::vector<std::unique_ptr<CqvImage>> states;
    // Working() refers to the history's current picture, which the pushes below replace, so the
    // start has to be copied.
    states.push_back(Copy(history.Working()));
    for (const Edit& edit : edits) {
        std::unique_ptr<CqvImage> result = edit.make(*states.back());
        ASSERT_TRUE(result) << edit.name;
        // The copy must be taken before the push, which takes ownership of result.
        std::unique_ptr<CqvImage> expected = Copy(*result);
        ASSERT_TRUE(history.Push(edit.step, std::move(result))) << edit.name;
        EXPECT_TRUE(Same(history.Working(), *expected)) << edit.name;
        states.push_back(std::move(expected));
    }
    ASSERT_EQ(history.UndoCount(), edits.size());

    // All the way back, then all the way forward, twice, with every step checked.
    for (int round = 0; round < 2; ++round) {
        // The test and decrement in one expression let the unsigned index run from the last edit
        // down to 0 without wrapping. Undoing edit i must give states[i], the picture before it;
        // redoing it must give states[i + 1].
        for (size_t i = edits.size(); i-- > 0;) {
            ASSERT_TRUE(history.CanUndo());
            EXPECT_EQ(history.Undo().kind, edits[i].step.kind);
            EXPECT_TRUE(Same(history.Working(), *states[i])) << "undo " << edits[i].name;
        }
        EXPECT_FALSE(history.CanUndo());
        EXPECT_EQ(history.RedoCount(), edits.size());
        for (size_t i = 0; i < edits.size(); ++i) {
            ASSERT_TRUE(history.CanRedo());
            EXPECT_EQ(history.Redo().kind, edits[i].step.kind);
            EXPECT_TRUE(Same(history.Working(), *states[i + 1])) << "redo " << edits[i].name;
        }
        EXPECT_FALSE(history.CanRedo());
    }
}

TEST(EditHistory, EachKindAloneKeepsItsStepAndPictures)
{
    for (const Edit& edit : EveryKind()) {
        std::unique_ptr<CqvImage> start = Photo(160, 110);
        std::unique_ptr<CqvImage> result = edit.make(*start);
        std::unique_ptr<CqvImage> expected = Copy(*result);
        // The history receives its own copy because start is still needed for the comparison after
        // the undo.
        CEditHistory history(Copy(*start));
        ASSERT_TRUE(history.Push(edit.step, std::move(result)));
        EXPECT_EQ(history.UndoStep(0).left, edit.step.left) << edit.name;
        EXPECT_EQ(history.UndoStep(0).value1, edit.step.value1) << edit.name;
        EXPECT_TRUE(history.HasUndoOfKind(edit.step.kind));
        history.Undo();
        EXPECT_TRUE(Same(history.Working(), *start)) << edit.name;
        // The entry has moved to the redo list, so the search by kind, which looks at undo
        // entries, must no longer find it.
        EXPECT_FALSE(history.HasUndoOfKind(edit.step.kind));
        EXPECT_EQ(history.RedoStep(0).kind, edit.step.kind);
        history.Redo();
        EXPECT_TRUE(Same(history.Working(), *expected)) << edit.name;
    }
}

TEST(EditHistory, PushEmptiesTheRedoListAndNullIsDropped)
{
    CEditHistory history(Photo(80, 60));
    ASSERT_TRUE(history.Push(Step(EditKind::AutoLevels), Applied(history.Working(), AutoLevels)));
    ASSERT_TRUE(history.Push(Step(EditKind::Sharpen), Applied(history.Working(), [](CqvImage* p) {
                                 UnsharpMask(p, 1.1f, 0.5f, 4);
                             })));
    history.Undo();
    history.Undo();
    EXPECT_EQ(history.RedoCount(), 2u);
    // Both edits are undone at this point, so the sepia picture is made from the starting picture
    // and its push begins a new branch. The two undone entries no longer fit and must go, leaving
    // one undo entry.
    std::unique_ptr<CqvImage> sepia = Applied(history.Working(), ApplySepia);
    std::unique_ptr<CqvImage> expected = sepia->Clone();
    ASSERT_TRUE(history.Push(Step(EditKind::BlackWhiteOrSepia), std::move(sepia)));
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.UndoCount(), 1u);

    // A failed operation hands over null; the push must report false and leave the count and the
    // working picture as they were.
    EXPECT_FALSE(history.Push(Step(EditKind::Crop), nullptr));
    EXPECT_EQ(history.UndoCount(), 1u);
    // The expected picture is a plain clone with no file format. Taking the format from the
    // working picture leaves Same to judge size, pixel format and bytes.
    expected->fileFormat = history.Working().fileFormat;
    EXPECT_TRUE(Same(history.Working(), *expected));
}

TEST(EditHistory, ResetEmptiesBothListsAndClosesASliderEdit)
{
    CEditHistory history(Photo(80, 60));
    ASSERT_TRUE(history.Push(Step(EditKind::AutoLevels), Applied(history.Working(), AutoLevels)));
    ASSERT_TRUE(
        history.Push(Step(EditKind::AutoContrast), Applied(history.Working(), AutoContrast)));
    // With two pushes and one undo, each list holds one entry before the slider edit opens.
    // Nothing closes that edit before Reset, so Reset has to do it.
    history.Undo();
    history.OpenSliderEdit(EditKind::Saturation);
    std::unique_ptr<CqvImage> fresh = Photo(50, 40);
    std::unique_ptr<CqvImage> expected = Copy(*fresh);
    history.Reset(std::move(fresh));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.SliderEditOpen());
    // The count covers what is kept for undo, redo and the slider base, not the working picture;
    // that is why it can be 0 here with a 50 by 40 picture loaded.
    EXPECT_EQ(history.BytesHeld(), 0u);
    EXPECT_TRUE(Same(history.Working(), *expected));
}

// The slider adjustment of the editor: always from the slider base.
std::unique_ptr<CqvImage> Adjusted(const CEditHistory& history, int brightness, int contrast)
{
    // Starting from the base keeps slider moves from adding up: 20 followed by 20 and -10 gives
    // brightness 20, not 40. A slider edit must be open when this is called.
    std::unique_ptr<CqvImage> picture = history.SliderBase().Clone();
    AdjustBrightnessContrast(picture.get(), brightness, contrast);
    picture->fileFormat = history.SliderBase().fileFormat;
    return picture;
}

TEST(EditHistory, SlidersBackAtZeroLeaveNoEntryAndThePictureAsItWas)
{
    CEditHistory history(Photo(120, 90));
    // An earlier entry shows that cancelling removes just the slider's own entry and not the whole
    // undo list.
    ASSERT_TRUE(history.Push(Step(EditKind::AutoLevels), Applied(history.Working(), AutoLevels)));
    std::unique_ptr<CqvImage> before = Copy(history.Working());

    // Brightness 20, then contrast -10, then both back to 0.
    history.OpenSliderEdit(EditKind::BrightnessContrast);
    ASSERT_TRUE(history.SliderEditOpen());
    // Opening adds the entry at once, before a slider has moved: auto levels plus the slider edit
    // make 2.
    EXPECT_EQ(history.UndoCount(), 2u);
    EXPECT_TRUE(Same(history.SliderBase(), *before));
    history.UpdateSliderEdit(Adjusted(history, 20, 0), 20, 0);
    history.UpdateSliderEdit(Adjusted(history, 20, -10), 20, -10);
    // Undo steps are counted from the oldest, so index 0 is auto levels and index 1 the slider
    // entry, which carries the latest values.
    EXPECT_EQ(history.UndoStep(1).value2, -10);
    // Without this check the test would also pass if the sliders had changed nothing.
    EXPECT_FALSE(Same(history.Working(), *before));
    history.CancelSliderEdit();

    EXPECT_FALSE(history.SliderEditOpen());
    EXPECT_EQ(history.UndoCount(), 1u);
    EXPECT_FALSE(history.HasUndoOfKind(EditKind::BrightnessContrast));
    EXPECT_TRUE(Same(history.Working(), *before));
}

TEST(EditHistory, SliderEntryUndoesToItsBaseAndRedoReopensIt)
{
    CEditHistory history(Photo(120, 90));
    std::unique_ptr<CqvImage> base = Copy(history.Working());

    history.OpenSliderEdit(EditKind::BrightnessContrast);
    history.UpdateSliderEdit(Adjusted(history, 20, 0), 20, 0);
    std::unique_ptr<CqvImage> adjusted = Adjusted(history, 20, -10);
    std::unique_ptr<CqvImage> expected = Copy(*adjusted);
    history.UpdateSliderEdit(std::move(adjusted), 20, -10);
    // While open, the history holds the base once.
    const size_t full = size_t(base->GetStride()) * size_t(base->height);
    // The bounds tell one full picture from two: at least one for the base, and less than one and
    // a half, so a second full copy would fail.
    EXPECT_GE(history.BytesHeld(), full);
    EXPECT_LT(history.BytesHeld(), full + full / 2);

    // Undo with the slider edit still open: back to the base, the edit closed.
    const EditStep undone = history.Undo();
    EXPECT_EQ(undone.kind, EditKind::BrightnessContrast);
    EXPECT_EQ(undone.value1, 20);
    EXPECT_EQ(undone.value2, -10);
    EXPECT_FALSE(history.SliderEditOpen());
    EXPECT_TRUE(Same(history.Working(), *base));
    // With the edit closed the base is no longer held in full; the record that can redo the
    // adjustment must be smaller than one picture.
    EXPECT_LT(history.BytesHeld(), full);

    // Redo: the adjusted picture, and the slider edit continues from the base.
    const EditStep redone = history.Redo();
    EXPECT_EQ(redone.value2, -10);
    EXPECT_TRUE(Same(history.Working(), *expected));
    ASSERT_TRUE(history.SliderEditOpen());
    EXPECT_TRUE(Same(history.SliderBase(), *base));
    // The update changes the reopened entry instead of adding one, so the undo count stays 1 and
    // its first value goes from 20 to 5.
    history.UpdateSliderEdit(Adjusted(history, 5, 0), 5, 0);
    history.CloseSliderEdit();
    EXPECT_FALSE(history.SliderEditOpen());
    EXPECT_EQ(history.UndoCount(), 1u);
    EXPECT_EQ(history.UndoStep(0).value1, 5);
    history.Undo();
    EXPECT_TRUE(Same(history.Working(), *base));
    history.Redo();
    // The expected picture is computed from the saved base without the history, so the redo above
    // is checked against an independent result: brightness 5, and not the earlier 20 and -10.
    std::unique_ptr<CqvImage> five = base->Clone();
    AdjustBrightnessContrast(five.get(), 5, 0);
    five->fileFormat = base->fileFormat;
    EXPECT_TRUE(Same(history.Working(), *five));
}

// Redoing a slider entry leaves the entries after it on the redo list. Moving the sliders again
// (or back to 0) makes a picture those entries were not made from: redoing one of them then
// would give a picture that never was, so they go.
TEST(EditHistory, ASliderEditReopenedByRedoAndChangedEmptiesTheRedoList)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "sliders back at 0" : "sliders moved");
        CEditHistory history(Photo(120, 90));
        std::unique_ptr<CqvImage> base = Copy(history.Working());
        history.OpenSliderEdit(EditKind::BrightnessContrast);
        history.UpdateSliderEdit(Adjusted(history, 30, 0), 30, 0);
        EditStep sharpen;
        sharpen.kind = EditKind::Sharpen;
        ASSERT_TRUE(history.Push(sharpen, Applied(history.Working(), [](CqvImage* image) {
                                     UnsharpMask(image, 1.1f, 0.5f, 4);
                                 })));
        // Both entries are undone and only the first is redone, because it is the redo that
        // reopens the slider edit. The sharpening stays on the redo list, made from the picture at
        // brightness 30.
        history.Undo();
        history.Undo();
        history.Redo();
        ASSERT_TRUE(history.SliderEditOpen());
        ASSERT_EQ(history.RedoCount(), 1u);

        if (cancel)
            history.CancelSliderEdit();
        else
            history.UpdateSliderEdit(Adjusted(history, 50, 0), 50, 0);
        EXPECT_FALSE(history.CanRedo());
        // Cancelling removes the slider entry itself, leaving 0; moving the sliders keeps it with
        // new values, leaving 1.
        EXPECT_EQ(history.UndoCount(), cancel ? 0u : 1u);
        if (cancel) {
            EXPECT_TRUE(Same(history.Working(), *base));
        }
    }
}

// An operation of another tool while a slider edit is open (a rotation works in every tool)
// ends the slider edit: a later slider move must not bring back the unrotated picture.
TEST(EditHistory, PushDuringASliderEditClosesIt)
{
    CEditHistory history(Photo(120, 90));
    std::unique_ptr<CqvImage> base = Copy(history.Working());
    history.OpenSliderEdit(EditKind::Saturation);
    std::unique_ptr<CqvImage> saturated = history.SliderBase().Clone();
    AdjustSaturation(saturated.get(), 50);
    saturated->fileFormat = base->fileFormat;
    std::unique_ptr<CqvImage> expected = Copy(*saturated);
    history.UpdateSliderEdit(std::move(saturated), 50, 0);

    // The rotation is computed as an argument, before Push runs, so it turns the saturated
    // picture. The first undo must therefore return to that picture and the second to the base.
    ASSERT_TRUE(history.Push(Step(EditKind::Rotate), history.Working().Rotate(QV_ROTATE_90)));
    EXPECT_FALSE(history.SliderEditOpen());
    EXPECT_EQ(history.UndoCount(), 2u);
    EXPECT_EQ(history.UndoStep(0).value1, 50);
    history.Undo();
    EXPECT_TRUE(Same(history.Working(), *expected));
    history.Undo();
    EXPECT_TRUE(Same(history.Working(), *base));
}

// Opening a second slider edit closes the first; each entry keeps its own values.
TEST(EditHistory, SecondSliderEditClosesTheFirst)
{
    CEditHistory history(Photo(64, 48));
    history.OpenSliderEdit(EditKind::BrightnessContrast);
    history.UpdateSliderEdit(Adjusted(history, 30, 0), 30, 0);
    std::unique_ptr<CqvImage> afterFirst = Copy(history.Working());
    history.OpenSliderEdit(EditKind::Saturation);
    EXPECT_TRUE(Same(history.SliderBase(), *afterFirst));
    EXPECT_EQ(history.UndoCount(), 2u);
    EXPECT_EQ(history.UndoStep(0).value1, 30);
    // The second edit is open but has had no update, so its values are still 0, while the first
    // entry keeps its 30.
    EXPECT_EQ(history.UndoStep(1).value1, 0);
}

TEST(EditHistory, RedEyeStepHoldsAFewBytes)
{
    std::unique_ptr<CqvImage> start = Photo(2000, 1500, 1000, 700);
    CEditHistory history(Copy(*start));
    std::unique_ptr<CqvImage> corrected = history.Working().Clone();
    EditStep step = Step(EditKind::RedEye);
    // The correction fills step.points, so it must run before the push for the step to carry the
    // list. The rectangle lies 10 pixels around the spot at (1000, 700).
    CorrectRedEye(corrected.get(), 990, 690, 1010, 710, step.points, 1.0, 1.0, nullptr);
    // If nothing had been corrected, the size limit below would be met without proving anything.
    ASSERT_FALSE(step.points.empty());
    ASSERT_TRUE(history.Push(step, std::move(corrected)));
    const size_t full = size_t(start->GetStride()) * size_t(start->height);
    // A full copy would be 9 MB; the changed pixels and their list take a few kilobytes.
    EXPECT_LT(history.BytesHeld(), 16u * 1024u) << "of " << full;
    history.Undo();
    EXPECT_TRUE(Same(history.Working(), *start));
    // After the undo the record serves the redo, and it must be just as small in that direction.
    EXPECT_LT(history.BytesHeld(), 16u * 1024u);
}

// The record keeps a crop, borders and a turn by what they did, not as a second picture.
TEST(EditHistory, SizeChangesAreKeptCompactly)
{
    std::unique_ptr<CqvImage> start = Photo(1200, 900);
    const size_t full = size_t(start->GetStride()) * size_t(start->height);
    // Each case gives the new picture, the form of record expected for it and the number of bytes
    // the record must stay below.
    struct Case
    {
        const char* name;
        std::unique_ptr<CqvImage> newer;
        CPictureChange::Form form;
        size_t limit;
    };
    // A plain array is filled in place; the move-only picture pointers could not be copied out of
    // an initializer list into a vector. The turn must fit in 1024 bytes, far too few for pixels
    // of this size, while grey loses the colours and so needs a whole picture.
    Case cases[] = {
        {"turn", start->Rotate(QV_ROTATE_270), CPictureChange::Form::Turned, 1024},
        {"borders", AddBorders(BorderOptions(), start.get()), CPictureChange::Form::Embedded,
         full / 8},
        {"grey", std::make_unique<CqvImageGray8>(*start), CPictureChange::Form::Whole, full * 2},
    };
    for (Case& c : cases) {
        // No step and no position are passed, so Make has to recognise the turn and the borders
        // from the two pictures alone.
        std::unique_ptr<CPictureChange> change = CPictureChange::Make(*start, *c.newer);
        ASSERT_TRUE(change) << c.name;
        EXPECT_EQ(change->GetForm(), c.form) << c.name;
        EXPECT_LT(change->BytesHeld(), c.limit) << c.name;
    }
    // A crop keeps the part cut away.
    std::unique_ptr<CqvImage> cropped = start->Crop(100, 50, 1000, 800);
    // The last two arguments are the corner at which the crop was taken from the older picture,
    // and must match the Crop call above.
    std::unique_ptr<CPictureChange> crop = CPictureChange::Make(*start, *cropped, 100, 50);
    EXPECT_EQ(crop->GetForm(), CPictureChange::Form::Embedded);
    std::unique_ptr<CPictureChange> wholeCopy =
        CPictureChange::Make(*start, *std::make_unique<CqvImageGray8>(*start));
    // The crop cuts away 280,000 of 1,080,000 pixels, about 26 percent, so a record of just that
    // part stays well under half of one that keeps a whole picture.
    EXPECT_LT(crop->BytesHeld(), wholeCopy->BytesHeld() / 2);
}

}  // namespace
