/*
 * Folds and unfolds the part of a dialog between this header and a chosen last control, in one of
 * two ways picked by SectionLayout(). Without a box layout the controls' rectangles are changed
 * directly; with one the controls are hidden and the layout closes the gap, a spacer keeping their
 * room during the animation. Both build a map of moves, run Animate and switch m_bCollapsed only
 * afterwards. Animate handles events between frames, so the separator can be destroyed inside it,
 * and both check for that before touching a member again. SetLastControl has to come first: a
 * section height of 0 makes Collapse and Expand return at once.
 */
#include "main/core/ui/SectionSeparator.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QThread>

#include "framework/ResourceUi.h"
#include "playback/UxThemeLoader.h"
#include "main/core/ui/Separator.h"

namespace {

// Gap left between the separator and the last control when the section is folded.
constexpr int kFoldedGap = 5;

// The integer part of v + 0.5.
int Round(double v) { return static_cast<int>(v + 0.5); }

// Searches depth first through nested layouts. Of a container widget only its own id is compared,
// not the ids of the controls inside it.
bool LayoutHoldsControl(QLayout* layout, int id)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget(); widget && ControlId(widget) == id) return true;
        if (QLayout* inner = item->layout(); inner && LayoutHoldsControl(inner, id)) return true;
    }
    return false;
}

// A widget is taken whole, since hiding it hides its children as well; a nested layout cannot be
// hidden itself, so its items are collected one by one.
void CollectWidgets(QLayoutItem* item, std::vector<QWidget*>& widgets)
{
    if (QWidget* widget = item->widget()) {
        widgets.push_back(widget);
    } else if (QLayout* inner = item->layout()) {
        for (int i = 0; i < inner->count(); ++i) CollectWidgets(inner->itemAt(i), widgets);
    }
}

}  // namespace

CSectionSeparator::CSectionSeparator(QWidget* parent) : CSectionSeparator(QString(), parent) {}

CSectionSeparator::CSectionSeparator(const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
{
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    setFont(bold);
}

CSectionSeparator::~CSectionSeparator()
{
    RemovePlaceholder();
    m_hiddenControls.clear();
}

QWidget* CSectionSeparator::Dialog() const { return SectionLayout() ? window() : parentWidget(); }

QBoxLayout* CSectionSeparator::SectionLayout() const
{
    QWidget* parent = parentWidget();
    auto* layout = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
    // The separator must be a direct item of the parent's box layout. In a nested layout indexOf
    // gives -1, and the section is then treated as placed by hand.
    if (!layout || layout->indexOf(const_cast<CSectionSeparator*>(this)) < 0) return nullptr;
    return layout;
}

// The range is half open: with the header at index 2 and the last control at 5 it is {3, 5}, items
// 3 and 4. {0, 0} means that no section was found; a found one starts at 1 or later, because the
// header comes before it.
std::pair<int, int> CSectionSeparator::LayoutSectionRange() const
{
    QBoxLayout* layout = SectionLayout();
    if (!layout || m_nLastControl == 0) return {0, 0};
    const int header = layout->indexOf(const_cast<CSectionSeparator*>(this));
    for (int i = header + 1; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item == m_placeholder) continue;
        const QWidget* widget = item->widget();
        if ((widget && ControlId(widget) == m_nLastControl) ||
            (item->layout() && LayoutHoldsControl(item->layout(), m_nLastControl)))
            return {header + 1, i};
    }
    return {0, 0};
}

std::vector<QWidget*> CSectionSeparator::LayoutSectionWidgets() const
{
    std::vector<QWidget*> widgets;
    QBoxLayout* layout = SectionLayout();
    const auto [first, end] = LayoutSectionRange();
    for (int i = first; layout && i < end; ++i)
        if (layout->itemAt(i) != m_placeholder) CollectWidgets(layout->itemAt(i), widgets);
    return widgets;
}

void CSectionSeparator::SetLastControl(int id)
{
    // The height is measured here, so controls placed by hand need their final positions before
    // this call.
    m_nLastControl = id;
    (void)ComputeSectionHeight();
}

