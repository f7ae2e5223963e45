#include "players/slideshow/MainFrame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace players {

CMainFrame::CMainFrame(std::unique_ptr<CPlayerShow> show) : CSlideShowWnd(std::move(show))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QGuiApplication::applicationName());
}

CMainFrame::~CMainFrame()
{
    if (m_cursorHidden) QGuiApplication::restoreOverrideCursor();
}

void CMainFrame::StartFullScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    // The pointer is hidden over the whole screen while the show runs.
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_cursorHidden = true;
    Start(area);
    if (isVisible()) {
        showFullScreen();
        raise();
        activateWindow();
        setFocus();
    }
}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    // Keys that come while a transition is being stopped are dropped, not kept for later.
    if (!ContinueFlag()) return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Execute:
        close();
        break;
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Down:
        ShowNextPicture();
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
        ShowPreviousPicture();
        break;
    default:
        CSlideShowWnd::keyPressEvent(event);
        break;
    }
}

void CMainFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && ContinueFlag()) ShowNextPicture();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    hide();
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
    CSlideShowWnd::closeEvent(event);
}

}  // namespace players
