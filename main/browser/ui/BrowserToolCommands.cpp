// The browser's selection commands and the commands that hand files to a tool: turning and
// flipping, turning upright, external editors and the movie tools, contact sheets, the movie
// builder, mail, printing, web galleries, scrapbook pages, burning and print ordering, and
// the small actions of the command table (wallpaper, update check, settings archive, pages).
//
// Tools of other subsystems are reached through the application's links; an unset link says
// "not available yet" before anything is asked. Tools that may change files run inside a
// refresh guard, so the folder watch does not refresh the view in the middle of their work.
#include "main/browser/ui/BrowserToolCommands.h"

#include <QAction>
#include <QMenu>

#include <utility>

#include "framework/FileTimeKeeper.h"
#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/SystemUtils.h"
#include "framework/VolumeKeys.h"
#include "imaging/image/QvImage.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/DisableRefresh.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/AppLinks.h"
#include "main/core/EditorList.h"
#include "main/core/FileHelpers.h"
#include "main/core/Wallpaper.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/ConfirmReadOnly.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/OutputFiles.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/core/ui/Unavailable.h"
#include "main/core/ui/WaitCursor.h"
#include "main/metadata/ExifInfo.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "resources/TextIds.h"

namespace {

ToolProgramStarter& Starter()
{
    static ToolProgramStarter starter;
    return starter;
}

void Unavailable(uint32_t featureId, QWidget* owner)
{
    ShowUnavailable(LoadResString(featureId), owner);
}

// The folder a path lies in and that folder's own name ("/a/b/c.jpg": "/a/b/" and "b").
std::string LastFolderName(const std::string& folder)
{
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed == "/" ? std::string() : GetFileName(trimmed);
}

// A setting that names one folder inside another: one plain name, never a path.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// State of one run of the rotation over the selection, handed to the per-file callback.
struct RotateRun
{
    CImageBrowser* browser = nullptr;
    CProgressDlg* progress = nullptr;
    CExifInfo exif;
    bool hasExif = false;
    CFileTimeKeeper times;
    // The JPEG quality for files that must be compressed again; -1 until the user chose one.
    int32_t quality = -1;
    // The current file was left as it was at the user's word.
    bool skipped = false;
};

int RotateFilesCallback(int index, std::string path, int stage, void* extra, intptr_t userValue)
{
    auto& run = *reinterpret_cast<RotateRun*>(userValue);
    CImageBrowser& browser = *run.browser;
    switch (stage) {
        case QV_ROTATE_STAGE_BEFORE:
            run.skipped = false;
            run.hasExif = run.exif.Load(path, false, true);
            run.progress->SetText(GetFileName(path));
            (void)run.times.SetPath(path);
            break;
        case QV_ROTATE_STAGE_NOT_LOSSLESS: {
            const int answer = ShowMessageText(
                &browser, FormatResString(IDS_BROWSER_ROTATE_NOT_LOSSLESS, GetFileName(path)),
                MB_ICONQUESTION, MB_YESNOCANCEL, IDS_BROWSER_ROTATE_NOT_LOSSLESS);
            if (answer == IDCANCEL) {
                // A remembered Cancel would stop every later run without a word.
                ClumMessageBox::ForgetAnswer(IDS_BROWSER_ROTATE_NOT_LOSSLESS);
                return QV_ROTATE_ANSWER_STOP;
            }
            if (answer != IDYES) {
                run.skipped = true;
                return QV_ROTATE_ANSWER_SKIP;
            }
            if (run.quality < 0) {
                COptionsJPEG dialog(&browser);
                if (dialog.DoModal() != IDOK) return QV_ROTATE_ANSWER_STOP;
                run.quality = dialog.quality;
            }
            *static_cast<int32_t*>(extra) = run.quality;
            return QV_ROTATE_ANSWER_REENCODE;
        }
        case QV_ROTATE_STAGE_DONE:
            if (!run.skipped) {
                // The EXIF thumbnail shows the turned picture; the file keeps its times.
                if (run.hasExif) {
                    CExifFile& block = run.exif.ExifFile();
                    block.RebuildThumbnail(false, "");
                    (void)block.Save();
                }
                (void)run.times.Restore();
                if (browser.Thumbnails().Find(path)) {
                    browser.GetCatalogue().DeleteFile(browser.GetThumbnailKey(path));
                    browser.ReloadThumbnail(path);
                }
            }
            run.progress->SetPos(index);
            break;
        default:
            break;
    }
    PumpMessages(run.progress->GetWindow());
    return run.progress->IsCancelled() ? QV_ROTATE_ANSWER_STOP : 0;
}

bool BrowserAutoRotateCallback(const std::string& path, void* context)
{
    auto& browser = *static_cast<CImageBrowser*>(context);
    if (browser.Thumbnails().Find(path)) {
        browser.GetCatalogue().DeleteFile(browser.GetThumbnailKey(path));
        browser.ReloadThumbnail(path);
    }
    return true;
}

// The album-file pattern of the batch tools: the guard may fill an empty album from the
// selection for this one command; the files are the album window's selection or the whole
// album as the user chooses. Nothing starts when either says no.
template <typename Start>
void WithAlbumFiles(CImageBrowser& browser, Start start)
{
    CCheckAlbum guard(&browser);
    if (!guard.IsOk()) return;
    std::vector<std::string> files;
    if (!browser.GetAlbumFilesForCommand(files)) return;
    start(files);
}

}  // namespace

