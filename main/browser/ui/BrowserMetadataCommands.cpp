// The browser's commands that open the metadata windows on the selection: the EXIF view, the
// comment dialog, the IPTC sheet and the shooting-date changer. The windows live in the metadata
// library and are reached through the application's links; an unset link says "not available yet".
#include <string>
#include <vector>

#include "framework/FileTypes.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/AppLinks.h"
#include "main/core/EditorList.h"
#include "main/core/FileThumbnails.h"
#include "main/core/FileHelpers.h"
#include "resources/CommandIds.h"

namespace {

// The paths of the shown items that pass test, in display order.
std::vector<std::string> ShownFiles(const CThumbnailList& list, bool (*test)(const std::string&))
{
    std::vector<std::string> files;
    for (const CThumbnailList::Item& item : list.Snapshot())
        if (item && !item->IsFolder() && test(item->m_path)) files.push_back(item->m_path);
    return files;
}

bool IsImageOrMovie(const std::string& path) { return IsImageFile(path) || IsVideoFile(path); }

}  // namespace

bool CImageBrowser::RunMetadataCommand(int command)
{
    const AppLinks& links = GetAppLinks();
    const std::vector<std::string> selected = GetSelectedFiles();
    switch (command) {
        case ID_SHOW_EXIF:
        case ID_BROWSER_SHOW_EXIF2: {
            if (!links.showExifView) return false;
            // One file: the view steps through the folder's files it can read from it; none or
            // several: it has no current picture and gives them one comment and one thumbnail
            // choice.
            const std::vector<std::string> files =
                selected.size() == 1 ? ShownFiles(m_thumbnails, CanExtractThumbnail) : selected;
            links.showExifView(selected.size() == 1 ? selected.front() : std::string(), files,
                               this);
            RefreshView();
            return true;
        }
        case ID_BROWSER_EDIT_COMMENTS: {
            if (!links.editComments) return false;
            ClearPreview();
            // One file: the dialog steps through the folder's pictures and movies from it; none
            // or several: one comment for all of them, with no current file.
            const std::vector<std::string> files =
                selected.size() == 1 ? ShownFiles(m_thumbnails, IsImageOrMovie) : selected;
            links.editComments(this, files,
                               selected.size() == 1 ? selected.front() : std::string());
            RefreshView();
            return true;
        }
        case ID_EDIT_IPTC: {
            if (!links.showIptcSheet) return false;
            // One file: the sheet steps through the folder's JPEG and TIFF pictures from it;
            // several: it edits them all at once.
            const std::vector<std::string> files =
                selected.size() == 1 ? ShownFiles(m_thumbnails, IsJpegOrTiffFile) : selected;
            links.showIptcSheet(selected.size() == 1 ? selected.front() : std::string(), files,
                                this);
            RefreshView();
            return true;
        }
        case ID_BROWSER_CHANGE_DATE: {
            if (!links.changeShootingDates) return false;
            // The grid brings the changed files' dates and times in step.
            if (links.changeShootingDates(this, selected)) RefreshView();
            return true;
        }
        default:
            return false;
    }
}
