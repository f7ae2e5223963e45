/*
 * Connects the program's subsystems by filling the shared AppLinks table with callbacks, so that
 * code holding the table can open dialogs without including their headers. RegisterAppLinks fills
 * the table and then registers the preference pages, each as a factory with a key, a title and an
 * optional parent. The callbacks capture nothing: they look up the browser, the application or the
 * main window when they run. Those that show a dialog here and hand back a result write to the
 * caller's references after OK and return false otherwise. The remaining functions open the
 * download and catalogue dialogs, after checking or preparing the state these share with the rest
 * of the program.
 */
#include "main/app/AppCommands.h"

#include "framework/HyperLink.h"
#include "framework/QvApp.h"
#include "main/app/AboutDlg.h"
#include "main/app/LumbraApp.h"
#include "main/app/MainWnd.h"
#include "main/app/UpdateDlg.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ui/CatalogDlg.h"
#include "main/catalogue/ui/CatalogueMessageBoxes.h"
#include "main/catalogue/ui/DatabaseOptimDlg.h"
#include "main/core/AppLinks.h"
#include "main/browser/ui/BrowserPages.h"
#include "main/app/DesktopPages.h"
#include "main/app/GeneralPages.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/RunAtStartup.h"
#include "main/media/ui/BuildVideoDlg.h"
#include "main/printing/ui/ContactSheetDlg.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/publishing/ui/FtpPage.h"
#include "main/publishing/ui/MailDlg.h"
#include "main/publishing/ui/MailPage.h"
#include "main/publishing/ui/SimpleViewerDlg.h"
#include "main/publishing/ui/WebGalleryDlg.h"
#include "main/publishing/ui/WebWizard.h"
#include "main/publishing/ui/ZenphotoUploadDlg.h"
#include "main/printing/ui/ScrapbookDlg.h"
#include "main/media/ui/BurnDlg.h"
#include "main/viewer/ui/ViewerPages.h"
#include "main/download/CanonSdkGphoto.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransfererDOS.h"
#include "main/download/ui/BatchRenameDlg.h"
#include "main/download/ui/CameraPage.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/ui/ImportRun.h"
#include "main/download/ui/MaskPages.h"
#include "main/download/ui/TransferExtrasPage.h"
#include "main/download/ui/Wizard.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/ui/ConvertDlg.h"
#include "main/editing/ui/EnhanceImageDlg.h"
#include "main/editing/ui/ImageBordersDlg.h"
#include "main/editing/ui/ResizeDlg.h"
#include "main/editing/ui/DeadPixelsDlg.h"
#include "main/editing/ui/DeadPixelsRepair.h"
#include "main/editing/ui/RawConvertDlg.h"
#include "main/media/ui/MovieToolCommands.h"
#include "main/metadata/ui/AddCommentDlg.h"
#include "main/metadata/ui/DateChangerDlg.h"
#include "main/metadata/ui/ExifView.h"
#include "main/metadata/ui/IptcSheet.h"
#include "main/viewer/ui/ImageViewer.h"
#include "main/media/ui/SlideshowDlg.h"
#include "main/media/ui/TransitionsDlg.h"
#include "main/viewer/ui/CustomTransitionDlg.h"
#include "resources/TextIds.h"

