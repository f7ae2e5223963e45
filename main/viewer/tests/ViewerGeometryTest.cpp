#include <gtest/gtest.h>

#include <vector>

#include "main/viewer/ViewerGeometry.h"

namespace {

constexpr double kEps = 1e-9;

CViewerGeometry Geometry(double W, double H, int w, int h, double zoom = 1.0)
{
    CViewerGeometry g;
    g.SetClientSize(W, H);
    g.SetPictureSize(w, h);
    EXPECT_TRUE(g.SetZoom(zoom));
    return g;
}

}  // namespace

TEST(ViewerZoomSteps, StepsAndSnapping)
{
    struct Case
    {
        double from;
        bool ctrl;
        double in;
        double out;
    };
    const std::vector<Case> cases = {
        {1, false, 1.5, 0.8},      {1.5, false, 2, 1},     {2, false, 3, 1.5},
        {3, false, 4, 2},          {9, false, 10, 8},      {10, false, 12, 9},
        {12, false, 14, 10},       {30, false, 35, 28},    {35, false, 40, 30},
        {100, false, 110, 95},     {110, false, 120, 100}, {200, false, 200, 190},
        {0.25, false, 0.4, 0.2},   {0.2, false, 0.4, 0.1}, {0.1, false, 0.2, 0.05},
        {0.05, false, 0.1, 0.025}, {2.3, false, 3, 2},     {1.7, false, 2, 1.5},
        {0.55, false, 0.6, 0.4},   {2.3, true, 2.5, 2.1},  {0.25, true, 0.45, 0.05},
        {0.1, true, 0.2, 0.05},    {5, true, 5.2, 4.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.from << (c.ctrl ? " with ctrl" : ""));
        EXPECT_NEAR(ZoomInStep(c.from, c.ctrl), c.in, kEps);
        EXPECT_NEAR(ZoomOutStep(c.from, c.ctrl), c.out, kEps);
    }

    struct SnapCase
    {
        double zoom;
        double snapped;
        bool changed;
    };
    const std::vector<SnapCase> snaps = {
        {1, 1, false},      {1.5, 1.5, false},   {7, 7, false},
        {1.2, 1, true},     {1.7, 1.5, true},    {2.3, 2, true},
        {2.6, 2, true},     {3.9, 3, true},      {0.4, 0.4, false},
        {0.1, 0.1, false},  {0.05, 0.05, false}, {0.25, 0.2, true},
        {0.35, 0.2, true},  {0.15, 0.1, true},   {0.80004, 0.80004, false},
        {0.805, 0.8, true},
    };
    for (const SnapCase& s : snaps) {
        SCOPED_TRACE(testing::Message() << "snap " << s.zoom);
        bool changed = !s.changed;
        EXPECT_NEAR(SnapZoom(s.zoom, &changed), s.snapped, kEps);
        EXPECT_EQ(changed, s.changed);
    }
}

// Repeated steps accumulate rounding errors (0.6000000000000001 ...): the walk down and back up
// must still land on the round values.
TEST(ViewerZoomSteps, RepeatedStepsStayOnRoundValues)
{
    double z = 1;
    const std::vector<double> down = {0.8, 0.6, 0.4, 0.2, 0.1, 0.05};
    for (double expected : down) {
        z = ZoomOutStep(z, false);
        EXPECT_NEAR(z, expected, kEps);
    }
    const std::vector<double> up = {0.1, 0.2, 0.4, 0.6, 0.8, 1.0, 1.5, 2, 3};
    for (double expected : up) {
        z = ZoomInStep(z, false);
        EXPECT_NEAR(z, expected, kEps);
    }
    // The top of the range: the steps and SetZoom both stop at 200.
    CViewerGeometry g = Geometry(1000, 800, 100, 100, 190);
    EXPECT_TRUE(g.SetZoom(ZoomInStep(g.Z, false)));
    EXPECT_EQ(g.Z, kMaxViewerZoom);
    EXPECT_TRUE(g.SetZoom(ZoomInStep(g.Z, false)));
    EXPECT_EQ(g.Z, kMaxViewerZoom);
    EXPECT_TRUE(g.SetZoom(5000));
    EXPECT_EQ(g.Z, kMaxViewerZoom);
    EXPECT_FALSE(g.SetZoom(0));
    EXPECT_FALSE(g.SetZoom(-2));
    EXPECT_EQ(g.Z, kMaxViewerZoom);
}

