/*
 * Decodes a bitmap resource once, when it is loaded, and turns the pixels of one colour into alpha
 * 0, so that drawing is plain alpha blending. The mask is filled in the same pass for users of the
 * class; Draw itself does not read it. After a failed load the object is empty and Draw returns at
 * once.
 */
#include "framework/TransparentBitmap.h"

#include <QPainter>

#include "platform/Resources.h"

bool CqvTransparentBitmap::LoadBitmap(uint32_t id, const QColor& transparent)
{
    m_picture = QImage();
    m_mask = QImage();
    m_width = m_height = 0;
    const auto module = platform::CurrentResources();
    const auto bytes = module ? module->Find(platform::RT_BITMAP, id) : std::nullopt;
    if (!bytes) return false;
    QImage loaded;
    if (!loaded.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size())))
        return false;

    m_width = loaded.width();
    m_height = loaded.height();
    // Alpha the file may carry does not count: the colour alone says what is transparent.
    QImage picture = loaded.convertToFormat(QImage::Format_ARGB32);
    // Red, green and blue alone are compared; the alpha of the colour passed in has no effect.
    const QRgb key = transparent.rgb() & 0xFFFFFFu;
    m_mask = QImage(m_width, m_height, QImage::Format_MonoLSB);
    m_mask.setColorCount(2);
    m_mask.setColor(0, qRgb(0, 0, 0));
    m_mask.setColor(1, qRgb(255, 255, 255));
    for (int y = 0; y < m_height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < m_width; ++x) {
            const bool clear = (line[x] & 0xFFFFFFu) == key;
            m_mask.setPixel(x, y, clear ? 1 : 0);
            // With key 0xFF00FF, 0x80FF00FF becomes 0 and 0x80102030 becomes 0xFF102030.
            line[x] = clear ? 0u : (line[x] | 0xFF000000u);
        }
    }
    m_picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

void CqvTransparentBitmap::Draw(QPainter& painter, int x, int y, int width, int height, int sourceX,
                                int sourceY) const
{
    if (m_picture.isNull()) return;
    if (width == -1) width = m_width;
    if (height == -1) height = m_height;
    // -1 has been replaced by now, so zero and other negative sizes draw nothing.
    if (width <= 0 || height <= 0) return;
    // Copied at its own size, as a block transfer would: no scaling, no smoothing.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(x, y), m_picture, QRect(sourceX, sourceY, width, height));
    painter.restore();
}