int CSectionSeparator::ComputeSectionHeight()
{
    if (QBoxLayout* layout = SectionLayout()) {
        // What the layout gives the items between the header and the last control: their
        // height and the spacing after each. Folding measures it again exactly.
        int height = 0;
        const auto [first, end] = LayoutSectionRange();
        for (int i = first; i < end; ++i) {
            QLayoutItem* item = layout->itemAt(i);
            // Hidden controls count as empty. Measuring therefore belongs to the unfolded state: a
            // folded section would come out as 0, and Expand does nothing at 0.
            if (item == m_placeholder || item->isEmpty()) continue;
            // spacing() can be -1 when the style gives no single value, hence the lower limit of
            // 0.
            height += item->sizeHint().height() + std::max(0, layout->spacing());
        }
        m_nSectionHeight = height;
        return height;
    }
    int top = 0;
    int bottom = 0;
    GetSectionRange(top, bottom);
    // A last control above the separator leaves no section rather than one of negative height.
    m_nSectionHeight = std::max(0, bottom - (y() + height()) - kFoldedGap);
    return m_nSectionHeight;
}

void CSectionSeparator::GetSectionRange(int& top, int& bottom)
{
    top = y();
    QWidget* parent = parentWidget();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge: 199
    // becomes 200 in a parent 200 high without margins.
    bottom = parent ? parent->contentsRect().bottom() + 1 : top;
    if (!parent) return;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Id 0 stands for no last control and must not match a widget that happens to have that
        // id; the section then reaches to the parent's bottom.
        if (widget && !widget->isWindow() && ControlId(widget) == m_nLastControl &&
            m_nLastControl != 0) {
            bottom = widget->y();
            return;
        }
    }
}

QWidget* CSectionSeparator::BeginPlacedFold(int& top, int& bottom)
{
    QWidget* dialog = parentWidget();
    if (!dialog) return nullptr;
    // The caller has to clear the flag after its animation; without a parent it is not set at all.
    m_bBusy = true;
    GetSectionRange(top, bottom);
    return dialog;
}

std::vector<QWidget*> CSectionSeparator::SiblingControls(const QWidget* dialog) const
{
    std::vector<QWidget*> controls;
    for (QObject* child : dialog->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control && control != this && !control->isWindow()) controls.push_back(control);
    }
    return controls;
}

void CSectionSeparator::Collapse()
{
    if (m_bCollapsed || m_nSectionHeight == 0) return;
    if (SectionLayout()) {
        CollapseLaidOut();
        return;
    }
    int top = 0;
    int bottom = 0;
    QWidget* dialog = BeginPlacedFold(top, bottom);
    if (!dialog) return;

    Moves moves;
    m_hiddenControls.clear();
    for (QWidget* control : SiblingControls(dialog)) {
        const QRect rect = control->geometry();
        // Controls above the separator's top keep their place; one level with it is taken into
        // account.
        if (rect.top() < top) continue;
        if (rect.y() + rect.height() < bottom) {
            // Part of the section: hidden, and parked at the section's top so that it can come
            // back at its offset whatever moved meanwhile.
            m_hiddenControls.push_back({control, rect.top() - top, !control->isHidden()});
            control->hide();
            control->move(rect.left(), top);
        } else {
            moves[control] = {0, -m_nSectionHeight, 0, 0};
        }
    }
    moves[dialog] = {0, 0, 0, -m_nSectionHeight};
    // Animate lets events run, and one of them may delete the dialog and this separator with it;
    // without the check the lines after it would write to a destroyed object.
    const QPointer<CSectionSeparator> self(this);
    Animate(moves, m_animationTime);
    if (!self) return;
    m_bCollapsed = true;
    m_bBusy = false;
    dialog->update();
}

