#include "imaging/transitions/GlTransitions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>
#include <QThread>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/SystemUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/transitions/TransitionClock.h"

namespace {

// The read-back relies on RGB32's bytes lying in memory as blue, green, red, alpha.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "frames are read back as little-endian RGB32");

constexpr int kFirstGlEffect = 91;
constexpr int kLastGlEffect = 100;

// What the effects need of a context: the fixed-function pipeline (compatibility profile),
// 8-bit colour channels and a 16-bit depth buffer for the 3-D effects.
QSurfaceFormat TransitionFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(16);
    return format;
}

// The one offscreen surface every transition's context is made current on (the frames go to
// the context's own framebuffer object, so it is never drawn on). Made on the user-interface
// thread, freed when the application object goes.
std::mutex g_surfaceLock;
QOffscreenSurface* g_surface = nullptr;
bool g_surfaceTried = false;

void FreeSurface()
{
    std::lock_guard<std::mutex> lock(g_surfaceLock);
    delete g_surface;
    g_surface = nullptr;
    g_surfaceTried = false;
}

QGuiApplication* GuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// Column-major 4 x 4 matrices for glLoadMatrixf, as the GLU projections make them.
using Matrix = std::array<float, 16>;

Matrix Ortho2D(float left, float right, float bottom, float top)
{
    Matrix m{};
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -1.0f;
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[15] = 1.0f;
    return m;
}

// The field of view may pass 180 degrees: the cotangent then turns negative and the picture
// is seen through a half turn, which the 3-D effects' vertices are laid out for.
Matrix Perspective(double fovyDegrees, double aspect, double zNear, double zFar)
{
    const double radians = fovyDegrees / 2.0 * M_PI / 180.0;
    const double cotangent = std::cos(radians) / std::sin(radians);
    const double depth = zFar - zNear;
    Matrix m{};
    m[0] = float(cotangent / aspect);
    m[5] = float(cotangent);
    m[10] = float(-(zFar + zNear) / depth);
    m[11] = -1.0f;
    m[14] = float(-2.0 * zNear * zFar / depth);
    return m;
}

struct TexVertex
{
    float s, t;     // texture co-ordinate
    float x, y, z;  // vertex
};

// The model-view part of one tile, as glTranslatef followed by glRotatef (about x or y) or
// glScalef would make it: the vertex is turned or scaled first, then moved. Worked out on the
// processor so that all tiles of a frame can go to GL in one draw.
class CTileTransform
{
public:
    void Translate(float x, float y, float z)
    {
        m_tx = x;
        m_ty = y;
        m_tz = z;
    }
    // Degrees, counter-clockwise looking down the axis, as glRotatef.
    void Rotate(float degrees, bool aboutX)
    {
        const double radians = double(degrees) * M_PI / 180.0;
        m_cos = float(std::cos(radians));
        m_sin = float(std::sin(radians));
        m_aboutX = aboutX;
        m_rotate = true;
    }
    void Scale(float sx, float sy)
    {
        m_sx = sx;
        m_sy = sy;
    }
    void Add(std::vector<TexVertex>& batch, const std::array<TexVertex, 4>& corners) const
    {
        for (TexVertex v : corners) {
            float x = v.x * m_sx, y = v.y * m_sy, z = v.z;
            if (m_rotate) {
                if (m_aboutX) {
                    const float ry = m_cos * y - m_sin * z, rz = m_sin * y + m_cos * z;
                    y = ry;
                    z = rz;
                } else {
                    const float rx = m_cos * x + m_sin * z, rz = -m_sin * x + m_cos * z;
                    x = rx;
                    z = rz;
                }
            }
            v.x = x + m_tx;
            v.y = y + m_ty;
            v.z = z + m_tz;
            batch.push_back(v);
        }
    }

private:
    float m_tx = 0.0f, m_ty = 0.0f, m_tz = 0.0f;
    float m_sx = 1.0f, m_sy = 1.0f;
    float m_cos = 1.0f, m_sin = 0.0f;
    bool m_aboutX = false;
    bool m_rotate = false;
};

