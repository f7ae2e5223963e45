// The dialog in which the user picks the frame of a movie that becomes its thumbnail: the movie
// plays, and OK takes the frame shown at that moment as a picture. The caller stores it
// (StoreMovieThumbnail) while the dialog still exists.
//
// Threads: UI thread only.
#pragma once

#include <memory>
#include <string>

#include "imaging/image/QvImage.h"
#include "main/media/ui/MovieClipDlg.h"

enum : int
{
    IDD_SET_VIDEO_THUMBNAIL = 2068,
};

class CSetVideoThumbnailDlg : public CMovieClipDlg
{
    Q_OBJECT
public:
    explicit CSetVideoThumbnailDlg(QWidget* parent);
    ~CSetVideoThumbnailDlg() override;

    // Runs the dialog on the movie path set before: IDCANCEL at once (after saying why) when
    // the movie's picture cannot be read.
    int DoModal();
    void OnOK();

    // The frame taken by OK, or null (none taken yet, or the grab failed). Owned by the dialog.
    const CqvImage* Picture() const { return m_picture.get(); }
    // The frame number OK took.
    int64_t GrabbedFrame() const { return m_grabbedFrame; }

private:
    std::unique_ptr<CqvImage> m_picture;
    int64_t m_grabbedFrame = -1;
};
