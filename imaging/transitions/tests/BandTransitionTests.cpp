// The band and slide effects 1 to 54: where the new picture shows at a given progress, and
// where each piece's pixels come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "imaging/transitions/SoftwareTransitions.h"
#include "imaging/transitions/tests/TransitionTestSupport.h"

using namespace transition_test;
using transitions::Box;

namespace {

constexpr Bgr kOld{10, 20, 30};
constexpr Bgr kNew{200, 150, 100};
// A third colour, neither old nor new, so that a pixel no piece has drawn matches neither picture
// and counts as wrong.
constexpr Bgr kUntouched{255, 0, 255};
// Odd sides, so that the halves and twentieths truncate.
constexpr int W = 61, H = 43;

// Where the new picture lies in each effect's frame at the edges X and Y, as the table of
// pieces gives it.
std::vector<Box> NewRegion(int effect, int X, int Y)
{
    // X and Y come in already truncated: at t 0.5 they are 30 and 21. The table gives places only,
    // so effects that differ just in how the pictures move share a box (1, 18, 29 and 33, for
    // example); PiecesMoveSqueezeAndMirrorTheirSources tells such effects apart.
    switch (effect) {
        case 1:
            return {{0, 0, X, H}};
        case 2:
            return {{W - X, 0, W, H}};
        case 3:
            return {{0, 0, W, Y}};
        case 4:
            return {{0, H - Y, W, H}};
        case 5:
            return {{0, 0, X, Y}};
        case 6:
            return {{W - X, 0, W, Y}};
        case 7:
            return {{W - X, H - Y, W, H}};
        case 8:
            return {{0, H - Y, X, H}};
        case 9:
            // W - X and W + X are both odd or both even, so halving them drops the same remainder
            // and the box stays exactly X wide: for X 30 it runs from 15 to 45.
            return {{(W - X) / 2, (H - Y) / 2, (W + X) / 2, (H + Y) / 2}};
        case 10:
            return {{0, (H - Y) / 2, W, (H + Y) / 2}};
        case 11:
            return {{(W - X) / 2, 0, (W + X) / 2, H}};
        case 12:
            // A ring closing in from the edges, its side pieces limited to the rows between the
            // top and bottom bands so that none overlap. With odd sides it does not quite close:
            // at t 1, X / 2 is 30 and Y / 2 is 21, which leaves pixel (30, 21) old. The new
            // picture becomes whole only with the engine's closing draw.
            return {{0, 0, W, Y / 2},
                    {0, Y / 2, X / 2, H - Y / 2},
                    {W - X / 2, Y / 2, W, H - Y / 2},
                    {0, H - Y / 2, W, H}};
        case 13:
            // The two bands are 21 rows each at t 1, so row 21 of the 43 is still expected to be
            // old.
            return {{0, 0, W, Y / 2}, {0, H - Y / 2, W, H}};
        case 14:
            return {{0, 0, X / 2, H}, {W - X / 2, 0, W, H}};
        case 15:
            return {{0, 0, X / 2, Y / 2},
                    {W - X / 2, 0, W, Y / 2},
                    {W - X / 2, H - Y / 2, W, H},
                    {0, H - Y / 2, X / 2, H}};
        case 16:
            return {{0, (H - Y) / 2, W, (H + Y) / 2}};
        case 17:
            return {{(W - X) / 2, 0, (W + X) / 2, H}};
        case 18:
            return {{0, 0, X, H}};
        case 19:
            return {{W - X, 0, W, H}};
        case 20:
            return {{0, 0, W, Y}};
        case 21:
            return {{0, H - Y, W, H}};
        case 22:
            return {{0, 0, X, Y}};
        case 23:
            return {{W - X, 0, W, Y}};
        case 24:
            return {{W - X, H - Y, W, H}};
        case 25:
            return {{0, H - Y, X, H}};
        case 26:
            return {{0, 0, W, Y / 2}, {0, H - Y / 2, W, H}};
        case 27:
            return {{0, 0, X / 2, H}, {W - X / 2, 0, W, H}};
        case 28:
            // Each quarter fills from a different side: top left from the left, top right from the
            // top, bottom right from the right, bottom left from below. The fixed borders are W /
            // 2 = 30 and H / 2 = 21.
            return {{0, 0, X / 2, H / 2},
                    {W / 2, 0, W, Y / 2},
                    {W - X / 2, H / 2, W, H},
                    {0, H - Y / 2, W / 2, H}};
        case 29:
            return {{0, 0, X, H}};
        case 30:
            return {{W - X, 0, W, H}};
        case 31:
            return {{0, 0, W, Y}};
        case 32:
            return {{0, H - Y, W, H}};
        case 33:
            return {{0, 0, X, H}};
        case 34:
            return {{W - X, 0, W, H}};
        case 35:
            return {{0, 0, W, Y}};
        case 36:
            return {{0, H - Y, W, H}};
        case 37:
            return {{0, 0, X, Y}};
        case 38:
            return {{W - X, 0, W, Y}};
        case 39:
            return {{W - X, H - Y, W, H}};
        case 40:
            return {{0, H - Y, X, H}};
        case 41:
            return {{(W - X) / 2, (H - Y) / 2, (W + X) / 2, (H + Y) / 2}};
        case 42:
            return {{0, (H - Y) / 2, W, (H + Y) / 2}};
        case 43:
            return {{(W - X) / 2, 0, (W + X) / 2, H}};
        case 44:
            return {{0, 0, W, Y / 2}, {0, H - Y / 2, W, H}};
        case 45:
            return {{0, 0, X / 2, H}, {W - X / 2, 0, W, H}};
        case 46:
            return {{0, 0, X / 2, Y / 2},
                    {W - X / 2, 0, W, Y / 2},
                    {W - X / 2, H - Y / 2, W, H},
                    {0, H - Y / 2, X / 2, H}};
        case 47:
            return {{0, 0, X, H}};
        case 48:
            return {{W - X, 0, W, H}};
        case 49:
            return {{0, 0, W, Y}};
        case 50:
            return {{0, H - Y, W, H}};
        case 51:
            // The strip W / 20 (3 columns) runs ahead of the edge, so the new picture already
            // shows at t 0. At t 1 the box ends at 64, beyond the picture, which is harmless here
            // because Inside is asked only about columns below W.
            return {{0, 0, X + W / 20, H}};
        case 52:
            return {{W - X - W / 20, 0, W, H}};
        case 53:
            return {{0, 0, W, Y + H / 20}};
        case 54:
            return {{0, H - Y - H / 20, W, H}};
        default:
            // An empty list makes Inside answer false everywhere, so the whole frame would be
            // expected to be old.
            return {};
    }
}

bool Inside(const std::vector<Box>& boxes, int x, int y)
{
    // Right and bottom edges are exclusive, so neighbouring boxes share no pixel and a box of zero
    // width, as at t 0, holds none.
    return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
        return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
    });
}