// One transition's drawing state in the current context: the two textures, the display list
// of the whole picture and the projection of the effect.
class CglScene
{
public:
    CglScene(QOpenGLFunctions_2_1* gl, int effect, const QSize& size)
        : m_gl(gl),
          m_effect(effect),
          m_w(size.width()),
          m_h(size.height()),
          m_a(float(m_w) / float(m_h))
    {
        m_gl->glEnable(GL_TEXTURE_2D);
        m_gl->glGenTextures(2, m_textures);
    }
    ~CglScene()
    {
        m_gl->glDeleteTextures(2, m_textures);
        if (m_list) m_gl->glDeleteLists(m_list, 1);
    }
    CglScene(const CglScene&) = delete;
    CglScene& operator=(const CglScene&) = delete;

    // Texture 0 from the old picture, texture 1 from the new one.
    void Upload(const CqvImage* from, const CqvImage* to)
    {
        const int side = GlTextureSide(m_w, m_h);
        UploadTexture(m_textures[0], from, side);
        UploadTexture(m_textures[1], to, side);
    }

    void Prepare()
    {
        QOpenGLFunctions_2_1* gl = m_gl;
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        gl->glShadeModel(GL_FLAT);
        gl->glViewport(0, 0, m_w, m_h);
        gl->glMatrixMode(GL_PROJECTION);
        m_list = gl->glGenLists(1);
        if (m_effect == 91) {
            gl->glLoadMatrixf(Ortho2D(0.0f, float(m_w), 0.0f, float(m_h)).data());
            const float w = float(m_w), h = float(m_h);
            gl->glNewList(m_list, GL_COMPILE);
            gl->glBegin(GL_POLYGON);
            gl->glTexCoord2f(0.0f, 0.0f);
            gl->glVertex2f(0.0f, 0.0f);
            gl->glTexCoord2f(0.0f, 1.0f);
            gl->glVertex2f(0.0f, h);
            gl->glTexCoord2f(1.0f, 1.0f);
            gl->glVertex2f(w, h);
            gl->glTexCoord2f(1.0f, 0.0f);
            gl->glVertex2f(w, 0.0f);
            gl->glEnd();
            gl->glEndList();
            gl->glEnable(GL_BLEND);
            gl->glDisable(GL_DEPTH_TEST);
        } else {
            // The eye looks at the plane z = -5 through a half turn, the unit half-height
            // filling the viewport.
            const double fovy = 2.0 * std::atan2(1.0, -5.0) * 180.0 / M_PI;
            gl->glLoadMatrixf(Perspective(fovy, m_a, 0.1, 20.0).data());
            const float a = m_a;
            gl->glNewList(m_list, GL_COMPILE);
            Quad({{{0, 0, a, 1, 0}, {0, 1, a, -1, 0}, {1, 1, -a, -1, 0}, {1, 0, -a, 1, 0}}});
            gl->glEndList();
            gl->glDisable(GL_BLEND);
            gl->glEnable(GL_DEPTH_TEST);
        }
        gl->glMatrixMode(GL_MODELVIEW);
    }

    void Draw(double progress, const GlRandoms& r)
    {
        const float t = float(progress);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_gl->glLoadIdentity();
        if (m_effect != 91) m_gl->glTranslatef(0.0f, 0.0f, -5.0f);
        switch (m_effect) {
            case 91:
                m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[0]);
                m_gl->glColor4f(1.0f, 1.0f, 1.0f, 1.0f - t);
                m_gl->glCallList(m_list);
                m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[1]);
                m_gl->glColor4f(1.0f, 1.0f, 1.0f, t);
                m_gl->glCallList(m_list);
                break;
            case 92:
                Cube(t, r[0] % 4);
                break;
            case 93:
            case 94:
                Flip(t, r[0]);
                break;
            case 95:
            case 96:
            case 97:
            case 98:
                Tiles(t, r[0]);
                break;
            case 99:
            case 100:
                Explosion(t, r);
                break;
            default:
                break;
        }
    }

