// A small picture of the screen with nine places (the corners, the middles of the sides and the
// centre); a click picks the place where the viewer draws one of its on-screen blocks.
#pragma once

#include <QWidget>

class CDataExchange;

// The nine places, clockwise from the top-left corner, the centre last; the viewer reads the
// same numbers from the settings.
enum ScreenPositionCode : int
{
    ScreenTopLeft = 0,
    ScreenTopCenter = 1,
    ScreenTopRight = 2,
    ScreenMiddleRight = 3,
    ScreenBottomRight = 4,
    ScreenBottomCenter = 5,
    ScreenBottomLeft = 6,
    ScreenMiddleLeft = 7,
    ScreenCenter = 8,
};

class CScreenPosition : public QWidget
{
    Q_OBJECT
public:
    explicit CScreenPosition(QWidget* parent = nullptr);

    int GetPosition() const { return m_position; }
    // Takes the code (a value outside 0 to 8 shows no place chosen) and redraws at once.
    void SetPosition(int position);

    // The place of a point in a client area of that size: thirds by integer division, a
    // point on a dividing line belongs to the cell right of or below it.
    static int PositionAt(int x, int y, int width, int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int m_position = ScreenTopLeft;
};

// Saving copies the control's code into the value; loading sets the control from the value.
// An id that names no position control leaves the value unchanged.
bool DDX_ScreenPosition(CDataExchange& dx, int controlId, int& value);