// --- starting programs ---

void SetToolProgramStarter(ToolProgramStarter starter) { Starter() = std::move(starter); }

bool StartToolProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder)
{
    if (Starter()) return Starter()(program, arguments, workingFolder);
    return platform::SpawnProgramIn(program, arguments, workingFolder, false, true).started;
}

std::string GetPrintOrderFolder()
{
    const std::string personal = GetPersonalFolder();
    if (personal.empty()) return {};
    const CqvApp* app = CqvApp::Current();
    std::string name = app ? app->GetProfileStdString("Image Browser", kPrintOrderFolderValue,
                                                      kPrintOrderFolderDefault)
                           : std::string(kPrintOrderFolderDefault);
    // The copies always land below the documents folder, whatever the setting holds.
    if (!IsPlainName(name)) name = kPrintOrderFolderDefault;
    return personal + name + "/";
}

void RemoveNonImages(std::vector<std::string>& files)
{
    std::erase_if(files, [](const std::string& path) { return !IsImageFile(path); });
}

// --- selection ---

namespace {

// Gives every item of the list the selection wanted for it, redraws the items that changed and
// every selected one, and lets the browser follow the new selection.
void ApplySelection(CImageBrowser& browser, bool (*wanted)(const CThumbnail& item))
{
    CThumbnailList& list = browser.Thumbnails();
    std::vector<CThumbnailList::Item> changed;
    {
        const auto lock = list.Hold();
        for (const auto& item : list.ItemsLocked()) {
            const bool selected = wanted(*item);
            if (item->m_selected == selected) continue;
            item->m_selected = selected;
            changed.push_back(item);
        }
    }
    if (CImageView* view = browser.CurrentView()) {
        for (const auto& item : changed) view->RedrawItem(item);
        for (const auto& item : list.Snapshot())
            if (item->m_selected) view->RedrawItem(item);
    }
    browser.OnSelectionChanged();
}

}  // namespace

// Exactly the pictures: anything else leaves the selection.
void CImageBrowser::SelectAllImages()
{
    ApplySelection(*this, [](const CThumbnail& item) { return item.m_kind == CThumbnail::kImage; });
}

// Every item but "..", which keeps its state.
void CImageBrowser::SelectAll()
{
    ApplySelection(
        *this, [](const CThumbnail& item) { return item.IsParentItem() ? item.m_selected : true; });
}

// --- turning ---

