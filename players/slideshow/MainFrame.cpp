#include "players/slideshow/MainFrame.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace players {

CMainFrame::CMainFrame(std::unique_ptr<CPlayerShow> show) : CSlideShowWnd(std::move(show)) {}

void CMainFrame::keyPressEvent(QKeyEvent* event)
{
    // A step while a transition plays stops it; keys that come while it is being stopped wait
    // until it has, and are handled then.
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
    if (event->button() == Qt::LeftButton) ShowNextPicture();
}

}  // namespace players
