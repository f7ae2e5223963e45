// Base of the movie tool dialogs: a resizable dialog whose upper part plays one movie in the
// shared media player, fitted into the area with its aspect ratio and enlarged to fill it, and
// kept there as the dialog changes size. The window placement is shared by the movie tools.
//
// Threads: UI thread only.
#pragma once

#include <QFrame>
#include <memory>
#include <string>

#include "playback/MediaPlayer.h"
#include "main/core/ui/ResizableDlg.h"

// Control ids of the movie area: the player's own window and the frame it plays in.
enum : int
{
    IDC_MOVIE_PLAYER = 10000,
    IDC_MOVIE_AREA = 1616,
};

class CMovieClipDlg : public CResizableDlg
{
    Q_OBJECT
public:
    CMovieClipDlg(int templateId, QWidget* parent);
    ~CMovieClipDlg() override;

    void SetMoviePath(const std::string& path) { m_moviePath = path; }
    const std::string& MoviePath() const { return m_moviePath; }
    CMediaPlayer& Player() { return *m_player; }
    QFrame* MovieArea() const { return m_area; }

protected:
    // Reads the movie's frame size; when it has none, says so (5320 for a ".mov", 5321 for
    // others) and gives false. Then opens the movie in the area, full screen not allowed.
    bool StartMovie();
    // Opens the movie again in the area when the player is closed (after a failed write).
    void ReopenClip();
    // Moves the player to the display rectangle of the area's present size.
    void RelayoutPlayer();

    bool eventFilter(QObject* watched, QEvent* event) override;

    std::string m_moviePath;
    int m_videoWidth = 0;
    int m_videoHeight = 0;

private:
    QRect DisplayRect() const;

    std::unique_ptr<CMediaPlayer> m_player;
    QFrame* m_area = nullptr;
};
