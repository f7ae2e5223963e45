/*
 * Runs each movie tool as a modal dialog on one path, and for the thumbnail also writes the
 * picture taken and reports a failure.
 */
#include "main/media/ui/MovieToolCommands.h"

#include "framework/QvLocalization.h"
#include "main/core/ui/MessageBox.h"
#include "main/media/MovieThumbnail.h"
#include "main/media/ui/CutVideoDlg.h"
#include "main/media/ui/SetVideoThumbnailDlg.h"
#include "resources/TextIds.h"

bool RunSetVideoThumbnail(QWidget* owner, const std::string& movie)
{
    CSetVideoThumbnailDlg dialog(owner);
    dialog.SetMoviePath(movie);
    // OK alone is not enough, since a failed grab leaves the picture null. The dialog owns the
    // picture, so it is stored before this function returns.
    if (dialog.DoModal() != IDOK || dialog.Picture() == nullptr) return false;
    std::string reason;
    if (StoreMovieThumbnail(movie, *dialog.Picture(), &reason)) return true;
    std::string text =
        FormatResString(IDS_MOVIE_TOOLS_THUMBNAIL_FAILED, MovieThumbnailPath(movie).c_str());
    if (!reason.empty()) text += FormatResString(IDS_MEDIA_FAILED_CAUSE, reason.c_str());
    ShowMessageText(owner, text, MB_ICONERROR, MB_OK);
    return false;
}

void RunCutVideo(QWidget* owner, const std::string& movie)
{
    CCutVideoDlg dialog(owner);
    dialog.SetMoviePath(movie);
    (void)dialog.DoModal();
}
