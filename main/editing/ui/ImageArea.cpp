/*
 * Shows a picture in a widget, zoomed, scrolled by bars and panned with the mouse. The offset of
 * an axis has two meanings: where the picture overflows the view it is the first visible column or
 * row in picture pixels, where the picture fits it is the negative centring margin in screen
 * pixels. SetZoom decides between the two for each axis, and the coordinate and drawing code
 * branches on the same overflow flags. Bar actions and pans both go through ScrollBy, which clamps
 * the offset and shifts or redraws the view. A paint puts background, picture and histogram
 * together in one shared buffer and copies the result to the screen.
 */
#include "main/editing/ui/ImageArea.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "imaging/image/QvImageQt.h"

int CImageArea::ToInt(double value)
{
    // A NaN would pass through the clamp, and converting it to int is undefined. The limit of 1e9
    // fits an int and leaves room for adding a margin or a width.
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

namespace {

int RoundToInt(double value) { return CImageArea::ToInt(std::round(value)); }

// The one render buffer of the process: created with the first image area at the size of the
// primary screen, grown only when a view is larger than that.
QImage& RenderBuffer(const QSize& need)
{
    static QImage buffer;
    if (buffer.isNull()) {
        QSize size(1, 1);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) size = screen->size();
        buffer = QImage(size.expandedTo(need).expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    } else if (need.width() > buffer.width() || need.height() > buffer.height()) {
        // Each direction grows on its own: a buffer of 1920 x 1080 asked for 1000 x 1200 becomes
        // 1920 x 1200. The old content is lost, which does no harm because a paint fills the area
        // it copies.
        buffer = QImage(buffer.size().expandedTo(need), QImage::Format_RGB32);
    }
    return buffer;
}

// One direction of DrawImage: which picture span goes to which screen span.
struct Span
{
    // The source values are in picture pixels, the target values in screen pixels; both may be
    // fractions.
    double source = 0;
    double sourceLength = 0;
    double target = 0;
    double targetLength = 0;
};

Span SpanOf(bool overflow, double offset, double zoom, double size, int viewStart, int viewEnd,
            int destination)
{
    Span s;
    if (overflow) {
        // With offset 100, zoom 2 and a view from 0 to 400, the source starts at column 100, is
        // 200 columns long and fills 400 screen pixels.
        s.source = offset + viewStart / zoom;
        s.sourceLength = (viewEnd - viewStart) / zoom;
        s.target = destination;
        s.targetLength = viewEnd - viewStart;
        // Deep zooms: at least one picture pixel, spread over as many screen pixels as it
        // covers.
        if (s.sourceLength < 1) {
            // At zoom 500 a view of 400 pixels shows 0.8 of a column. The factor is 1.25, so one
            // whole column is spread over 500 screen pixels and the scale stays the same.
            const double factor = s.sourceLength > 0 ? 1 / s.sourceLength : 1e9;
            s.sourceLength = 1;
            s.targetLength *= factor;
        }
    } else {
        s.source = 0;
        s.sourceLength = size;
        // The offset is the negative margin here, so subtracting it moves the picture inwards: an
        // offset of -50 puts the left edge at 50.
        s.target = destination + viewStart - offset;
        s.targetLength = size * zoom;
    }
    return s;
}

// Cuts a span to the screen range [low, high) and to the picture [0, size), keeping the
// mapping between them, so that only what is seen is resampled.
bool ClipSpan(Span& s, double low, double high, double size)
{
    // Written as negations so that NaN lengths are refused too; the division below needs both
    // lengths above zero.
    if (!(s.sourceLength > 0) || !(s.targetLength > 0)) return false;
    // Screen pixels for one picture pixel. All later cuts are made on the screen side and carried
    // back to the picture with this factor, which keeps the scale.
    const double k = s.targetLength / s.sourceLength;
    double t0 = s.target, t1 = s.target + s.targetLength;
    // The picture's own edges on screen.
    t0 = std::max(t0, s.target + (0 - s.source) * k);
    t1 = std::min(t1, s.target + (size - s.source) * k);
    t0 = std::max(t0, low);
    t1 = std::min(t1, high);
    // Nothing is left to draw. Otherwise, a column spread over 500 pixels and cut at 400 keeps 400
    // / 500 = 0.8 of its source length.
    if (!(t1 > t0)) return false;
    const double source = s.source + (t0 - s.target) / k;
    s.sourceLength = (t1 - t0) / k;
    s.source = source;
    s.target = t0;
    s.targetLength = t1 - t0;
    return true;
}

}  // namespace

CImageArea::CImageArea(QWidget* parent) : QWidget(parent)
{
    // Painting covers every pixel, so the background is never erased apart (no flicker).
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are delivered without a pressed button as well.
    setMouseTracking(true);
    (void)RenderBuffer(QSize(1, 1));
}

CImageArea::~CImageArea() = default;

// The view is the widget less the strips of the scroll bars, and never negative, even when the
// widget is smaller than a bar.
double CImageArea::ViewWidth() const { return std::max(0, width() - m_barAcross); }
double CImageArea::ViewHeight() const { return std::max(0, height() - m_barDown); }

double CImageArea::PictureWidth() const { return GetImage().width(); }
double CImageArea::PictureHeight() const { return GetImage().height(); }

void CImageArea::SetBackgroundColor(const QColor& colour)
{
    m_background = colour;
    update();
}

QRect CImageArea::GetViewRect() const { return {0, 0, ToInt(ViewWidth()), ToInt(ViewHeight())}; }

QRect CImageArea::GetPictureRect() const
{
    if (GetImage().isNull()) return {};
    // Without a painter DrawImage only works out the rectangle, so this answer cannot differ from
    // what a paint uses.
    return DrawImage(nullptr, GetViewRect(), 0, 0);
}

double CImageArea::GetFitZoom() const
{
    // Without a picture or a visible area there is no ratio to take; 1.0 keeps a zero or infinite
    // zoom away from the callers.
    if (GetImage().isNull() || ViewWidth() <= 0 || ViewHeight() <= 0) return 1.0;
    // The smaller ratio makes both directions fit: a picture of 1600 x 900 in a view of 800 x 600
    // gives 0.5 and 0.667, so 0.5 is taken before the margin divides it.
    return std::min(ViewWidth() / PictureWidth(), ViewHeight() / PictureHeight()) / m_fitMargin;
}

void CImageArea::PictureChanged()
{
    // QPainter samples any format in place, so the picture is drawn as it is: a converted copy
    // would cost a second picture's memory and a pass over every pixel at each edit.
    if (GetImage().isNull()) {
        // Only the loss of the picture is handled here. With a picture present, the overflow flags
        // and offsets stay as they are until SetZoom runs again.
        m_overflowX = m_overflowY = false;
        UpdateScrollBars();
        update();
    }
}

// Coordinates ---------------------------------------------------------------------------------

double CImageArea::ScreenToImageX(double x, double zoom) const
{
    // A zoom of zero or less asks for the current one.
    const double z = zoom > 0 ? zoom : m_zoom;
    if (m_overflowX) return m_offsetX + x / z;
    // On a fitting axis -1 means before the picture and -2 beyond it. With offset -50, a view of
    // 800 and zoom 0.5, x = 20 gives -1, x = 760 gives -2 and x = 150 gives column 200.
    if (x < -m_offsetX) return -1;
    if (x > m_offsetX + ViewWidth()) return -2;
    return (x + m_offsetX) / z;
}

double CImageArea::ScreenToImageY(double y, double zoom) const
{
    const double z = zoom > 0 ? zoom : m_zoom;
    if (m_overflowY) return m_offsetY + y / z;
    if (y < -m_offsetY) return -1;
    if (y > m_offsetY + ViewHeight()) return -2;
    return (y + m_offsetY) / z;
}

double CImageArea::ImageToScreenX(double i, double zoom) const
{
    const double z = zoom > 0 ? zoom : m_zoom;
    // The inverse of ScreenToImageX inside the picture: with offset -50 and zoom 0.5, column 200
    // of a fitting picture lands at 100 + 50 = 150.
    return m_overflowX ? z * (i - m_offsetX) : z * i - m_offsetX;
}

double CImageArea::ImageToScreenY(double i, double zoom) const
{
    const double z = zoom > 0 ? zoom : m_zoom;
    return m_overflowY ? z * (i - m_offsetY) : z * i - m_offsetY;
}

void CImageArea::CentreX()
{
    // On a fitting axis the offset holds the margin set by SetZoom and must not be replaced.
    if (!m_overflowX) return;
    // The hidden part of the picture, shared equally between both sides: 1000 columns at zoom 2 in
    // a view of 800 hide 600, so the view starts at column 300.
    double x = PictureWidth() - ViewWidth() / m_zoom;
    if (std::abs(x) < 0.1) x = 0;
    m_offsetX = x / 2;
}

void CImageArea::CentreY()
{
    if (!m_overflowY) return;
    double y = PictureHeight() - ViewHeight() / m_zoom;
    if (std::abs(y) < 0.1) y = 0;
    m_offsetY = y / 2;
}

void CImageArea::ClampX()
{
    if (!m_overflowX) return;
    if (m_offsetX < 0) m_offsetX = 0;
    if (m_offsetX + ViewWidth() / m_zoom > PictureWidth() - 1)
        m_offsetX = PictureWidth() - 1 - ViewWidth() / m_zoom;
    // A picture wider than the view by less than a pixel would otherwise start left of its
    // first column.
    if (m_offsetX < 0) m_offsetX = 0;
}

void CImageArea::ClampY()
{
    if (!m_overflowY) return;
    if (m_offsetY < 0) m_offsetY = 0;
    if (m_offsetY + ViewHeight() / m_zoom > PictureHeight() - 1)
        m_offsetY = PictureHeight() - 1 - ViewHeight() / m_zoom;
    // Needed a second time for the reason given in ClampX: the limit above can itself be negative.
    if (m_offsetY < 0) m_offsetY = 0;
}

void CImageArea::KeepCentreX(double previousZoom)
{
    // Keeps the picture point in the middle of the view where it is. From zoom 2 to 4 in a view of
    // 800, offset 300 becomes 300 + 200 - 100 = 400, and column 500 stays in the middle. m_zoom
    // must already hold the new value.
    m_offsetX = m_offsetX + (ViewWidth() / 2) / previousZoom - (ViewWidth() / 2) / m_zoom;
}

void CImageArea::KeepCentreY(double previousZoom)
{
    m_offsetY = m_offsetY + (ViewHeight() / 2) / previousZoom - (ViewHeight() / 2) / m_zoom;
}

QRect CImageArea::SnapRectToPixels(QRect& screen) const
{
    if (GetImage().isNull()) return {};
    auto toImage = [](double v, double size) {
        // Turns the two marks for outside the picture into its near and far edge.
        if (v == -1) return 0.0;
        if (v == -2) return size;
        return std::clamp(v, 0.0, size);
    };
    const double w = PictureWidth(), h = PictureHeight();
    // The rectangle grows outwards to whole picture pixels: edges at 10.3 and 20.1 become 10 and
    // 21. The caller's screen rectangle is then replaced by the one those pixels cover.
    const int left = ToInt(std::floor(toImage(ScreenToImageX(screen.x()), w)));
    const int top = ToInt(std::floor(toImage(ScreenToImageY(screen.y()), h)));
    const int right = ToInt(std::ceil(toImage(ScreenToImageX(screen.x() + screen.width()), w)));
    const int bottom = ToInt(std::ceil(toImage(ScreenToImageY(screen.y() + screen.height()), h)));
    const int sl = ToInt(std::floor(ImageToScreenX(left)));
    const int st = ToInt(std::floor(ImageToScreenY(top)));
    const int sr = ToInt(std::ceil(ImageToScreenX(right)));
    const int sb = ToInt(std::ceil(ImageToScreenY(bottom)));
    screen = QRect(sl, st, sr - sl, sb - st);
    // The far edges are exclusive while QRect takes its last column and row, so edges 10 and 21
    // give columns 10 to 20.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void CImageArea::InvalidateImageRect(const QRect& picture)
{
    if (GetImage().isNull() || picture.isEmpty()) return;
    const int left = ToInt(std::floor(ImageToScreenX(picture.left())));
    const int top = ToInt(std::floor(ImageToScreenY(picture.top())));
    // QRect::right() is the last column itself; its outer edge on screen is where the next column
    // starts.
    const int right = ToInt(std::ceil(ImageToScreenX(picture.right() + 1)));
    const int bottom = ToInt(std::ceil(ImageToScreenY(picture.bottom() + 1)));
    const QRect screen = QRect(left, top, right - left, bottom - top) & GetViewRect();
    if (!screen.isEmpty()) repaint(screen);
}

// Zoom ----------------------------------------------------------------------------------------

void CImageArea::FitToWindow() { SetZoom(GetFitZoom()); }

void CImageArea::SetZoom(double zoom, bool keepOffsets)
{
    // Other code divides by m_zoom, so zero, negative, NaN and infinite values never get in.
    if (GetImage().isNull() || !(zoom > 0) || !std::isfinite(zoom)) return;
    const double previous = m_zoom;
    // Set before the offsets are worked out, because the centring, keeping and clamping methods
    // read the new zoom from here.
    m_zoom = zoom;
    auto direction = [&](double view, double size, double& offset, bool& overflow, auto centre,
                         auto keepCentre) {
        // The conversion cuts off the fraction, so a picture less than one screen pixel too large
        // still counts as fitting.
        const int d = ToInt(view - size * zoom);
        if (d >= 0) {
            // Fitting: the offset is the centring margin whatever was asked.
            overflow = false;
            offset = -(d / 2);
            return;
        }
        overflow = true;
        // The offsets already stored are wanted; the clamps below still bring them into range.
        if (keepOffsets) return;
        // A positive offset means that the axis was already scrolled, so its middle is kept. Zero
        // or a negative margin left from a fitting picture has no position worth keeping, and the
        // picture is centred.
        if (offset > 0)
            (this->*keepCentre)(previous);
        else
            (this->*centre)();
    };
    direction(ViewWidth(), PictureWidth(), m_offsetX, m_overflowX, &CImageArea::CentreX,
              &CImageArea::KeepCentreX);
    direction(ViewHeight(), PictureHeight(), m_offsetY, m_overflowY, &CImageArea::CentreY,
              &CImageArea::KeepCentreY);
    ClampX();
    ClampY();
    UpdateScrollBars();
    repaint();
}

void CImageArea::MoveOffsets(double x, double y)
{
    if (GetImage().isNull()) return;
    // The clamps below act only on overflowing axes. On a fitting axis the value is taken as
    // passed, so pass the present offset there to keep the margin.
    m_offsetX = x;
    m_offsetY = y;
    ClampX();
    ClampY();
    UpdateScrollBars();
    update();
}

// Scroll bars ---------------------------------------------------------------------------------

void CImageArea::ShowScrollBars(bool show)
{
    if (show == ScrollBarsShown()) return;
    if (show) {
        m_hBar = new QScrollBar(Qt::Horizontal, this);
        m_hBar->setObjectName(QString::number(kHorizontalBarId));
        m_vBar = new QScrollBar(Qt::Vertical, this);
        m_vBar->setObjectName(QString::number(kVerticalBarId));
        for (QScrollBar* bar : {m_hBar, m_vBar}) {
            bar->installEventFilter(this);
            connect(bar, &QAbstractSlider::actionTriggered, this,
                    [this, bar](int action) { OnBarAction(bar, action); });
            connect(bar, &QAbstractSlider::sliderReleased, this, [this] { EndBarScrolling(); });
            bar->show();
        }
    } else {
        // Deleting the bars also ends their connections. Both pointers are cleared together, since
        // other methods test m_hBar for the pair.
        delete m_hBar;
        delete m_vBar;
        m_hBar = m_vBar = nullptr;
        m_barScrolling = false;
    }
    // Has to come before SetZoom, which reads the view size that the bar strips determine.
    LayoutScrollBars();
    if (GetImage().isNull())
        update();
    else
        SetZoom(m_zoom);
}

void CImageArea::LayoutScrollBars()
{
    // Without bars the strips are zero and the view is the whole widget.
    m_barAcross = m_barDown = 0;
    if (!m_hBar) return;
    m_barAcross = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_vBar);
    m_barDown = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_hBar);
    m_hBar->setGeometry(0, height() - m_barDown, std::max(0, width() - m_barAcross), m_barDown);
    m_vBar->setGeometry(width() - m_barAcross, 0, m_barAcross, std::max(0, height() - m_barDown));
}