// Opens no dialog itself; it stores callbacks that run later. A new link needs its assignment
// here, with parameters in the order the link declares, which is sometimes not the order of the
// function behind it.
void RegisterAppLinks()
{
    // The start registrations for cameras and cards speak through the message boxes.
    InstallCameraLaunchMessages();
    // Canon cameras are reached through libgphoto2.
    SetCanonSdkFactory(CreateCanonSdkGphoto);
    // Taken by reference, so the assignments below change the shared table and not a copy.
    AppLinks& links = GetAppLinks();
    links.openImageBrowser = [](const std::string& folder, const std::string& file) {
        OpenImageBrowser(folder, file);
    };
    links.showImageViewer = [](QWidget* owner, const std::vector<std::string>& files,
                               bool slideshow, bool standAlone, const std::string& first) {
        return ShowImageViewer(owner, files, slideshow, standAlone, first);
    };
    links.viewerFileName = [] { return GetViewerFileName(); };
    // The viewer's album commands work on the browser's current album.
    links.addToAlbum = [](QWidget*, const std::string& path) {
        // The browser is looked up at each call because there may be none. The command then does
        // nothing, and the result of adding the file is dropped either way.
        if (CImageBrowser* browser = GetImageBrowser()) (void)browser->AddFileToCurrentAlbum(path);
    };
    links.removeFromAlbum = [](QWidget*, const std::vector<std::string>& paths) {
        if (CImageBrowser* browser = GetImageBrowser()) browser->RemoveFromAlbum(paths);
    };
    links.isInCurrentAlbum = [](QWidget*, const std::string& path) {
        const CImageBrowser* browser = GetImageBrowser();
        // With no browser there is no current album, so the answer is false.
        return browser && browser->IsInCurrentAlbum(path);
    };
    links.fixDeadPixels = [](const std::vector<std::string>& files, QWidget* owner) {
        RepairDeadPixels(files, owner);
    };
    links.showAboutBox = [](QWidget* parent) {
        CAboutDlg dialog(parent);
        dialog.DoModal();
    };
    links.mainWindow = []() -> QWidget* {
        // The cast gives null when the current application is not a CLumbraApp, and the callback
        // then returns a null window, which callers have to allow for.
        auto* app = dynamic_cast<CLumbraApp*>(CqvApp::Current());
        return app ? app->MainWnd() : nullptr;
    };
    // May return null as well, when there is no image browser.
    links.imageBrowserWindow = []() -> QWidget* { return GetImageBrowser(); };
    links.setFlatLook = [](bool on) { SetFlatLook(on); };
    // A link that cannot be opened says so in the program's own message boxes.
    SetLinkErrorHandler([](QWidget* owner, const std::string& text) {
        ShowMessageText(owner, text, MB_ICONWARNING, MB_OK);
    });
    links.runCameraWizard = [](QWidget* parent) {
        auto* app = dynamic_cast<CLumbraApp*>(CqvApp::Current());
        // The main window and the dialog's parent are separate arguments: the first comes from the
        // application and may be null, the second is whatever the caller passed.
        return RunCameraWizardUnwatched(app ? app->MainWnd() : nullptr, parent, &RunWizard);
    };
    links.checkForUpdate = [](QWidget* owner) { CheckForUpdate(owner, true); };
    links.runCatalogDialog = [](QWidget* parent) { RunCatalogDialog(parent); };
    links.runCatalogueOptionsDialog = [](QWidget* parent) { RunCatalogueOptionsDialog(parent); };
    // The empty source makes RunDownloadDialog apply the stored settings to the transferer instead
    // of naming a source to the dialog.
    links.runDownloadDialog = [](QWidget* parent) { RunDownloadDialog(parent, std::string()); };
    links.importFiles = [](QWidget* owner, const std::vector<std::string>& files, bool move) {
        return RunImport(owner, files, move);
    };
    links.readShootingDate = [](const std::string& path, OleDate& date) {
        // A temporary item carries the path in and the date out, so the reader that serves
        // transfers can also date a single file.
        TransferItem item;
        item.source = path;
        CTransfererDOS reader;
        // On failure the caller's date is left as it was.
        if (!reader.GetFileDate(item)) return false;
        date = item.date;
        return true;
    };
    links.showExifView = [](const std::string& path, const std::vector<std::string>& files,
                            QWidget* owner) { ShowExifView(path, files, owner); };
    links.showIptcSheet = [](const std::string& path, const std::vector<std::string>& files,
                             QWidget* owner) { ShowIptcSheet(path, files, owner); };
    links.editComments = [](QWidget* owner, const std::vector<std::string>& files,
                            const std::string& start) { EditComments(owner, files, start); };
    links.changeShootingDates = [](QWidget* owner, const std::vector<std::string>& files) {
        return ChangeShootingDates(owner, files);
    };
    // The link takes the files first and the owner second, the reverse of RunPrintWizard. The last
    // argument is what separates this link from the next one.
    links.runPrintWizard = [](const std::vector<std::string>& files, QWidget* owner) {
        RunPrintWizard(owner, files, false);
    };
    links.runPrintWizardOnePerPage = [](const std::vector<std::string>& files, QWidget* owner) {
        RunPrintWizard(owner, files, true);
    };
    links.runEnhanceEditor = [](const std::string& path, QWidget* owner) -> std::string {
        return RunEnhanceEditor(path, owner);
    };
    links.renameFiles = [](QWidget* owner, const std::vector<std::string>& files,
                           std::map<std::string, std::string>& renamed) {
        return RunBatchRenameDialog(owner, files, renamed);
    };
    links.runBatchConvert = [](QWidget* owner, const std::vector<std::string>& files,
                               std::map<std::string, std::string>& outputs) {
        CConvertDlg dialog(owner, files);
        // Anything but OK leaves the caller's outputs untouched. After OK the dialog's map
        // replaces the whole of outputs, so entries from an earlier run do not stay in it.
        if (dialog.DoModal() != IDOK) return false;
        outputs = dialog.ResultMap();
        return true;
    };
    links.runBatchResize = [](QWidget* owner, const std::vector<std::string>& files,
                              std::map<std::string, std::string>& outputs) {
        CResizeDlg dialog(owner, files);
        // Same contract as the batch conversion above: outputs is replaced after OK and otherwise
        // unchanged.
        if (dialog.DoModal() != IDOK) return false;
        outputs = dialog.ResultMap();
        return true;
    };
    links.runAddBorders = [](QWidget* owner, const std::vector<std::string>& files) {
        // With no files there is nothing to add borders to, so the dialog is not shown. The
        // options link below has no such test because it takes no files.
        if (files.empty()) return;
        CImageBordersDlg dialog(owner);
        dialog.SetFiles(files);
        (void)dialog.DoModal();
    };
    links.editBorderOptions = [](QWidget* owner, BorderOptions& options) {
        CImageBordersDlg dialog(owner);
        // The same dialog serves here as an editor of options, with file processing switched off.
        // It starts from the caller's options and writes them back after OK alone.
        dialog.SetProcessFiles(false);
        dialog.SetBorderOptions(options);
        if (dialog.DoModal() != IDOK) return false;
        options = dialog.GetBorderOptions();
        return true;
    };
    links.runWebWizard = [](QWidget* owner, const std::vector<std::string>& files,
                            const std::string& galleryName) {
        RunWebWizard(owner, files, galleryName);
    };
    links.runWebGallery = [](QWidget* owner, const std::vector<std::string>& files) {
        CWebGalleryDlg dialog(owner);
        dialog.files = files;
        (void)dialog.exec();
    };
    // These two functions already fit their links, so their addresses are stored without a lambda
    // around them.
    links.cutVideo = &RunCutVideo;
    links.setVideoThumbnail = &RunSetVideoThumbnail;
    links.runScrapbook = [](QWidget* owner, const std::vector<std::string>& files) {
        CScrapbookDlg dialog(owner);
        dialog.SetFiles(files);
        (void)dialog.DoModal();
    };
    links.burnFiles = [](QWidget* owner, const std::vector<std::string>& files) {
        CBurnDlg dialog(owner);
        dialog.SetFiles(files);
        (void)dialog.DoModal();
    };
    links.buildVideo = [](QWidget* owner, const std::string& movie, int kind,
                          const std::vector<std::string>& files, const std::string& outputName,
                          std::string& built) {
        // One movie is converted (turned by kind); otherwise the pictures make a new movie.
        CBuildVideoDlg dialog(owner, movie, movie.empty() ? 0 : kind);
        // An empty movie name selects the second case. With "a.avi" and kind 2 the dialog gets 2
        // and files is ignored; with "" and kind 2 it gets 0 and then the files.
        if (movie.empty()) dialog.SetFiles(files);
        dialog.SetOutputName(outputName);
        if (dialog.DoModal() != IDOK) return false;
        // The name is read back from the dialog instead of being copied from outputName, so built
        // holds what the dialog ended with.
        built = dialog.OutputName();
        return true;
    };
    links.runSimpleViewerGallery = [](QWidget* owner, const std::vector<std::string>& files) {
        CSimpleViewerDlg dialog(owner);
        dialog.files = files;
        (void)dialog.DoModal();
    };
    links.runContactSheet = [](QWidget* owner, const std::vector<std::string>& files,
                               const std::string& folder) {
        CContactSheetDlg dialog(owner);
        dialog.files = files;
        // The one folder argument fills both fields: the folder of the pictures and the starting
        // place for the output.
        dialog.folderPath = folder;
        dialog.outputFolder = folder;
        (void)dialog.DoModal();
    };
    links.sendMail = [](QWidget* owner, const std::vector<std::string>& files) {
        RunMailComposer(owner, files);
    };
    links.buildSlideshow = [](QWidget* owner, const std::vector<std::string>& files) {
        CSlideshowDlg dialog(owner);
        dialog.SetFiles(files);
        (void)dialog.DoModal();
    };
    links.runTransitionsDialog = [](QWidget* owner, double& duration, std::vector<uint8_t>& usage) {
        CTransitionsDlg dialog(owner);
        // Usage and duration go both ways. The dialog works on its own copies, so cancelling
        // leaves the caller's two values as they were.
        dialog.flags = usage;
        dialog.duration = duration;
        if (dialog.DoModal() != IDOK) return false;
        usage = dialog.flags;
        duration = dialog.duration;
        return true;
    };
    links.editCustomTransition = [](QWidget* owner, std::string& name, std::string& mask,
                                    int& resize) {
        CCustomTransitionDlg dialog(owner);
        // Name, mask and resize are handled in the same way: copied in, edited in the dialog, and
        // copied back together after OK. A field added to this link needs both assignments.
        dialog.name = name;
        dialog.mask = mask;
        dialog.resize = resize;
        if (dialog.DoModal() != IDOK) return false;
        name = dialog.name;
        mask = dialog.mask;
        resize = dialog.resize;
        return true;
    };
    links.runZenphotoUpload = [](QWidget* owner, const std::vector<std::string>& files) {
        CZenphotoUploadDlg dialog(owner);
        dialog.files = files;
        (void)dialog.DoModal();
    };
    links.runRawDevelop = [](QWidget* owner, const std::vector<std::string>& files) {
        // The browser gives the starting output folder and its catalogue's thumbnails.
        RawBrowserAccess browser;
        // Asks for the browser at each call instead of keeping a pointer from when the dialog
        // opened. Without one the folder is an empty string.
        browser.currentFolder = [] {
            const CImageBrowser* shown = GetImageBrowser();
            return shown ? shown->GetCurrentFolder() : std::string();
        };
        browser.cachedThumbnail = [](const std::string& path, QImage& thumbnail) {
            CImageBrowser* shown = GetImageBrowser();
            // The call returns a set of flags, and just the kCachedThumbnail bit counts as
            // success. The inner parentheses are needed because != binds tighter than &. With no
            // browser the && stops first and the thumbnail is not touched.
            return shown &&
                   (shown->LoadCachedThumbnail(path, &thumbnail, nullptr) & kCachedThumbnail) != 0;
        };
        // Built after both callbacks are set, since it receives the access object here. That
        // object is declared earlier in the same scope, so it also outlives the dialog.
        CRawConvertDlg dialog(owner, browser);
        dialog.SetFiles(files);
        (void)dialog.DoModal();
    };
    links.hasDeadPixelMaps = [] { return !GetDeadPixelsMgr().Maps().empty(); };
    links.runDeadPixelEditor = [](QWidget* owner) {
        CDeadPixelsDlg dialog(owner);
        (void)dialog.DoModal();
    };
    // The pages are registered along with the links, so a caller of RegisterAppLinks does not have
    // to call this function separately.
    RegisterPreferencePages();
    FollowCachingSetting();
    InstallCatalogueMessageBoxes();
}

