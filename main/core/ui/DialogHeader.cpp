/*
 * Draws a band with icon, title and description across the top of a dialog and makes room for it.
 * AddDialogHeader measures the screen and hands over to AddDialogHeaderForScreen, which sets up
 * the header, attaches it with CreateInDialog, shifts the controls with MoveControlsDown and then
 * places the dialog. That order matters: CreateInDialog grows the dialog and switches its layout
 * off, and MoveControlsDown switches it on again. The setters just store values and ask for a
 * repaint; fonts are built when next needed.
 */
#include "main/core/ui/DialogHeader.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "framework/ResourceUi.h"
#include "main/core/ui/ResizableDlg.h"

namespace {

// The program's user-interface font, which headers use for their texts.
const char* const kUserInterfaceFontName = "Tahoma";
constexpr float kUserInterfaceFontSize = 8.5f;
constexpr int kSmallScreenHeight = 600;

}  // namespace

CDialogHeader::CDialogHeader(QWidget* parent)
    : QWidget(parent), m_background(palette().color(QPalette::Base))
{
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    m_iconWidth = iconSize;
    m_iconHeight = iconSize;
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize CDialogHeader::sizeHint() const
{
    return {parentWidget() ? parentWidget()->width() : 300, m_height};
}

void CDialogHeader::Refresh() { update(); }

void CDialogHeader::SetFontSizes(float titleSize, float descriptionSize)
{
    m_titleSize = titleSize;
    m_descriptionSize = descriptionSize;
    // Marks the fonts as stale; MakeFonts builds them anew at the next paint.
    m_fontsReady = false;
    Refresh();
}

void CDialogHeader::SetFontName(const std::string& name)
{
    m_fontName = QString::fromStdString(name);
    m_fontsReady = false;
    Refresh();
}

// Takes the largest of the wish, the icon's need and the texts' need. With a 32-pixel icon,
// margins of 15 and two font sizes of 8.5, each rounded to 9, the icon needs 62 and the texts 50,
// both plus the right inset; a minimum of 70 then wins up to an inset of 8. The widget itself is
// not resized here.
void CDialogHeader::SetHeaderHeight(int minimum)
{
    const int forIcon = m_rightInset + m_iconHeight + 2 * m_iconMargin;
    const int forTexts = m_rightInset + static_cast<int>(std::lround(m_titleSize)) +
                         static_cast<int>(std::lround(m_descriptionSize)) + 2 * m_iconMargin + 2;
    m_height = std::max({minimum, forIcon, forTexts});
    Refresh();
}

void CDialogHeader::SetIconMargin(int margin)
{
    m_iconMargin = std::max(2, margin);
    Refresh();
}

void CDialogHeader::SetTextMargin(int margin)
{
    m_textMargin = std::max(2, margin);
    Refresh();
}

void CDialogHeader::SetDescriptionIndent(int indent)
{
    m_descriptionIndent = indent;
    Refresh();
}

void CDialogHeader::SetAlignment(Alignment alignment)
{
    m_alignment = alignment;
    Refresh();
}

void CDialogHeader::SetReserveIconSpace(bool reserve)
{
    m_reserveIconSpace = reserve;
    Refresh();
}

// A negative identifier removes the icon. A pixmap of another width is scaled to fit the icon box
// without distortion.
void CDialogHeader::SetIcon(int iconId)
{
    m_icon = iconId >= 0 ? ResIconPixmap(static_cast<uint32_t>(iconId), m_iconWidth) : QPixmap();
    if (!m_icon.isNull() && m_icon.width() != m_iconWidth)
        m_icon =
            m_icon.scaled(m_iconWidth, m_iconHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Refresh();
}

void CDialogHeader::SetTitle(const std::string& title)
{
    m_title = QString::fromStdString(title);
    Refresh();
}

void CDialogHeader::SetDescription(const std::string& description)
{
    m_description = QString::fromStdString(description);
    Refresh();
}

void CDialogHeader::SetBackgroundColor(const QColor& color)
{
    m_background = color;
    Refresh();
}

void CDialogHeader::MakeFonts()
{
    if (m_fontsReady) return;
    m_descriptionFont = QFont(m_fontName);
    m_descriptionFont.setPointSizeF(m_descriptionSize);
    m_descriptionFont.setWeight(QFont::Normal);
    m_titleFont = QFont(m_fontName);
    m_titleFont.setPointSizeF(m_titleSize);
    m_titleFont.setWeight(QFont::Bold);
    m_fontsReady = true;
}

QFont CDialogHeader::DescriptionDrawFont()
{
    MakeFonts();
    // Without a title the description takes its place, so it is drawn in the bold title font.
    return m_title.isEmpty() ? m_titleFont : m_descriptionFont;
}

void CDialogHeader::paintEvent(QPaintEvent*)
{
    MakeFonts();
    QPainter painter(this);
    const QRect client = rect();

    // A 3-D frame whose light edges the background then covers: what shows is the band with
    // a shadow line along its bottom.
    painter.fillRect(client, palette().color(QPalette::Dark));
    painter.fillRect(QRect(client.left(), client.top(), client.width() - 1, client.height() - 1),
                     palette().color(QPalette::Light));
    painter.fillRect(
        QRect(client.left(), client.top(), client.width(), client.height() - m_bottomBorder),
        m_background);

    if (!m_icon.isNull()) painter.drawPixmap(m_iconMargin, m_iconMargin, m_icon);

    const int horizontal = m_alignment == AlignCenter  ? Qt::AlignHCenter
                           : m_alignment == AlignRight ? Qt::AlignRight
                                                       : Qt::AlignLeft;
    const int flags = horizontal | Qt::AlignTop | Qt::TextWordWrap;

    QRect title;
    // A text margin of 10, an icon margin of 15 and a 32-pixel icon start the text at 57. Reserved
    // icon space indents it just the same when there is no icon.
    title.setLeft(client.left() + m_textMargin +
                  ((!m_icon.isNull() || m_reserveIconSpace) ? m_iconMargin + m_iconWidth : 0));
    title.setTop(client.top() + m_iconMargin);
    title.setRight(client.right() - m_rightInset - m_iconMargin);
    // The right edge gives up as much as the left did, so that the icon does not push centred text
    // to the right.
    if (m_alignment == AlignCenter) title.setRight(title.right() - (title.left() - client.left()));
    const QFontMetrics titleMetrics(m_titleFont);
    // The title is measured in a rectangle made taller by the band's height, so that wrapped lines
    // count too.
    const int titleTextHeight =
        m_title.isEmpty()
            ? 0
            : titleMetrics.boundingRect(title.adjusted(0, 0, 0, client.height()), flags, m_title)
                  .height();
    // The extra tenth leaves a gap before the description: a text 26 pixels high gets a box of 29.
    // Without a title the height is 0 and the description starts at the title's place.
    title.setHeight(static_cast<int>(std::lround(titleTextHeight * 1.1)));
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(m_titleFont);
    painter.drawText(title, flags, m_title);

    // The indent applies on the side the text is aligned to; centred text has none.
    QRect description = title;
    if (m_alignment == AlignLeft)
        description.setLeft(description.left() + m_descriptionIndent);
    else if (m_alignment == AlignRight)
        description.setRight(description.right() - m_descriptionIndent);
    description.setTop(title.top() + title.height());
    description.setBottom(client.bottom() - m_bottomBorder);
    painter.setFont(DescriptionDrawFont());
    painter.drawText(description, flags, m_description);
}

void CDialogHeader::CreateInDialog(QWidget* dialog)
{
    if (!dialog) return;
    // Works the height out again, as margins or icon may have changed since it was set. The old
    // height serves as the minimum, so the band can grow here but not shrink.
    SetHeaderHeight(m_height);
    // A dialog not shown yet takes the size its layout asks for before it grows.
    if (!dialog->isVisible() && !dialog->testAttribute(Qt::WA_Resized)) dialog->adjustSize();
    const QSize grown(dialog->width(), dialog->height() + m_height);
    // With the layout active, the resize would spread the controls over the new space, under the
    // band. It stays off until MoveControlsDown.
    if (QLayout* layout = dialog->layout()) layout->setEnabled(false);
    dialog->resize(grown);
    setParent(dialog);
    ::SetControlId(this, m_controlId);
    setGeometry(0, 0, dialog->width(), m_height);
    // Needed because setParent hides a widget, even one that was visible before.
    show();
    dialog->installEventFilter(this);
}

bool CDialogHeader::eventFilter(QObject* watched, QEvent* event)
{
    // The band spans the dialog's width when a resizable dialog grows or shrinks.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        resize(parentWidget()->width(), m_height);
    // The base class does not consume the event, so the dialog still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Call once per header, after CreateInDialog: each call moves the contents down by another
// m_height.
void CDialogHeader::MoveControlsDown(QWidget* dialog)
{
    if (!dialog) return;
    if (QLayout* layout = dialog->layout()) {
        // A dialog laid out by a layout gets the room through its top margin.
        QMargins margins = layout->contentsMargins();
        margins.setTop(margins.top() + m_height);
        layout->setContentsMargins(margins);
        layout->setEnabled(true);
        layout->activate();
        // Enlarges the dialog where the new margin demands it and never makes it smaller.
        dialog->resize(dialog->size().expandedTo(dialog->minimumSizeHint()));
        return;
    }
    // Direct children are enough, since deeper widgets move along with their parents.
    const auto children = dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // The header belongs at the top, separate windows have their own screen position, and a
        // size grip belongs in the corner.
        if (child == this || child->isWindow() || qobject_cast<QSizeGrip*>(child)) continue;
        child->move(child->x(), child->y() + m_height);
    }
}

bool detail::AddDialogHeaderForScreen(int screenHeight, QWidget* dialog, CDialogHeader* header,
                                      int iconId, int titleId, int descriptionId)
{
    // A screen height of 600 or less gets no header, and the dialog is left untouched; 601 is
    // enough.
    if (!dialog || !header || screenHeight <= kSmallScreenHeight) return false;
    header->SetControlId(IDC_DIALOG_HEADER);
    header->SetFontName(kUserInterfaceFontName);
    header->SetFontSizes(kUserInterfaceFontSize, kUserInterfaceFontSize);
    header->SetHeaderHeight(70);
    header->SetIconMargin(15);
    header->SetTextMargin(10);
    header->SetDescriptionIndent(0);
    // For icon and title, -1 selects the default icon and the dialog's window title; for the
    // description it leaves the header's text as it is.
    header->SetIcon(iconId == -1 ? IDI_DIALOG_HEADER_DEFAULT : iconId);
    header->SetTitle(titleId == -1 ? dialog->windowTitle().toStdString()
                                   : ResText(static_cast<uint32_t>(titleId)).toStdString());
    if (descriptionId != -1)
        header->SetDescription(ResText(static_cast<uint32_t>(descriptionId)).toStdString());

    header->CreateInDialog(dialog);
    header->MoveControlsDown(dialog);

    if (auto* resizable = qobject_cast<CResizableDlg*>(dialog)) {
        // Done after the dialog has grown, so the minimum size includes the band.
        resizable->SetMinTrackSize(dialog->size());
        resizable->UpdateSizeGrip();
    }

    // Centre over the owner, or on the screen when there is none.
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QRect area;
    if (owner)
        area = owner->geometry();
    else if (QScreen* screen =
                 dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Uses the final size, so it must follow the growth. An 800 x 600 owner at 0,0 has its centre
    // at 399,299, which puts a 400 x 300 dialog at 199,149. Without a valid area the dialog stays
    // where it is.
    if (area.isValid())
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    return true;
}

bool AddDialogHeader(QWidget* dialog, CDialogHeader* header, int iconId, int titleId,
                     int descriptionId)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the height counts as 0, so no header is added.
    const int screenHeight = screen ? screen->geometry().height() : 0;
    return detail::AddDialogHeaderForScreen(screenHeight, dialog, header, iconId, titleId,
                                            descriptionId);
}

// Takes the title from the dialog, so the window title must be set before this call.
bool AddDialogHeaderFromWindow(QWidget* dialog, CDialogHeader* header, int descriptionId)
{
    return AddDialogHeader(dialog, header, -1, -1, descriptionId);
}
