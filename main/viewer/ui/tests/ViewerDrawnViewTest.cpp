// The view the window keeps between paints: a repaint that changes nothing shows the same pixels,
// and every change of what the view is drawn from (the picture, the zoom, the pan, the drawing
// quality, the window's size) shows what a paint from scratch shows, never the old view.
#include <functional>

#include "main/viewer/ui/tests/ViewerWindowSupport.h"

namespace {

using viewertest::Key;
using viewertest::SpinUntil;

class ViewerDrawnViewTest : public viewertest::ViewerWindowTest
{
};

TEST_F(ViewerDrawnViewTest, EveryChangeThatMattersDrawsTheViewAgain)
{
    // Two pictures of one size whose every pixel differs: a gradient and the same turned round.
    const auto gradient = [](int x, int y) {
        return uint32_t((x * 255 / 399) << 16 | (y * 255 / 299) << 8 | ((x * 7 + y * 3) & 0xFF));
    };
    const std::string first = MakePattern("first.png", 400, 300, gradient);
    const std::string second = MakePattern(
        "second.png", 400, 300, [&](int x, int y) { return gradient(399 - x, 299 - y); });
    Run({first, second}, first, [&](CImageViewer& viewer) {
        ASSERT_DOUBLE_EQ(viewer.Geometry().Z, 1.0);
        // What the window shows when drawn from scratch (the kept view dropped).
        const auto fresh = [&] {
            viewer.PictureReplaced();
            return viewer.grab().toImage();
        };
        struct Change
        {
            const char* name;
            std::function<void()> apply;
        };
        // The other picture loaded in place of the shown one, at the same size and zoom (its
        // memory may well be the replaced one's).
        const auto other = [&] {
            viewer.m_current = 1 - viewer.m_current;
            ASSERT_TRUE(viewer.LoadCurrentPicture(true));
            ASSERT_DOUBLE_EQ(viewer.Geometry().Z, 1.0);
        };
        const Change changes[] = {
            {"new picture", other},
            {"new picture again", other},
            {"new picture once more", other},
            // Until the picture outgrows the 800 x 600 window both ways.
            {"zoom",
             [&] {
                 for (int step = 0; step < 10 && viewer.Geometry().Z < 2.5; ++step)
                     viewer.RunCommand(ID_ZOOM_IN);
                 ASSERT_TRUE(viewer.Geometry().SX && viewer.Geometry().SY);
             }},
            {"pan", [&] { ASSERT_TRUE(viewer.ScrollBy(37, 23, true)); }},
            // The zoom alone: the pan stays (as when zooming about a point).
            {"zoom about a point",
             [&] {
                 const CViewerGeometry was = viewer.Geometry();
                 viewer.SetZoom(was.Z + 1, true);
                 ASSERT_DOUBLE_EQ(viewer.Geometry().PX, was.PX);
                 ASSERT_DOUBLE_EQ(viewer.Geometry().PY, was.PY);
             }},
            {"quality", [&] { Key(viewer, Qt::Key_Q); }},
            {"size",
             [&] {
                 viewer.resize(640, 480);
                 ASSERT_TRUE(SpinUntil([&] { return viewer.width() == 640; }));
             }},
            {"size again",
             [&] {
                 viewer.resize(800, 600);
                 ASSERT_TRUE(SpinUntil([&] { return viewer.width() == 800; }));
             }},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            const QImage before = viewer.grab().toImage();
            EXPECT_EQ(viewer.grab().toImage(), before);
            change.apply();
            const QImage after = viewer.grab().toImage();
            EXPECT_NE(after, before);
            EXPECT_EQ(after, fresh());
        }
    });
}

}  // namespace