void CImageArea::UpdateScrollBars()
{
    if (!m_hBar) return;
    auto set = [&](QScrollBar* bar, bool overflow, double size, double view, double offset) {
        bar->setEnabled(overflow);
        if (!overflow) return;
        // The bars count in screen pixels: 1000 columns at zoom 2 in a view of 800 give a range of
        // 0 to 1200, and offset 300 stands at 600.
        const int maximum = ToInt(size * m_zoom);
        const int page = ToInt(view);
        // The bar's range is that of its position: from 0 to the end less one page.
        bar->setRange(0, std::max(0, maximum - page));
        bar->setPageStep(std::max(1, page));
        // setValue does not emit actionTriggered, so placing the bar here does not start another
        // scroll.
        bar->setValue(ToInt(offset * m_zoom));
    };
    set(m_hBar, m_overflowX, PictureWidth(), ViewWidth(), m_offsetX);
    set(m_vBar, m_overflowY, PictureHeight(), ViewHeight(), m_offsetY);
}

void CImageArea::OnBarAction(QScrollBar* bar, int action)
{
    if (GetImage().isNull()) return;
    const bool horizontal = bar == m_hBar;
    // The first action of a series takes the histogram box away and announces the start with a
    // zero shift; EndBarScrolling closes the series.
    if (!m_barScrolling) {
        EraseOverlay();
        OnScrolled(0, 0);
        m_barScrolling = true;
    }
    // The bar still holds its position from before the action.
    const int minimum = bar->minimum();
    const int end = bar->maximum();
    const int position = bar->value();
    const int span = end - minimum;
    // A step is a hundredth of the range, with fallbacks so that short ranges still move: a range
    // of 50 gives 0 and then 5, a range of 5 gives 5.
    int step = span / 100;
    if (step == 0) step = span / 10;
    if (step == 0) step = span;
    const double offset = horizontal ? m_offsetX : m_offsetY;
    double move = 0;
    bool full = true;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            if (position > minimum) move = -std::min(step, position - minimum);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            if (position < end) move = std::min(step, end - position);
            break;
        case QAbstractSlider::SliderPageStepSub:
            // A page is three steps. It may reach past the end, because ScrollBy clamps the
            // offset.
            if (position > minimum) move = -3.0 * step;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            if (position < end) move = 3.0 * step;
            break;
        case QAbstractSlider::SliderMove:
            // The distance from the present offset to the dragged position, in screen pixels:
            // position 700 with offset 300 at zoom 2 gives 100.
            move = m_zoom * (bar->sliderPosition() / m_zoom - offset);
            full = false;
            break;
        case QAbstractSlider::SliderToMinimum:
            if (position > minimum) move = -offset * m_zoom;
            break;
        case QAbstractSlider::SliderToMaximum:
            // Deliberately more than the way left; the clamp in ScrollBy stops at the end.
            if (position < end) move = end;
            break;
        default:
            break;
    }
    const int d = ToInt(move);
    if (d != 0) (void)ScrollBy(horizontal ? d : 0, horizontal ? 0 : d, full);
    // ScrollBy put the bar at the offset; the action's own position must not override it.
    bar->setSliderPosition(ToInt((horizontal ? m_offsetX : m_offsetY) * m_zoom));
    // An action without a held button (wheel, keys, a program) is a series of its own.
    if (!bar->isSliderDown() && QGuiApplication::mouseButtons() == Qt::NoButton) EndBarScrolling();
}

