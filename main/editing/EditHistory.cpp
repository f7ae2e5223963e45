#include "main/editing/EditHistory.h"

#include <deque>
#include <utility>

#include "main/editing/PictureChange.h"

namespace {

bool IsSliderKind(EditKind kind)
{
    return kind == EditKind::BrightnessContrast || kind == EditKind::Saturation;
}

// A copy that keeps where the picture came from: a slider edit cancelled or undone gives back
// a picture the save still writes in its source's format.
std::unique_ptr<CqvImage> CopyOf(const CqvImage& picture)
{
    std::unique_ptr<CqvImage> copy = picture.Clone();
    if (copy) copy->fileFormat = picture.fileFormat;
    return copy;
}

}  // namespace

// Every entry holds the change between the picture before it and the picture after it, which
// serves undo and redo alike. The entry of an open slider edit holds no change while its
// "after" picture is still moving (the working picture); the change is made when the edit
// closes.
struct HistoryEntry
{
    EditStep step;
    std::unique_ptr<CPictureChange> change;
};

struct CEditHistory::Impl
{
    std::unique_ptr<CqvImage> working;
    // Oldest first; the last entry leads to the working picture.
    std::vector<HistoryEntry> undo;
    // The next entry to redo first.
    std::deque<HistoryEntry> redo;
    // While a slider edit is open: the picture before it; the last undo entry is its entry.
    std::unique_ptr<CqvImage> sliderBase;

    // Makes the open slider entry's change from the slider base to the working picture and
    // ends the slider edit. False (the edit stays open) when memory for it could not be had.
    bool SealSliderEdit()
    {
        if (!sliderBase) return true;
        HistoryEntry& entry = undo.back();
        if (!entry.change) {
            entry.change = CPictureChange::Make(*sliderBase, *working);
            if (!entry.change) return false;
        }
        sliderBase.reset();
        return true;
    }
};

CEditHistory::CEditHistory(std::unique_ptr<CqvImage> start) : m_impl(std::make_unique<Impl>())
{
    m_impl->working = std::move(start);
}

CEditHistory::~CEditHistory() = default;

const CqvImage& CEditHistory::Working() const { return *m_impl->working; }

void CEditHistory::Reset(std::unique_ptr<CqvImage> picture)
{
    if (!picture) return;
    m_impl->working = std::move(picture);
    m_impl->undo.clear();
    m_impl->redo.clear();
    m_impl->sliderBase.reset();
}

bool CEditHistory::Push(const EditStep& step, std::unique_ptr<CqvImage> result)
{
    if (!result) return false;
    Impl& h = *m_impl;
    // An operation of another tool ends the slider edit: the next slider move starts from the
    // new picture, never from the picture before this operation.
    if (!h.SealSliderEdit()) return false;
    const bool cropped = step.kind == EditKind::Crop;
    HistoryEntry entry{step, CPictureChange::Make(*h.working, *result, cropped ? step.left : -1,
                                                  cropped ? step.top : -1)};
    // Without a record of the change the operation could not be undone: it is not applied.
    if (!entry.change) return false;
    h.redo.clear();
    h.working = std::move(result);
    h.undo.push_back(std::move(entry));
    return true;
}

bool CEditHistory::CanUndo() const { return !m_impl->undo.empty(); }
bool CEditHistory::CanRedo() const { return !m_impl->redo.empty(); }
size_t CEditHistory::UndoCount() const { return m_impl->undo.size(); }
size_t CEditHistory::RedoCount() const { return m_impl->redo.size(); }
const EditStep& CEditHistory::UndoStep(size_t index) const { return m_impl->undo.at(index).step; }
const EditStep& CEditHistory::RedoStep(size_t index) const { return m_impl->redo.at(index).step; }

bool CEditHistory::HasUndoOfKind(EditKind kind) const
{
    for (const HistoryEntry& entry : m_impl->undo)
        if (entry.step.kind == kind) return true;
    return false;
}