void CImageBrowser::TransformFiles(int kind)
{
    const std::vector<std::string> files = GetSelectedFiles();
    if (files.empty() || kind < 1 || kind > 5) return;
    const AppLinks& links = GetAppLinks();
    const bool movie = IsVideoFile(files.front());
    if (movie && !links.buildVideo) {
        Unavailable(IDS_BROWSER_FEATURE_MOVIE_BUILDER, this);
        return;
    }
    std::vector<std::string> readOnly;
    if (!ConfirmClearReadOnly(files, readOnly, this)) return;
    {
        CDisableRefresh guard(*this);
        if (movie) {
            // The movie builder writes a turned copy beside the movie, which takes its times.
            const std::string& source = files.front();
            std::string folder, base, ext, drive;
            SplitPath(source, drive, folder, base, ext);
            const std::string output =
                folder + base + LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_SUFFIX) + ext;
            const CFileTimeKeeper times(source);
            std::string built;
            if (links.buildVideo(this, source, kind, {source}, output, built) && !built.empty())
                (void)times.ApplyTo(built);
        } else {
            CProgressDlg progress(this);
            progress.SetRange(static_cast<int>(files.size()));
            progress.ShowWindow();
            RotateRun run;
            run.browser = this;
            run.progress = &progress;
            // Kinds 1 to 5 are the picture library's rotation codes.
            (void)RotateImageFiles(files, static_cast<unsigned>(kind), RotateFilesCallback,
                                   reinterpret_cast<intptr_t>(&run));
            progress.Close();
        }
    }
    SetReadOnlyFiles(readOnly);
}

void CImageBrowser::AutoRotateSelection()
{
    const std::vector<std::string> files = GetSelectedFiles();
    if (files.empty()) return;
    std::vector<std::string> readOnly;
    if (!ConfirmClearReadOnly(files, readOnly, this)) return;
    {
        CDisableRefresh guard(*this);
        AutoRotateImages(files, this, BrowserAutoRotateCallback, this);
    }
    SetReadOnlyFiles(readOnly);
}

// --- contact sheets and movies ---

void CImageBrowser::MakeContactSheet(const std::string& folder)
{
    const AppLinks& links = GetAppLinks();
    if (!links.runContactSheet) {
        Unavailable(IDS_BROWSER_FEATURE_CONTACT_SHEET, this);
        return;
    }
    std::vector<std::string> files;
    if (!folder.empty()) (void)ListFiles(folder, files, false, "*.*");
    RemoveNonImages(files);
    if (files.empty()) {
        ShowMessage(this, IDS_BROWSER_NOTHING_TO_VIEW, MB_ICONHAND, MB_OK);
        return;
    }
    CDisableRefresh guard(*this);
    links.runContactSheet(this, files, folder);
}

void CImageBrowser::BuildVideoFromAlbum()
{
    const AppLinks& links = GetAppLinks();
    if (!links.buildVideo) {
        Unavailable(IDS_BROWSER_FEATURE_MOVIE_BUILDER, this);
        return;
    }
    WithAlbumFiles(*this, [&](const std::vector<std::string>& files) {
        ClearPreview();
        CDisableRefresh guard(*this);
        std::string built;
        (void)links.buildVideo(this, std::string(), 0, files, std::string(), built);
    });
}

// --- external editors and movie tools ---

void CImageBrowser::OnEditorCommand(int command)
{
    m_nOpenWithIndex = command - ID_EDITOR_FIRST;
    // Chosen from the editors menu, the command means an editor even when no view menu set
    // what ID_BROWSER_OPEN_WITH runs (a movie's own menu sets the movie tools first).
    if (m_nOpenWithKind == 0) m_nOpenWithKind = 1;
    OpenWithTool();
}