private:
    void UploadTexture(GLuint texture, const CqvImage* picture, int side)
    {
        std::unique_ptr<CqvImage> scaled;
        if (picture && picture->IsValid()) {
            if (picture->PixelFormat() == QV_PIXEL_COLOR8) {
                scaled = picture->Resize(side, side, QV_RESIZE_BICUBIC);
            } else {
                const CqvImageColor8 colour(*picture);
                if (colour.IsValid()) scaled = colour.Resize(side, side, QV_RESIZE_BICUBIC);
            }
        }
        // A picture that cannot be had shows black rather than an undefined texture.
        if (!scaled || !scaled->IsValid()) scaled = std::make_unique<CqvImageColor8>(side, side);
        m_gl->glBindTexture(GL_TEXTURE_2D, texture);
        // Rows are padded to 4 bytes, which is GL's default unpack alignment; the buffer's
        // first row is the bottom of the picture, as GL's texture row 0. The blue-green-red
        // bytes go in as red-green-blue: every effect treats the channels alike, so the
        // framebuffer then holds blue in its red channel, and reading it back as RGBA gives the
        // blue-green-red-alpha bytes of a QImage at once (the swizzling read was a third of a
        // frame's time on a software renderer).
        if (scaled->IsValid())
            m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE,
                               scaled->GetBits());
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }

    void Quad(const std::array<TexVertex, 4>& corners)
    {
        m_gl->glBegin(GL_POLYGON);
        for (const TexVertex& v : corners) {
            m_gl->glTexCoord2f(v.s, v.t);
            m_gl->glVertex3f(v.x, v.y, v.z);
        }
        m_gl->glEnd();
    }

    void Old()
    {
        m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        m_gl->glCallList(m_list);
    }

    void BindNew() { m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[1]); }

    // The old picture is one face of a cube, the new one the next face; the cube draws back
    // while it turns and comes forward again.
    void Cube(float t, int variant)
    {
        const float a = m_a;
        const float a90 = 90.0f * t;
        const float u = t < 0.5f ? 10.0f * t : 10.0f * (1.0f - t);
        switch (variant) {
            case 0:
                m_gl->glTranslatef(0.0f, t, -t - u);
                m_gl->glRotatef(-a90, 1.0f, 0.0f, 0.0f);
                Old();
                BindNew();
                Quad(
                    {{{1, 0, -a, -1, 0}, {1, 1, -a, -1, -2}, {0, 1, a, -1, -2}, {0, 0, a, -1, 0}}});
                break;
            case 1:
                m_gl->glTranslatef(a * t, 0.0f, -a * t - u);
                m_gl->glRotatef(a90, 0.0f, 1.0f, 0.0f);
                Old();
                BindNew();
                Quad({{{1, 0, -a, 1, -2 * a},
                       {1, 1, -a, -1, -2 * a},
                       {0, 1, -a, -1, 0},
                       {0, 0, -a, 1, 0}}});
                break;
            case 2:
                m_gl->glTranslatef(0.0f, -t, -t - u);
                m_gl->glRotatef(a90, 1.0f, 0.0f, 0.0f);
                Old();
                BindNew();
                Quad({{{1, 0, -a, 1, -2}, {1, 1, -a, 1, 0}, {0, 1, a, 1, 0}, {0, 0, a, 1, -2}}});
                break;
            default:
                m_gl->glTranslatef(-a * t, 0.0f, -a * t - u);
                m_gl->glRotatef(-a90, 0.0f, 1.0f, 0.0f);
                Old();
                BindNew();
                Quad({{{1, 0, a, 1, 0},
                       {1, 1, a, -1, 0},
                       {0, 1, a, -1, -2 * a},
                       {0, 0, a, 1, -2 * a}}});
                break;
        }
    }

    // The picture turns like a card about its vertical (93) or horizontal (94) axis; past the
    // half turn its back shows the new picture, laid out so that it reads upright.
    void Flip(float t, int r0)
    {
        const float a = m_a;
        float angle = 180.0f * t;
        if (r0 % 2 == 0) angle = -angle;
        if (m_effect == 93)
            m_gl->glRotatef(angle, 0.0f, 1.0f, 0.0f);
        else
            m_gl->glRotatef(angle, 1.0f, 0.0f, 0.0f);
        if (t < 0.5f) {
            Old();
            return;
        }
        const bool aboutY = m_effect == 93;
        const float s0 = aboutY ? 1.0f : 0.0f, s1 = aboutY ? 0.0f : 1.0f;
        const float t0 = aboutY ? 0.0f : 1.0f, t1 = aboutY ? 1.0f : 0.0f;
        BindNew();
        Quad({{{s0, t0, a, 1, 0}, {s0, t1, a, -1, 0}, {s1, t1, -a, -1, 0}, {s1, t0, -a, 1, 0}}});
    }

    // The picture is cut into N x N tiles that turn over one after another from the corner
    // (0, 0): 20 x 20 tiles about the picture's central axis (95, 96) or 6 x 6 tiles each
    // about its own centre (97, 98).
    void Tiles(float t, int r0)
    {
        const float a = m_a;
        const bool wide = m_effect == 95 || m_effect == 96;
        const bool aboutX = m_effect == 95 || m_effect == 97;
        const int n = wide ? 20 : 6;
        const float nf = float(n);
        const float k = 3.0f * float(n - 1);
        m_batch[0].clear();
        m_batch[1].clear();
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const float a0 = float(i) / nf, a1 = float(i + 1) / nf;
                const float b0 = float(j) / nf, b1 = float(j + 1) / nf;
                CTileTransform transform;
                if (!wide)
                    transform.Translate(a * (1.0f - 1.0f / nf - 2.0f * b0),
                                        1.0f - 1.0f / nf - 2.0f * a0, 0.0f);
                const float d = float(i + j) / k;
                const float ts = wide ? d / 2.0f : d / 1.5f;
                const float te = wide ? 1.0f : ts + (1.0f - ts) / 2.0f;
                bool back = false;
                int texture = 0;
                if (t > te) {
                    texture = 1;
                } else if (t >= ts) {
                    back = t >= (ts + te) / 2.0f;
                    texture = back ? 1 : 0;
                    float angle = 180.0f * (t - ts) / (te - ts);
                    if (r0 % 2 == 0) angle = -angle;
                    transform.Rotate(angle, aboutX);
                }
                float s0 = b0, s1 = b1, t0 = a0, t1 = a1;
                if (back) {
                    switch (m_effect) {
                        case 95:
                            t0 = 1.0f - a0;
                            t1 = 1.0f - a1;
                            break;
                        case 96:
                            s0 = 1.0f - b0;
                            s1 = 1.0f - b1;
                            break;
                        case 97:
                            t0 = a1;
                            t1 = a0;
                            break;
                        default:
                            s0 = b1;
                            s1 = b0;
                            break;
                    }
                }
                std::vector<TexVertex>& batch = m_batch[texture];
                if (wide) {
                    const float x0 = a * (1.0f - 2.0f * b0), x1 = a * (1.0f - 2.0f * b1);
                    const float y0 = 1.0f - 2.0f * a0, y1 = 1.0f - 2.0f * a1;
                    transform.Add(batch, {{{s0, t0, x0, y0, 0},
                                           {s0, t1, x0, y1, 0},
                                           {s1, t1, x1, y1, 0},
                                           {s1, t0, x1, y0, 0}}});
                } else {
                    const float x = a / nf, y = 1.0f / nf;
                    transform.Add(batch, {{{s0, t0, x, y, 0},
                                           {s0, t1, x, -y, 0},
                                           {s1, t1, -x, -y, 0},
                                           {s1, t0, -x, y, 0}}});
                }
            }
        }
        DrawBatch(0);
        DrawBatch(1);
    }

    // The old picture breaks into 20 x 20 tiles that fly toward the viewer while the new one
    // grows out of the depth (99), or that fly apart in front of the new one (100).
    void Explosion(float t, const GlRandoms& r)
    {
        const float a = m_a;
        const auto sign = [](float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; };
        m_batch[0].clear();
        for (int i = 0; i < 20; ++i) {
            for (int j = 0; j < 20; ++j) {
                const float a0 = float(i) / 20.0f, a1 = float(i + 1) / 20.0f;
                const float b0 = float(j) / 20.0f, b1 = float(j + 1) / 20.0f;
                float dx = 0.0f, dy = 0.0f, z = 0.0f, scale = 0.0f;
                if (m_effect == 99) {
                    z = std::pow(3.0f * t, 1.5f);
                    scale = std::pow(1.0f - t / 1.2f, 1.5f);
                } else {
                    const float q = t * t;
                    const float ex = std::sin(float(r[size_t((i + j) % 10)] + 1) * float(i + j));
                    const float ey = std::sin(float(r[size_t((i * j) % 10)] + 1) * float(j - i));
                    // A tile whose direction is 0 (i + j = 0, or i = j vertically) stays on
                    // that axis and only shrinks.
                    dx = -a * sign(ex) * (std::fabs(ex) + 1.0f) * q;
                    dy = -a * sign(ey) * (std::fabs(ey) + 1.0f) * q;
                    scale = 1.0f - q;
                }
                CTileTransform transform;
                transform.Translate(t * dx + a * (1.0f - 1.0f / 20.0f - 2.0f * b0),
                                    t * dy + 1.0f - 1.0f / 20.0f - 2.0f * a0, z);
                transform.Scale(scale, scale);
                const float x = a / 20.0f, y = 1.0f / 20.0f;
                transform.Add(m_batch[0], {{{b0, a0, x, y, 0},
                                            {b0, a1, x, -y, 0},
                                            {b1, a1, -x, -y, 0},
                                            {b1, a0, -x, y, 0}}});
            }
        }
        DrawBatch(0);
        if (m_effect == 99) {
            const float back = 1.0f - t;
            m_gl->glTranslatef(0.0f, 0.0f, -36.0f * back * back);
            const float grow = t * t * t;
            m_gl->glScalef(grow, grow, 1.0f);
        }
        Bind(1);
        m_gl->glCallList(m_list);
    }

    // Hands the collected tiles of one texture to GL in a single draw: one draw per tile made
    // the tile effects too slow on software renderers.
    void DrawBatch(int texture)
    {
        const std::vector<TexVertex>& batch = m_batch[texture];
        if (batch.empty()) return;
        Bind(texture);
        m_gl->glBegin(GL_QUADS);
        for (const TexVertex& v : batch) {
            m_gl->glTexCoord2f(v.s, v.t);
            m_gl->glVertex3f(v.x, v.y, v.z);
        }
        m_gl->glEnd();
    }

    void Bind(int texture) { m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[texture]); }

    QOpenGLFunctions_2_1* m_gl;
    int m_effect;
    int m_w;
    int m_h;
    float m_a;
    GLuint m_textures[2] = {0, 0};
    GLuint m_list = 0;
    std::vector<TexVertex> m_batch[2];  // tiles collected per texture, reused every frame
};