void CImageArea::EndBarScrolling()
{
    // A button release can arrive here through both the event filter and sliderReleased; the flag
    // lets only the first one end the series.
    if (!m_barScrolling) return;
    m_barScrolling = false;
    OnScrollEnd();
    repaint();
}

bool CImageArea::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_hBar || watched == m_vBar) && event->type() == QEvent::MouseButtonRelease) {
        // The release ends a series of arrow or page clicks; the bar sees it afterwards.
        QMetaObject::invokeMethod(
            this, [this] { EndBarScrolling(); }, Qt::QueuedConnection);
    }
    // The event is passed on, so the bar still handles its own release.
    return QWidget::eventFilter(watched, event);
}

// Scrolling and panning -----------------------------------------------------------------------

bool CImageArea::ScrollBy(int dx, int dy, bool fullRedraw)
{
    if (GetImage().isNull()) return false;
    if (!m_overflowX) dx = 0;
    if (!m_overflowY) dy = 0;
    if (dx == 0 && dy == 0) return false;
    auto move = [&](int d, double& offset, void (CImageArea::*clamp)()) {
        if (d == 0) return 0;
        const double previous = offset;
        offset += d / m_zoom;
        (this->*clamp)();
        const double moved = offset - previous;
        // A move of less than one picture pixel is taken back. At zoom 4 a mouse step of 3 is 0.75
        // of a pixel and is refused; FollowPan then keeps its start point until the sum is large
        // enough.
        if (std::abs(moved) < 1) {
            offset = previous;
            return 0;
        }
        // The shift really made, which is smaller than the one asked for when the clamp cut it.
        return RoundToInt(moved * m_zoom);
    };
    const double previousX = m_offsetX, previousY = m_offsetY;
    const int sx = move(dx, m_offsetX, &CImageArea::ClampX);
    const int sy = move(dy, m_offsetY, &CImageArea::ClampY);
    const bool moved = m_offsetX != previousX || m_offsetY != previousY;
    if (!moved) return false;
    if (m_hBar) {
        if (m_overflowX) m_hBar->setValue(ToInt(m_offsetX * m_zoom));
        if (m_overflowY) m_vBar->setValue(ToInt(m_offsetY * m_zoom));
    }
    if (!isVisible()) return true;
    if (sx == 0 && sy == 0) {
        // At a small zoom a move of a few picture pixels clamped at the edge may round to no
        // screen pixel; the picture moved all the same.
        update();
        return true;
    }
    if (fullRedraw) {
        update();
    } else {
        // The box belongs to the view, not to the picture: it must not move with the pixels.
        if (!m_histogramBox.isEmpty()) EraseOverlay();
        const QRect view = GetViewRect();
        // Moving on to the right in the picture shifts the pixels to the left, hence the signs.
        // The rectangle keeps the shift inside the view.
        scroll(-sx, -sy, view);
        // Beside the uncovered strips, the seam where resampling of the shifted pixels and of
        // the new ones meet is drawn again.
        const int seam = std::max(1, RoundToInt(m_zoom));
        const int W = view.width(), H = view.height();
        // With a view 800 wide, a shift of 10 and zoom 2, the seam is 2 and the strip from 788 to
        // 800 is drawn again.
        if (sx > 0) update(QRect(W - sx - seam, 0, sx + seam, H));
        if (sx < 0) update(QRect(0, 0, -sx + seam, H));
        if (sy > 0) update(QRect(0, H - sy - seam, W, sy + seam));
        if (sy < 0) update(QRect(0, 0, W, -sy + seam));
    }
    OnScrolled(sx, sy);
    return true;
}

