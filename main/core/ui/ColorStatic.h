// A label with its own background and text colours, set by the dialog that owns it.
#pragma once

#include <QColor>
#include <QLabel>

class CColorStatic : public QLabel
{
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    explicit CColorStatic(const QString& text, QWidget* parent = nullptr);

    // Stores the colour, paints the background with it and repaints at once.
    void SetBackgroundColor(const QColor& color);
    QColor BackgroundColor() const { return m_background; }
    void SetTextColor(const QColor& color);
    QColor TextColor() const { return m_text; }

private:
    void ApplyColors();

    QColor m_background;
    QColor m_text{Qt::black};
};