void CSectionSeparator::Expand()
{
    if (!m_bCollapsed || m_nSectionHeight == 0) return;
    if (SectionLayout()) {
        ExpandLaidOut();
        return;
    }
    int top = 0;
    int bottom = 0;
    QWidget* dialog = BeginPlacedFold(top, bottom);
    if (!dialog) return;

    Moves moves;
    moves[dialog] = {0, 0, 0, m_nSectionHeight};
    for (QWidget* control : SiblingControls(dialog)) {
        const bool hidden =
            std::any_of(m_hiddenControls.begin(), m_hiddenControls.end(),
                        [&](const HiddenControl& each) { return each.control == control; });
        // The parked controls also lie at or below top, but ShowHiddenControls places them by
        // offset, so they get no move. The others go down by the height they went up by, for
        // example from 31 back to 126.
        if (!hidden && control->y() >= top) moves[control] = {0, m_nSectionHeight, 0, 0};
    }
    const QPointer<CSectionSeparator> self(this);
    Animate(moves, m_animationTime);
    if (!self) return;
    ShowHiddenControls(top, true);
    m_bCollapsed = false;
    m_bBusy = false;
    dialog->update();
}

void CSectionSeparator::ShowHiddenControls(int top, bool place)
{
    // The entries stay: the next fold records them afresh.
    for (const HiddenControl& each : m_hiddenControls) {
        // The pointer turns null when a control is destroyed while the section is folded.
        if (!each.control) continue;
        // A control at y 30 in a section whose top is 10 was recorded with offset 20; if the
        // separator now stands at 50, it returns at 70.
        if (place) each.control->move(each.control->x(), top + each.offset);
        if (each.shown) each.control->show();
    }
}

// Two passes, both from the parent up to the window: first every layout drops its cached sizes,
// then each is activated. Activating directly, rather than waiting for the posted layout request,
// lets callers read the new size hint on their next line.
void CSectionSeparator::Relayout()
{
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (QLayout* layout = widget->layout()) layout->invalidate();
        widget->updateGeometry();
        if (widget->isWindow()) break;
    }
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (QLayout* layout = widget->layout()) layout->activate();
        if (widget->isWindow()) break;
    }
}

