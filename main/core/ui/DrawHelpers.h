// Small drawing helpers shared by windows that paint overlays.
#pragma once

#include <QRect>

class QPainter;

// Darkens the rectangle by drawing 50 % black over it.
void ShadeRect(QPainter& painter, const QRect& rect);
