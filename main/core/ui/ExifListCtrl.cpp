#include "main/core/ui/ExifListCtrl.h"

#include <QHeaderView>
#include <QPainter>
#include <QPalette>

#include "framework/ResourceUi.h"
#include "resources/TextIds.h"

CExifList::CExifList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    // Rows are drawn on the light-yellow background; the text keeps the system colour.
    QPalette look = palette();
    look.setColor(QPalette::Base, Background());
    look.setColor(QPalette::AlternateBase, Background());
    setPalette(look);
    setAlternatingRowColors(false);
}

void CExifList::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (topLevelItemCount() > 0) return;

    // The viewport starts below the header already, so the message sits the gap below it (or
    // below the top edge when there are no columns to head).
    QRect area = viewport()->rect();
    area.setTop(area.top() + kMessageGap);
    QPainter painter(viewport());
    painter.fillRect(area, Background());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     ResText(IDS_BROWSER_EXIF_EMPTY));
}