TEST(ViewerZoomSteps, MovieZoomSteps)
{
    const std::vector<std::pair<double, double>> in = {
        {0.5, 1},      {1, 1.5},   {1.5, 2},
        {2, 3},        {3, 4},     {4, kMovieZoomFit},
        {1.0004, 1.5}, {0.7, 0.7}, {kMovieZoomFit, kMovieZoomFit}};
    for (auto [from, to] : in) EXPECT_NEAR(MovieZoomIn(from), to, kEps) << from;
    const std::vector<std::pair<double, double>> out = {
        {0, 4},   {kMovieZoomFit, 4}, {5, 4},   {4, 3},     {3, 2},
        {2, 1.5}, {1.5, 1},           {1, 0.5}, {0.5, 0.5}, {0.7, 0.7}};
    for (auto [from, to] : out) EXPECT_NEAR(MovieZoomOut(from), to, kEps) << from;
}

TEST(ViewerZoomSteps, FitRuleCommands)
{
    struct Case
    {
        int command;
        bool lock;
        int fitWhat;
        bool lockAfter;
        int fitWhatAfter;
    };
    const std::vector<Case> cases = {
        {32824, false, 0, true, 0},  {32824, false, 1, false, 2}, {32824, false, 2, false, 1},
        {32824, true, 1, false, 2},  {32824, true, 0, true, 0},   {32825, false, 1, true, 1},
        {32825, false, 0, false, 2}, {32825, false, 2, false, 0}, {32825, true, 2, false, 0},
        {32815, true, 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " lock " << c.lock << " fit " << c.fitWhat);
        bool lock = c.lock;
        int fitWhat = c.fitWhat;
        ApplyFitRuleCommand(c.command, lock, fitWhat);
        EXPECT_EQ(lock, c.lockAfter);
        EXPECT_EQ(fitWhat, c.fitWhatAfter);
    }
}

TEST(ViewerGeometry, CentringAndClientToImage)
{
    // 500 x 400 in 1000 x 800: centred, margins of 250 and 200 window pixels.
    CViewerGeometry g = Geometry(1000, 800, 500, 400);
    EXPECT_FALSE(g.SX);
    EXPECT_FALSE(g.SY);
    EXPECT_EQ(g.PX, -250);
    EXPECT_EQ(g.PY, -200);
    EXPECT_EQ(g.ClientToImageX(249), -1);
    EXPECT_EQ(g.ClientToImageX(250), 0);
    EXPECT_EQ(g.ClientToImageX(749), 499);
    EXPECT_EQ(g.ClientToImageX(750), -2);
    EXPECT_EQ(g.ClientToImageY(199), -1);
    EXPECT_EQ(g.ClientToImageY(600), -2);
    EXPECT_EQ(g.ImageToClientX(0), 250);
    EXPECT_EQ(g.ImageToClientY(100), 300);
    // At another zoom given explicitly: 0.5 maps window 500 to picture 1000, beyond it.
    EXPECT_EQ(g.ClientToImageX(500, 0.5), -2);
    EXPECT_EQ(g.VisiblePictureRect(), QRectF(250, 200, 500, 400));

    // The margin is an integer halved by integer division: 1001 - 499.5 = 501.5 -> 501 -> 250.
    CViewerGeometry odd = Geometry(1001, 800, 333, 200, 1.5);
    EXPECT_EQ(odd.PX, -250);
    EXPECT_EQ(odd.VisiblePictureRect().left(), 250);
    EXPECT_EQ(odd.VisiblePictureRect().right(), 750);  // 250 + 499.5 rounded outwards

    // A scrollable axis gives picture co-ordinates everywhere, never -1 or -2.
    CViewerGeometry wide = Geometry(1000, 800, 3000, 400);
    wide.CenterX();
    EXPECT_TRUE(wide.SX);
    EXPECT_EQ(wide.PX, 1000);
    EXPECT_EQ(wide.ClientToImageX(0), 1000);
    EXPECT_EQ(wide.ClientToImageX(1000), 2000);
    EXPECT_EQ(wide.ImageToClientX(1500), 500);
    EXPECT_EQ(wide.VisiblePictureRect(), QRectF(0, 200, 1000, 400));

    // Offsets below 0.1 centre at 0: 100 columns at 10 in 999 pixels give (100 - 99.9) / 2.
    CViewerGeometry tiny = Geometry(999, 800, 100, 50, 10);
    tiny.PX = 5;
    tiny.CenterX();
    EXPECT_TRUE(tiny.SX);
    EXPECT_EQ(tiny.PX, 0);
}

