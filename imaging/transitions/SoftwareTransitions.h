// The effects the engine composes without OpenGL: the cross-fade (0), the band and slide
// effects (1 to 54) and the mask wipes (55 to 90, and 101 upward with the user's masks). Each
// composes its frames into the canvas the sink is shown, in the progress loop of
// TransitionClock.h. Internal to the transition engine; the parts are open for its tests.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <memory>

#include "imaging/transitions/TransitionEngine.h"

class CqvImage;
class CCpuInfo;

namespace transitions {

// The canvas: a 24-bit picture (QImage::Format_BGR888) of the transition rectangle's size,
// whose top-left pixel shows the picture pixel at `origin` (the rectangle's left and top).
// Rows are top first, as the pictures' Row(y) address them.
[[nodiscard]] QImage MakeCanvas(const QRect& rect);
// Fills the canvas with the picture as it lies under it; parts outside the picture are black.
void CopyPicture(QImage& canvas, const QPoint& origin, const CqvImage& picture);

// A rectangle (left, top, right, bottom) in picture co-ordinates; it may be given right to left
// or bottom to top, which mirrors a piece drawn into it.
struct Box
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Box&) const = default;
};

// One piece of a band effect: the source rectangle of a picture drawn into the destination.
struct Piece
{
    Box source;
    Box destination;
};

// The pieces one frame of a band effect draws: first every old piece, then every new one.
struct BandFrame
{
    Piece oldPieces[4];
    int oldCount = 0;
    Piece newPieces[4];
    int newCount = 0;
};

// The pieces of band effect 1 to 54 for a W x H picture at progress t; false for another
// number.
bool GetBandFrame(int effect, int width, int height, double t, BandFrame* frame);
// Draws the source rectangle of the picture into the destination rectangle of the canvas,
// scaled by nearest neighbour and mirrored where one of the two runs backwards. Equal sizes
// copy the pixels unchanged; pieces of no width or height, and parts outside the canvas or
// the picture, draw nothing.
void DrawPiece(QImage& canvas, const QPoint& origin, const CqvImage& picture, const Box& source,
               const Box& destination);
// Draws one frame of a band effect onto the canvas as it stands (no back buffer).
void ComposeBandFrame(QImage& canvas, const QPoint& origin, const CqvImage& from,
                      const CqvImage& to, int effect, double t);

// The cross-fade's two ways of blending a frame, with alpha 0 to 256: the packed one (alpha 256
// taken as 255; byte = (alpha * new + (256 - alpha) * old) >> 8, groups of 8 bytes) and the
// table one (byte = A[new] + B[old]).
enum class BlendPath
{
    Packed,
    Table,
};
void BlendFrame(QImage& canvas, const QPoint& origin, const CqvImage& from, const CqvImage& to,
                int alpha, BlendPath path);
// The path the cross-fade takes on an identified processor: packed when it has MMX.
BlendPath BlendPathFor(const CCpuInfo& cpu);
// The same for the processor this program runs on.
BlendPath ProcessorBlendPath();

// The grey mask (8-bit grey, pixel format 1) of mask effect 55 to 90, or of a custom mask entry
// for 101 upward (custom must then point at the registry entry), as its builder makes it:
// W x H, or the builder's own size (74: 160 x 160 scaled to W x H by nearest neighbour, 89:
// 256 x 256, 85, 86 and 90: the bitmap resource). Null when no mask can be made.
[[nodiscard]] std::unique_ptr<CqvImage> BuildMask(int effect, int width, int height,
                                                  const TransitionMask* custom);
// The mask ready for the wipe: built, converted to 8-bit grey and scaled to W x H (bilinear).
[[nodiscard]] std::unique_ptr<CqvImage> PrepareMask(int effect, int width, int height,
                                                    const TransitionMask* custom);
// One frame of a mask wipe: each pixel shows the new picture where its mask value is below the
// threshold, the old one elsewhere.
void ComposeMaskFrame(QImage& canvas, const QPoint& origin, const CqvImage& from,
                      const CqvImage& to, const CqvImage& mask, int threshold);

// The families' loops. Each starts its clock after its preparation, composes every frame into
// the canvas, asks keepGoing (may be null) and then shows the frame; false only when keepGoing
// answered false. The closing draw of the new picture is the caller's.
bool CrossFade(ITransitionSink* sink, const QRect& rect, QImage& canvas, const CqvImage& from,
               const CqvImage& to, float seconds, TransitionContinueFn keepGoing, void* user,
               BlendPath path);
bool PlayBandEffect(ITransitionSink* sink, const QRect& rect, QImage& canvas, const CqvImage& from,
                    const CqvImage& to, int effect, float seconds, TransitionContinueFn keepGoing,
                    void* user);
// *prepared says whether a mask could be made; without one nothing is shown and the result is
// true.
bool PlayMaskEffect(ITransitionSink* sink, const QRect& rect, QImage& canvas, const CqvImage& from,
                    const CqvImage& to, int effect, const TransitionMask* custom, float seconds,
                    TransitionContinueFn keepGoing, void* user, bool* prepared = nullptr);

}  // namespace transitions