// The order of the calls is the order of the pages, so moving a line moves its page. In each group
// the parent is registered ahead of its children.
void RegisterPreferencePages()
{
    // The preferences show the pages the subsystems give, in this order.
    const auto page = [](PrefsPage key, uint32_t title, auto make,
                         PrefsPage parent = PrefsPage::None) {
        // Each make is a lambda of its own type, hence the auto parameter, and it is handed on as
        // a factory: registering a page does not construct it. A call that names no parent passes
        // PrefsPage::None, which puts the page at the top level.
        RegisterPreferencePage(key, title, std::move(make), 0, parent);
    };
    using P = PrefsPage;
    page(P::Camera, IDS_PREFS_CAMERA_PAGE, [] { return std::make_unique<CCameraPage>(); });
    // This page and the next two name Camera as their parent, so they belong under the camera page
    // registered just above.
    page(
        P::Mask, IDS_PREFS_MASK_PAGE, [] { return std::make_unique<CMaskPage>(); }, P::Camera);
    page(
        P::Files, IDS_PREFS_FILES_PAGE, [] { return std::make_unique<CFilesPage>(); }, P::Camera);
    // Shares its title text with the general page registered last. The two are told apart by their
    // keys, MiscDownload and Misc, and by this one having Camera as its parent.
    page(
        P::MiscDownload, IDS_PREFS_MISC_PAGE, [] { return std::make_unique<CMiscDownloadPage>(); },
        P::Camera);
    page(P::Browser, IDS_PREFS_BROWSER_PAGE, [] { return std::make_unique<CBrowserPage>(); });
    // The one child of the browser page.
    page(
        P::Editors, IDS_PREFS_EDITORS_PAGE, [] { return std::make_unique<CEditorsPage>(); },
        P::Browser);
    page(P::Viewer, IDS_PREFS_VIEWER_PAGE, [] { return std::make_unique<CViewerPage>(); });
    // The on-screen display and slideshow pages both go under the viewer page.
    page(
        P::ViewerOsd, IDS_PREFS_VIEWER_OSD_PAGE, [] { return std::make_unique<CViewerOsdPage>(); },
        P::Viewer);
    page(
        P::Slideshow, IDS_PREFS_SLIDESHOW_PAGE, [] { return std::make_unique<CSlideshowPage>(); },
        P::Viewer);
    // From here to the end the pages have no parent.
    page(P::Wallpaper, IDS_PREFS_WALLPAPER_PAGE, [] { return std::make_unique<CWallpaperPage>(); });
    page(P::Mail, IDS_PREFS_MAIL_PAGE, [] { return std::make_unique<CMailPage>(); });
    page(P::Ftp, IDS_PREFS_FTP_PAGE, [] { return std::make_unique<CFtpPage>(); });
    page(P::ShellIntegration, IDS_PREFS_SHELL_PAGE,
         [] { return std::make_unique<CShellIntegrationPage>(); });
    page(P::Language, IDS_PREFS_LANGUAGE_PAGE, [] { return std::make_unique<CLanguagePage>(); });
    page(P::Misc, IDS_PREFS_MISC_PAGE, [] { return std::make_unique<CMiscPage>(); });
}

