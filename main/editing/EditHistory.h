// The enhance editor's edit history: the working picture, the undo and redo lists and the
// open slider edit. Each entry records what an operation did (its kind and values); the
// pictures it returns to are kept in a compact form, so that a long history of a large
// picture does not hold a full copy per step.
//
// Memory (CPictureChange keeps each entry's change, compressed): a red-eye correction a few
// kilobytes, a quarter turn nothing, a crop or borders the cut-away or added part, a global
// correction 25 to 50 % of a copy; at most about one compressed copy of each of an entry's two
// pictures (a picture of another size and format from the external editor). Ten mixed edits of
// a 24-megapixel picture hold about 150 MB against 720 MB for ten copies
// (bench/UndoMemoryBench). An open slider edit holds its base as one full copy besides.
// One undo or redo of a 24-megapixel picture takes 0.1 to 0.4 s.
//
// Threads: one thread (the editor's UI thread); the compression spreads over worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QPoint>

#include "imaging/image/QvImage.h"

// The kinds of edit, in the order of the editor's history table.
enum class EditKind : int32_t
{
    ColorBalance = 0,
    ShadowsHighlights = 1,
    AutoLevels = 2,
    AutoContrast = 3,
    Sharpen = 4,
    BrightnessContrast = 5,
    Saturation = 6,
    BlackWhiteOrSepia = 7,
    RedEye = 8,
    Crop = 9,
    Borders = 10,
    Rotate = 11,
    ExternalEditor = 12,
};

// What one applied operation recorded besides its pictures.
struct EditStep
{
    EditKind kind = EditKind::ColorBalance;
    // BrightnessContrast: brightness; Saturation: saturation; Crop: index of the ratio entry.
    int32_t value1 = 0;
    // BrightnessContrast: contrast; Crop: 1 when made with the lossless flag.
    int32_t value2 = 0;
    // RedEye and Crop: the selection used, picture pixels, inclusive (left, top, right,
    // bottom).
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // RedEye: the pixels the correction changed, picture pixels.
    std::vector<QPoint> points;
};

class CEditHistory
{
public:
    // start becomes the working picture; both lists empty. start must not be null.
    explicit CEditHistory(std::unique_ptr<CqvImage> start);
    ~CEditHistory();
    CEditHistory(const CEditHistory&) = delete;
    CEditHistory& operator=(const CEditHistory&) = delete;

    [[nodiscard]] const CqvImage& Working() const;

    // Revert: picture becomes the working picture, both lists are emptied and a slider edit
    // closes. picture must not be null.
    void Reset(std::unique_ptr<CqvImage> picture);

    // An applied operation: result becomes the working picture and the entry remembers the
    // picture from before; the redo list is emptied. A null result is dropped (false).
    bool Push(const EditStep& step, std::unique_ptr<CqvImage> result);

    [[nodiscard]] bool CanUndo() const;
    [[nodiscard]] bool CanRedo() const;
    [[nodiscard]] size_t UndoCount() const;
    [[nodiscard]] size_t RedoCount() const;
    // Entries from the oldest (0); the save walks them for its lossless analysis.
    [[nodiscard]] const EditStep& UndoStep(size_t index) const;
    [[nodiscard]] const EditStep& RedoStep(size_t index) const;
    // Whether an entry of this kind is on the undo list.
    [[nodiscard]] bool HasUndoOfKind(EditKind kind) const;

    // Undoes the newest entry: the working picture becomes the picture from before it (for a
    // slider entry, the picture before the slider edit) and the entry goes to the front of the
    // redo list. Returns the step undone. Precondition: CanUndo().
    EditStep Undo();
    // Redoes the first redo entry: the working picture becomes the picture after it and the
    // entry goes to the end of the undo list; redoing a slider entry reopens its slider edit
    // with the picture from before as its base. Returns the step redone. Precondition:
    // CanRedo().
    EditStep Redo();

    // Slider edits (BrightnessContrast, Saturation). Opening one keeps the working picture as
    // the slider base and pushes an entry of the kind with values 0.
    [[nodiscard]] bool SliderEditOpen() const;
    void OpenSliderEdit(EditKind kind);
    // The picture every slider adjustment starts from; valid while a slider edit is open.
    [[nodiscard]] const CqvImage& SliderBase() const;
    // A new adjustment of the slider base: adjusted becomes the working picture and the open
    // entry takes the values; the redo list is emptied (it is left after redoing a slider
    // entry, and its entries followed from the picture now replaced).
    void UpdateSliderEdit(std::unique_ptr<CqvImage> adjusted, int32_t value1, int32_t value2);
    // All sliders back at 0: the working picture returns to the slider base, the open entry is
    // removed, the redo list emptied and the slider edit closes.
    void CancelSliderEdit();
    // The slider edit ends and its entry stays (a tool change).
    void CloseSliderEdit();
    // Continues the slider edit of the newest entry when it is a slider entry (an undo came
    // back to it and its sliders show its values): its picture before becomes the slider base
    // again, so that the next slider move adjusts from there and never twice. False when no
    // slider edit was opened.
    bool ReopenSliderEdit();

    // Bytes held by the history besides the working picture (pictures, bases, point lists).
    [[nodiscard]] size_t BytesHeld() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
