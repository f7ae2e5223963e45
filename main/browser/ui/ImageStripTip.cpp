/*
 * Shows a tip window beside a grid widget once the pointer has rested over an item. Pointer moves
 * passed to OnMouseMove restart a single-shot timer; when it fires, OnHoverTimer finds the item
 * under the stored point, composes its text and passes it to Show, which measures, places and
 * displays the window. An event filter on the grid hides the tip on input or loss of focus. No tip
 * appears from hovering until both SetHitTest and SetBrowser have supplied their parts.
 */
#include "main/browser/ui/ImageStripTip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "main/browser/BrowserHost.h"
#include "main/browser/TipText.h"
#include "main/core/ui/InPlaceEdit.h"

namespace {

// Room kept free at the screen's right and bottom edges.
constexpr int kScreenMargin = 8;
// The tip's top below the pointer's hot spot, clear of the arrow.
constexpr int kBelowPointer = 16;
// Text inset from the window's left and top edges.
constexpr int kInsetX = 3;
constexpr int kInsetY = 1;

}  // namespace

CImageStripTip::CImageStripTip(QWidget* grid)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_grid(grid)
{
    // Showing the tip must not take activation from the grid: the FocusOut or WindowDeactivate
    // that followed would reach eventFilter and hide the tip at once.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(QToolTip::font());
    setPalette(QToolTip::palette());
    m_hoverTimer.setSingleShot(true);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CImageStripTip::OnHoverTimer);
    if (grid) grid->installEventFilter(this);
}

CImageStripTip::~CImageStripTip()
{
    if (m_grid) m_grid->removeEventFilter(this);
}

void CImageStripTip::SetHitTest(
    std::function<CThumbnailList::Item(const QPoint& gridPoint)> hitTest)
{
    m_hitTest = std::move(hitTest);
}

void CImageStripTip::SetBrowser(IImageBrowser* browser) { m_browser = browser; }

void CImageStripTip::SetShowTooltips(bool show, int delayMs)
{
    m_showTooltips = show;
    // A negative delay becomes 0, which fires on the next pass of the event loop. A timer already
    // running keeps its old interval; the new one applies from the next pointer move.
    m_hoverDelay = std::max(delayMs, 0);
    if (!show) HideTip();
}

void CImageStripTip::OnMouseMove(const QPoint& gridPoint)
{
    if (!m_grid) return;
    const QPoint cursor = m_grid->mapToGlobal(gridPoint);
    // m_lastCursor is where the timer last tried to show a tip, so jitter of up to 2 pixels on
    // either axis leaves a visible tip standing.
    if (isVisible() && (std::abs(cursor.x() - m_lastCursor.x()) > 2 ||
                        std::abs(cursor.y() - m_lastCursor.y()) > 2))
        hide();
    // A repeated move event at the spot already tried must not start another attempt there.
    if (cursor == m_lastCursor) return;
    m_hoverTimer.stop();
    m_point = gridPoint;
    if (m_showTooltips && m_grid->isActiveWindow()) m_hoverTimer.start(m_hoverDelay);
}

void CImageStripTip::HideTip()
{
    m_hoverTimer.stop();
    if (isVisible()) hide();
}

bool CImageStripTip::IsTipVisible() const { return isVisible(); }

void CImageStripTip::OnHoverTimer()
{
    m_hoverTimer.stop();
    if (!m_grid || !m_browser || !m_hitTest) return;
    const auto canShow = [this] { return m_grid->isActiveWindow() && m_grid->isVisible(); };
    if (!canShow() || qobject_cast<CInPlaceEdit*>(QApplication::focusWidget())) return;
    if (QGuiApplication::mouseButtons() != Qt::NoButton ||
        QGuiApplication::keyboardModifiers() != Qt::NoModifier)
        return;

    const QPoint cursor = m_grid->mapToGlobal(m_point);
    // Recorded before the hit test, so a spot without an item also counts as tried and waits for
    // the pointer to move.
    m_lastCursor = cursor;
    if (QApplication::widgetAt(cursor) != m_grid.data() || !m_grid->rect().contains(m_point))
        return;
    const CThumbnailList::Item item = m_hitTest(m_point);
    if (!item || item->IsParentItem()) return;

    const std::string text =
        ComposeTipText(m_browser->Thumbnails(), item, m_browser->GetShowFolders());
    // Composing reads the disk; the browser may have gone inactive meanwhile.
    if (!m_grid || !canShow()) return;
    Show(QString::fromStdString(text), cursor.x(), cursor.y() + kBelowPointer, true);
}

