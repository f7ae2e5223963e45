// The drop-down list of favourite folders on the browser's toolbar. It only draws its entries
// (the first one with the favourites icon) and tells when it drops down; the browser fills it
// and acts on what the user picks.
#pragma once

#include <QComboBox>
#include <QPixmap>

class CFavoritesComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CFavoritesComboBox(QWidget* parent = nullptr);
    ~CFavoritesComboBox() override;

    // The height of every entry: that of the text "Gg" in the control's font.
    int MeasureItem() const;
    // Draws entry index into the rectangle; nothing for index -1.
    void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected) const;

    // How far right of the entry's left edge the first entry's text starts (past its icon).
    static constexpr int kIconIndent = 19;
    static constexpr int kIconSize = 16;

    void showPopup() override;

signals:
    // The list is about to drop down (the browser refreshes its toggle entry).
    void dropDown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The icon (first entry only) and the text, in the painter's pen, inside area.
    void DrawEntryContent(QPainter& painter, QRect area, int index) const;

    QPixmap m_icon;
};