void CSectionSeparator::CollapseLaidOut()
{
    const std::vector<QWidget*> section = LayoutSectionWidgets();
    QBoxLayout* layout = SectionLayout();
    QWidget* dialog = Dialog();
    const auto [first, end] = LayoutSectionRange();
    // Leaves before the busy flag is set, so a section without widgets stays unfolded and
    // clickable.
    if (section.empty()) return;
    m_bBusy = true;

    // The section's height is what its layout needs less without it: the same whether the
    // dialog is shown or its controls are not placed yet.
    Relayout();
    const int before = layout->sizeHint().height();
    m_hiddenControls.clear();
    for (QWidget* control : section) {
        const int offset = control->mapTo(parentWidget(), QPoint()).y() - y();
        // The offset is recorded but not used on unfolding here, since the layout places the
        // controls itself.
        m_hiddenControls.push_back({control, offset, !control->isHidden()});
        control->hide();
    }
    Relayout();
    // If the layout needs 300 pixels with the section and 210 without it, the height is 90.
    // ExpandLaidOut uses the same value to grow the dialog again.
    m_nSectionHeight = std::max(0, before - layout->sizeHint().height());

    // While the dialog shrinks a placeholder keeps the section's space, shrinking with it, so
    // the controls below move up with the dialog's bottom edge rather than jumping.
    if (dialog->isVisible() && m_animationTime >= 0 && m_nSectionHeight > 0) {
        m_placeholder =
            new QSpacerItem(0, m_nSectionHeight, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // From here the layout holds the spacer too; RemovePlaceholder must take it out before
        // deleting it.
        layout->insertItem(first, m_placeholder);
        m_placeholderFrom = m_nSectionHeight;
        m_placeholderTo = 0;
        Relayout();
    }
    Moves moves;
    moves[dialog] = {0, 0, 0, -m_nSectionHeight};
    const QPointer<CSectionSeparator> self(this);
    Animate(moves, m_animationTime);
    if (!self) return;
    RemovePlaceholder();
    Relayout();
    m_bCollapsed = true;
    m_bBusy = false;
    (void)end;
    update();
}

void CSectionSeparator::ExpandLaidOut()
{
    QBoxLayout* layout = SectionLayout();
    QWidget* dialog = Dialog();
    m_bBusy = true;
    const auto [first, end] = LayoutSectionRange();
    (void)end;
    // A range starting at 0 means the last control was not found, so there is no place for a
    // spacer; the dialog is still resized and the controls are shown. A negative animation time
    // also goes without one.
    if (dialog->isVisible() && m_animationTime >= 0 && first > 0) {
        m_placeholder = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        layout->insertItem(first, m_placeholder);
        m_placeholderFrom = 0;
        m_placeholderTo = m_nSectionHeight;
    }
    Moves moves;
    moves[dialog] = {0, 0, 0, m_nSectionHeight};
    const QPointer<CSectionSeparator> self(this);
    Animate(moves, m_animationTime);
    if (!self) return;
    // The spacer goes before the controls appear, otherwise the layout would count the section's
    // space twice.
    RemovePlaceholder();
    ShowHiddenControls(0, false);
    Relayout();
    m_bCollapsed = false;
    m_bBusy = false;
    update();
}

void CSectionSeparator::SetPlaceholderAt(double t)
{
    if (!m_placeholder) return;
    // The end value is taken directly because Round cuts towards zero: from 90 to 0 at t = 1 it
    // would give 90 + int(-89.5) = 1. Halfway it gives 90 - 44 = 46.
    const int height = t >= 1.0
                           ? m_placeholderTo
                           : m_placeholderFrom + Round((m_placeholderTo - m_placeholderFrom) * t);
    // Changing a spacer's size does not make the layout notice it; the Relayout that follows does.
    m_placeholder->changeSize(0, std::max(0, height), QSizePolicy::Minimum, QSizePolicy::Fixed);
    Relayout();
}

void CSectionSeparator::RemovePlaceholder()
{
    if (!m_placeholder) return;
    // removeItem only detaches the item and leaves its deletion to the caller.
    if (QBoxLayout* layout = SectionLayout()) layout->removeItem(m_placeholder);
    delete m_placeholder;
    m_placeholder = nullptr;
}

void CSectionSeparator::Animate(const Moves& moves, float seconds)
{
    QWidget* dialog = Dialog();
    // Each frame is computed from these starting rectangles, not from the previous frame, so
    // rounding errors do not add up.
    struct Start
    {
        QPointer<QWidget> widget;
        QRect rect;
        Move move;
    };
    std::vector<Start> starts;
    bool resizeDialog = false;
    Move dialogMove;
    for (const auto& [widget, move] : moves) {
        if (widget == dialog) {
            resizeDialog = true;
            dialogMove = move;
        } else if (widget) {
            starts.push_back({widget, widget->geometry(), move});
        }
    }
    const int startWidth = dialog ? dialog->width() : 0;
    const int startHeight = dialog ? dialog->height() : 0;

    // Frame t of the way; the last frame (exact) applies the moves themselves, since the
    // rounding of the frames would leave a negative move one pixel short.
    const auto applyFrame = [&](double t, bool exact) {
        const auto part = [&](int v) { return exact ? v : Round(v * t); };
        for (const Start& start : starts) {
            if (!start.widget) continue;
            const QRect& r = start.rect;
            const Move& m = start.move;
            const int left = r.left() + part(m.dx);
            const int top = r.top() + part(m.dy);
            // The right and bottom edges are moved by the sum of shift and growth and the size is
            // taken from the edges. With a pure shift both edges round alike, so the size does not
            // flicker.
            const int right = r.left() + r.width() + part(m.dw + m.dx);
            const int bottom = r.top() + r.height() + part(m.dh + m.dy);
            start.widget->setGeometry(left, top, right - left, bottom - top);
        }
        SetPlaceholderAt(exact ? 1.0 : t);
        if (resizeDialog && dialog)
            dialog->resize(startWidth + part(dialogMove.dw), startHeight + part(dialogMove.dh));
    };

    const QPointer<CSectionSeparator> self(this);
    const QPointer<QWidget> dialogAlive(dialog);
    if (dialog && dialog->isVisible() && seconds >= 0) {
        // The default 0.5 seconds gives Round(17.5) = 18 frames: 17 in the loop and the exact one
        // after it. With 0 seconds there are 35 frames drawn without waiting; a negative time or a
        // dialog not on screen jumps straight to the end.
        const int frames = seconds == 0 ? static_cast<int>(kFrameRate)
                                        : Round(static_cast<double>(kFrameRate) * seconds);
        const double duration = static_cast<double>(seconds) * 1000.0;
        QElapsedTimer clock;
        clock.start();
        const auto elapsedMs = [&] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
        for (int i = 1; i < frames; ++i) {
            const double t = static_cast<double>(i) / frames;
            applyFrame(t, false);
            dialog->update();
            PumpMessages();
            // Closing the dialog meanwhile ends the animation where it is.
            if (!self || !dialogAlive) return;
            if (duration != 0) {
                double elapsed = elapsedMs();
                const double target = t * duration;
                if (target <= elapsed) {
                    // Drawing fell behind the clock: the frames already due are skipped.
                    i = Round(elapsed / duration * frames) - 1;
                } else {
                    while (elapsed < target) {
                        PumpMessages();
                        if (!self || !dialogAlive) return;
                        // A sleep may last longer than asked, so the last 2 ms are spent polling
                        // the clock instead.
                        if (target - elapsed > 2) QThread::msleep(1);
                        elapsed = elapsedMs();
                    }
                }
            }
        }
    }
    applyFrame(1.0, true);
}

// User input is handled too, so clicks arrive during a fold; m_bBusy is what keeps them from
// starting another.
void CSectionSeparator::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int CSectionSeparator::LineLeft() const
{
    // The added space keeps the line off the caption. Without a caption the line starts at
    // kCaptionLeft, and only the triangle can be clicked.
    const QString caption = text().isEmpty() ? QString() : text() + ' ';
    return QFontMetrics(font()).horizontalAdvance(caption) + kCaptionLeft;
}

void CSectionSeparator::PlaceLine()
{
    const int left = LineLeft();
    QRect rect(left, 0, std::max(0, width() - left), height());
    // setTop keeps the bottom edge, so the rectangle gets shorter: with a font 15 pixels high it
    // starts at row 5.
    if (CUxThemeLoader::IsAppThemed()) rect.setTop(QFontMetrics(font()).height() / 3);
    // Made when first needed, by a resize or a font change. As a child of the separator it is
    // deleted with it, and it needs its own show() because the separator may already be visible.
    if (!m_line) {
        m_line = new CSeparator(this);
        SetControlId(m_line, kSeparatorLineId);
        m_line->show();
    }
    if (m_line->geometry() != rect) m_line->setGeometry(rect);
}

void CSectionSeparator::Draw(QPainter& painter)
{
    const QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRect(kCaptionLeft, 0, std::max(0, width() - kCaptionLeft), height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
    // Pointing right when folded, down when unfolded.
    const QPolygon triangle = m_bCollapsed ? QPolygon({QPoint(0, 3), QPoint(8, 7), QPoint(0, 11)})
                                           : QPolygon({QPoint(0, 3), QPoint(8, 3), QPoint(4, 11)});
    painter.setBrush(colour);
    painter.drawPolygon(triangle);
}

QSize CSectionSeparator::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Room for the triangle (11 pixels high), the caption and a short line.
    return {LineLeft() + 40, std::max(metrics.height(), 12)};
}

QSize CSectionSeparator::minimumSizeHint() const { return sizeHint(); }

void CSectionSeparator::paintEvent(QPaintEvent*)
{
    // The caption is drawn here, not by the label, so that it starts right of the triangle.
    QPainter painter(this);
    Draw(painter);
}

void CSectionSeparator::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    PlaceLine();
}

void CSectionSeparator::mousePressEvent(QMouseEvent* event)
{
    // Only the triangle and the caption fold; a click on the line does nothing, and neither
    // does one while a fold is under way.
    if (!m_bBusy && event->position().x() < LineLeft()) {
        if (m_bCollapsed)
            Expand();
        else
            Collapse();
    }
    QLabel::mousePressEvent(event);
}

void CSectionSeparator::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Draw picks its colour by the enabled state, so the caption and triangle have to be painted
    // again.
    if (event->type() == QEvent::EnabledChange) repaint();
    // A new caption (or font) moves the line's start: it is placed again.
    if (event->type() == QEvent::FontChange) PlaceLine();
}
