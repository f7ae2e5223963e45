/*
 * Paints a flat button from four stored colours, picking the background and text pair by whether
 * the mouse is over it, and swaps such a button in for an existing dialog control. The constructor
 * fills both pairs from the palette, so hovering changes nothing until SetColor or OffsetColor
 * alters an entry. RecreateDialogButton copies the old control's state first and deletes it last.
 */
#include "main/core/ui/ButtonST.h"

#include <QLayout>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "framework/ResourceUi.h"

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setAttribute(Qt::WA_Hover);
    const QColor face = palette().color(QPalette::Button);
    const QColor text = palette().color(QPalette::ButtonText);
    m_colors[BTNST_COLOR_BK_IN] = face;
    m_colors[BTNST_COLOR_FG_IN] = text;
    m_colors[BTNST_COLOR_BK_OUT] = face;
    m_colors[BTNST_COLOR_FG_OUT] = text;
}

void CButtonST::SetColor(ColorIndex index, const QColor& color, bool repaint)
{
    if (index < 0 || index >= BTNST_COLOR_COUNT) return;
    m_colors[index] = color;
    if (repaint) update();
}

QColor CButtonST::GetColor(ColorIndex index) const
{
    return index >= 0 && index < BTNST_COLOR_COUNT ? m_colors[index] : QColor();
}

// Each channel is clamped to 0..255, so a shift is not always reversible: 240 + 30 gives 255, and
// a following -30 gives 225.
void CButtonST::OffsetColor(ColorIndex index, int offset, bool repaint)
{
    if (index < 0 || index >= BTNST_COLOR_COUNT) return;
    const QColor old = m_colors[index];
    const auto shift = [offset](int channel) { return std::clamp(channel + offset, 0, 255); };
    SetColor(index, QColor(shift(old.red()), shift(old.green()), shift(old.blue())), repaint);
}

void CButtonST::paintEvent(QPaintEvent*)
{
    const bool hot = underMouse() && isEnabled();
    QStylePainter painter(this);
    painter.fillRect(rect(), m_colors[hot ? BTNST_COLOR_BK_IN : BTNST_COLOR_BK_OUT]);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only this option's palette copy changes; the widget's own palette stays as it was.
    option.palette.setColor(QPalette::ButtonText,
                            m_colors[hot ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT]);
    painter.drawControl(QStyle::CE_PushButton, option);
}

bool RecreateDialogButton(QWidget* dialog, int controlId, CButtonST* button, bool shade)
{
    if (!dialog || !button) return false;
    auto* old = FindControl<QAbstractButton>(dialog, controlId);
    // If the button already holds this id, going on would delete the button itself.
    if (!old || old == button) return false;
    QWidget* parent = old->parentWidget();
    button->setParent(parent);
    button->setText(old->text());
    button->setIcon(old->icon());
    button->setCheckable(old->isCheckable());
    button->setChecked(old->isChecked());
    button->setEnabled(old->isEnabled());
    button->setToolTip(old->toolTip());
    button->setSizePolicy(old->sizePolicy());
    if (auto* push = qobject_cast<QPushButton*>(old)) {
        button->setDefault(push->isDefault());
        button->setAutoDefault(push->autoDefault());
    }
    button->setGeometry(old->geometry());
    SetControlId(button, controlId);
    // A button inside a layout takes its predecessor's place there.
    if (parent && parent->layout())
        delete parent->layout()->replaceWidget(old, button, Qt::FindChildrenRecursively);
    // Needs the old button still alive, as the new one is placed right after it in the tab order.
    QWidget::setTabOrder(old, button);
    // setParent hid the button, so it must be shown again. isHidden is used because isVisible is
    // also false while the dialog itself is not yet shown.
    button->setVisible(!old->isHidden());
    delete old;
    if (shade) button->OffsetColor(CButtonST::BTNST_COLOR_BK_IN, kButtonShadeOffset);
    return true;
}