void CImageArea::BeginPan(QPoint point)
{
    // A picture that fits in both directions has nowhere to go, so no pan starts.
    if (!m_overflowX && !m_overflowY) return;
    EraseOverlay();
    OnScrolled(0, 0);
    m_panning = true;
    m_panLast = point;
    setCursor(Qt::ClosedHandCursor);
}

void CImageArea::FollowPan(QPoint point)
{
    if (!m_panning) return;
    // Small movements add up: the kept position moves only when the picture did.
    if (ScrollBy(m_panLast.x() - point.x(), m_panLast.y() - point.y(), false)) m_panLast = point;
}

void CImageArea::EndPan()
{
    if (!m_panning) return;
    m_panning = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Painting the whole view lets paintEvent bring back the histogram box and replaces the
    // shifted pixels with freshly resampled ones.
    repaint();
    QApplication::restoreOverrideCursor();
    OnScrollEnd();
}

void CImageArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !GetImage().isNull())
        BeginPan(event->position().toPoint());
    else
        QWidget::mousePressEvent(event);
}

void CImageArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning)
        FollowPan(event->position().toPoint());
    else
        QWidget::mouseMoveEvent(event);
}

void CImageArea::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a pan does not end it.
    if (m_panning && event->button() == Qt::LeftButton)
        EndPan();
    else
        QWidget::mouseReleaseEvent(event);
}