GlRandoms DrawRandoms()
{
    GlRandoms r{};
    for (int& value : r) value = RandomNumber();
    return r;
}

// The path without OpenGL: nothing is shown, but the duration and the callback behave as with
// frames. A short pause per step keeps the wait from spinning a processor for its length.
bool RunWithoutFrames(CTransitionClock& clock, float seconds, TransitionContinueFn keepGoing,
                      void* user)
{
    do {
        if (keepGoing && !keepGoing(user)) return false;
        if (seconds > 0.0f) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (clock.Advance());
    return true;
}

}  // namespace

int GlTextureSide(int w, int h)
{
    const int longer = std::max(w, h);
    int side = 2;
    while (side < 2048 && 2 * side < longer) side *= 2;
    return side;
}

void PrepareGlTransitions()
{
    QGuiApplication* app = GuiApplication();
    if (!app || QThread::currentThread() != app->thread()) return;
    std::lock_guard<std::mutex> lock(g_surfaceLock);
    if (g_surfaceTried) return;
    g_surfaceTried = true;
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(TransitionFormat());
    surface->create();
    if (!surface->isValid()) return;
    g_surface = surface.release();
    static bool freeAtExit = false;
    if (!freeAtExit) {
        freeAtExit = true;
        qAddPostRoutine(FreeSurface);
    }
}

