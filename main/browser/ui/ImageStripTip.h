// The thumbnail grid's title tip: a borderless pop-up with a few lines about the item under the
// resting mouse pointer (name, type, picture size, date, file size, shooting data), and the
// hover timer that decides when it shows.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "main/browser/ThumbnailList.h"

class IImageBrowser;

class CImageStripTip : public QWidget
{
    Q_OBJECT
public:
    // grid: the thumbnail grid whose mouse moves are reported; the tip is a top-level pop-up.
    explicit CImageStripTip(QWidget* grid);
    ~CImageStripTip() override;

    // The item under a point of the grid (null when none), the grid answers it.
    void SetHitTest(std::function<CThumbnailList::Item(const QPoint& gridPoint)> hitTest);
    void SetBrowser(IImageBrowser* browser);
    // "Image Browser"/"Show Tooltips" and the hover delay in milliseconds.
    void SetShowTooltips(bool show, int delayMs);
    // The mouse moved over the grid: restarts the hover timer (or moves the shown tip on).
    void OnMouseMove(const QPoint& gridPoint);
    // Hides the tip and stops the hover timer.
    void HideTip();
    bool IsTipVisible() const;

    // Shows text (lines separated by '\n') with its top at y, at x or centred on it, kept on
    // the screen and right of the grid's left edge; nothing when a tip is shown already or no
    // window of the program is active. hover is the area around the point (2 x 2 pixels
    // around it when empty).
    void Show(const QString& text, int x, int y, bool centre, const QRect& hover = QRect());
    // The text shown (or last shown).
    const QString& Text() const { return m_text; }
    // Whether the hover timer runs.
    bool IsHoverPending() const { return m_hoverTimer.isActive(); }

    // Where a tip of the given size asked for at (x, y) goes: moved left of the right limit
    // but not past the left limit, moved right of the left limit but not past the right limit,
    // cut at both; the bottom is cut at bottomLimit.
    static QRect PlaceTip(int x, int y, int width, int height, bool centre, int leftLimit,
                          int rightLimit, int bottomLimit);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The hover timer ran out: shows the tip of the item under the resting pointer when the
    // browser is active, the grid visible, no name is being edited and nothing is held down.
    void OnHoverTimer();

    QPointer<QWidget> m_grid;
    IImageBrowser* m_browser = nullptr;
    std::function<CThumbnailList::Item(const QPoint&)> m_hitTest;
    bool m_showTooltips = true;
    int m_hoverDelay = 700;
    QTimer m_hoverTimer;
    // The last pointer position reported, in grid co-ordinates.
    QPoint m_point;
    // The pointer position (screen) the last tip was asked for; moves that stay within two
    // pixels of it keep the tip.
    QPoint m_lastCursor{-1000000, -1000000};
    QRect m_hoverRect;
    QRect m_windowRect;
    QString m_text;
};
