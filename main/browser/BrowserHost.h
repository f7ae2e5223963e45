// The image browser as its views, folder tree and tips see it: the services they call on the
// window that owns them. The browser window implements it; tests give the views a fake.
#pragma once

#include <QByteArray>
#include <string>
#include <vector>

class CThumbnailDatabase;
class IFileDrops;
class CThumbnailList;
class QImage;
class QPoint;
class QWidget;
struct CThumbnailInfo;

class IImageBrowser
{
public:
    virtual ~IImageBrowser() = default;

    // The browser's top window (owner of dialogs, target of the views' commands).
    virtual QWidget* Window() = 0;
    // The item list of the shown folder or album, shared by both views.
    virtual CThumbnailList& Thumbnails() = 0;

    // The folder (with trailing "/") or offline-volume key shown; empty while hidden.
    virtual std::string GetCurrentFolder() const = 0;
    // "Image Browser"/"Show What": 0 pictures, 1 pictures and movies, 2 all files.
    virtual int GetShowWhat() const = 0;
    // "Image Browser"/"Show Folders".
    virtual bool GetShowFolders() const = 0;
    // The shown location is an offline-volume key.
    virtual bool IsOfflineFolder() const = 0;

    // The catalogue (whether or not caching is on) and the browser's ways to it; any thread.
    virtual CThumbnailDatabase& GetCatalogue() = 0;
    // The catalogue key of a path: rows are kept under it, so renames and removals use it too.
    virtual std::string GetThumbnailKey(const std::string& path) const { return path; }
    virtual void BeginCatalogueBatch() = 0;
    virtual void EndCatalogueBatch() = 0;
    // Bits: 1 a thumbnail was decoded, 2 the information was found; 0 when caching is off.
    virtual int LoadCachedThumbnail(const std::string& path, QImage* picture,
                                    CThumbnailInfo* info) = 0;
    // The same; jpeg receives the stored JPEG bytes the picture was decoded from, so that the
    // grid keeps them as the thumbnail's compressed form instead of encoding it again. Empty
    // when the browser cannot give them: the grid then compresses the picture itself.
    virtual int LoadCachedThumbnailJpeg(const std::string& path, QImage* picture,
                                        CThumbnailInfo* info, QByteArray* jpeg)
    {
        if (jpeg) jpeg->clear();
        return LoadCachedThumbnail(path, picture, info);
    }
    virtual bool StoreThumbnail(const std::string& path, const QImage* picture,
                                const CThumbnailInfo* info) = 0;

    // Status line (UI thread): recomputes the count and size texts; the thumbnail pass's
    // progress bar in the second pane (0-100), and its end, which restores the size text.
    virtual void UpdateStatus(bool showNow) = 0;
    virtual void ShowProgress(int percent) = 0;
    virtual void EndProgress() = 0;

    // Selection (UI thread).
    virtual int GetSelectedCount() const = 0;
    virtual std::string GetFirstSelectedFile() const = 0;
    virtual std::vector<std::string> GetSelectedFiles() const = 0;
    virtual void ClearSelection(bool update) = 0;
    // The selection changed: preview, panes and status follow.
    virtual void OnSelectionChanged() = 0;
    // A view sorted the items into a new order (dates learned by the thumbnail pass, another
    // sort order): the selection, the current item and the preview follow it.
    virtual void OnItemsReordered() {}

    // Navigation and opening (UI thread).
    virtual void BrowseFolder(const std::string& location, bool fromHistory,
                              const std::string& fileToSelect) = 0;
    // Shows the files full-screen starting at first; the viewer's last file comes back through
    // GetViewerFileName afterwards.
    virtual void ViewFiles(const std::vector<std::string>& files, const std::string& first) = 0;
    // The path the viewer showed last; empty when it showed nothing.
    virtual std::string GetViewerFileName() const = 0;
    virtual void ClearPreview() = 0;
    // Runs a command of the browser's command table (menus of the views post theirs here).
    virtual void RunCommand(int command) = 0;
    // What ID_BROWSER_OPEN_WITH ("Open With") runs: 0 nothing, 1 an external editor, 2 a movie
    // tool.
    virtual void SetOpenWithKind(int kind) = 0;
    // The name typed into a view's in-place editor for the first selected item.
    virtual void OnRenameTyped(const std::string& newName) = 0;

    // Folder context of the folder tree: the folder its last context menu or folder command is
    // about (empty for a special root); the folder menu at a screen point, false when the
    // command chosen was one the tree handles itself.
    virtual void SetFolderContext(const std::string& folder) = 0;
    virtual bool ShowFolderMenu(const QPoint& globalPoint) = 0;

    // The folder tree renamed a folder on disk: the catalogue rows below it follow, and the
    // browser shows the new name when it showed the folder or one inside it.
    virtual void OnFolderRenamed(const std::string& oldPath, const std::string& newPath);

    // Current album.
    virtual bool IsInCurrentAlbum(const std::string& path) const = 0;
    virtual void RemoveFromAlbum(const std::vector<std::string>& paths) = 0;
    virtual void RefreshAlbumItem(const std::string& path) = 0;
    virtual std::vector<std::string> GetAlbumTitles() const = 0;
    // Replaces the current album's entries by paths in that order (the album list after the
    // user reordered or sorted it).
    virtual void SetAlbumFiles(const std::vector<std::string>& paths) { (void)paths; }
    // Adds a picture or movie dropped on the album list to the current album before (after)
    // the entry at position (-1: at the end); false when it did not go in.
    virtual bool AddToCurrentAlbumAt(const std::string& path, int position, bool after)
    {
        (void)path;
        (void)position;
        (void)after;
        return false;
    }

    // Where the views, the folder tree and the album list hand the files dragged onto them;
    // null when the browser takes no drops.
    virtual IFileDrops* FileDrops() { return nullptr; }

    // Clipboard marks (empty seams until the clipboard commands come).
    virtual bool IsFolderOnClipboard(const std::string& path) const = 0;
    virtual bool IsClipboardCut() const = 0;
    virtual std::vector<std::string> GetClipboardFiles() const = 0;
};
