// The screensaver's full-screen window: the show over the primary screen, on top, with the
// pointer hidden. Any key, any mouse button, a pointer move of more than the threshold or the
// loss of activation closes it; nothing else can (a close request from another program is
// refused). Passwords are the desktop's business here: the saver keeps none, so every close
// it asks for is granted (there is no password to check or to change).
#pragma once

#include <QPoint>
#include <memory>

#include "players/engine/SlideShowWnd.h"

namespace players {

class CScreensaverWnd : public CSlideShowWnd
{
    Q_OBJECT
public:
    // Pixels the pointer may move in x or in y before the saver closes.
    static constexpr int kMouseThreshold = 3;

    explicit CScreensaverWnd(std::unique_ptr<CPlayerShow> show);

    // True when the pointer at pos lies more than the threshold away from the start point in
    // x or in y.
    bool HasMouseMoved(const QPoint& pos) const;
    bool CloseRequested() const { return m_closeRequested; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RequestClose();
    // Whether a password lets the saver close: always, since the saver keeps none.
    bool VerifyPassword();

    QPoint m_startPoint;
    bool m_closeRequested = false;
    bool m_wasActive = false;
};

}  // namespace players
