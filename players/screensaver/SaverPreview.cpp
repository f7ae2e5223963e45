#include "players/screensaver/SaverPreview.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include "players/engine/SlideShowWnd.h"

namespace players {

namespace {

constexpr int kParentCheckMs = 500;

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The size of the X11 window; nothing when it does not exist (any more).
std::optional<QSize> WindowSize(uint64_t window)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, xcb_drawable_t(window)), &error);
    free(error);
    if (!reply) return std::nullopt;
    const QSize size(reply->width, reply->height);
    free(reply);
    return size;
}

}  // namespace

bool StartSaverPreview(std::unique_ptr<CPlayerShow>& show, uint64_t window)
{
    if (window == 0 || window > UINT32_MAX) return false;
    const std::optional<QSize> size = WindowSize(window);
    QWindow* parent = size ? QWindow::fromWinId(WId(window)) : nullptr;
    if (!parent) return false;

    auto* preview = new CSlideShowWnd(std::move(show));
    preview->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // A native window of its own, made a child of the foreign one before it shows.
    preview->winId();
    preview->windowHandle()->setParent(parent);
    preview->Start(QRect(QPoint(0, 0), *size));

    // The settings window destroys its preview area when it is done with it: the show ends
    // then. The foreign window's object goes with the program.
    QObject::connect(preview, &QObject::destroyed, parent, [parent] { parent->deleteLater(); });
    QObject::connect(preview, &QObject::destroyed, qApp, &QCoreApplication::quit);
    auto* watch = new QTimer(preview);
    QObject::connect(watch, &QTimer::timeout, preview, [preview, window] {
        if (!WindowSize(window)) preview->close();
    });
    watch->start(kParentCheckMs);
    return true;
}

}  // namespace players
