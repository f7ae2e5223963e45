// Separator lines for dialogs: a themed line (CSeparator), a bold section label followed by
// such a line (CStaticSeparator) and a bold check box followed by one (CCheckBoxSeparator).
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QPainter;

// Control id of the line inside a section label or check box.
inline constexpr int kSeparatorLineId = 0xFFFF;

// A line along the longer side of its rectangle: vertical when narrower than high.
class CSeparator : public QWidget
{
    Q_OBJECT
public:
    explicit CSeparator(QWidget* parent = nullptr);

    // Paints the line into the painter over the widget's rectangle. With the desktop themed
    // the style draws a toolbar separator; otherwise an etched line of two one-pixel lines
    // (shadow, then light one pixel right or down) leaves 2 pixels free at both ends.
    virtual void Draw(QPainter& painter, int flags = 0);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// A section label in bold followed by a line that fills the rest of its width. An empty
// label has no line; giving it a text later places one.
class CStaticSeparator : public QLabel
{
    Q_OBJECT
public:
    explicit CStaticSeparator(QWidget* parent = nullptr);
    explicit CStaticSeparator(const QString& text, QWidget* parent = nullptr);

    // Sets the text and places the line again at once. Texts set through QLabel::setText are
    // noticed before the next paint.
    void SetText(const QString& text);
    void SetBoldFont();
    // (Re)creates the line right of the text.
    void PlaceSeparator();
    // The line, or null when the label has none.
    CSeparator* Line() const { return m_line; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPointer<CSeparator> m_line;
    int m_placedWidth = 0;
    QString m_placedText;
    bool m_placed = false;
};

// A check box with a bold caption followed by a line; even an empty caption gets a line.
// Clicks reach the dialog as for any check box.
class CCheckBoxSeparator : public QCheckBox
{
    Q_OBJECT
public:
    explicit CCheckBoxSeparator(QWidget* parent = nullptr);
    explicit CCheckBoxSeparator(const QString& text, QWidget* parent = nullptr);

    void SetText(const QString& text);
    void PlaceSeparator();
    CSeparator* Line() const { return m_line; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QPointer<CSeparator> m_line;
    QString m_placedText;
    bool m_placed = false;
};