// Limits are exclusive on the right and bottom. The rectangle is shifted first and narrowed only
// if it still does not fit: centred at x 1000 with width 200 and limits 0 to 1016, it starts as
// 900 to 1099 and moves left by 84 to 816 to 1015. With width 1200 at x 600 there is no room to
// shift, so it is cut at 1015.
QRect CImageStripTip::PlaceTip(int x, int y, int width, int height, bool centre, int leftLimit,
                               int rightLimit, int bottomLimit)
{
    QRect rect(x - (centre ? width / 2 : 0), y, width, height);
    if (rect.right() + 1 > rightLimit) {
        rect.translate(
            -std::clamp(rect.right() + 1 - rightLimit, 0, std::max(rect.left() - leftLimit, 0)), 0);
        rect.setRight(std::min(rect.right(), rightLimit - 1));
    }
    if (rect.left() < leftLimit) {
        rect.translate(
            std::clamp(leftLimit - rect.left(), 0, std::max(rightLimit - 1 - rect.right(), 0)), 0);
        rect.setLeft(std::max(rect.left(), leftLimit));
    }
    // The top stays put, below the pointer; only the height shrinks.
    if (rect.bottom() + 1 > bottomLimit) rect.setBottom(bottomLimit - 1);
    return rect;
}

void CImageStripTip::Show(const QString& text, int x, int y, bool centre, const QRect& hover)
{
    // A visible tip is never updated in place; it has to be hidden before new text can appear.
    if (isVisible() || QApplication::activeWindow() == nullptr) return;
    m_hoverRect = hover.isEmpty() ? QRect(x - 2, y - 2, 4, 4) : hover;
    m_text = text;

    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line + QLatin1Char(' ')));

    QScreen* screen = m_grid ? m_grid->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int leftLimit = m_grid ? m_grid->mapToGlobal(QPoint(0, 0)).x() : desktop.left();
    const int rightLimit = desktop.left() + desktop.width() - kScreenMargin;
    const int bottomLimit = desktop.top() + desktop.height() - kScreenMargin;

    // The huge height leaves wrapping limited by width alone, so the result gives the full text
    // height.
    const QRect measured =
        metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, text);
    m_windowRect =
        PlaceTip(x, y + 1, width, measured.height(), centre, leftLimit, rightLimit, bottomLimit);
    // m_windowRect holds the text area in screen co-ordinates. The window starts 3 pixels left of
    // it and 2 above, matching the offset paintEvent draws the text at.
    setGeometry(m_windowRect.left() - kInsetX, m_windowRect.top() - kInsetY - 1,
                m_windowRect.width() + kInsetX, m_windowRect.height() + kInsetX);
    show();
}

void CImageStripTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    // An outline one pixel wide extends one past the given width and height, hence the reduction.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(font());
    painter.drawText(QRect(kInsetX, kInsetY + 1, m_windowRect.width(), m_windowRect.height()),
                     Qt::TextWordWrap, m_text);
}

bool CImageStripTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid.data()) {
        switch (event->type()) {
            case QEvent::Leave:
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::FocusOut:
            case QEvent::Hide:
            case QEvent::WindowDeactivate:
                HideTip();
                break;
            case QEvent::EnabledChange:
                if (!m_grid->isEnabled()) HideTip();
                break;
            default:
                break;
        }
    }
    // The event is only observed, so the grid still handles it.
    return QWidget::eventFilter(watched, event);
}
