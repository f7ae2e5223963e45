// The slideshow player's window: the show over the whole primary screen, on top of everything,
// with the pointer hidden and the desktop's screen saver held off. The keyboard and the left
// mouse button step through the show; Enter and Escape end it.
#pragma once

#include <memory>

#include "playback/UxThemeLoader.h"
#include "players/engine/SlideShowWnd.h"

namespace players {

class CMainFrame : public CSlideShowWnd
{
    Q_OBJECT
public:
    explicit CMainFrame(std::unique_ptr<CPlayerShow> show);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CDisableScreenSaver m_noScreenSaver;
};

}  // namespace players