// Receives 0, 0 when a pan or a bar series starts, then the screen shift of the moves that
// ScrollBy draws.
void CImageArea::OnScrolled(int, int) {}

void CImageArea::OnScrollEnd() {}

// Histogram -----------------------------------------------------------------------------------

void CImageArea::ShowHistogram(bool show)
{
    m_showHistogram = show;
    if (show)
        RefreshHistogram();
    else
        update();
}

void CImageArea::RefreshHistogram()
{
    // Nothing is computed while the histogram is hidden, so ShowHistogram sets the flag first and
    // then calls this.
    if (!m_showHistogram) return;
    m_histogram.Clear();
    if (!GetImage().isNull()) {
        const std::unique_ptr<CqvImage> picture = Color8FromQImage(GetImage());
        if (picture) {
            m_histogram.Compute(picture.get(), false);
            m_histogram.Normalize(128);
        }
    }
    update();
}

void CImageArea::EraseOverlay()
{
    if (!m_showHistogram || m_histogramBox.isEmpty()) return;
    // Set before the repaint, or DrawOverlay would put the box straight back. The repaint covers
    // only the box, so the flag lasts until a paint of the whole view.
    m_overlayErased = true;
    const QRect box = m_histogramBox;
    m_histogramBox = QRect();
    if (isVisible()) repaint(box);
}