EditStep CEditHistory::Undo()
{
    Impl& h = *m_impl;
    if (h.undo.empty()) return {};
    if (h.sliderBase) {
        // The open slider entry: its picture before is the slider base itself.
        HistoryEntry& entry = h.undo.back();
        if (!entry.change) entry.change = CPictureChange::Make(*h.sliderBase, *h.working);
        // Out of memory: everything stays as it was.
        if (!entry.change) return entry.step;
        h.working = std::move(h.sliderBase);
    } else if (!h.undo.back().change->ToOlder(h.working)) {
        return h.undo.back().step;
    }
    h.redo.push_front(std::move(h.undo.back()));
    h.undo.pop_back();
    return h.redo.front().step;
}

EditStep CEditHistory::Redo()
{
    Impl& h = *m_impl;
    if (h.redo.empty()) return {};
    HistoryEntry& entry = h.redo.front();
    // A slider edit reopened by redoing its entry ends when the next entry is redone.
    if (!h.SealSliderEdit()) return entry.step;
    const bool slider = IsSliderKind(entry.step.kind);
    // Redoing a slider entry continues its slider edit from the picture before it.
    std::unique_ptr<CqvImage> base = slider ? CopyOf(*h.working) : nullptr;
    if ((slider && !base) || !entry.change->ToNewer(h.working)) return entry.step;
    h.sliderBase = std::move(base);
    h.undo.push_back(std::move(entry));
    h.redo.pop_front();
    return h.undo.back().step;
}

bool CEditHistory::SliderEditOpen() const { return m_impl->sliderBase != nullptr; }

void CEditHistory::OpenSliderEdit(EditKind kind)
{
    Impl& h = *m_impl;
    if (!h.SealSliderEdit()) return;
    std::unique_ptr<CqvImage> base = CopyOf(*h.working);
    if (!base) return;
    EditStep step;
    step.kind = kind;
    h.redo.clear();
    h.sliderBase = std::move(base);
    h.undo.push_back({step, nullptr});
}

const CqvImage& CEditHistory::SliderBase() const { return *m_impl->sliderBase; }

void CEditHistory::UpdateSliderEdit(std::unique_ptr<CqvImage> adjusted, int32_t value1,
                                    int32_t value2)
{
    Impl& h = *m_impl;
    if (!h.sliderBase || !adjusted) return;
    HistoryEntry& entry = h.undo.back();
    h.working = std::move(adjusted);
    // A slider edit reopened by redo now makes a picture the later entries were not made
    // from: they could only turn it into pictures that never were.
    h.redo.clear();
    entry.change.reset();
    entry.step.value1 = value1;
    entry.step.value2 = value2;
}

void CEditHistory::CancelSliderEdit()
{
    Impl& h = *m_impl;
    if (!h.sliderBase) return;
    h.working = std::move(h.sliderBase);
    h.undo.pop_back();
    // The later entries followed from the entry just removed.
    h.redo.clear();
}

void CEditHistory::CloseSliderEdit()
{
    // Without memory for the entry's record the slider edit stays open, which keeps the entry
    // undoable through its base.
    (void)m_impl->SealSliderEdit();
}

bool CEditHistory::ReopenSliderEdit()
{
    Impl& h = *m_impl;
    if (h.sliderBase || h.undo.empty() || !IsSliderKind(h.undo.back().step.kind)) return false;
    const HistoryEntry& entry = h.undo.back();
    std::unique_ptr<CqvImage> base = CopyOf(*h.working);
    if (!base || !entry.change || !entry.change->ToOlder(base)) return false;
    h.sliderBase = std::move(base);
    return true;
}

size_t CEditHistory::BytesHeld() const
{
    const Impl& h = *m_impl;
    size_t bytes = 0;
    const auto count = [&bytes](const HistoryEntry& entry) {
        bytes += sizeof(HistoryEntry) + entry.step.points.capacity() * sizeof(QPoint);
        if (entry.change) bytes += entry.change->BytesHeld();
    };
    for (const HistoryEntry& entry : h.undo) count(entry);
    for (const HistoryEntry& entry : h.redo) count(entry);
    if (h.sliderBase)
        bytes +=
            sizeof(CqvImage) + size_t(h.sliderBase->GetStride()) * size_t(h.sliderBase->height);
    return bytes;
}
