#include "players/screensaver/ScreensaverWnd.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdlib>

namespace players {

CScreensaverWnd::CScreensaverWnd(std::unique_ptr<CPlayerShow> show) : CSlideShowWnd(std::move(show))
{
    setMouseTracking(true);
    m_startPoint = QCursor::pos();
}

bool CScreensaverWnd::HasMouseMoved(const QPoint& pos) const
{
    return std::abs(pos.x() - m_startPoint.x()) > kMouseThreshold ||
           std::abs(pos.y() - m_startPoint.y()) > kMouseThreshold;
}

bool CScreensaverWnd::event(QEvent* event)
{
    // Losing the activation closes the saver, once it has had it (a desktop without a window
    // manager may never activate it at all).
    if (event->type() == QEvent::WindowActivate) m_wasActive = true;
    if (event->type() == QEvent::WindowDeactivate && m_wasActive) RequestClose();
    return CSlideShowWnd::event(event);
}

void CScreensaverWnd::keyPressEvent(QKeyEvent* event)
{
    (void)event;
    RequestClose();
}

void CScreensaverWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton ||
        event->button() == Qt::RightButton)
        RequestClose();
}

void CScreensaverWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (HasMouseMoved(event->globalPosition().toPoint())) RequestClose();
}

void CScreensaverWnd::RequestClose()
{
    m_closeRequested = true;
    // Queued, as a posted close message would be: the input that asked for it is handled first.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool CScreensaverWnd::VerifyPassword() { return true; }

void CScreensaverWnd::closeEvent(QCloseEvent* event)
{
    // Only the saver's own input closes it.
    if (!m_closeRequested || !VerifyPassword()) {
        event->ignore();
        return;
    }
    CSlideShowWnd::closeEvent(event);
}

}  // namespace players