CglArea::CglArea(const QSize& size) : m_size(size)
{
    QGuiApplication* app = GuiApplication();
    if (size.isEmpty() || !app) return;
    if (QThread::currentThread() == app->thread())
        PrepareGlTransitions();
    else if (!QOpenGLContext::supportsThreadedOpenGL())
        return;
    QOffscreenSurface* surface = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_surfaceLock);
        surface = g_surface;
    }
    if (!surface) return;

    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(TransitionFormat());
    if (!m_context->create() || !m_context->makeCurrent(surface)) {
        m_context.reset();
        return;
    }
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(m_context.get());
    if (!gl || !gl->initializeOpenGLFunctions()) {
        Release();
        return;
    }
    // A rectangle larger than the renderer's limit gets no framebuffer, and so no frames.
    m_fbo = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::Depth,
                                                       GL_TEXTURE_2D, GL_RGBA8);
    if (!m_fbo->isValid() || !m_fbo->bind()) {
        Release();
        return;
    }
    m_frame = QImage(size, QImage::Format_RGB32);
    if (m_frame.isNull()) {
        Release();
        return;
    }
    m_gl = gl;
}

CglArea::~CglArea() { Release(); }

const QImage& CglArea::SwapBuffers()
{
    if (!m_gl) return m_frame;
    m_gl->glFlush();
    // A frame the sink kept a copy of gets fresh memory rather than a copy of itself that the
    // read overwrites at once.
    if (!m_frame.isDetached()) m_frame = QImage(m_size, QImage::Format_RGB32);
    if (m_frame.isNull()) return m_frame;
    // The framebuffer holds the pictures' channels swapped (see UploadTexture), so its RGBA
    // bytes are the frame's BGRA. Every pixel's alpha is 1 (the clear colour's, and the
    // textures have none), as the RGB32 format wants. GL's rows run bottom-up, the frame's
    // top-down.
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_gl->glReadPixels(0, 0, m_size.width(), m_size.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                       m_frame.bits());
    m_frame.mirror(false, true);
    return m_frame;
}

