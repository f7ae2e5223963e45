/*
 * Keeps one movie playing inside a frame of a resizable dialog. StartMovie stores the frame size
 * and then ReopenClip opens the player, both placing it by DisplayRect, which rests on that size
 * and the frame's present geometry. The path must be set before StartMovie.
 */
#include "main/media/ui/MovieClipDlg.h"

#include <QEvent>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "playback/VideoInfo.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

CMovieClipDlg::CMovieClipDlg(int templateId, QWidget* parent)
    : CResizableDlg(templateId, parent), m_player(std::make_unique<CMediaPlayer>())
{
    m_area = new QFrame(this);
    SetControlId(m_area, IDC_MOVIE_AREA);
    m_area->setFrameShape(QFrame::StyledPanel);
    m_area->setMinimumSize(320, 240);
    // The layout changes this frame without the dialog's own code taking part, so the filter
    // watches its moves and resizes.
    m_area->installEventFilter(this);
    m_player->SetFullScreenAllowed(false);
    SetPlacementKey("General", "Video Thumb Placement");
}

// Closed while the dialog, given to Open as parent, still exists.
CMovieClipDlg::~CMovieClipDlg() { m_player->Close(); }

bool CMovieClipDlg::StartMovie()
{
    if (!GetVideoSize(m_moviePath, m_videoWidth, m_videoHeight) || m_videoWidth == 0 ||
        m_videoHeight == 0) {
        const bool mov = GetFileExtLower(m_moviePath) == ".mov";
        ShowMessage(parentWidget(),
                    mov ? IDS_MOVIE_TOOLS_MOV_UNREADABLE : IDS_MOVIE_TOOLS_MOVIE_UNREADABLE,
                    MB_ICONERROR, MB_OK);
        return false;
    }
    ReopenClip();
    return true;
}

void CMovieClipDlg::ReopenClip()
{
    if (m_player->IsOpen()) return;
    m_player->Open(m_moviePath, this, DisplayRect());
    if (QWidget* window = m_player->Window()) SetControlId(window, IDC_MOVIE_PLAYER);
}

QRect CMovieClipDlg::DisplayRect() const
{
    return CMediaPlayer::GetDisplayRect(m_videoWidth, m_videoHeight, m_area->geometry(), true);
}

void CMovieClipDlg::RelayoutPlayer()
{
    // The layout can move the frame before a movie is open, when there is no window to place.
    if (m_player->Window() != nullptr) m_player->MoveTo(DisplayRect());
}

bool CMovieClipDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        RelayoutPlayer();
    return CResizableDlg::eventFilter(watched, event);
}
