// The browser's file commands and its part of the clipboard: deleting, importing through the
// download's sorting, renaming, new folders, forgetting catalogue rows and the properties
// window; copying and cutting files to the clipboard and pasting them into a folder with the
// catalogue following, the selected picture copied as a picture, and the watch that offers to
// save a picture copied anywhere; and the files dropped onto the views, the folder tree and
// the album list, which go the way pasted files go. Every command that changes files runs
// inside the view's refresh guard, so the folder watch does not list the folder half-way.
#pragma once

#include <QMetaObject>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/browser/FileDrops.h"
#include "main/browser/ThumbnailList.h"

class CBrowserCommandTable;
class CFolderTreeCtrl;
class CImageView;
class CqvSerializer;
class CThumbnailDatabase;
class QWidget;

// Whether a name typed for an item whose name is name leaves it as it was; a name that is not
// valid UTF-8 is edited in its readable form, which then stands for the old name.
bool IsNameUnchanged(const std::string& name, const std::string& typed);

// What the file commands need of the browser window.
class IFileCommandsHost
{
public:
    virtual ~IFileCommandsHost() = default;
    // The owner of the commands' dialogs and messages.
    virtual QWidget* Window() = 0;
    // The shown items, the view that draws them and the folder tree (either may be null).
    virtual CThumbnailList& Thumbnails() = 0;
    virtual CImageView* CurrentView() const = 0;
    virtual CFolderTreeCtrl* FolderTree() const = 0;
    virtual bool IsFolderTreeFocused() const = 0;
    virtual int GetSelectedCount() const = 0;
    virtual std::vector<std::string> GetSelectedFiles() const = 0;
    virtual std::string GetFirstSelectedFile() const = 0;
    virtual bool IsParentItemSelected() const = 0;
    // Something is selected, not "..", in a folder on disk.
    virtual bool IsPlainSelection() const = 0;
    virtual bool IsImageSelection(bool single, bool allowOffline) const = 0;
    virtual bool IsVideoSelection(bool single, bool allowOffline) const = 0;
    virtual bool IsFileSelection(bool single, bool allowOffline) const = 0;
    // An offline volume is shown.
    virtual bool IsOfflineFolder() const = 0;
    virtual std::string GetCurrentFolder() const = 0;
    // The folder of the last folder context menu.
    virtual std::string ContextFolder() const = 0;
    virtual void BrowseFolder(const std::string& location, bool fromHistory,
                              const std::string& fileToSelect) = 0;
    // The catalogue, the rows' keys and whether thumbnails are kept in it.
    virtual CThumbnailDatabase& GetCatalogue() = 0;
    virtual std::string GetThumbnailKey(const std::string& path) const = 0;
    virtual void BeginCatalogueBatch() = 0;
    virtual void EndCatalogueBatch() = 0;
    virtual bool IsCachingThumbnails() const = 0;
    // Keeps the view from following the folder while files change. May be null.
    virtual std::shared_ptr<void> HoldViewRefresh() = 0;
    // Renames the item at oldPath on disk, with its catalogue rows and list item.
    virtual void RenamePath(const std::string& oldPath, const std::string& newName) = 0;
    // Batch renaming of the selected files.
    virtual void RenameSelection() = 0;
    // The current album follows files that were renamed.
    virtual bool IsInCurrentAlbum(const std::string& path) const = 0;
    virtual void ReplaceInAlbum(const std::map<std::string, std::string>& renamed) = 0;
    // Adds a picture or movie dropped on the album list to the current album before (after)
    // the entry at position (-1: at the end); false when it did not go in.
    virtual bool AddToCurrentAlbumAt(const std::string& path, int position, bool after) = 0;
    // The window is closing (the views are not redrawn for the clipboard then).
    virtual bool IsClosing() const = 0;
    virtual void RunCommand(int command) = 0;
    // Tells that the command's feature is not available.
    virtual void ShowCommandUnavailable(int command) = 0;
};

class CBrowserFileCommands : public IFileDrops
{
public:
    explicit CBrowserFileCommands(IFileCommandsHost& host);
    ~CBrowserFileCommands() override;
    CBrowserFileCommands(const CBrowserFileCommands&) = delete;
    CBrowserFileCommands& operator=(const CBrowserFileCommands&) = delete;

    // The clipboard watch switch is a setting ("Image Browser"/"Watch Clipboard").
    void BindSettings(CqvSerializer& settings);
    // Puts the commands with their enable and check rules into the browser's table.
    void Register(CBrowserCommandTable& table);
    // Runs a file or clipboard command; false for any other command.
    bool Run(int command);

