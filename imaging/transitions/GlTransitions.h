// The OpenGL transition effects (91 to 100): the pictures are uploaded as textures, each frame
// is drawn with fixed-function OpenGL into an offscreen framebuffer and read back into a
// picture for the sink.
#pragma once

#include "imaging/transitions/TransitionEngine.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <array>
#include <memory>

class CqvImage;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLFunctions_2_1;

// Plays OpenGL effect `effect` (91 to 100) from `from` to `to` in `rect` of the sink for about
// `seconds`. True when it ran to its end, false when keepGoing answered false. Without an
// OpenGL context (or a framebuffer of that size) no frame is shown, yet the duration runs and
// keepGoing is asked at every step as with frames. The closing draw of the new picture is the
// caller's. Off the user-interface thread it needs PrepareGlTransitions to have run.
bool PlayGlTransition(ITransitionSink* sink, const QRect& rect, const CqvImage* from,
                      const CqvImage* to, int effect, float seconds, TransitionContinueFn keepGoing,
                      void* user);

// Makes the offscreen surface the OpenGL effects render on. An offscreen surface can only be
// made on the user-interface thread, so the windows that play transitions on a worker call
// this (on the user-interface thread) before they start one; a transition on the
// user-interface thread makes it itself. Idempotent; without a display it leaves the effects
// on their path without OpenGL.
void PrepareGlTransitions();

// The side of the square textures for a rectangle of w x h: the largest power of two below
// the longer side, 2 at least and 2048 at most.
int GlTextureSide(int w, int h);

// The rendering context of one transition: an OpenGL context (compatibility profile, so that
// the fixed-function calls are there) current on the thread that made it, drawing into a
// framebuffer object of the transition's size.
class CglArea
{
public:
    // Made and released on the same thread. IsValid tells whether a context could be had.
    explicit CglArea(const QSize& size);
    ~CglArea();
    CglArea(const CglArea&) = delete;
    CglArea& operator=(const CglArea&) = delete;

    bool IsValid() const { return m_gl != nullptr; }
    // The fixed-function entry points; null when no context could be made.
    QOpenGLFunctions_2_1* Gl() const { return m_gl; }
    const QSize& Size() const { return m_size; }

    // glFlush, then reads the framebuffer back into a picture the right way up (row 0 the
    // top). The picture stays valid until the next call or Release.
    const QImage& SwapBuffers();
    // Leaves the context and frees the framebuffer and context; the destructor calls it.
    void Release();

private:
    QSize m_size;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    QOpenGLFunctions_2_1* m_gl = nullptr;  // owned by the context
    QImage m_frame;
};

// The ten random numbers an effect reads (r_0 to r_9), drawn once per transition.
using GlRandoms = std::array<int, 10>;

// Renders one frame of `effect` at progress t (0 to 1) for two pictures of equal size with the
// same set-up the transition uses; a null picture when no OpenGL context can be had. For tests
// and measurements: a transition renders its frames in one context instead.
QImage RenderGlFrame(int effect, const CqvImage* from, const CqvImage* to, double t,
                     const GlRandoms& randoms);
