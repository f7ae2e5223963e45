// Support of the tests of the viewer window's painting and input: pictures with a pattern and
// movies, a show on a client of 800 x 600 pixels, and the user's keys, mouse and wheel sent to the
// window.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "imaging/formats/QvImageSaver.h"
#include "main/viewer/ui/tests/ViewerShowSupport.h"
#include "testsupport/SampleClips.h"

namespace viewertest {

class ViewerWindowTest : public ViewerShowTest
{
protected:
    // A PNG picture whose pixels come from colour(x, y) as 0xRRGGBB.
    std::string MakePattern(const std::string& name, int width, int height,
                            const std::function<uint32_t(int, int)>& colour)
    {
        CqvImageColor8 picture(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.At(x, y) = CqvColorT<unsigned char>::FromRgb(colour(x, y));
        const std::string path = m_folder.path().toStdString() + "/" + name;
        auto saver = CreateImageSaver(QV_FILE_PNG);
        EXPECT_TRUE(saver && saver->Save(&picture, path)) << path;
        return path;
    }

    // A movie of Qt's test pattern, 160 x 120, seconds long; empty when ffmpeg failed.
    std::string MakeClip(const std::string& name, double seconds)
    {
        const std::string target = m_folder.path().toStdString() + "/" + name;
        const bool made = testsupport::MakeTestPatternClip(target, 160, 120, seconds);
        EXPECT_TRUE(made) << "ffmpeg could not make " << name;
        return made ? target : std::string();
    }

    // Shows the files on a client of 800 x 600 pixels and runs body in the viewer's loop; the
    // viewer is closed afterwards, also when body stops at a failed assertion. The show's result.
    bool Run(const std::vector<std::string>& files, const std::string& first,
             const std::function<void(CImageViewer&)>& body, bool standAlone = false)
    {
        return Show(
            files, first,
            [&](CImageViewer& viewer) {
                viewer.resize(800, 600);
                // Painting starts once the resized window is on the screen again.
                EXPECT_TRUE(SpinUntil([&] { return viewer.windowHandle()->isExposed(); }));
                if (viewer.LoadCurrentPicture(true))
                    body(viewer);
                else
                    ADD_FAILURE() << "the picture did not load again";
                if (!viewer.m_closePosted) viewer.RunCommand(ID_CLOSE);
            },
            false, standAlone);
    }

    QTemporaryDir m_folder;
};

inline uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

inline void Key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&widget, Qt::Key(key), modifiers);
}

// A mouse event as the window gets it; presses and releases are of the left button.
inline void Mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, buttons,
                      modifiers);
    QApplication::sendEvent(&widget, &event);
}

// One turn of the wheel: positive away from the user.
inline void Wheel(QWidget& widget, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(100, 100);
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace viewertest
