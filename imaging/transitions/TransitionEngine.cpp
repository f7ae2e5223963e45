// The engine's entry points: the dispatch by effect number, the random choice, the registry of
// custom masks and the closing draw of the new picture.
#include "imaging/transitions/TransitionEngine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/SystemUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/transitions/GlTransitions.h"
#include "imaging/transitions/SoftwareTransitions.h"

namespace {

// The registry is changed on the user-interface thread while no transition reads it; the lock
// only keeps a careless caller from tearing an entry while a transition copies it.
std::mutex g_maskMutex;
std::vector<TransitionMask>& Masks()
{
    static std::vector<TransitionMask> masks;
    return masks;
}

// The registry entry of effect 101 + i; numbers past the last entry take the last one.
std::optional<TransitionMask> MaskForEffect(int effect)
{
    std::lock_guard lock(g_maskMutex);
    const std::vector<TransitionMask>& masks = Masks();
    if (masks.empty() || effect < kFirstCustomTransition) return std::nullopt;
    const size_t index = std::min(size_t(effect - kFirstCustomTransition), masks.size() - 1);
    return masks[index];
}

// Passes every frame on and counts them, so that the closing draw gets the next index.
class CountingSink : public ITransitionSink
{
public:
    explicit CountingSink(ITransitionSink* sink) : m_sink(sink) {}
    void ShowFrame(const QImage& frame, const QRect& rect, const TransitionFrame& info) override
    {
        ++m_frames;
        m_sink->ShowFrame(frame, rect, info);
    }
    int Frames() const { return m_frames; }

private:
    ITransitionSink* m_sink;
    int m_frames = 0;
};

// The picture in the 24-bit colour format the effects work on: the picture itself, or a
// converted copy kept in `copy`; null for a missing or empty picture.
const CqvImage* AsColor8(const CqvImage* picture, std::unique_ptr<CqvImage>* copy)
{
    if (!picture || !picture->IsValid()) return nullptr;
    if (picture->PixelFormat() == 3) return picture;
    *copy = std::make_unique<CqvImageColor8>(*picture);
    return (*copy)->IsValid() ? copy->get() : nullptr;
}

}  // namespace

bool PlayTransition(ITransitionSink* sink, int left, int top, int right, int bottom,
                    const CqvImage* from, const CqvImage* to, int effect, float seconds,
                    TransitionContinueFn keepGoing, void* user)
{
    // Sides that do not fit an int are no rectangle anyone can show.
    if (int64_t(right) - left > INT_MAX || int64_t(bottom) - top > INT_MAX) return true;
    const QRect rect(left, top, right - left, bottom - top);
    std::unique_ptr<CqvImage> fromCopy, toCopy;
    const CqvImage* oldPicture = AsColor8(from, &fromCopy);
    const CqvImage* newPicture = AsColor8(to, &toCopy);
    // Nothing can be shown without a new picture or a rectangle with pixels.
    if (!newPicture || rect.width() <= 0 || rect.height() <= 0) return true;
    QImage canvas = transitions::MakeCanvas(rect);
    if (canvas.isNull()) return true;

    CountingSink counting(sink);
    ITransitionSink* frames = sink ? &counting : nullptr;
    bool result = true;
    // Pictures that do not match are cut, not animated.
    const bool animate = oldPicture && oldPicture->width == newPicture->width &&
                         oldPicture->height == newPicture->height;
    if (animate) {
        transitions::CopyPicture(canvas, rect.topLeft(), *oldPicture);
        if (effect == 0) {
            result = transitions::CrossFade(frames, rect, canvas, *oldPicture, *newPicture, seconds,
                                            keepGoing, user, transitions::ProcessorBlendPath());
        } else if (effect >= 1 && effect <= 54) {
            result = transitions::PlayBandEffect(frames, rect, canvas, *oldPicture, *newPicture,
                                                 effect, seconds, keepGoing, user);
        } else if ((effect >= 55 && effect <= 90) || effect >= kFirstCustomTransition) {
            const std::optional<TransitionMask> custom = MaskForEffect(effect);
            result =
                transitions::PlayMaskEffect(frames, rect, canvas, *oldPicture, *newPicture, effect,
                                            custom ? &*custom : nullptr, seconds, keepGoing, user);
        } else if (effect >= 91 && effect <= 100) {
            result = PlayGlTransition(frames, rect, oldPicture, newPicture, effect, seconds,
                                      keepGoing, user);
        }
    }
    // Every transition that ran to its end, and every one that could not run, leaves the new
    // picture drawn; a stopped one leaves its last frame.
    if (result && sink) {
        transitions::CopyPicture(canvas, rect.topLeft(), *newPicture);
        sink->ShowFrame(canvas, rect, {counting.Frames(), 1.0, true});
    }
    return result;
}

int ChooseRandomTransition(const bool* enabled, int r)
{
    std::vector<int> candidates;
    if (enabled) {
        for (int k = 0; k < kBuiltInTransitionCount; ++k) {
            if (enabled[k]) candidates.push_back(k);
        }
    }
    const int masks = GetTransitionMaskCount();
    for (int i = 0; i < masks; ++i) candidates.push_back(kFirstCustomTransition + i);
    if (candidates.empty()) return -1;
    const int64_t index = int64_t(std::clamp(r, 0, 32767)) * int64_t(candidates.size()) / 32768;
    return candidates[size_t(index)];
}

bool PlayRandomTransition(ITransitionSink* sink, int left, int top, int right, int bottom,
                          const CqvImage* from, const CqvImage* to, const bool* enabled,
                          float seconds, TransitionContinueFn keepGoing, void* user)
{
    // With no candidate at all the effect is -1: a plain cut to the new picture.
    const int effect = ChooseRandomTransition(enabled, RandomNumber());
    return PlayTransition(sink, left, top, right, bottom, from, to, effect, seconds, keepGoing,
                          user);
}

int AddTransitionMask(TransitionMask mask)
{
    std::lock_guard lock(g_maskMutex);
    Masks().push_back(std::move(mask));
    return int(Masks().size()) - 1;
}

void ClearTransitionMasks()
{
    std::lock_guard lock(g_maskMutex);
    Masks().clear();
}

int GetTransitionMaskCount()
{
    std::lock_guard lock(g_maskMutex);
    return int(Masks().size());
}

std::optional<TransitionMask> GetTransitionMask(int index)
{
    std::lock_guard lock(g_maskMutex);
    if (index < 0 || index >= int(Masks().size())) return std::nullopt;
    return Masks()[size_t(index)];
}