    // Deletes the selected files and folders after asking: with Shift held for good, otherwise
    // into the trash. Their catalogue rows stay.
    void DeleteSelection();
    // Renames the first selected item: in place where the view can, otherwise by a prompt.
    void RenameFirstSelected();

    // The browser follows the clipboard from its set-up to its end (the views redraw their
    // clipboard marks); the watch switch only decides whether a picture copied anywhere opens
    // the save dialog.
    void JoinClipboardChain();
    void LeaveClipboardChain();
    bool IsWatchingClipboard() const { return m_bWatchClipboard; }
    // The clipboard offers a list of files (paste can run) / a picture.
    bool ClipboardHasFiles() const;
    bool ClipboardHasBitmap() const;
    std::vector<std::string> GetClipboardFiles() const;
    bool IsFolderOnClipboard(const std::string& path) const;
    bool IsClipboardCut() const;
    // Puts the files on the clipboard as a file list for pasting here or in a file manager,
    // with the drop effect move (cut) or copy.
    void CopyFilesToClipboard(const std::vector<std::string>& paths, bool cut);
    // Copies the clipboard's files into the folder, or moves them when they were cut; the
    // catalogue rows follow the files that arrived unchanged. Files that are gone are refused
    // before anything is done.
    void PasteFiles(const std::string& folder);

    // Files dragged onto a view, the folder tree or the album list. A drag is taken only when
    // every file exists (and, for the album, one is a picture, a movie or a folder); dropped
    // onto a folder the files are moved or copied into it as DropEffectFor says, dropped onto
    // the album list the pictures and movies (those below a folder too) join the current album.
    void OnDragEnter(IFileDropSite& site, QDragMoveEvent* event, const QPoint& point) override;
    void OnDragMove(IFileDropSite& site, QDragMoveEvent* event, const QPoint& point) override;
    void OnDragLeave(IFileDropSite& site) override;
    void OnDrop(IFileDropSite& site, QDropEvent* event, const QPoint& point) override;
    // The folder (with trailing '/') that a drop at the point of the site goes into; empty when
    // none.
    std::string GetDropFolder(IFileDropSite& site, const QPoint& point) const;

private:
    // Copies or moves the sources into the folder target (with trailing '/') with the file
    // operation's flags, inside the view's refresh guard. The catalogue rows follow the files
    // that arrived unchanged (also when a failed or cancelled move moved only some), and a
    // shown folder that moved is shown at its new place. True when everything went.
    bool TransferFiles(const std::vector<std::string>& sources, const std::string& target,
                       bool move, unsigned flags);
    // Marks where a drop at the point goes and gives what it would do there.
    Qt::DropAction FollowDrag(IFileDropSite& site, QDragMoveEvent* event, const QPoint& point,
                              const std::vector<std::string>& paths);
    bool DropIntoFolder(IFileDropSite& site, const std::vector<std::string>& paths,
                        const QPoint& point, Qt::KeyboardModifiers keys, Qt::DropActions allowed,
                        Qt::DropAction& done);
    bool DropOnAlbum(IFileDropSite& site, const std::vector<std::string>& paths,
                     const QPoint& point);
    // Hands the selected files to the download's sorting (moving or copying them).
    void ImportSelection(bool move);
    // When the shown folder has no file and no subfolder left, offers to delete it and then
    // shows its parent.
    void OfferDeleteEmptyFolder();
    // Asks for a name and makes that folder in the context folder.
    void NewFolder();
    // Drops the selection's catalogue rows and builds their thumbnails from the files again.
    void ForgetSelectionInCatalogue();
    // A window with the first selected file's name, folder, type, size, times and permissions.
    void ShowFileProperties();
    void OnClipboardChanged();
    // The first selected picture onto the clipboard as a picture.
    void CopyPictureToClipboard();
    // The save dialog of the clipboard's picture, one for the program.
    void SaveClipboardPicture();
    // Reads the clipboard's file list, cut flag and picture when they may have changed.
    void ReadClipboard() const;

    IFileCommandsHost& m_host;
    bool m_bWatchClipboard = false;
    QMetaObject::Connection m_clipboardWatch;
    // The browser puts a picture on the clipboard itself: that copy does not trigger the watch.
    bool m_bCopyingToClipboard = false;
    mutable bool m_bClipboardRead = false;
    mutable int64_t m_clipboardReadAt = 0;
    mutable std::vector<std::string> m_clipboardFiles;
    mutable bool m_bClipboardFilesCut = false;
    mutable bool m_bClipboardBitmap = false;
    // The drag under way carries existing files / at least one picture, movie or folder.
    bool m_bDragAccepted = false;
    bool m_bDragHasMedia = false;
};