// Every pixel of a frame composed on an untouched canvas is new inside the new pieces and old
// everywhere else: the pieces cover the whole picture and the new ones lie where the table says.
TEST(BandTransitions, EveryEffectPutsTheNewPictureWhereItsTableSays)
{
    auto from = Solid(W, H, kOld);
    auto to = Solid(W, H, kNew);
    for (int effect = 1; effect <= 54; ++effect) {
        for (double t : {0.0, 0.1, 0.5, 0.77, 1.0}) {
            SCOPED_TRACE(testing::Message() << "effect " << effect << " t " << t);
            QImage canvas = transitions::MakeCanvas(QRect(0, 0, W, H));
            canvas.fill(QColor(kUntouched.r, kUntouched.g, kUntouched.b));
            transitions::ComposeBandFrame(canvas, {0, 0}, *from, *to, effect, t);
            // The edges are truncated, not rounded: at t 0.77 the products 46.97 and 33.11 give 46
            // and 33.
            const std::vector<Box> fresh =
                NewRegion(effect, int(std::trunc(W * t)), int(std::trunc(H * t)));
            int wrong = 0;
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const Bgr want = Inside(fresh, x, y) ? kNew : kOld;
                    // The count goes up only on a mismatch, since && stops at a match. The first
                    // three are reported with their place; the rest only add to the total checked
                    // below.
                    if (!(PixelOf(canvas, x, y) == want) && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Checks the list of pieces itself, without drawing. At t 0 the new picture still has its one
// piece, zero columns wide, so whoever draws the list must cope with empty pieces. The numbers on
// both sides of the range, 0 and 55, must be refused.
TEST(BandTransitions, EndsShowTheWholeOldThenTheWholeNewPicture)
{
    transitions::BandFrame frame;
    ASSERT_TRUE(transitions::GetBandFrame(1, W, H, 0.0, &frame));
    ASSERT_EQ(frame.oldCount, 1);
    EXPECT_EQ(frame.oldPieces[0].destination, (Box{0, 0, W, H}));
    ASSERT_EQ(frame.newCount, 1);
    EXPECT_EQ(frame.newPieces[0].destination, (Box{0, 0, 0, H}));
    EXPECT_FALSE(transitions::GetBandFrame(0, W, H, 0.5, &frame));
    EXPECT_FALSE(transitions::GetBandFrame(55, W, H, 0.5, &frame));
}

// Where a pixel of the frame comes from: the picture (1 old, 2 new) and its column and row.
struct Source
{
    int tag, x, y;
};
using SourceOf = std::function<Source(int x, int y, int X, int Y)>;

// One expectation about where pixels come from: inside region, the pixel at (x, y) must equal the
// pixel that source names. The function receives the truncated edges for the case's own t.
struct MappingCase
{
    const char* what;
    int effect;
    double t;
    Box region;  // the part of the frame to check, at the given t
    SourceOf source;
};

TEST(BandTransitions, PiecesMoveSqueezeAndMirrorTheirSources)
{
    // Each coded pixel carries its own column, row and picture number in its three colour
    // channels, so a drawn pixel tells where it was taken from. This needs sides and numbers below
    // 256.
    auto from = Coded(W, H, 1);
    auto to = Coded(W, H, 2);
    const double t = 0.5;
    // At t 0.5 these are 30, 21, 3 and 2. W20 and H20 are constant expressions, so the lambdas
    // below can use them without a capture; the edges are computed from a double and are not,
    // which is why the lambdas get them as X and Y.
    const int edgeX = int(W * t), edgeY = int(H * t), W20 = W / 20, H20 = H / 20;
    const MappingCase cases[] = {
        {"18 slides the new picture's right part in",
         18,
         t,
         {0, 0, edgeX, H},
         [](int x, int y, int X, int) {
             // Frame columns 0 to 29 show columns 31 to 60: the new picture enters with its right
             // side first.
             return Source{2, x + W - X, y};
         }},
        {"18 leaves the old picture's right part",
         18,
         t,
         {edgeX, 0, W, H},
         [](int x, int y, int, int) {
             return Source{1, x, y};
         }},
        {"29 pushes the old picture right",
         29,
         t,
         {edgeX, 0, W, H},
         [](int x, int y, int X, int) {
             return Source{1, x - X, y};
         }},
        {"32 pushes the old picture up",
         32,
         t,
         {0, 0, W, H - edgeY},
         [](int x, int y, int, int Y) {
             return Source{1, x, y + Y};
         }},
        {"33 squeezes the whole new picture",
         33,
         t,
         {0, 0, edgeX, H},
         [](int x, int y, int X, int) {
             // Samples at the middle of each target pixel, (x + 1/2) * W / X, doubled to stay in
             // whole numbers. With X 30, column 0 reads 61 / 60 = 1, column 1 reads 3 and column
             // 29 reads 59.
             return Source{2, (2 * x + 1) * W / (2 * X), y};
         }},
        {"16 splits the old picture",
         16,
         t,
         {0, 0, W, (H - edgeY) / 2},
         [](int x, int y, int, int Y) {
             // The upper half of the old picture has moved up by Y / 2 = 10 rows: frame rows 0 to
             // 10 show its rows 10 to 20.
             return Source{1, x, Y / 2 + y};
         }},
        {"51 mirrors a strip of the new picture beyond the edge",
         51,
         t,
         {edgeX, 0, edgeX + W20, H},
         [](int x, int y, int X, int) {
             // Frame columns 30, 31 and 32 show columns 32, 31 and 30 of the new picture: the same
             // strip, reversed in place.
             return Source{2, X + W20 - 1 - (x - X), y};
         }},
        {"51 keeps the old picture beyond the strip",
         51,
         t,
         {edgeX + W20, 0, W, H},
         [](int x, int y, int, int) {
             return Source{1, x, y};
         }},
        {"52 mirrors a strip left of the edge",
         52,
         t,
         {W - edgeX - W20, 0, W - edgeX, H},
         [](int x, int y, int X, int) {
             // The strip lies at columns 28 to 30 and is reversed in place: 28 reads 62 - 3 - 1 -
             // 28 = 30, and 30 reads 28.
             return Source{2, 2 * (W - X) - W20 - 1 - x, y};
         }},
        {"53 mirrors a band below the edge",
         53,
         t,
         {0, edgeY, W, edgeY + H20},
         [](int x, int y, int, int Y) {
             return Source{2, x, Y + H20 - 1 - (y - Y)};
         }},
        {"54 mirrors a band above the edge",
         54,
         t,
         {0, H - edgeY - H20, W, H - edgeY},
         [](int x, int y, int, int Y) {
             // Rows 20 and 21 change places, since 2 * 22 - 2 - 1 - y is 41 - y.
             return Source{2, x, 2 * (H - Y) - H20 - 1 - y};
         }},
        {"49 squeezes the old picture below the new",
         49,
         0.25,
         {0, int(H * 0.25), W, H},
         [](int x, int y, int, int Y) {
             // With Y 10, all 43 old rows are squeezed into 33: frame row 10 reads row 0, row 11
             // reads 1, row 12 reads 3 and row 42 reads 42.
             return Source{1, x, (2 * (y - Y) + 1) * H / (2 * (H - Y))};
         }},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.what);
        QImage canvas = transitions::MakeCanvas(QRect(0, 0, W, H));
        // The canvas starts with the old picture on it, so an undrawn pixel would look like an old
        // one at its own place. Gaps are caught by the first test, on its filled canvas.
        transitions::CopyPicture(canvas, {0, 0}, *from);
        transitions::ComposeBandFrame(canvas, {0, 0}, *from, *to, c.effect, c.t);
        // Computed from the case's own t, as the last case plays at 0.25, where the edges are 15
        // and 10.
        const int cx = int(W * c.t), cy = int(H * c.t);
        // An empty region would pass without a single pixel compared.
        ASSERT_LT(c.region.left, c.region.right);
        ASSERT_LT(c.region.top, c.region.bottom);
        int wrong = 0;
        for (int y = c.region.top; y < c.region.bottom; ++y) {
            for (int x = c.region.left; x < c.region.right; ++x) {
                const Source s = c.source(x, y, cx, cy);
                const Bgr want{s.x, s.y, s.tag};
                if (!(PixelOf(canvas, x, y) == want) && wrong++ < 3) {
                    const Bgr got = PixelOf(canvas, x, y);
                    ADD_FAILURE() << "pixel " << x << "," << y << " has " << got.r << ":" << got.b
                                  << "," << got.g << ", expected " << s.tag << ":" << s.x << ","
                                  << s.y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The canvas stands for columns 5 to 14 of the destination, and the piece is drawn unscaled, so
// canvas column c shows picture column 15 + c. Column 4 gets the last one, 19; column 5 would need
// column 20, which the picture lacks, and stays black.
TEST(BandTransitions, DrawPieceClipsToCanvasAndPicture)
{
    auto picture = Coded(20, 10, 3);
    QImage canvas = transitions::MakeCanvas(QRect(5, 0, 10, 10));
    canvas.fill(Qt::black);
    // A source reaching past the picture and a destination past the canvas draw only what
    // both have.
    transitions::DrawPiece(canvas, {5, 0}, *picture, {10, 0, 30, 10}, {0, 0, 20, 10});
    EXPECT_EQ(PixelOf(canvas, 0, 2), (Bgr{15, 2, 3}));
    EXPECT_EQ(PixelOf(canvas, 4, 9), (Bgr{19, 9, 3}));
    EXPECT_EQ(PixelOf(canvas, 5, 9), (Bgr{0, 0, 0}));
    // Empty pieces draw nothing.
    transitions::DrawPiece(canvas, {5, 0}, *picture, {0, 0, 0, 10}, {0, 0, 20, 10});
    // The first empty piece has no source width, this one no destination width. Pixel (9, 9) was
    // left black by the clipped draw, so it would show paint from the first of them.
    transitions::DrawPiece(canvas, {5, 0}, *picture, {0, 0, 20, 10}, {5, 5, 5, 10});
    EXPECT_EQ(PixelOf(canvas, 9, 9), (Bgr{0, 0, 0}));
}

}  // namespace
