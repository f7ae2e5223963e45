// The transition engine: animates the change from one picture to the next. Effects are numbered:
// 0 cross-fade, 1 to 54 band and slide effects, 55 to 90 mask wipes, 91 to 100 OpenGL effects,
// 101 + i the i-th registered custom mask; a number below 0 shows the new picture at once.
// The engine runs on its caller's thread (normally a worker started for the transition) and
// never paints a window: it composes every frame into a picture and hands it to a sink, which
// brings it to the screen on the user-interface thread. The viewer, the transitions dialog
// and the players all use it.
#pragma once

#include <QImage>
#include <QRect>
#include <optional>
#include <string>

class CqvImage;

// One frame handed to a sink: its place in the transition, so that the timing rules can be
// checked by counting and reading them.
struct TransitionFrame
{
    int index = 0;       // 0 for the first frame of the transition, then 1, 2, ...
    double t = 0.0;      // the progress the frame was composed for, 0 to 1
    bool final = false;  // the closing draw of the new picture (not a frame of the loop)
};

// Where the frames go: the stand-in for the device context the effects draw on. ShowFrame runs
// on the engine's thread, once per frame; the image is the whole transition rectangle, top-left
// at rect.topLeft() in the sink's own co-ordinates, and is valid only during the call (copy it
// to keep it). A sink must not wait for the user-interface thread while that thread may be
// waiting for the transition.
class ITransitionSink
{
public:
    virtual ~ITransitionSink() = default;
    virtual void ShowFrame(const QImage& frame, const QRect& rect, const TransitionFrame& info) = 0;
};

// Asked once per frame with the caller's user pointer; false stops the transition at once.
using TransitionContinueFn = bool (*)(void* user);

// One entry of the registry of custom masks: a bitmap file and the method used to scale it to
// the picture (0 nearest neighbour, 1 bilinear).
struct TransitionMask
{
    std::string path;
    int method = 1;
};

inline constexpr int kBuiltInTransitionCount = 101;  // effects 0 to 100
inline constexpr int kFirstCustomTransition = 101;

// Plays the effect from `from` to `to` (24-bit colour pictures of equal size) in the rectangle
// (left, top, right, bottom) of the sink for about `seconds`, and leaves the new picture drawn
// (a last frame with final set). True when it ran to its end, false when keepGoing (may be
// null) answered false; then nothing more is drawn. The caller owns the sink, both pictures
// and the user pointer.
bool PlayTransition(ITransitionSink* sink, int left, int top, int right, int bottom,
                    const CqvImage* from, const CqvImage* to, int effect, float seconds,
                    TransitionContinueFn keepGoing, void* user);
// Picks one effect among the built-in numbers whose flag is set (enabled holds 101 flags) and
// every registered mask, and plays it. With no candidate at all the new picture is drawn at
// once (a plain cut) and the result is true.
bool PlayRandomTransition(ITransitionSink* sink, int left, int top, int right, int bottom,
                          const CqvImage* from, const CqvImage* to, const bool* enabled,
                          float seconds, TransitionContinueFn keepGoing, void* user);
// The effect PlayRandomTransition would play for a random number r (0 to 32,767); -1 when
// there is no candidate.
int ChooseRandomTransition(const bool* enabled, int r);

// The process-wide registry of custom masks. Changed on the user-interface thread only while no
// transition that reads it is playing.
int AddTransitionMask(TransitionMask mask);  // the new entry's index; its effect is 101 + index
void ClearTransitionMasks();
int GetTransitionMaskCount();
// The entry of that index; nothing when there is none.
std::optional<TransitionMask> GetTransitionMask(int index);
