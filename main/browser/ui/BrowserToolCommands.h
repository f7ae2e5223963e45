// The browser's tool commands: the class that runs them on what the browser window gives it,
// how they start other programs (external editors, the file manager, the settings archive
// modes of our own program, web pages), the settings of the print-ordering service, and the
// print list's preparation.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/core/ui/JobProgressWindow.h"

class CImageView;
class CThumbnailList;
class QMenu;
class QWidget;

// Starts program with the arguments, each its own argv entry (never through a shell), in
// workingFolder (empty: ours); a program that is a folder or a web address is opened with the
// desktop's opener. True when it started. Replaceable so that tests see what would run; an
// empty function restores the real start.
using ToolProgramStarter =
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder)>;
void SetToolProgramStarter(ToolProgramStarter starter);
bool StartToolProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder);

// The version history page and the tutorial launcher (in the "tutorial" folder beside the
// program).
inline constexpr char kVersionHistoryPage[] = "https://www.dravelux.com/lumbra/history";
inline constexpr char kTutorialLauncher[] = "tutorial";
// The folder below the documents folder that the print-ordering service copies into, with a
// trailing '/'; empty when there is no documents folder.
std::string GetPrintOrderFolder();

// Takes every path that is not a picture out of the list, keeping the order of the rest.
void RemoveNonImages(std::vector<std::string>& files);

// What the tool commands need of the browser window.
class IToolCommandsHost
{
public:
    virtual ~IToolCommandsHost() = default;
    // The owner of the tools' dialogs.
    virtual QWidget* Window() = 0;
    // The shown items and the view that draws them (null before the set-up).
    virtual CThumbnailList& Thumbnails() = 0;
    virtual CImageView* CurrentView() const = 0;
    virtual std::vector<std::string> GetSelectedFiles() const = 0;
    virtual std::string GetFirstSelectedFile() const = 0;
    virtual bool IsImageSelection(bool single, bool allowOffline) const = 0;
    virtual bool IsVideoSelection(bool single, bool allowOffline) const = 0;
    virtual void ClearSelection(bool update) = 0;
    // The selection changed: preview, panes and status follow.
    virtual void OnSelectionChanged() = 0;
    // A file that a tool rewrote: its catalogue row goes and its thumbnail is made again.
    virtual void ForgetThumbnail(const std::string& path) = 0;
    // Keeps the view from following the folder while files change (see CDisableRefresh).
    virtual std::shared_ptr<void> HoldViewRefresh() = 0;
    virtual void ClearPreview() = 0;
    virtual void ShowInPreview(const std::string& path) = 0;
    // The files of a batch tool on the album: the album window's selection or the whole album
    // as the user chooses, an empty album filled from the selection for this one command. use
    // is not called when the user says no.
    virtual void WithAlbumFiles(
        const std::function<void(const std::vector<std::string>&)>& use) = 0;
    // The same without filling an empty album; false when the user cancelled.
    virtual bool GetAlbumFilesForCommand(std::vector<std::string>& files) = 0;
    // The paths of the current album's entries, in order.
    virtual std::vector<std::string> CurrentAlbumPaths() const = 0;
    virtual void RefreshAlbum(bool threaded) = 0;
    virtual void ViewFiles(const std::vector<std::string>& files, bool slideShow,
                           const std::string& first) = 0;
    virtual std::string GetCurrentFolder() const = 0;
    // The folder of the last folder context menu.
    virtual std::string ContextFolder() const = 0;
    virtual void GetWallpaperOptions(bool& enlarge, bool& stretch) const = 0;
    virtual void CustomizeToolBar() = 0;
    // The frame's menu, where the editors menu goes.
    virtual QMenu* BrowserMenu() const = 0;
    virtual void RunCommand(int command) = 0;
};

// The browser's selection commands, turning, the external editors and movie tools, and the
// commands that hand the selection or the album to a tool.
class CBrowserToolCommands
{
public:
    explicit CBrowserToolCommands(IToolCommandsHost& host);
    ~CBrowserToolCommands();
    CBrowserToolCommands(const CBrowserToolCommands&) = delete;
    CBrowserToolCommands& operator=(const CBrowserToolCommands&) = delete;

    // Runs a command of these tools; false for any other command.
    bool Run(int command);
    // The enable rule of ID_BROWSER_OPEN_WITH, which keeps what the command will run in step with
    // the selection.
    bool FollowSelectionForOpenWith();
    // What ID_BROWSER_OPEN_WITH runs: 0 nothing, 1 an external editor, 2 a movie tool (the views'
    // menus set it).
    void SetOpenWithKind(int kind) { m_openWithKind = kind; }
    int OpenWithKind() const { return m_openWithKind; }
    // Puts the external editors into the menu at the place of ID_BROWSER_EDITORS_MENU_ANCHOR.
    void BuildEditorsMenu();
    QMenu* EditorsMenu() const { return m_editorsMenu; }
    // The job of the commands that run long (turning the selection) and its progress.
    CJobProgressWindow& Job() { return m_job; }

private:
    // Selects every picture and deselects everything else / selects every item but "..".
    void SelectAllImages();
    void SelectAll();
    // Turns or flips the selected files (kind 1 to 5: 90 degrees clockwise, counter-clockwise,
    // 180 degrees, mirror, flip), JPEG losslessly, in a job; a first selected movie goes to the
    // movie builder instead.
    void TransformFiles(int kind);
    // Fits the picture to the screen in a job and then puts it up as the wallpaper; a failure
    // is told.
    void PutUpWallpaper(const std::string& picture);
    void AutoRotateSelection();
    // The contact sheet of the pictures of a folder; 5252 when it holds none.
    void MakeContactSheet(const std::string& folder);
    void BuildVideoFromAlbum();
    // ID_BROWSER_OPEN_WITH: the external editor m_openWithIndex or the movie tool on the selection.
    void OpenWithTool();
    void OnEditorCommand(int command);
    void SendMail(const std::vector<std::string>& files);

    IToolCommandsHost& m_host;
    int m_openWithKind = 0;
    int m_openWithIndex = 0;
    // The menu holding the editors entry and the entry's position there, once found.
    QPointer<QMenu> m_editorsMenuHolder;
    int m_editorsMenuPos = -1;
    QMenu* m_editorsMenu = nullptr;
    CJobProgressWindow m_job;
};
