// A bitmap resource drawn with one colour left out: the full-screen viewer's small status
// pictures, whose background colour must let the picture behind them show.
#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>

class QPainter;

class CqvTransparentBitmap
{
public:
    CqvTransparentBitmap() = default;
    virtual ~CqvTransparentBitmap() = default;

    // Loads bitmap id from the current resource module and makes the mask of every pixel of
    // the transparent colour; false (and the old picture gone) when there is no such bitmap.
    bool LoadBitmap(uint32_t id, const QColor& transparent);
    // Draws the part from (sourceX, sourceY) at its own size at (x, y); a width or height of -1
    // stands for the picture's own. Pixels of the transparent colour keep the background.
    void Draw(QPainter& painter, int x, int y, int width = -1, int height = -1, int sourceX = 0,
              int sourceY = 0) const;

    bool IsLoaded() const { return !m_picture.isNull(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // One bit per pixel: 1 where the picture has the transparent colour.
    const QImage& Mask() const { return m_mask; }

private:
    // The picture with its transparent pixels cleared (alpha 0), ready to draw over anything.
    QImage m_picture;
    QImage m_mask;
    int m_width = 0;
    int m_height = 0;
};