// Painting ------------------------------------------------------------------------------------

QRect CImageArea::DrawImage(QPainter* painter, const QRect& view, int x, int y) const
{
    const QImage& picture = GetImage();
    if (picture.isNull()) return {};
    const double w = PictureWidth(), h = PictureHeight();
    Span sx = SpanOf(m_overflowX, m_offsetX, m_zoom, w, view.x(), view.x() + view.width(), x);
    Span sy = SpanOf(m_overflowY, m_offsetY, m_zoom, h, view.y(), view.y() + view.height(), y);
    // Whole screen pixels.
    sx.target = std::round(sx.target);
    sx.targetLength = std::round(sx.targetLength);
    sy.target = std::round(sy.target);
    sy.targetLength = std::round(sy.targetLength);
    // The whole extent of the picture on screen, taken before clipping; at deep zooms it can reach
    // beyond the view.
    const QRect covered(RoundToInt(sx.target), RoundToInt(sy.target), RoundToInt(sx.targetLength),
                        RoundToInt(sy.targetLength));
    if (!painter) return covered;
    // Only the part inside the view is resampled, however large the zoom makes the rest.
    if (!ClipSpan(sx, x, x + view.width(), w) || !ClipSpan(sy, y, y + view.height(), h))
        return covered;
    painter->drawImage(QRectF(sx.target, sy.target, sx.targetLength, sy.targetLength), picture,
                       QRectF(sx.source, sy.source, sx.sourceLength, sy.sourceLength));
    return covered;
}

