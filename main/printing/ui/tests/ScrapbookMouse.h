// Mouse events sent as the user's left button makes them, for the scrapbook's tests: a press, a
// move with the button held, a release.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void SendLeftMouse(QWidget* widget, QEvent::Type type, const QPoint& at,
                          Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, keys);
    QApplication::sendEvent(widget, &event);
}