void CglArea::Release()
{
    if (m_context) {
        // The framebuffer's objects belong to the context, which must be current to free them.
        if (m_fbo) m_fbo.reset();
        m_context->doneCurrent();
        m_context.reset();
    }
    m_gl = nullptr;
    m_frame = QImage();
}

QImage RenderGlFrame(int effect, const CqvImage* from, const CqvImage* to, double t,
                     const GlRandoms& randoms)
{
    if (!from || effect < kFirstGlEffect || effect > kLastGlEffect) return {};
    CglArea area(QSize(from->width, from->height));
    if (!area.IsValid()) return {};
    QImage frame;
    {
        CglScene scene(area.Gl(), effect, area.Size());
        scene.Upload(from, to);
        scene.Prepare();
        scene.Draw(t, randoms);
        frame = area.SwapBuffers().copy();
    }
    return frame;
}

bool PlayGlTransition(ITransitionSink* sink, const QRect& rect, const CqvImage* from,
                      const CqvImage* to, int effect, float seconds, TransitionContinueFn keepGoing,
                      void* user)
{
    CTransitionClock clock(seconds);
    const bool known = effect >= kFirstGlEffect && effect <= kLastGlEffect;
    CglArea area(known ? rect.size() : QSize());
    if (!area.IsValid()) {
        clock.Start();
        clock.SubtractPreparation();
        (void)DrawRandoms();  // keeps the sequence of random numbers as with OpenGL
        return RunWithoutFrames(clock, seconds, keepGoing, user);
    }
    bool completed = true;
    {
        CglScene scene(area.Gl(), effect, area.Size());
        // The upload counts against the duration: the clock runs from before it.
        clock.Start();
        scene.Upload(from, to);
        scene.Prepare();
        clock.SubtractPreparation();
        const GlRandoms randoms = DrawRandoms();
        do {
            scene.Draw(clock.T(), randoms);
            const QImage& frame = area.SwapBuffers();
            if (sink) sink->ShowFrame(frame, rect, {clock.Frames(), clock.T(), false});
            if (keepGoing && !keepGoing(user)) {
                completed = false;
                break;
            }
        } while (clock.Advance());
    }
    area.Release();
    return completed;
}