TEST(ViewerGeometry, SetZoomKeepsTheCentreOrStaysCentred)
{
    // A scrolled picture keeps the picture point under the window's centre.
    CViewerGeometry g = Geometry(1000, 800, 4000, 4000);
    g.PX = 1000;
    g.PY = 700;
    const double cx = g.ClientToImageX(500);
    const double cy = g.ClientToImageY(400);
    EXPECT_TRUE(g.SetZoom(2));
    EXPECT_NEAR(g.ClientToImageX(500), cx, kEps);
    EXPECT_NEAR(g.ClientToImageY(400), cy, kEps);
    EXPECT_EQ(g.PX, 1250);

    // A centred picture that grows beyond the window stays centred.
    CViewerGeometry c = Geometry(1000, 800, 1500, 1000, 0.5);
    EXPECT_EQ(c.PX, -125);
    EXPECT_TRUE(c.SetZoom(1));
    EXPECT_TRUE(c.SX);
    EXPECT_EQ(c.PX, 250);
    EXPECT_EQ(c.PY, 100);

    // keepPan leaves offsets and flags alone (only the clamping applies).
    EXPECT_TRUE(c.SetZoom(2, true));
    EXPECT_TRUE(c.SX);
    EXPECT_EQ(c.PX, 250);
    EXPECT_EQ(c.PY, 100);
}

TEST(ViewerGeometry, FitRules)
{
    struct Case
    {
        int w, h;
        int fitWhat;
        bool lock;
        double locked;
        double zoom;
    };
    // A 1000 x 800 screen.
    const std::vector<Case> cases = {
        {500, 400, 0, false, 1, 1},       // small, shrink only: stays at 1
        {500, 400, 1, false, 1, 2},       // small, enlarge: fitted
        {500, 400, 2, false, 1, 2},       // small, both
        {4000, 3000, 0, false, 1, 0.25},  // large, shrink: fitted
        {4000, 3000, 1, false, 1, 1},     // large, enlarge only: stays at 1
        {4000, 3000, 2, false, 1, 0.25},  // large, both
        {4000, 3000, 2, true, 3, 3},      // locked: the zoom kept
        {500, 400, 2, true, 1, 1},        // locked during a slideshow: 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " fit " << c.fitWhat << " lock " << c.lock);
        CViewerGeometry g = Geometry(1000, 800, 800, 600);
        g.SetPictureSize(c.w, c.h);
        ViewerFitOptions options;
        options.fitWhat = c.fitWhat;
        options.zoomLock = c.lock;
        EXPECT_EQ(g.FitFactor(options), c.lock ? 1.0 : c.zoom);
        g.ApplyFitRules(options, c.locked);
        EXPECT_NEAR(g.Z, c.zoom, kEps);
        // Centred on every axis that fits; a scrollable one centred by its offset.
        if (g.SX)
            EXPECT_NEAR(g.PX, (c.w - 1000 / c.zoom) / 2, kEps);
        else
            EXPECT_EQ(g.PX, -(static_cast<int>(1000 - c.w * c.zoom) / 2));
    }

    // Without "Auto Center" a scrollable axis keeps the previous picture's offset (a centred
    // one, negative, starts at 0), clamped to the new picture.
    ViewerFitOptions keep;
    keep.zoomLock = true;
    keep.autoCenter = false;
    CViewerGeometry g = Geometry(1000, 800, 3000, 2000);
    g.PX = 300;
    g.PY = 100;
    g.SetPictureSize(3000, 900);
    g.ApplyFitRules(keep, 1);
    EXPECT_EQ(g.PX, 300);
    EXPECT_EQ(g.PY, 99);  // 900 rows in 800: at most 899 - 800
    g.SetPictureSize(1200, 900);
    g.PX = 500;
    g.ApplyFitRules(keep, 1);
    EXPECT_EQ(g.PX, 199);  // clamped: 1199 - 1000

    CViewerGeometry centred = Geometry(1000, 800, 500, 400);
    centred.SetPictureSize(3000, 2000);
    centred.ApplyFitRules(keep, 1);
    EXPECT_EQ(centred.PX, 0);
    EXPECT_EQ(centred.PY, 0);

    // No picture: nothing divides by zero.
    CViewerGeometry none = Geometry(1000, 800, 0, 0);
    EXPECT_EQ(none.FitFactor({}), 1.0);
}

TEST(ViewerGeometry, PanningStopsAtTheEdges)
{
    // 2000 x 500 in 1000 x 800: scrollable across only.
    CViewerGeometry g = Geometry(1000, 800, 2000, 500);
    g.CenterX();
    ASSERT_EQ(g.PX, 500);
    ASSERT_FALSE(g.SY);
    int dx = 0, dy = 0;
    EXPECT_TRUE(g.ScrollBy(100, 100, &dx, &dy));
    EXPECT_EQ(g.PX, 600);
    EXPECT_EQ(dx, 100);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(g.PY, -150);  // the fitting axis ignores its delta
    EXPECT_TRUE(g.ScrollBy(10000, 0, &dx, &dy));
    EXPECT_EQ(g.PX, 999);  // the last column at the window's right edge
    EXPECT_EQ(dx, 399);
    EXPECT_FALSE(g.ScrollBy(50, 0, &dx, &dy));
    EXPECT_EQ(dx, 0);
    EXPECT_FALSE(g.ScrollBy(0, 300, &dx, &dy));
    EXPECT_TRUE(g.ScrollBy(-100000, 0, &dx, &dy));
    EXPECT_EQ(g.PX, 0);
    EXPECT_EQ(dx, -999);

    // A picture that fits both ways cannot be panned.
    CViewerGeometry small = Geometry(1000, 800, 500, 400);
    EXPECT_FALSE(small.ScrollBy(100, 100, &dx, &dy));
    EXPECT_EQ(small.PX, -250);
}

