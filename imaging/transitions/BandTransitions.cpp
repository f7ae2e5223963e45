// The band and slide effects 1 to 54: every frame is a list of rectangles of the old picture
// and then of the new one, each copied (or squeezed, or mirrored) into its place.
#include <cmath>

#include "imaging/image/QvImage.h"
#include "imaging/transitions/SoftwareTransitions.h"

namespace transitions {

namespace {

// Appends rectangles to the two lists of a BandFrame and returns itself, so that one effect reads
// as a chain of calls. Nothing checks the room in the lists: an effect must not add more pieces
// than BandFrame can hold, and the longest lists below have four per picture.
class FrameBuilder
{
public:
    explicit FrameBuilder(BandFrame* frame) : m_frame(frame) {}

    // A piece drawn where it lies.
    FrameBuilder& Old(Box b) { return Old(b, b); }
    FrameBuilder& New(Box b) { return New(b, b); }
    // A piece moved, squeezed or mirrored from its source into its destination.
    FrameBuilder& Old(Box source, Box destination)
    {
        // The count is both the next free slot and the length of the list, so the frame must start
        // with zero counts. GetBandFrame resets it before it makes the builder.
        m_frame->oldPieces[m_frame->oldCount++] = {source, destination};
        return *this;
    }
    FrameBuilder& New(Box source, Box destination)
    {
        m_frame->newPieces[m_frame->newCount++] = {source, destination};
        return *this;
    }

private:
    BandFrame* m_frame;
};

}  // namespace

// Fills the frame with the pieces of one effect at progress t, which runs from 0 (all old) to 1
// (all new). A Box holds left, top, right and bottom edges, not a width and height, and right and
// bottom are exclusive, so neighbouring pieces share an edge value without overlapping. An unknown
// effect returns false and leaves the frame freshly reset.
bool GetBandFrame(int effect, int width, int height, double t, BandFrame* frame)
{
    *frame = BandFrame();
    const int W = width, H = height;
    // The edges of the frame, computed once; halves are integer divisions.
    const int X = int(std::trunc(W * t)), Y = int(std::trunc(H * t));
    // Width and height of the mirrored strip in effects 51 to 54: a 640-pixel width gives 32.
    // Below 20 pixels the division gives 0 and the strip is empty.
    const int W20 = W / 20, H20 = H / 20;
    FrameBuilder f(frame);
    switch (effect) {
        // Wipes in from the left, right, top and bottom.
        case 1:
            // With W = 100 and t = 0.25, X is 25: the new picture fills columns 0 to 24 and the
            // old one keeps 25 to 99. Both pictures stay where they lie; only the border between
            // them moves.
            f.Old({X, 0, W, H}).New({0, 0, X, H});
            break;
        case 2:
            f.Old({0, 0, W - X, H}).New({W - X, 0, W, H});
            break;
        case 3:
            f.Old({0, Y, W, H}).New({0, 0, W, Y});
            break;
        case 4:
            f.Old({0, 0, W, H - Y}).New({0, H - Y, W, H});
            break;
        // Wipes in from the corners.
        case 5:
            // What is left of the old picture is L-shaped, so it takes two rectangles: everything
            // right of X at full height, then the part below Y that is only X wide. The other
            // corners split their L in the same way.
            f.Old({X, 0, W, H}).Old({0, Y, X, H}).New({0, 0, X, Y});
            break;
        case 6:
            f.Old({0, 0, W - X, H}).Old({W - X, Y, W, H}).New({W - X, 0, W, Y});
            break;
        case 7:
            f.Old({0, 0, W - X, H}).Old({W - X, 0, W, H - Y}).New({W - X, H - Y, W, H});
            break;
        case 8:
            f.Old({0, 0, W, H - Y}).Old({X, H - Y, W, H}).New({0, H - Y, X, H});
            break;
        // A box or band opening from the centre.
        case 9:
            // The old picture is a ring of four pieces: full-width bars above and below, and short
            // ones at the sides. W - X and W + X are both even or both odd, so the halves round
            // alike and the opening is exactly X wide: W = 100 and X = 25 give 37 to 62.
            f.Old({0, 0, W, (H - Y) / 2})
                .Old({0, (H - Y) / 2, (W - X) / 2, (H + Y) / 2})
                .Old({(W + X) / 2, (H - Y) / 2, W, (H + Y) / 2})
                .Old({0, (H + Y) / 2, W, H})
                .New({(W - X) / 2, (H - Y) / 2, (W + X) / 2, (H + Y) / 2});
            break;
        case 10:
            f.Old({0, 0, W, (H - Y) / 2})
                .Old({0, (H + Y) / 2, W, H})
                .New({0, (H - Y) / 2, W, (H + Y) / 2});
            break;
        case 11:
            f.Old({0, 0, (W - X) / 2, H})
                .Old({(W + X) / 2, 0, W, H})
                .New({(W - X) / 2, 0, (W + X) / 2, H});
            break;
        // A box or band closing from the edges.
        case 12:
            // Each side closes in by X / 2, rounded down before it is subtracted from W, so the
            // left and right bands are equally wide: X = 25 gives 12 columns on each side.
            f.Old({X / 2, Y / 2, W - X / 2, H - Y / 2})
                .New({0, 0, W, Y / 2})
                .New({0, Y / 2, X / 2, H - Y / 2})
                .New({W - X / 2, Y / 2, W, H - Y / 2})
                .New({0, H - Y / 2, W, H});
            break;
        case 13:
            f.Old({0, Y / 2, W, H - Y / 2}).New({0, 0, W, Y / 2}).New({0, H - Y / 2, W, H});
            break;
        case 14:
            f.Old({X / 2, 0, W - X / 2, H}).New({0, 0, X / 2, H}).New({W - X / 2, 0, W, H});
            break;
        case 15:
            // The new picture grows from the four corners and the old one remains as a cross. The
            // first two old pieces overlap in the middle, which does no harm because both draw the
            // same pixels in the same place.
            f.Old({X / 2, 0, W - X / 2, H - Y / 2})
                .Old({0, Y / 2, W, H - Y / 2})
                .Old({X / 2, H - Y / 2, W - X / 2, H})
                .New({0, 0, X / 2, Y / 2})
                .New({W - X / 2, 0, W, Y / 2})
                .New({W - X / 2, H - Y / 2, W, H})
                .New({0, H - Y / 2, X / 2, H});
            break;
        // The old picture split at the centre and pushed apart.
        case 16:
            // Each half of the old picture moves outward by Y / 2 and loses its outer rows. With H
            // = 100 and Y = 40, rows 20 to 50 go to 0 to 30, rows 50 to 80 go to 70 to 100, and
            // the new picture shows in 30 to 70.
            f.Old({0, Y / 2, W, H / 2}, {0, 0, W, (H - Y) / 2})
                .Old({0, H / 2, W, H - Y / 2}, {0, (H + Y) / 2, W, H})
                .New({0, (H - Y) / 2, W, (H + Y) / 2});
            break;
        case 17:
            f.Old({X / 2, 0, W / 2, H}, {0, 0, (W - X) / 2, H})
                .Old({W / 2, 0, W - X / 2, H}, {(W + X) / 2, 0, W, H})
                .New({(W - X) / 2, 0, (W + X) / 2, H});
            break;
        // The new picture slides in.
        case 18:
            // The old picture rests while the new one moves over it. The new picture's right edge
            // enters first: with W = 100 and X = 25 its columns 75 to 100 appear at 0 to 25.
            f.Old({X, 0, W, H}).New({W - X, 0, W, H}, {0, 0, X, H});
            break;
        case 19:
            f.Old({0, 0, W - X, H}).New({0, 0, X, H}, {W - X, 0, W, H});
            break;
        case 20:
            f.Old({0, Y, W, H}).New({0, H - Y, W, H}, {0, 0, W, Y});
            break;
        case 21:
            f.Old({0, 0, W, H - Y}).New({0, 0, W, Y}, {0, H - Y, W, H});
            break;
        case 22:
            // A diagonal slide: the corner of the new picture opposite to the one it enters by
            // shows first, so here its bottom right corner appears at the top left.
            f.Old({X, 0, W, H}).Old({0, Y, X, H}).New({W - X, H - Y, W, H}, {0, 0, X, Y});
            break;
        case 23:
            f.Old({0, 0, W - X, H}).Old({W - X, Y, W, H}).New({0, H - Y, X, H}, {W - X, 0, W, Y});
            break;
        case 24:
            f.Old({0, 0, W - X, H})
                .Old({W - X, 0, W, H - Y})
                .New({0, 0, X, Y}, {W - X, H - Y, W, H});
            break;
        case 25:
            f.Old({0, 0, W, H - Y}).Old({X, H - Y, W, H}).New({W - X, 0, W, Y}, {0, H - Y, X, H});
            break;
        // The new picture joins from both sides.
        case 26:
            // The upper half of the new picture comes down from the top and the lower half up from
            // the bottom, with their centre edges leading. With H = 100 and Y = 40, rows 30 to 50
            // show at 0 to 20 and rows 50 to 70 at 80 to 100.
            f.Old({0, Y / 2, W, H - Y / 2})
                .New({0, (H - Y) / 2, W, H / 2}, {0, 0, W, Y / 2})
                .New({0, H / 2, W, (H + Y) / 2}, {0, H - Y / 2, W, H});
            break;
        case 27:
            f.Old({X / 2, 0, W - X / 2, H})
                .New({(W - X) / 2, 0, W / 2, H}, {0, 0, X / 2, H})
                .New({W / 2, 0, (W + X) / 2, H}, {W - X / 2, 0, W, H});
            break;
        // Quarters.
        case 28:
            // Each quarter of the new picture slides in from another side: top left from the left,
            // top right from the top, bottom right from the right and bottom left from the bottom.
            // The old pieces are what each quarter has not yet covered.
            f.Old({0, H / 2, W / 2, H - Y / 2})
                .Old({X / 2, 0, W / 2, H / 2})
                .Old({W / 2, Y / 2, W, H / 2})
                .Old({W / 2, H / 2, W - X / 2, H})
                .New({(W - X) / 2, 0, W / 2, H / 2}, {0, 0, X / 2, H / 2})
                .New({W / 2, (H - Y) / 2, W, H / 2}, {W / 2, 0, W, Y / 2})
                .New({W / 2, H / 2, (W + X) / 2, H}, {W - X / 2, H / 2, W, H})
                .New({0, H / 2, W / 2, (H + Y) / 2}, {0, H - Y / 2, W / 2, H});
            break;
        // The new picture pushes the old one out.
        case 29:
            // Both pictures move by the same X, so they stay joined at the border: the old one
            // loses its right X columns while the new one shows its own right X columns.
            f.Old({0, 0, W - X, H}, {X, 0, W, H}).New({W - X, 0, W, H}, {0, 0, X, H});
            break;
        case 30:
            f.Old({X, 0, W, H}, {0, 0, W - X, H}).New({0, 0, X, H}, {W - X, 0, W, H});
            break;
        case 31:
            f.Old({0, 0, W, H - Y}, {0, Y, W, H}).New({0, H - Y, W, H}, {0, 0, W, Y});
            break;
        case 32:
            f.Old({0, Y, W, H}, {0, 0, W, H - Y}).New({0, 0, W, Y}, {0, H - Y, W, H});
            break;
        // The whole new picture squeezed into the growing region.
        case 33:
            // The source is always the whole new picture and only the destination grows, so W =
            // 100 and X = 25 squeeze 100 columns into 25. At t = 0 the destination is empty.
            f.Old({X, 0, W, H}).New({0, 0, W, H}, {0, 0, X, H});
            break;
        case 34:
            f.Old({0, 0, W - X, H}).New({0, 0, W, H}, {W - X, 0, W, H});
            break;
        case 35:
            f.Old({0, Y, W, H}).New({0, 0, W, H}, {0, 0, W, Y});
            break;
        case 36:
            f.Old({0, 0, W, H - Y}).New({0, 0, W, H}, {0, H - Y, W, H});
            break;
        case 37:
            f.Old({X, 0, W, H}).Old({0, Y, X, H}).New({0, 0, W, H}, {0, 0, X, Y});
            break;
        case 38:
            f.Old({0, 0, W - X, H}).Old({W - X, Y, W, H}).New({0, 0, W, H}, {W - X, 0, W, Y});
            break;
        case 39:
            f.Old({0, 0, W - X, H})
                .Old({W - X, 0, W, H - Y})
                .New({0, 0, W, H}, {W - X, H - Y, W, H});
            break;
        case 40:
            f.Old({0, 0, W, H - Y}).Old({X, H - Y, W, H}).New({0, 0, W, H}, {0, H - Y, X, H});
            break;
        case 41:
            f.Old({0, 0, W, (H - Y) / 2})
                .Old({0, (H - Y) / 2, (W - X) / 2, (H + Y) / 2})
                .Old({(W + X) / 2, (H - Y) / 2, W, (H + Y) / 2})
                .Old({0, (H + Y) / 2, W, H})
                .New({0, 0, W, H}, {(W - X) / 2, (H - Y) / 2, (W + X) / 2, (H + Y) / 2});
            break;
        case 42:
            f.Old({0, 0, W, (H - Y) / 2})
                .Old({0, (H + Y) / 2, W, H})
                .New({0, 0, W, H}, {0, (H - Y) / 2, W, (H + Y) / 2});
            break;
        case 43:
            f.Old({0, 0, (W - X) / 2, H})
                .Old({(W + X) / 2, 0, W, H})
                .New({0, 0, W, H}, {(W - X) / 2, 0, (W + X) / 2, H});
            break;
        case 44:
            // Each half of the new picture is squeezed into its own band, so the centre line of
            // the picture lies at the inner edge of both bands until they meet.
            f.Old({0, Y / 2, W, H - Y / 2})
                .New({0, 0, W, H / 2}, {0, 0, W, Y / 2})
                .New({0, H / 2, W, H}, {0, H - Y / 2, W, H});
            break;
        case 45:
            f.Old({X / 2, 0, W - X / 2, H})
                .New({0, 0, W / 2, H}, {0, 0, X / 2, H})
                .New({W / 2, 0, W, H}, {W - X / 2, 0, W, H});
            break;
        case 46:
            // The same cross of old pieces as in effect 15, but each corner holds a whole quarter
            // of the new picture, squeezed to the size of the corner.
            f.Old({X / 2, 0, W - X / 2, H - Y / 2})
                .Old({0, Y / 2, W, H - Y / 2})
                .Old({X / 2, H - Y / 2, W - X / 2, H})
                .New({0, 0, W / 2, H / 2}, {0, 0, X / 2, Y / 2})
                .New({W / 2, 0, W, H / 2}, {W - X / 2, 0, W, Y / 2})
                .New({W / 2, H / 2, W, H}, {W - X / 2, H - Y / 2, W, H})
                .New({0, H / 2, W / 2, H}, {0, H - Y / 2, X / 2, H});
            break;
        // Both pictures squeezed.
        case 47:
            // Both sources are whole pictures, so nothing is cut off: the old one shrinks into W -
            // X columns while the new one widens to X.
            f.Old({0, 0, W, H}, {X, 0, W, H}).New({0, 0, W, H}, {0, 0, X, H});
            break;
        case 48:
            f.Old({0, 0, W, H}, {0, 0, W - X, H}).New({0, 0, W, H}, {W - X, 0, W, H});
            break;
        case 49:
            f.Old({0, 0, W, H}, {0, Y, W, H}).New({0, 0, W, H}, {0, 0, W, Y});
            break;
        case 50:
            f.Old({0, 0, W, H}, {0, 0, W, H - Y}).New({0, 0, W, H}, {0, H - Y, W, H});
            break;
        // Wipes with a mirrored strip of the new picture at the edge.
        case 51:
            // A destination whose left edge is greater than its right asks for a mirrored copy.
            // With W = 200 and X = 50 the strip is 10 wide: source columns 50 to 60 land reversed
            // on the same place, between the plain new picture and the old one, which starts at
            // 60.
            f.Old({X + W20, 0, W, H}).New({0, 0, X, H}).New({X, 0, X + W20, H}, {X + W20, 0, X, H});
            break;
        case 52:
            f.Old({0, 0, W - X - W20, H})
                .New({W - X, 0, W, H})
                .New({W - X - W20, 0, W - X, H}, {W - X, 0, W - X - W20, H});
            break;
        case 53:
            // The vertical form swaps top and bottom instead of left and right, which turns the
            // strip upside down.
            f.Old({0, Y + H20, W, H}).New({0, 0, W, Y}).New({0, Y, W, Y + H20}, {0, Y + H20, W, Y});
            break;
        case 54:
            f.Old({0, 0, W, H - Y - H20})
                .New({0, H - Y, W, H})
                .New({0, H - Y - H20, W, H - Y}, {0, H - Y, W, H - Y - H20});
            break;
        default:
            return false;
    }
    return true;
}

// Draws one frame of an effect onto the canvas, and draws nothing for an effect GetBandFrame does
// not know. All boxes are worked out from the size of the old picture and also serve as source
// boxes in the new one, so both pictures need the same size.
void ComposeBandFrame(QImage& canvas, const QPoint& origin, const CqvImage& from,
                      const CqvImage& to, int effect, double t)
{
    BandFrame frame;
    if (!GetBandFrame(effect, from.width, from.height, t, &frame)) return;
    for (int i = 0; i < frame.oldCount; ++i)
        DrawPiece(canvas, origin, from, frame.oldPieces[i].source, frame.oldPieces[i].destination);
    // The new pieces come second, so they would win wherever an old piece covered the same pixels.
    for (int i = 0; i < frame.newCount; ++i)
        DrawPiece(canvas, origin, to, frame.newPieces[i].source, frame.newPieces[i].destination);
}

}  // namespace transitions
