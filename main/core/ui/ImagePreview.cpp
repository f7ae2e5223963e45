#include "main/core/ui/ImagePreview.h"

#include <QPaintEvent>
#include <QPainter>

CImagePreview::CImagePreview(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

void CImagePreview::SetImage(const QImage& image)
{
    m_image = image;
    // Shown at once: callers change pictures inside long work on the UI thread.
    if (isVisible()) repaint();
}

void CImagePreview::Clear() { SetImage(QImage()); }

void CImagePreview::SetEnlarge(bool enlarge)
{
    if (m_enlarge == enlarge) return;
    m_enlarge = enlarge;
    update();
}

QRect CImagePreview::FitRect(const QSize& imageSize, const QSize& area, bool enlarge)
{
    if (imageSize.isEmpty() || area.isEmpty()) return {};
    QSize fitted = imageSize;
    if (enlarge || imageSize.width() > area.width() || imageSize.height() > area.height())
        fitted = imageSize.scaled(area, Qt::KeepAspectRatio);
    // A very thin picture still shows as one line of pixels.
    fitted = fitted.expandedTo(QSize(1, 1));
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2),
                 fitted);
}

QRect CImagePreview::ImageRect() const
{
    return FitRect(m_image.size(), contentsRect().size(), m_enlarge)
        .translated(contentsRect().topLeft());
}

QSize CImagePreview::sizeHint() const { return {160, 120}; }

void CImagePreview::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QRect target = ImageRect();
    if (target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}