TEST(ViewerGeometry, ScrollBySubPixelRule)
{
    CViewerGeometry g = Geometry(1000, 800, 2000, 2000, 10);
    g.PX = 500;
    g.PY = 500;
    int dx = 7, dy = 7;
    // 5 window pixels at zoom 10 are half a picture pixel: nothing moves.
    EXPECT_FALSE(g.ScrollBy(5, -9, &dx, &dy));
    EXPECT_EQ(g.PX, 500);
    EXPECT_EQ(g.PY, 500);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    // 15 pixels move 1.5 picture pixels across; the 9 down are still dropped.
    EXPECT_TRUE(g.ScrollBy(15, 9, &dx, &dy));
    EXPECT_EQ(g.PX, 501.5);
    EXPECT_EQ(g.PY, 500);
    EXPECT_EQ(dx, 15);
    EXPECT_EQ(dy, 0);
    // The screen delta is rounded half away from zero: -1.25 picture pixels at 2 = -2.5 -> -3.
    CViewerGeometry half = Geometry(1000, 800, 2000, 2000, 2);
    half.PX = 300;
    EXPECT_TRUE(half.ScrollBy(-2.5, 0, &dx, &dy));
    EXPECT_EQ(half.PX, 298.75);
    EXPECT_EQ(dx, -3);
}

TEST(ViewerGeometry, ZoomToBand)
{
    // 4000 x 3000 fitted at 0.25 in 1000 x 800 (50 rows of margin: PY -25).
    CViewerGeometry g = Geometry(1000, 800, 4000, 3000, 0.25);
    ASSERT_EQ(g.PY, -25);
    // A band 200 wide and 100 high: 1000 / 200 = 5, times 0.25 = 1.25 -> 1; its centre
    // (200, 150) is picture (800, 500), which goes to the window's centre.
    EXPECT_TRUE(g.ZoomToBand(QRectF(QPointF(100, 100), QPointF(300, 200))));
    EXPECT_EQ(g.Z, 1);
    EXPECT_NEAR(g.ClientToImageX(500), 800, kEps);
    EXPECT_NEAR(g.ClientToImageY(400), 500, kEps);
    EXPECT_EQ(g.PX, 300);
    EXPECT_EQ(g.PY, 100);

    // Taller than wide: H / height, 800 / 50 = 16; centre picture (320, 125).
    EXPECT_TRUE(g.ZoomToBand(QRectF(0, 0, 40, 50)));
    EXPECT_EQ(g.Z, 16);
    EXPECT_EQ(g.PX, 288.75);
    EXPECT_EQ(g.PY, 100);

    // A band at the picture's corner: the centre cannot reach the window's centre, the offsets
    // clamp at 0.
    CViewerGeometry corner = Geometry(1000, 800, 4000, 3000, 1);
    corner.PX = 0;
    corner.PY = 0;
    EXPECT_TRUE(corner.ZoomToBand(QRectF(0, 0, 300, 100)));
    EXPECT_EQ(corner.Z, 3);  // 1000 / 300 = 3.33 -> 3
    EXPECT_EQ(corner.PX, 0);
    EXPECT_EQ(corner.PY, 0);

    // A band as large as the window at 0.25 asks for zoom 0: ignored. So is an empty band.
    CViewerGeometry fitted = Geometry(1000, 800, 4000, 3000, 0.25);
    EXPECT_FALSE(fitted.ZoomToBand(QRectF(0, 0, 1000, 800)));
    EXPECT_FALSE(fitted.ZoomToBand(QRectF(10, 10, 0, 50)));
    EXPECT_EQ(fitted.Z, 0.25);
    EXPECT_EQ(fitted.PY, -25);

    // A band on a picture that still fits across after the zoom: that axis stays centred.
    CViewerGeometry narrow = Geometry(1000, 800, 200, 3000, 0.25);
    EXPECT_TRUE(narrow.ZoomToBand(QRectF(460, 300, 80, 100)));
    EXPECT_EQ(narrow.Z, 2);
    EXPECT_FALSE(narrow.SX);
    EXPECT_EQ(narrow.PX, -300);
    EXPECT_NEAR(narrow.ClientToImageY(400), 1300, kEps);  // (350 - 25) / 0.25
}