// An empty source means that the caller names none. The check for a running transfer has to stay
// first, because the code after it can change the settings of the shared transferer that a run is
// using.
void RunDownloadDialog(QWidget* parent, const std::string& source)
{
    // The tray, a second start, a card's arrival and the browser all come here: while a
    // download or an import runs they are refused, and the engine is left to that run.
    if (!CanOpenDownloadWindow(parent)) return;
    CDownloadDlg dialog(parent);
    // A named source goes to the dialog itself; without one the shared transferer is set up from
    // the stored settings. Just one of the two happens, and it happens before the dialog is shown.
    if (!source.empty())
        dialog.SetSource(source);
    else
        GetFileTransferer().ApplySettings();
    dialog.DoModal();
}

namespace {

// Until the image browser owns the catalogue and opens it in its set-up, the maintenance
// commands open it themselves when caching is on; a catalogue that another program holds
// locked opens in the background, as for the browser, and the dialog goes on without it.
void EnsureCatalogueOpen(QWidget* parent)
{
    // Does nothing when caching is off or a thumbnail database is already there, so each command
    // can call it every time. The result is dropped because the dialogs are shown whether or not
    // the catalogue opened.
    if (IsCachingThumbnails() && !GetThumbnailDatabase()) (void)OpenCatalogueForWindow(parent);
}

}  // namespace

// The catalogue is asked for before the dialog is constructed, so one that opens at once is there
// from the dialog's start.
void RunCatalogDialog(QWidget* parent)
{
    EnsureCatalogueOpen(parent);
    CCatalogDlg dialog(parent);
    dialog.DoModal();
}

void RunCatalogueOptionsDialog(QWidget* parent)
{
    EnsureCatalogueOpen(parent);
    // The pointer comes from a reference, so it is not null even when the catalogue did not open.
    // The dialog cannot take a non-null pointer as a sign of an open catalogue.
    CDatabaseOptimDlg dialog(&GetCatalogue(), parent);
    dialog.DoModal();
}