void CImageBrowser::OpenWithTool()
{
    if (m_nOpenWithKind == 2 && !IsVideoSelection(true, false)) m_nOpenWithKind = 0;
    const std::vector<std::string> files = GetSelectedFiles();
    if (m_nOpenWithKind == 1 && !files.empty()) {
        std::vector<EditorEntry> editors = LoadEditorList();
        if (editors.empty()) {
            if (ShowMessage(this, IDS_VIEWER_NO_EDITOR_QUESTION, MB_ICONQUESTION, MB_YESNO) !=
                IDYES) {
                m_nOpenWithKind = 0;
                return;
            }
            (void)ShowPreferences(2, this);
            editors = LoadEditorList();
            if (editors.empty()) {
                m_nOpenWithKind = 0;
                return;
            }
            m_nOpenWithIndex = 0;
        }
        if (m_nOpenWithIndex >= 0 && m_nOpenWithIndex < static_cast<int>(editors.size())) {
            // Each path is one argument of its own and no shell reads them, so blanks, quotes
            // and other signs in names reach the editor as they are.
            const std::string& program = editors[static_cast<size_t>(m_nOpenWithIndex)].program;
            if (!StartToolProgram(program, files, GetFileFolder(files.front())))
                ShowMessage(this, IDS_VIEWER_EDITOR_START_FAILED, MB_ICONEXCLAMATION, MB_OK,
                            IDS_VIEWER_EDITOR_START_FAILED);
        }
    } else if (m_nOpenWithKind == 2 && !files.empty()) {
        const std::string& movie = files.front();
        const AppLinks& links = GetAppLinks();
        switch (m_nOpenWithIndex) {
            case 0:
                if (!links.setVideoThumbnail) {
                    Unavailable(IDS_BROWSER_FEATURE_MOVIE_THUMBNAIL, this);
                    break;
                }
                ClearPreview();
                links.setVideoThumbnail(this, movie);
                if (m_pPreview) m_pPreview->SetFile(movie);
                break;
            case 1:
                if (!links.cutVideo) {
                    Unavailable(IDS_BROWSER_FEATURE_MOVIE_CUT, this);
                    break;
                }
                {
                    CDisableRefresh guard(*this);
                    links.cutVideo(this, movie);
                }
                break;
            case 2:
                if (!links.buildVideo) {
                    Unavailable(IDS_BROWSER_FEATURE_MOVIE_BUILDER, this);
                    break;
                }
                {
                    CDisableRefresh guard(*this);
                    std::string built;
                    (void)links.buildVideo(this, movie, 0, {}, movie, built);
                }
                break;
            case 3:
                TransformFiles(1);
                break;
            case 4:
                TransformFiles(2);
                break;
            default:
                break;
        }
    }
    m_nOpenWithKind = 0;
}

