// A report list with a light-yellow look: every row on a light-yellow background, and an empty
// list shows a centred message below its header instead of a blank area. The report dialog
// embeds one to show tables such as the rename and resize previews.
#pragma once

#include <QColor>
#include <QTreeWidget>

class CExifList : public QTreeWidget
{
    Q_OBJECT
public:
    // The background of the rows and of the empty list: red 255, green 255, blue 224.
    static QColor Background() { return QColor(255, 255, 224); }
    // The gap between the header (or the top edge) and the empty-list message.
    static constexpr int kMessageGap = 10;

    explicit CExifList(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
