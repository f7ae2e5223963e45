#include "main/core/ui/Separator.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include "framework/ResourceUi.h"
#include "playback/UxThemeLoader.h"

namespace {

QFont BoldVariant()
{
    // Only the weight is set, so family and size keep following the parent's font.
    QFont bold;
    bold.setWeight(QFont::Bold);
    return bold;
}

CSeparator* CreateLine(QWidget* parent, const QRect& rect)
{
    auto* line = new CSeparator(parent);
    SetControlId(line, kSeparatorLineId);
    line->setGeometry(rect);
    line->show();
    return line;
}

}  // namespace

CSeparator::CSeparator(QWidget* parent) : QWidget(parent)
{
    // Transparent: whatever lies behind shows through where the line is not drawn.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

QSize CSeparator::sizeHint() const { return {20, 2}; }

void CSeparator::Draw(QPainter& painter, int /*flags*/)
{
    const QRect rect = this->rect();
    const bool vertical = rect.width() < rect.height();
    const bool themed = CUxThemeLoader::IsAppThemed();
    if (!themed || qobject_cast<QDialog*>(parentWidget()))
        painter.fillRect(rect, palette().color(QPalette::Window));

    if (themed) {
        if (HTHEME theme = CUxThemeLoader::OpenThemeData(this, "TOOLBAR")) {
            CUxThemeLoader::DrawThemeBackground(theme, &painter,
                                                vertical ? TP_SEPARATOR : TP_SEPARATORVERT,
                                                TS_NORMAL, rect, nullptr);
            CUxThemeLoader::CloseThemeData(theme);
            return;
        }
    }

    // Etched line: shadow first, the light line one pixel right (vertical) or down.
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    if (vertical) {
        const int x = rect.left() + (rect.width() - 1) / 2;
        const int length = rect.height() - 4;
        if (length <= 0) return;
        painter.fillRect(QRect(x, rect.top() + 2, 1, length), shadow);
        painter.fillRect(QRect(x + 1, rect.top() + 2, 1, length), light);
    } else {
        const int y = rect.top() + (rect.height() - 1) / 2;
        const int length = rect.width() - 4;
        if (length <= 0) return;
        painter.fillRect(QRect(rect.left() + 2, y, length, 1), shadow);
        painter.fillRect(QRect(rect.left() + 2, y + 1, length, 1), light);
    }
}

void CSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter);
}

void CSeparator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) repaint();
}

CStaticSeparator::CStaticSeparator(QWidget* parent) : CStaticSeparator(QString(), parent) {}

CStaticSeparator::CStaticSeparator(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    SetBoldFont();
    PlaceSeparator();
}

void CStaticSeparator::SetText(const QString& text)
{
    setText(text);
    PlaceSeparator();
    update();
}

void CStaticSeparator::SetBoldFont() { setFont(BoldVariant()); }

void CStaticSeparator::PlaceSeparator()
{
    delete m_line;
    m_line = nullptr;
    m_placed = true;
    m_placedText = text();
    if (text().isEmpty()) return;
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text() + ' ');
    m_placedWidth = width();
    QRect rect = contentsRect();
    rect.setLeft(rect.left() + textWidth);
    if (CUxThemeLoader::IsAppThemed()) rect.setTop(rect.top() + metrics.height() / 3);
    m_line = CreateLine(this, rect);
}

bool CStaticSeparator::event(QEvent* event)
{
    // QLabel::setText is not virtual: a text changed behind our back is noticed here and the
    // line placed again once the current event is done.
    if ((event->type() == QEvent::Paint || event->type() == QEvent::Show) &&
        (!m_placed || text() != m_placedText)) {
        m_placed = true;
        m_placedText = text();
        QMetaObject::invokeMethod(
            this, [this] { PlaceSeparator(); }, Qt::QueuedConnection);
    }
    return QLabel::event(event);
}

void CStaticSeparator::resizeEvent(QResizeEvent* event)
{
    if (!m_line) {
        if (!font().bold()) SetBoldFont();
        PlaceSeparator();
    }
    if (m_line) {
        const int width = m_line->width() + event->size().width() - m_placedWidth;
        // The line keeps its top; its bottom follows the label's, so the line stays where the
        // text is rather than drifting down as the label is resized.
        const int height = event->size().height() - m_line->y();
        m_line->resize(std::max(0, width), std::max(0, height));
        m_placedWidth = event->size().width();
    }
    QLabel::resizeEvent(event);
}

void CStaticSeparator::moveEvent(QMoveEvent* event)
{
    QLabel::moveEvent(event);
    PlaceSeparator();
}

void CStaticSeparator::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) repaint();
}

CCheckBoxSeparator::CCheckBoxSeparator(QWidget* parent) : CCheckBoxSeparator(QString(), parent) {}

CCheckBoxSeparator::CCheckBoxSeparator(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    setFont(BoldVariant());
    PlaceSeparator();
}

void CCheckBoxSeparator::SetText(const QString& text)
{
    setText(text);
    PlaceSeparator();
    update();
}

void CCheckBoxSeparator::PlaceSeparator()
{
    delete m_line;
    m_line = nullptr;
    m_placed = true;
    m_placedText = text();
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(' ' + text() + ' ');
    // The box and the gap after it, as the style draws them.
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                    style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    QRect rect = contentsRect();
    rect.setLeft(rect.left() + textWidth + box);
    if (CUxThemeLoader::IsAppThemed()) rect.setTop(rect.top() + metrics.height() / 3);
    m_line = CreateLine(this, rect);
}

bool CCheckBoxSeparator::event(QEvent* event)
{
    if ((event->type() == QEvent::Paint || event->type() == QEvent::Show) &&
        (!m_placed || text() != m_placedText)) {
        m_placed = true;
        m_placedText = text();
        QMetaObject::invokeMethod(
            this, [this] { PlaceSeparator(); }, Qt::QueuedConnection);
    }
    return QCheckBox::event(event);
}

void CCheckBoxSeparator::resizeEvent(QResizeEvent* event)
{
    QCheckBox::resizeEvent(event);
    // A box anchored on the left that only grows gets no move, so its line follows the size
    // here too.
    PlaceSeparator();
}

void CCheckBoxSeparator::moveEvent(QMoveEvent* event)
{
    QCheckBox::moveEvent(event);
    PlaceSeparator();
}