void CImageBrowser::BuildEditorsMenu()
{
    if (!m_menu) return;
    if (!m_editorsMenuHolder) {
        QMenu* holder = nullptr;
        QAction* anchor = FindMenuCommand(m_menu, ID_BROWSER_EDITORS_MENU_ANCHOR, &holder);
        if (!anchor || !holder) return;
        m_editorsMenuHolder = holder;
        m_nEditorsMenuPos = static_cast<int>(holder->actions().indexOf(anchor));
    }
    QMenu* holder = m_editorsMenuHolder;
    const QList<QAction*> items = holder->actions();
    if (m_nEditorsMenuPos < 0 || m_nEditorsMenuPos > items.size()) return;
    if (m_nEditorsMenuPos < items.size()) {
        QAction* old = items[m_nEditorsMenuPos];
        holder->removeAction(old);
        if (old->menu() != m_pEditorsMenu && old->parent() == holder) old->deleteLater();
    }
    delete m_pEditorsMenu;
    m_pEditorsMenu = nullptr;

    const QList<QAction*> rest = holder->actions();
    QAction* before = m_nEditorsMenuPos < rest.size() ? rest[m_nEditorsMenuPos] : nullptr;
    const QString openWith = QString::fromStdString(LoadResString(IDS_OPEN_WITH));
    auto addItem = [this](QMenu* menu, QAction* beforeItem, const QString& text, int command) {
        auto* item = new QAction(text, menu);
        item->setData(command);
        item->setObjectName(QString::number(command));
        menu->insertAction(beforeItem, item);
        connect(item, &QAction::triggered, this, [this, command] { RunCommand(command); });
    };

    const std::vector<EditorEntry> editors = LoadEditorList();
    if (editors.empty()) {
        addItem(holder, before, openWith + "...", ID_BROWSER_OPEN_WITH);
    } else if (editors.size() == 1) {
        addItem(holder, before,
                openWith + " " + QString::fromStdString(GetFileBaseName(editors[0].program)),
                ID_EDITOR_FIRST);
        SetEditorMenuIcon(holder, ID_EDITOR_FIRST, editors[0].program);
    } else {
        m_pEditorsMenu = new QMenu(openWith, holder);
        const int count =
            std::min(static_cast<int>(editors.size()), ID_EDITOR_LAST - ID_EDITOR_FIRST + 1);
        for (int i = 0; i < count; ++i) {
            const EditorEntry& editor = editors[static_cast<size_t>(i)];
            addItem(m_pEditorsMenu, nullptr,
                    QString::fromStdString(GetFileBaseName(editor.program)), ID_EDITOR_FIRST + i);
            SetEditorMenuIcon(m_pEditorsMenu, ID_EDITOR_FIRST + i, editor.program);
        }
        holder->insertMenu(before, m_pEditorsMenu);
    }
}

// --- mail ---

void CImageBrowser::SendMail(const std::vector<std::string>& files)
{
    const AppLinks& links = GetAppLinks();
    if (!links.sendMail) {
        Unavailable(IDS_BROWSER_FEATURE_MAIL, this);
        return;
    }
    const CqvApp* app = CqvApp::Current();
    auto noWayToSend = [app] {
        return !app || (!app->GetProfileBool("Mail", "MAPI Mailer", false) &&
                        app->GetProfileStdString("Mail", "Server", "").empty());
    };
    if (noWayToSend()) {
        if (ShowMessage(this, IDS_BROWSER_MAIL_NO_SERVER, MB_ICONQUESTION, MB_YESNO) != IDYES)
            return;
        (void)ShowPreferences(6, this);
        if (noWayToSend()) return;
    }
    links.sendMail(this, files);
}

// --- the command table's actions ---

