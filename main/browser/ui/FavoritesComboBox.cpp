/*
 * The closed field and the open list share one drawing routine, DrawEntryContent. The list reaches
 * it through the item delegate, which calls DrawItem for background and pen, while paintEvent lets
 * the style draw the control and then puts the current entry into the edit field. Entry 0 is
 * special throughout: it carries the icon, so its text is indented and its width hint is larger.
 */
#include "main/browser/ui/FavoritesComboBox.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

#include "framework/ResourceUi.h"

namespace {

constexpr int IDI_FAVORITES = 561;

// The list's entries are drawn by the box itself, so the open list and the closed field look
// alike.
class CFavoritesItemDelegate : public QAbstractItemDelegate
{
public:
    explicit CFavoritesItemDelegate(CFavoritesComboBox* box)
        : QAbstractItemDelegate(box), m_box(box)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        m_box->DrawItem(*painter, option.rect, index.row(),
                        (option.state & QStyle::State_Selected) != 0);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics metrics(m_box->font());
        // The 2 makes up for the one pixel DrawItem leaves free on each side. A text 50 wide needs
        // 52, or 71 in row 0, where the indent of 19 is added.
        int width = metrics.horizontalAdvance(m_box->itemText(index.row())) + 2;
        if (index.row() == 0) width += CFavoritesComboBox::kIconIndent;
        return {std::max(width, option.rect.width()), m_box->MeasureItem()};
    }

private:
    CFavoritesComboBox* m_box;
};

}  // namespace

CFavoritesComboBox::CFavoritesComboBox(QWidget* parent) : QComboBox(parent)
{
    m_icon = ResIconPixmap(IDI_FAVORITES, kIconSize);
    // A missing icon stays null and is skipped when drawing; another size is forced to 16 by 16,
    // which the indent relies on.
    if (!m_icon.isNull() && m_icon.size() != QSize(kIconSize, kIconSize))
        m_icon =
            m_icon.scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    setItemDelegate(new CFavoritesItemDelegate(this));
}

CFavoritesComboBox::~CFavoritesComboBox() = default;

int CFavoritesComboBox::MeasureItem() const { return QFontMetrics(font()).height(); }

void CFavoritesComboBox::DrawItem(QPainter& painter, const QRect& rect, int index,
                                  bool selected) const
{
    if (index < 0) return;
    // The painter is the list's own and goes on to other rows, so its pen and font are put back
    // afterwards.
    painter.save();
    const QPalette& colours = palette();
    painter.fillRect(rect,
                     selected ? colours.color(QPalette::Highlight) : colours.color(QPalette::Base));
    painter.setPen(selected ? colours.color(QPalette::HighlightedText)
                            : colours.color(QPalette::Text));

    painter.setFont(font());
    DrawEntryContent(painter, rect.adjusted(1, 0, -1, 0), index);
    painter.restore();
}

void CFavoritesComboBox::showPopup()
{
    // Emitted before the list opens, so entries changed by a directly connected slot already show
    // in it.
    emit dropDown();
    if (view()) view()->setMinimumWidth(width());
    QComboBox::showPopup();
}

void CFavoritesComboBox::paintEvent(QPaintEvent*)
{
    // The frame and arrow as the style draws them; the shown entry drawn like the list's.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are emptied in the option because DrawEntryContent draws them below.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int index = currentIndex();
    if (index < 0) return;
    painter.save();
    // The clip keeps a long text or the icon from running over the arrow.
    painter.setClipRect(field);
    painter.setPen(palette().color(QPalette::ButtonText));
    DrawEntryContent(painter, field.adjusted(1, 0, -1, 0), index);
    painter.restore();
}

void CFavoritesComboBox::DrawEntryContent(QPainter& painter, QRect area, int index) const
{
    // An area 24 high puts the icon 4 down; one 14 high would give -1, which is raised to 0.
    if (index == 0) {
        // The entries are as high as the text: a lower entry shows the icon from its top.
        const int offset = std::max(0, (area.height() - kIconSize) / 2);
        if (!m_icon.isNull())
            painter.drawPixmap(QRect(area.left(), area.top() + offset, kIconSize, kIconSize),
                               m_icon);
        // The icon takes 16 of the 19 pixels, leaving a gap of 3 before the text. area is a copy,
        // so the caller's rectangle stays as it was.
        area.setLeft(area.left() + kIconIndent);
    }
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, itemText(index));
}
