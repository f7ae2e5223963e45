/*
 * Keeps a label's two colours in members and writes both into the palette whenever either changes.
 */
#include "main/core/ui/ColorStatic.h"

CColorStatic::CColorStatic(QWidget* parent) : CColorStatic(QString(), parent) {}

CColorStatic::CColorStatic(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_background(palette().color(QPalette::Window))
{
    ApplyColors();
}

void CColorStatic::SetBackgroundColor(const QColor& color)
{
    m_background = color;
    ApplyColors();
    if (isVisible()) repaint();
}

void CColorStatic::SetTextColor(const QColor& color)
{
    m_text = color;
    ApplyColors();
    update();
}

void CColorStatic::ApplyColors()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, m_background);
    colours.setColor(QPalette::WindowText, m_text);
    setPalette(colours);
    // A child label shows its parent's background unless it fills its own, so the Window colour
    // would go unseen without this.
    setAutoFillBackground(true);
}
