// A flat button whose background lights up under the mouse, and the helper that puts one in
// place of a dialog's button.
#pragma once

#include <QColor>
#include <QPushButton>

class CButtonST : public QPushButton
{
    Q_OBJECT
public:
    // Colours the button keeps per state.
    enum ColorIndex
    {
        BTNST_COLOR_BK_IN = 0,   // background under the mouse
        BTNST_COLOR_FG_IN = 1,   // text under the mouse
        BTNST_COLOR_BK_OUT = 2,  // background otherwise
        BTNST_COLOR_FG_OUT = 3,  // text otherwise
        BTNST_COLOR_COUNT = 4
    };

    explicit CButtonST(QWidget* parent = nullptr);

    void SetColor(ColorIndex index, const QColor& color, bool repaint = true);
    QColor GetColor(ColorIndex index) const;
    // Lightens (positive) or darkens (negative) a colour by the offset on each channel.
    void OffsetColor(ColorIndex index, int offset, bool repaint = true);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colors[BTNST_COLOR_COUNT];
};

// The mouse-over background of a shaded button is this much lighter.
inline constexpr int kButtonShadeOffset = 30;

// Replaces the dialog's button of that id by the given button with the same text, place,
// size, checkability, default flag and id; the dialog owns the new button. With shade its
// mouse-over background is lightened. False when the dialog has no button of that id.
bool RecreateDialogButton(QWidget* dialog, int controlId, CButtonST* button, bool shade);