// Runs after the plain background fill and before the picture, which covers whatever is drawn
// beneath it.
void CImageArea::DrawBackground(QPainter&, const QRect&) {}

void CImageArea::DrawOverlay(QPainter& painter, const QRect& view, const QRect&)
{
    if (!m_showHistogram || m_overlayErased) return;
    if (!m_histogram.GetChannels(QV_HISTOGRAM_SHOW_LUMINANCE, nullptr, nullptr, nullptr, nullptr))
        return;
    // The small graph squeezes the 256 bins into half the columns at half the height.
    const bool small = view.width() <= 400;
    const int graphW = small ? 127 : 255;
    const int graphH = small ? 64 : 128;
    const int right = view.x() + view.width(), bottom = view.y() + view.height();
    // Leaves 8 pixels around the graph: in a view 400 wide the box runs from 257 to 399 and the
    // graph from 265 up to 392.
    const QRect box(QPoint(right - graphW - 16, bottom - graphH - 16),
                    QPoint(right - 1, bottom - 1));
    painter.fillRect(box, Qt::black);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    (void)m_histogram.Draw(painter, QV_HISTOGRAM_SHOW_LUMINANCE, right - graphW - 8, bottom - 8,
                           graphW, graphH, small);
    // Remembered for EraseOverlay, and for ScrollBy, which must remove the box before shifting
    // pixels.
    m_histogramBox = box;
}