bool CImageBrowser::RunToolCommand(int command)
{
    const AppLinks& links = GetAppLinks();
    // An album-file command whose tool takes the list as it is.
    auto albumTool = [this](
                         const std::function<void(QWidget*, const std::vector<std::string>&)>& tool,
                         uint32_t featureId) {
        if (!tool) {
            Unavailable(featureId, this);
            return true;
        }
        WithAlbumFiles(*this, [&](const std::vector<std::string>& files) { tool(this, files); });
        return true;
    };
    auto printFiles = [this, &links](std::vector<std::string> files) {
        RemoveNonImages(files);
        links.runPrintWizard(files, this);
    };
    auto started = [this](bool ok, const std::string& program) {
        if (!ok)
            ShowMessageText(this, FormatResString(IDS_BROWSER_PROGRAM_NOT_STARTED, program),
                            MB_ICONEXCLAMATION, MB_OK);
    };

    switch (command) {
        case ID_BROWSER_SELECT_ALL_IMAGES:
            SelectAllImages();
            return true;
        case ID_BROWSER_SELECT_ALL:
            SelectAll();
            return true;
        case ID_BROWSER_CLEAR_SELECTION:
            ClearSelection(true);
            return true;

        case ID_ROTATE_CW:
        case ID_ROTATE_CCW:
        case ID_ROTATE_180:
        case ID_MIRROR:
        case ID_FLIP:
            TransformFiles(command - ID_ROTATE_CW + 1);
            return true;
        case ID_BROWSER_AUTO_ROTATE:
            AutoRotateSelection();
            return true;

        case ID_BROWSER_CONTACT_SHEET:
            MakeContactSheet(m_strCurrentFolder);
            return true;
        case ID_BROWSER_CONTACT_SHEET_CONTEXT:
            MakeContactSheet(m_strContextFolder);
            return true;
        case ID_BROWSER_ALBUM_BUILD_VIDEO:
            BuildVideoFromAlbum();
            return true;
        case ID_BROWSER_OPEN_WITH:
            OpenWithTool();
            return true;

        case ID_BROWSER_MAIL:
            SendMail(GetSelectedFiles());
            return true;
        case ID_PRINT:
            if (!links.runPrintWizard) {
                Unavailable(IDS_BROWSER_FEATURE_PRINT, this);
                return true;
            }
            printFiles(GetSelectedFiles());
            return true;

        case ID_BROWSER_ALBUM_MAIL:
            if (!links.sendMail) {
                Unavailable(IDS_BROWSER_FEATURE_MAIL, this);
                return true;
            }
            WithAlbumFiles(*this,
                           [this](const std::vector<std::string>& files) { SendMail(files); });
            return true;
        case ID_BROWSER_ALBUM_SLIDESHOW:
            WithAlbumFiles(*this, [this](const std::vector<std::string>& files) {
                ViewFiles(files, true, std::string());
            });
            return true;
        case ID_BROWSER_ALBUM_SHOW_BUILDER:
            return albumTool(links.buildSlideshow, IDS_BROWSER_FEATURE_SHOW_BUILDER);
        case ID_BROWSER_ALBUM_WEB_WIZARD:
            if (!links.runWebWizard) {
                Unavailable(IDS_BROWSER_FEATURE_WEB_WIZARD, this);
                return true;
            }
            WithAlbumFiles(*this, [this, &links](const std::vector<std::string>& files) {
                // A gallery of one folder is named after it; folders are compared exactly.
                std::string folder;
                bool oneFolder = true;
                if (const AlbumImageList* album = CurrentAlbum()) {
                    for (const AlbumImage& entry : *album) {
                        const std::string each = GetFileFolder(entry.path);
                        if (folder.empty()) folder = each;
                        if (each != folder) oneFolder = false;
                    }
                }
                const std::string name = oneFolder ? LastFolderName(folder) : std::string();
                links.runWebWizard(this, files, name);
            });
            return true;
        case ID_BROWSER_ALBUM_WEB_GALLERY:
            return albumTool(links.runWebGallery, IDS_BROWSER_FEATURE_WEB_GALLERY);
        case ID_BROWSER_ALBUM_SIMPLEVIEWER:
            return albumTool(links.runSimpleViewerGallery, IDS_BROWSER_FEATURE_SIMPLEVIEWER);
        case ID_BROWSER_ALBUM_ZENPHOTO:
            return albumTool(links.runZenphotoUpload, IDS_BROWSER_FEATURE_ZENPHOTO);
        case ID_BROWSER_ALBUM_SCRAPBOOK:
            return albumTool(links.runScrapbook, IDS_BROWSER_FEATURE_SCRAPBOOK);
        case ID_BROWSER_ALBUM_BURN:
            return albumTool(links.burnFiles, IDS_BROWSER_FEATURE_BURN);
        case ID_ALBUM_PRINT:
            if (!links.runPrintWizard) {
                Unavailable(IDS_BROWSER_FEATURE_PRINT, this);
                return true;
            }
            WithAlbumFiles(*this, printFiles);
            return true;
        case ID_BROWSER_ALBUM_PRINT_ORDER:
            WithAlbumFiles(*this, [this, &started](const std::vector<std::string>& files) {
                const std::string folder = GetPrintOrderFolder();
                // A failed copy still opens the order page: the user can add the files there.
                if (!folder.empty() && CreateFolderTree(folder))
                    (void)ShellFileOperation(
                        FO_COPY, files, folder,
                        FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_RENAMEONCOLLISION, this);
                const CqvApp* app = CqvApp::Current();
                std::string page =
                    app ? app->GetProfileStdString("Image Browser", kPrintOrderPageValue,
                                                   kPrintOrderPageDefault)
                        : std::string(kPrintOrderPageDefault);
                // The setting names a web page; anything else (a program, a local file) is
                // not opened.
                if (page.rfind("https://", 0) != 0 && page.rfind("http://", 0) != 0)
                    page = kPrintOrderPageDefault;
                started(StartToolProgram(page, {}, std::string()), page);
            });
            return true;
        case ID_BROWSER_ALBUM_CHANGE_DATE: {
            if (!links.changeShootingDates) return false;
            std::vector<std::string> files;
            if (!GetAlbumFilesForCommand(files) || files.empty()) return true;
            bool changed = false;
            {
                CDisableRefresh guard(*this);
                changed = links.changeShootingDates(this, files);
            }
            if (changed) RefreshAlbum(false);
            return true;
        }

        case ID_BROWSER_CHECK_UPDATE: {
            if (!links.checkForUpdate) {
                Unavailable(IDS_BROWSER_FEATURE_UPDATE_CHECK, this);
                return true;
            }
            const CWaitCursor wait;
            links.checkForUpdate(this);
            return true;
        }
        case ID_BROWSER_WALLPAPER:
            if (ShowMessage(this, IDS_BROWSER_WALLPAPER_SET, MB_ICONQUESTION, MB_YESNO,
                            IDS_BROWSER_WALLPAPER_SET) == IDYES) {
                const CWaitCursor wait;
                (void)SetDesktopWallpaper(GetFirstSelectedFile(), m_bWallpaperEnlarge,
                                          m_bWallpaperStretch);
            }
            return true;
        case ID_REMOVE_WALLPAPER:
            if (ShowMessage(this, IDS_BROWSER_WALLPAPER_REMOVE, MB_ICONQUESTION, MB_YESNO,
                            IDS_BROWSER_WALLPAPER_REMOVE) == IDYES)
                RemoveDesktopWallpaper();
            return true;
        case ID_BROWSER_EXPORT_SETTINGS:
        case ID_BROWSER_IMPORT_SETTINGS: {
            ShowMessage(this, IDS_BROWSER_SETTINGS_ARCHIVE, MB_ICONHAND, MB_OK);
            const std::string program = platform::ProgramPath();
            const char* mode = command == ID_BROWSER_EXPORT_SETTINGS ? "/export" : "/import";
            started(StartToolProgram(program, {mode}, platform::ProgramFolder()), program);
            return true;
        }
        case ID_BROWSER_CUSTOMIZE_TOOLBAR:
            if (m_toolBar) (void)m_toolBar->RunCommand(ID_TOOLBAR_CUSTOMIZE);
            return true;
        case ID_BROWSER_OPEN_FOLDER_WINDOW:
            // An offline volume has no folder to show.
            if (IsVolumeKey(m_strContextFolder) || !DirectoryExists(m_strContextFolder)) {
                ShowMessage(this, IDS_BROWSER_NEW_FOLDER_NO_CONTEXT, MB_ICONEXCLAMATION, MB_OK);
                return true;
            }
            started(StartToolProgram(m_strContextFolder, {}, std::string()), m_strContextFolder);
            return true;
        case ID_TUTORIAL: {
            const std::string folder = platform::ProgramFolder() + "/tutorial";
            const std::string program = folder + "/" + kTutorialLauncher;
            started(StartToolProgram(program, {}, folder), program);
            return true;
        }
        case ID_VERSION_HISTORY:
            started(StartToolProgram(kVersionHistoryPage, {}, std::string()), kVersionHistoryPage);
            return true;
        default:
            break;
    }
    if (command >= ID_EDITOR_FIRST && command <= ID_EDITOR_LAST) {
        OnEditorCommand(command);
        return true;
    }
    return false;
}
