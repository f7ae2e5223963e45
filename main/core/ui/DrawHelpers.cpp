/*
 * Blends half-opaque black (alpha 128 of 255) over the painter's existing content.
 */
#include "main/core/ui/DrawHelpers.h"

#include <QColor>
#include <QPainter>

void ShadeRect(QPainter& painter, const QRect& rect)
{
    if (rect.isEmpty()) return;
    painter.fillRect(rect, QColor(0, 0, 0, 128));
}