void CImageArea::paintEvent(QPaintEvent* event)
{
    m_histogramBox = QRect();
    QPainter out(this);
    const QRect view = GetViewRect();
    if (m_hBar)
        out.fillRect(
            QRect(view.width(), view.height(), width() - view.width(), height() - view.height()),
            palette().button());
    if (GetImage().isNull()) {
        out.fillRect(view, m_background);
        return;
    }
    // A paint of the whole view brings back a histogram box that a pan or scroll took away.
    if ((QRegion(view) - event->region()).isEmpty()) m_overlayErased = false;
    // Only the bounding rectangle of the damaged part is composed and copied.
    const QRect area = (event->region() & view).boundingRect();
    if (area.isEmpty()) return;
    QImage& buffer = RenderBuffer(view.size());
    {
        QPainter dc(&buffer);
        // The buffer is shared between the views and may hold another one's pixels outside this
        // area.
        dc.setClipRect(area);
        dc.fillRect(area, m_background);
        DrawBackground(dc, view);
        dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRect picture = DrawImage(&dc, view, 0, 0);
        dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
        DrawOverlay(dc, view, picture);
    }
    // One transfer to the screen.
    out.drawImage(area.topLeft(), buffer, area);
}

void CImageArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutScrollBars();
    // The same zoom set again works out fit, margins and bar ranges for the new size, after the
    // bar strips have been laid out.
    if (!GetImage().isNull()) SetZoom(m_zoom);
}
