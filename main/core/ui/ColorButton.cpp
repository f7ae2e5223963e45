/*
 * Shows a colour as a swatch icon and changes it through a two-entry menu, converting between
 * packed 0x00BBGGRR values and QColor. Both menu paths end in SetColor, which redraws the swatch,
 * and then emit colorChosen. Calling SetColor directly emits nothing, so code can load a value
 * without it counting as a user's choice.
 */
#include "main/core/ui/ColorButton.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {

// A swatch of the colour with a dark outline, so that white shows on a light button too.
QIcon Swatch(const QColor& color, const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    // A one-pixel pen draws one pixel beyond the given width and height; for a 36 x 14 swatch, 35
    // and 13 keep the outline inside.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pixmap);
}

}  // namespace

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setIconSize(QSize(36, 14));
    m_menu = new QMenu(this);
    m_defaultAction = m_menu->addAction(QString());
    m_menu->addSeparator();
    m_customAction = m_menu->addAction(QString());
    connect(m_defaultAction, &QAction::triggered, this, [this] {
        SetColor(m_defaultColor);
        emit colorChosen(m_color);
    });
    connect(m_customAction, &QAction::triggered, this, [this] { ChooseCustomColor(); });
    setMenu(m_menu);
    ShowColor();
}

// Red sits in the low byte: 0x000080FF becomes red 255, green 128, blue 0.
QColor CColorButton::ToQColor(uint32_t color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

uint32_t CColorButton::FromQColor(const QColor& color)
{
    return uint32_t(color.red()) | (uint32_t(color.green()) << 8) | (uint32_t(color.blue()) << 16);
}

void CColorButton::SetColor(uint32_t color)
{
    // Drops the top byte, so GetColor matches what FromQColor would return.
    m_color = color & 0x00FFFFFFu;
    ShowColor();
}

void CColorButton::SetDefaultColor(uint32_t color)
{
    m_defaultColor = color & 0x00FFFFFFu;
    m_defaultAction->setIcon(Swatch(ToQColor(m_defaultColor), QSize(16, 16)));
}

void CColorButton::SetDefaultText(const QString& text) { m_defaultAction->setText(text); }

void CColorButton::SetCustomText(const QString& text) { m_customAction->setText(text); }

void CColorButton::ChooseCustomColor()
{
    QString title = m_customAction->text();
    // The menu text may mark a shortcut letter with an ampersand, which a window title would show
    // literally.
    title.remove(QLatin1Char('&'));
    const QColor chosen =
        QColorDialog::getColor(ToQColor(m_color), this, title, QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return;
    SetColor(FromQColor(chosen));
    emit colorChosen(m_color);
}

void CColorButton::ShowColor() { setIcon(Swatch(ToQColor(m_color), iconSize())); }
