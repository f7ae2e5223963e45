/*
 * Draws a small framed box with a three by three grid of markers and lets a left click choose one.
 * Painting and clicking both go through kCellCodes, so the enlarged marker matches the cell that
 * was hit. DDX_ScreenPosition carries the code between the control and a dialog's value.
 */
#include "main/core/ui/ScreenPosition.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"

namespace {

// The code of each cell, by row and then column.
constexpr int kCellCodes[3][3] = {
    {ScreenTopLeft, ScreenTopCenter, ScreenTopRight},
    {ScreenMiddleLeft, ScreenCenter, ScreenMiddleRight},
    {ScreenBottomLeft, ScreenBottomCenter, ScreenBottomRight},
};

// The alpha byte is zero, but QColor::fromRgb ignores it and gives opaque colours.
constexpr QRgb kFrameColor = 0x5C5C5C;
constexpr QRgb kFrameDisabledColor = 0x808080;
constexpr QRgb kMarkerColor = 0x000000;
constexpr QRgb kMarkerDisabledColor = 0xA4A4A4;

}  // namespace

CScreenPosition::CScreenPosition(QWidget* parent) : QWidget(parent)
{
    // Qt then skips clearing the background, so paintEvent must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CScreenPosition::SetPosition(int position)
{
    // The code is not checked; one that is not in kCellCodes simply leaves every marker small.
    m_position = position;
    repaint();
}

int CScreenPosition::PositionAt(int x, int y, int width, int height)
{
    // At width 40 the columns start at 0, 13 and 26. Coordinates outside the widget, as when the
    // button is released beyond its edge, fall into the outer cells.
    const int column = x < width / 3 ? 0 : (x >= 2 * width / 3 ? 2 : 1);
    const int row = y < height / 3 ? 0 : (y >= 2 * height / 3 ? 2 : 1);
    return kCellCodes[row][column];
}

QSize CScreenPosition::sizeHint() const { return QSize(40, 30); }

QSize CScreenPosition::minimumSizeHint() const { return QSize(20, 15); }

void CScreenPosition::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const bool enabled = isEnabled();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Button));
    painter.setPen(QColor::fromRgb(enabled ? kFrameColor : kFrameDisabledColor));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, w - 1, h - 1);

    const QColor marker = QColor::fromRgb(enabled ? kMarkerColor : kMarkerDisabledColor);
    // At width 40 the 3-pixel blocks start at 2, 18 and 35, leaving one blank pixel between the
    // outer blocks and the frame.
    const int xs[3] = {2, w / 2 - 2, w - 5};
    const int ys[3] = {2, h / 2 - 2, h - 5};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (kCellCodes[row][column] == m_position)
                painter.fillRect(xs[column], ys[row], 3, 3, marker);
            else
                painter.fillRect(xs[column] + 1, ys[row] + 1, 1, 1, marker);
        }
    }
}

void CScreenPosition::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    SetPosition(PositionAt(at.x(), at.y(), width(), height()));
}

void CScreenPosition::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The frame and marker colours depend on the enabled state.
    if (event->type() == QEvent::EnabledChange) update();
}

bool DDX_ScreenPosition(CDataExchange& dx, int controlId, int& value)
{
    if (dx.Failed()) return false;
    auto* control = dx.Dialog() ? FindControl<CScreenPosition>(dx.Dialog(), controlId) : nullptr;
    // A missing control is no failure: the value stays as it was and the exchange goes on.
    if (!control) return true;
    dx.SetLastControl(control);
    if (dx.SaveAndValidate())
        value = control->GetPosition();
    else
        control->SetPosition(value);
    return true;
}
