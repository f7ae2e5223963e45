/*
 * An event filter on a widget, and on its viewport if it scrolls, catches the four drag events and
 * passes them to the IFileDrops that m_drops supplies, with the point converted for the site.
 * Other events go their normal way. The forwarder is a child of the widget, but holds the site by
 * reference, so the site must outlive it.
 */
#include "main/browser/ui/FileDropForwarder.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QWidget>

#include "main/browser/FileDrops.h"

CFileDropForwarder::CFileDropForwarder(QWidget* widget, QWidget* siteWidget, IFileDropSite& site,
                                       std::function<IFileDrops*()> drops)
    : QObject(widget), m_siteWidget(siteWidget), m_site(site), m_drops(std::move(drops))
{
    // A scrolling window gets its drags on its viewport; the window itself otherwise.
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

bool CFileDropForwarder::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // Asked anew for each drag event, so the receiver may appear or go away during the forwarder's
    // life.
    IFileDrops* drops = m_drops ? m_drops() : nullptr;
    if (!drops) {
        event->ignore();
        return true;
    }
    // Handled before the cast below, since a leave event is no QDropEvent and has no position.
    if (type == QEvent::DragLeave) {
        drops->OnDragLeave(m_site);
        event->accept();
        return true;
    }
    // The point in the site's coordinates, whichever of the two widgets the drag came to.
    auto* dropEvent = static_cast<QDropEvent*>(event);
    QPoint point = dropEvent->position().toPoint();
    auto* from = qobject_cast<QWidget*>(watched);
    // With the viewport 2 right of and 30 below the site widget's corner, (10, 5) becomes (12,
    // 35). Once the site widget is destroyed the pointer is null and the point stays unconverted.
    if (from && m_siteWidget && from != m_siteWidget)
        point = m_siteWidget->mapFromGlobal(from->mapToGlobal(point));
    if (type == QEvent::DragEnter)
        drops->OnDragEnter(m_site, static_cast<QDragEnterEvent*>(event), point);
    else if (type == QEvent::DragMove)
        drops->OnDragMove(m_site, static_cast<QDragMoveEvent*>(event), point);
    else
        drops->OnDrop(m_site, dropEvent, point);
    // The widget's own drag handlers don't run; accepting or refusing is left to drops.
    return true;
}
