// A picture preview: shows one picture scaled to fit the widget with its aspect ratio kept,
// centred on the window colour. Prompts and the clipboard dialog use it to show a picture.
#pragma once

#include <QImage>
#include <QWidget>

class CImagePreview : public QWidget
{
    Q_OBJECT
public:
    explicit CImagePreview(QWidget* parent = nullptr);

    // Shows the picture; a null image clears the preview.
    void SetImage(const QImage& image);
    void Clear();
    const QImage& Image() const { return m_image; }

    // Where the picture lands inside a widget of the given size: the largest rectangle of the
    // picture's proportions that fits, centred. Pictures smaller than the area are not enlarged
    // unless enlarge is true. Empty when there is no picture or the area is empty.
    static QRect FitRect(const QSize& imageSize, const QSize& area, bool enlarge = false);
    // Whether pictures smaller than the pane are enlarged to fill it (default: false).
    void SetEnlarge(bool enlarge);
    bool Enlarge() const { return m_enlarge; }
    // The rectangle the current picture is drawn in.
    QRect ImageRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_enlarge = false;
};
