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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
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
#include "main/browser/BrowserOptions.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/AppLinks.h"
#include "main/core/EditorList.h"
#include "main/core/FileHelpers.h"
#include "main/core/GeneralOptions.h"
#include "main/core/Wallpaper.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/ConfirmReadOnly.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/OutputFiles.h"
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

// The read-only files the user agreed to make writable for the turn that are read-only still
// (the change was refused, as for another user's file), each named with the system's reason.
// The turn passes over a read-only file without a word, so these are told here.
std::vector<std::string> StillReadOnly(const std::vector<std::string>& agreed)
{
    std::vector<std::string> lines;
    for (const std::string& path : agreed) {
        if (!IsReadOnlyFile(path)) continue;
        // Tried once more for the reason: the first try's was not kept.
        struct stat status
        {
        };
        int error = 0;
        if (::stat(path.c_str(), &status) != 0)
            error = errno;
        else if (::chmod(path.c_str(), (status.st_mode | S_IWUSR) & 07777) != 0)
            error = errno;
        if (error == 0) continue;
        lines.push_back(
            FormatResString(IDS_TURN_FAILED_STILL_READ_ONLY, path, std::strerror(error)));
    }
    return lines;
}

// Why a picture cannot be opened for reading without waiting; nothing when it can. A name that
// is no regular file (a FIFO, a device) is not opened, since that could wait for ever.
std::optional<QvRotateFailure> OpenFailure(const std::string& path)
{
    QvRotateFailure failure;
    failure.cause = QvRotateFailure::Unreadable;
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0) {
        failure.error = errno;
        return failure;
    }
    if (!S_ISREG(status.st_mode)) return failure;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        failure.error = errno;
        return failure;
    }
    ::close(fd);
    return std::nullopt;
}

// State of one run of the rotation over the selection, handed to the per-file callback on the
// job's thread.
struct RotateRun
{
    CWorker::CJobContext* context = nullptr;
    CJobProgressWindow* job = nullptr;
    IToolCommandsHost* host = nullptr;
    int count = 0;
    CExifInfo exif;
    bool hasExif = false;
    CFileTimeKeeper times;
    // The JPEG quality for files that must be compressed again; -1 until the user chose one.
    int32_t quality = -1;
    // The current file was left as it was at the user's word.
    bool skipped = false;
    // A line for each file that could not be turned, with the reason.
    std::vector<std::string>* failures = nullptr;
};

// Asks on the window's thread whether a picture that cannot be turned losslessly is compressed
// again, and at which quality the first time; the answer for the rotation.
int AskNotLossless(RotateRun& run, const std::string& path, int32_t* quality)
{
    int answer = QV_ROTATE_ANSWER_STOP;
    const bool asked = run.context->Call([&] {
        // The browser is disabled under the progress window: the questions belong to that.
        QWidget* owner = run.job->ProgressWindow();
        const int reply = ShowMessageText(
            owner, FormatResString(IDS_BROWSER_ROTATE_NOT_LOSSLESS, GetFileName(path)),
            MB_ICONQUESTION, MB_YESNOCANCEL, IDS_BROWSER_ROTATE_NOT_LOSSLESS);
        if (reply == IDCANCEL) {
            // A remembered Cancel would stop every later run without a word.
            ClumMessageBox::ForgetAnswer(IDS_BROWSER_ROTATE_NOT_LOSSLESS);
            return;
        }
        if (reply != IDYES) {
            answer = QV_ROTATE_ANSWER_SKIP;
            return;
        }
        if (run.quality < 0) {
            const std::optional<int32_t> chosen = AskJpegQuality(owner);
            if (!chosen) return;
            run.quality = *chosen;
        }
        answer = QV_ROTATE_ANSWER_REENCODE;
    });
    if (!asked) return QV_ROTATE_ANSWER_STOP;
    if (answer == QV_ROTATE_ANSWER_SKIP) run.skipped = true;
    if (answer == QV_ROTATE_ANSWER_REENCODE) *quality = run.quality;
    return answer;
}

int RotateFilesCallback(int index, std::string path, int stage, void* extra, intptr_t userValue)
{
    auto& run = *reinterpret_cast<RotateRun*>(userValue);
    CWorker::CJobContext& context = *run.context;
    switch (stage) {
        case QV_ROTATE_STAGE_BEFORE:
            if (context.IsCancelled()) return QV_ROTATE_ANSWER_STOP;
            run.skipped = false;
            // A JPEG's block is kept in step by the turn itself (its thumbnail turned with the
            // picture); other files lose it on the way and get it back below.
            run.hasExif =
                !(extra && *static_cast<const bool*>(extra)) && run.exif.Load(path, false, true);
            run.job->ShowText(context, GetFileName(path));
            (void)run.times.SetPath(path);
            break;
        case QV_ROTATE_STAGE_NOT_LOSSLESS:
            return AskNotLossless(run, path, static_cast<int32_t*>(extra));
        case QV_ROTATE_STAGE_FAILED: {
            // A read-only file is one the user chose to leave as it is.
            const auto* failure = static_cast<const QvRotateFailure*>(extra);
            if (run.failures && failure && failure->cause != QvRotateFailure::ReadOnly)
                run.failures->push_back(TurnFailureText(path, *failure));
            break;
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
                context.Post([host = run.host, path] { host->ForgetThumbnail(path); });
            }
            context.ReportProgress(index, run.count);
            break;
        default:
            break;
    }
    return context.IsCancelled() ? QV_ROTATE_ANSWER_STOP : 0;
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
    std::string name = ReadOption(BrowserToolOptions::kPrintOrderFolder);
    // The copies always land below the documents folder, whatever the setting holds.
    if (!IsPlainName(name)) name = BrowserToolOptions::kPrintOrderFolder.defaultValue;
    return personal + name + "/";
}

void RemoveNonImages(std::vector<std::string>& files)
{
    std::erase_if(files, [](const std::string& path) { return !IsImageFile(path); });
}

// --- the collaborator ---

CBrowserToolCommands::CBrowserToolCommands(IToolCommandsHost& host) : m_host(host) {}

CBrowserToolCommands::~CBrowserToolCommands() = default;

bool CBrowserToolCommands::FollowSelectionForOpenWith()
{
    // What the command runs follows the selection: pictures take the external editor, and the
    // movie tool chosen from a movie's menu lapses once the selection is no longer that one
    // movie.
    if (m_host.IsImageSelection(false, false)) m_openWithKind = 1;
    if (m_openWithKind == 2 && !m_host.IsVideoSelection(true, false)) m_openWithKind = 0;
    return m_openWithKind != 0;
}

// --- selection ---

namespace {

// Gives every item of the list the selection wanted for it, redraws the items that changed and
// every selected one, and lets the browser follow the new selection.
void ApplySelection(IToolCommandsHost& host, bool (*wanted)(const CThumbnail& item))
{
    CThumbnailList& list = host.Thumbnails();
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
    if (CImageView* view = host.CurrentView()) {
        for (const auto& item : changed) view->RedrawItem(item);
        for (const auto& item : list.Snapshot())
            if (item->m_selected) view->RedrawItem(item);
    }
    host.OnSelectionChanged();
}

}  // namespace

// Exactly the pictures: anything else leaves the selection.
void CBrowserToolCommands::SelectAllImages()
{
    ApplySelection(m_host,
                   [](const CThumbnail& item) { return item.m_kind == CThumbnail::kImage; });
}

// Every item but "..", which keeps its state.
void CBrowserToolCommands::SelectAll()
{
    ApplySelection(m_host, [](const CThumbnail& item) {
        return item.IsParentItem() ? item.m_selected : true;
    });
}

// --- wallpaper ---

void CBrowserToolCommands::PutUpWallpaper(const std::string& picture)
{
    if (picture.empty() || m_job.IsRunning()) return;
    bool enlarge = false;
    bool stretch = true;
    m_host.GetWallpaperOptions(enlarge, stretch);
    const QSize screen = WallpaperScreenSize();
    // Written by the job alone, read once it has ended; empty when it was cancelled first.
    auto bitmap = std::make_shared<std::optional<WallpaperBitmap>>();
    (void)m_job.Start(
        [bitmap, picture, screen, enlarge, stretch](CWorker::CJobContext& context) {
            if (!context.IsCancelled())
                *bitmap = WriteWallpaperBitmap(picture, screen, enlarge, stretch);
        },
        [this, bitmap, picture] {
            if (!*bitmap) return;
            const WallpaperOutcome outcome = ShowWallpaperBitmap(**bitmap);
            const std::string text = WallpaperFailureText(**bitmap, outcome, picture);
            if (!text.empty()) ShowMessageText(m_host.Window(), text, MB_ICONEXCLAMATION, MB_OK);
        });
}

// --- turning ---

void CBrowserToolCommands::TransformFiles(int kind)
{
    const std::vector<std::string> files = m_host.GetSelectedFiles();
    if (files.empty() || kind < 1 || kind > 5 || m_job.IsRunning()) return;
    const AppLinks& links = GetAppLinks();
    const bool movie = IsVideoFile(files.front());
    if (movie && !links.buildVideo) {
        Unavailable(IDS_BROWSER_FEATURE_MOVIE_BUILDER, m_host.Window());
        return;
    }
    std::vector<std::string> readOnly;
    if (!ConfirmClearReadOnly(files, readOnly, m_host.Window())) return;
    if (movie) {
        {
            const std::shared_ptr<void> hold = m_host.HoldViewRefresh();
            // The movie builder writes a turned copy beside the movie, which takes its times.
            const std::string& source = files.front();
            std::string folder, base, ext, drive;
            SplitPath(source, drive, folder, base, ext);
            const std::string output =
                folder + base + LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_SUFFIX) + ext;
            const CFileTimeKeeper times(source);
            std::string built;
            if (links.buildVideo(m_host.Window(), source, kind, {source}, output, built) &&
                !built.empty())
                (void)times.ApplyTo(built);
        }
        SetReadOnlyFiles(readOnly);
        return;
    }
    // The pictures are turned by a job; the files are read-only again once it has ended, and
    // the ones that could not be turned are named. Written by the job alone, read once it has
    // ended.
    auto failures = std::make_shared<std::vector<std::string>>(StillReadOnly(readOnly));
    (void)m_job.Start(
        m_host.Window(), static_cast<int>(files.size()),
        [this, files, kind, failures](CWorker::CJobContext& context) {
            RotateRun run;
            run.context = &context;
            run.job = &m_job;
            run.host = &m_host;
            run.count = static_cast<int>(files.size());
            run.failures = failures.get();
            // Kinds 1 to 5 are the picture library's rotation codes. Every file that failed
            // is named below, so the overall answer adds nothing.
            (void)RotateImageFiles(files, static_cast<unsigned>(kind), RotateFilesCallback,
                                   reinterpret_cast<intptr_t>(&run));
        },
        [this, hold = m_host.HoldViewRefresh(), readOnly, failures]() mutable {
            hold.reset();
            SetReadOnlyFiles(readOnly);
            if (!failures->empty())
                ShowMessageText(
                    m_host.Window(),
                    FormatResString(IDS_BROWSER_TURN_FAILED, NamedFileList(*failures, 10)),
                    MB_ICONEXCLAMATION, MB_OK);
        });
}

void CBrowserToolCommands::AutoRotateSelection()
{
    const std::vector<std::string> files = m_host.GetSelectedFiles();
    if (files.empty() || m_job.IsRunning()) return;
    std::vector<std::string> readOnly;
    if (!ConfirmClearReadOnly(files, readOnly, m_host.Window())) return;
    // Written by the job alone, read once it has ended. The pictures that could not be read are
    // as they were; the ones whose turn failed are still stored turned: each list has its own
    // message.
    auto tagNotReset = std::make_shared<std::vector<std::string>>();
    auto failed = std::make_shared<std::vector<std::string>>();
    auto unturned = std::make_shared<std::vector<std::string>>(StillReadOnly(readOnly));
    (void)m_job.Start(
        m_host.Window(), static_cast<int>(files.size()),
        [this, files, tagNotReset, failed, unturned](CWorker::CJobContext& context) {
            // A picture that cannot be turned without loss gets the question of the turning
            // commands; the quality chosen for the first holds for the rest.
            RotateRun run;
            run.context = &context;
            run.job = &m_job;
            run.host = &m_host;
            const NotLosslessQuestion ask = [&run](const std::string& path, int32_t& quality) {
                return AskNotLossless(run, path, &quality);
            };
            int done = 0;
            for (const std::string& path : files) {
                if (context.IsCancelled()) return;
                m_job.ShowText(context, GetFileName(path));
                // A picture that cannot be read has no orientation to go by; it is named with
                // the reason rather than passed over as one that is upright.
                if (const std::optional<QvRotateFailure> unread = OpenFailure(path)) {
                    unturned->push_back(TurnFailureText(path, *unread));
                    context.ReportProgress(++done, static_cast<int>(files.size()));
                    continue;
                }
                bool notReset = false;
                run.skipped = false;
                QvRotateFailure failure;
                failure.cause = QvRotateFailure::ReadOnly;
                const AutoRotateOutcome outcome = AutoRotateImage(path, notReset, ask, &failure);
                if (outcome == AutoRotateOutcome::Stopped) return;
                if (outcome == AutoRotateOutcome::Turned) {
                    if (notReset) tagNotReset->push_back(path);
                    context.Post([host = &m_host, path] { host->ForgetThumbnail(path); });
                }
                // One the user chose to leave is no failure; one whose turn failed is named
                // with the reason.
                if (outcome == AutoRotateOutcome::LeftTurned && !run.skipped)
                    failed->push_back(failure.cause == QvRotateFailure::ReadOnly
                                          ? path
                                          : TurnFailureText(path, failure));
                context.ReportProgress(++done, static_cast<int>(files.size()));
            }
        },
        [this, hold = m_host.HoldViewRefresh(), readOnly, tagNotReset, failed, unturned]() mutable {
            hold.reset();
            SetReadOnlyFiles(readOnly);
            if (!unturned->empty())
                ShowMessageText(
                    m_host.Window(),
                    FormatResString(IDS_BROWSER_TURN_FAILED, NamedFileList(*unturned, 10)),
                    MB_ICONEXCLAMATION, MB_OK);
            ShowOrientationNotReset(*tagNotReset, m_host.Window());
            ShowLeftTurned(*failed, m_host.Window());
        });
}

// --- contact sheets and movies ---

void CBrowserToolCommands::MakeContactSheet(const std::string& folder)
{
    const AppLinks& links = GetAppLinks();
    if (!links.runContactSheet) {
        Unavailable(IDS_BROWSER_FEATURE_CONTACT_SHEET, m_host.Window());
        return;
    }
    std::vector<std::string> files;
    if (!folder.empty()) (void)ListFiles(folder, files, false, "*.*");
    RemoveNonImages(files);
    if (files.empty()) {
        ShowMessage(m_host.Window(), IDS_BROWSER_NOTHING_TO_VIEW, MB_ICONHAND, MB_OK);
        return;
    }
    const std::shared_ptr<void> hold = m_host.HoldViewRefresh();
    links.runContactSheet(m_host.Window(), files, folder);
}

void CBrowserToolCommands::BuildVideoFromAlbum()
{
    const AppLinks& links = GetAppLinks();
    if (!links.buildVideo) {
        Unavailable(IDS_BROWSER_FEATURE_MOVIE_BUILDER, m_host.Window());
        return;
    }
    m_host.WithAlbumFiles([&](const std::vector<std::string>& files) {
        m_host.ClearPreview();
        const std::shared_ptr<void> hold = m_host.HoldViewRefresh();
        std::string built;
        (void)links.buildVideo(m_host.Window(), std::string(), 0, files, std::string(), built);
    });
}

// --- external editors and movie tools ---

void CBrowserToolCommands::OnEditorCommand(int command)
{
    m_openWithIndex = command - ID_EDITOR_FIRST;
    // Chosen from the editors menu, the command means an editor even when no view menu set
    // what ID_BROWSER_OPEN_WITH runs (a movie's own menu sets the movie tools first).
    if (m_openWithKind == 0) m_openWithKind = 1;
    OpenWithTool();
}

void CBrowserToolCommands::OpenWithTool()
{
    if (m_openWithKind == 2 && !m_host.IsVideoSelection(true, false)) m_openWithKind = 0;
    const std::vector<std::string> files = m_host.GetSelectedFiles();
    if (m_openWithKind == 1 && !files.empty()) {
        std::vector<EditorEntry> editors = LoadEditorList();
        if (editors.empty()) {
            if (ShowMessage(m_host.Window(), IDS_VIEWER_NO_EDITOR_QUESTION, MB_ICONQUESTION,
                            MB_YESNO) != IDYES) {
                m_openWithKind = 0;
                return;
            }
            (void)ShowPreferences(2, m_host.Window());
            editors = LoadEditorList();
            if (editors.empty()) {
                m_openWithKind = 0;
                return;
            }
            m_openWithIndex = 0;
        }
        if (m_openWithIndex >= 0 && m_openWithIndex < static_cast<int>(editors.size())) {
            // Each path is one argument of its own and no shell reads them, so blanks, quotes
            // and other signs in names reach the editor as they are.
            const std::string& program = editors[static_cast<size_t>(m_openWithIndex)].program;
            if (!StartToolProgram(program, files, GetFileFolder(files.front())))
                ShowMessage(m_host.Window(), IDS_VIEWER_EDITOR_START_FAILED, MB_ICONEXCLAMATION,
                            MB_OK, IDS_VIEWER_EDITOR_START_FAILED);
        }
    } else if (m_openWithKind == 2 && !files.empty()) {
        const std::string& movie = files.front();
        const AppLinks& links = GetAppLinks();
        switch (m_openWithIndex) {
            case 0:
                if (!links.setVideoThumbnail) {
                    Unavailable(IDS_BROWSER_FEATURE_MOVIE_THUMBNAIL, m_host.Window());
                    break;
                }
                m_host.ClearPreview();
                // The grid and the catalogue still hold the movie's old thumbnail.
                if (links.setVideoThumbnail(m_host.Window(), movie)) m_host.ForgetThumbnail(movie);
                m_host.ShowInPreview(movie);
                break;
            case 1:
                if (!links.cutVideo) {
                    Unavailable(IDS_BROWSER_FEATURE_MOVIE_CUT, m_host.Window());
                    break;
                }
                {
                    const std::shared_ptr<void> hold = m_host.HoldViewRefresh();
                    links.cutVideo(m_host.Window(), movie);
                }
                break;
            case 2:
                if (!links.buildVideo) {
                    Unavailable(IDS_BROWSER_FEATURE_MOVIE_BUILDER, m_host.Window());
                    break;
                }
                {
                    const std::shared_ptr<void> hold = m_host.HoldViewRefresh();
                    std::string built;
                    (void)links.buildVideo(m_host.Window(), movie, 0, {}, movie, built);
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
    m_openWithKind = 0;
}

void CBrowserToolCommands::BuildEditorsMenu()
{
    QMenu* menu = m_host.BrowserMenu();
    if (!menu) return;
    if (!m_editorsMenuHolder) {
        QMenu* holder = nullptr;
        QAction* anchor = FindMenuCommand(menu, ID_BROWSER_EDITORS_MENU_ANCHOR, &holder);
        if (!anchor || !holder) return;
        m_editorsMenuHolder = holder;
        m_editorsMenuPos = static_cast<int>(holder->actions().indexOf(anchor));
    }
    QMenu* holder = m_editorsMenuHolder;
    const QList<QAction*> items = holder->actions();
    if (m_editorsMenuPos < 0 || m_editorsMenuPos > items.size()) return;
    if (m_editorsMenuPos < items.size()) {
        QAction* old = items[m_editorsMenuPos];
        holder->removeAction(old);
        if (old->menu() != m_editorsMenu && old->parent() == holder) old->deleteLater();
    }
    delete m_editorsMenu;
    m_editorsMenu = nullptr;

    const QList<QAction*> rest = holder->actions();
    QAction* before = m_editorsMenuPos < rest.size() ? rest[m_editorsMenuPos] : nullptr;
    const QString openWith = QString::fromStdString(LoadResString(IDS_OPEN_WITH));
    // The items reach the browser, which the menu belongs to, never this object.
    auto addItem = [host = &m_host](QMenu* into, QAction* beforeItem, const QString& text,
                                    int command) {
        auto* item = new QAction(text, into);
        item->setData(command);
        item->setObjectName(QString::number(command));
        into->insertAction(beforeItem, item);
        QObject::connect(item, &QAction::triggered, item,
                         [host, command] { host->RunCommand(command); });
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
        m_editorsMenu = new QMenu(openWith, holder);
        const int count =
            std::min(static_cast<int>(editors.size()), ID_EDITOR_LAST - ID_EDITOR_FIRST + 1);
        for (int i = 0; i < count; ++i) {
            const EditorEntry& editor = editors[static_cast<size_t>(i)];
            addItem(m_editorsMenu, nullptr, QString::fromStdString(GetFileBaseName(editor.program)),
                    ID_EDITOR_FIRST + i);
            SetEditorMenuIcon(m_editorsMenu, ID_EDITOR_FIRST + i, editor.program);
        }
        holder->insertMenu(before, m_editorsMenu);
    }
}

// --- mail ---

void CBrowserToolCommands::SendMail(const std::vector<std::string>& files)
{
    const AppLinks& links = GetAppLinks();
    if (!links.sendMail) {
        Unavailable(IDS_BROWSER_FEATURE_MAIL, m_host.Window());
        return;
    }
    auto noWayToSend = [] {
        return !CqvApp::Current() || (!ReadOption(SharedMailOptions::kDesktopMailer) &&
                                      ReadOption(SharedMailOptions::kServer).empty());
    };
    if (noWayToSend()) {
        if (ShowMessage(m_host.Window(), IDS_BROWSER_MAIL_NO_SERVER, MB_ICONQUESTION, MB_YESNO) !=
            IDYES)
            return;
        (void)ShowPreferences(6, m_host.Window());
        if (noWayToSend()) return;
    }
    links.sendMail(m_host.Window(), files);
}

// --- the command table's actions ---

bool CBrowserToolCommands::Run(int command)
{
    const AppLinks& links = GetAppLinks();
    QWidget* owner = m_host.Window();
    // An album-file command whose tool takes the list as it is.
    auto albumTool = [this, owner](
                         const std::function<void(QWidget*, const std::vector<std::string>&)>& tool,
                         uint32_t featureId) {
        if (!tool) {
            Unavailable(featureId, owner);
            return true;
        }
        m_host.WithAlbumFiles([&](const std::vector<std::string>& files) { tool(owner, files); });
        return true;
    };
    auto printFiles = [owner, &links](std::vector<std::string> files) {
        RemoveNonImages(files);
        links.runPrintWizard(files, owner);
    };
    auto started = [owner](bool ok, const std::string& program) {
        if (!ok)
            ShowMessageText(owner, FormatResString(IDS_BROWSER_PROGRAM_NOT_STARTED, program),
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
            m_host.ClearSelection(true);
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
            MakeContactSheet(m_host.GetCurrentFolder());
            return true;
        case ID_BROWSER_CONTACT_SHEET_CONTEXT:
            MakeContactSheet(m_host.ContextFolder());
            return true;
        case ID_BROWSER_ALBUM_BUILD_VIDEO:
            BuildVideoFromAlbum();
            return true;
        case ID_BROWSER_OPEN_WITH:
            OpenWithTool();
            return true;

        case ID_BROWSER_MAIL:
            SendMail(m_host.GetSelectedFiles());
            return true;
        case ID_PRINT:
            if (!links.runPrintWizard) {
                Unavailable(IDS_BROWSER_FEATURE_PRINT, owner);
                return true;
            }
            printFiles(m_host.GetSelectedFiles());
            return true;

        case ID_BROWSER_ALBUM_MAIL:
            if (!links.sendMail) {
                Unavailable(IDS_BROWSER_FEATURE_MAIL, owner);
                return true;
            }
            m_host.WithAlbumFiles(
                [this](const std::vector<std::string>& files) { SendMail(files); });
            return true;
        case ID_BROWSER_ALBUM_SLIDESHOW:
            m_host.WithAlbumFiles([this](const std::vector<std::string>& files) {
                m_host.ViewFiles(files, true, std::string());
            });
            return true;
        case ID_BROWSER_ALBUM_SHOW_BUILDER:
            return albumTool(links.buildSlideshow, IDS_BROWSER_FEATURE_SHOW_BUILDER);
        case ID_BROWSER_ALBUM_WEB_WIZARD:
            if (!links.runWebWizard) {
                Unavailable(IDS_BROWSER_FEATURE_WEB_WIZARD, owner);
                return true;
            }
            m_host.WithAlbumFiles([this, owner, &links](const std::vector<std::string>& files) {
                // A gallery of one folder is named after it; folders are compared exactly.
                std::string folder;
                bool oneFolder = true;
                for (const std::string& path : m_host.CurrentAlbumPaths()) {
                    const std::string each = GetFileFolder(path);
                    if (folder.empty()) folder = each;
                    if (each != folder) oneFolder = false;
                }
                const std::string name = oneFolder ? LastFolderName(folder) : std::string();
                links.runWebWizard(owner, files, name);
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
                Unavailable(IDS_BROWSER_FEATURE_PRINT, owner);
                return true;
            }
            m_host.WithAlbumFiles(printFiles);
            return true;
        case ID_BROWSER_ALBUM_PRINT_ORDER:
            m_host.WithAlbumFiles([owner, &started](const std::vector<std::string>& files) {
                const std::string folder = GetPrintOrderFolder();
                // A failed copy still opens the order page: the user can add the files there.
                if (!folder.empty() && CreateFolderTree(folder))
                    (void)ShellFileOperation(
                        FO_COPY, files, folder,
                        FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_RENAMEONCOLLISION, owner);
                std::string page = ReadOption(BrowserToolOptions::kPrintOrderPage);
                // The setting names a web page; anything else (a program, a local file) is
                // not opened.
                if (page.rfind("https://", 0) != 0 && page.rfind("http://", 0) != 0)
                    page = BrowserToolOptions::kPrintOrderPage.defaultValue;
                started(StartToolProgram(page, {}, std::string()), page);
            });
            return true;
        case ID_BROWSER_ALBUM_CHANGE_DATE: {
            if (!links.changeShootingDates) return false;
            std::vector<std::string> files;
            if (!m_host.GetAlbumFilesForCommand(files) || files.empty()) return true;
            bool changed = false;
            {
                const std::shared_ptr<void> hold = m_host.HoldViewRefresh();
                changed = links.changeShootingDates(owner, files);
            }
            if (changed) m_host.RefreshAlbum(false);
            return true;
        }

        case ID_BROWSER_CHECK_UPDATE: {
            if (!links.checkForUpdate) {
                Unavailable(IDS_BROWSER_FEATURE_UPDATE_CHECK, owner);
                return true;
            }
            const CWaitCursor wait;
            links.checkForUpdate(owner);
            return true;
        }
        case ID_BROWSER_WALLPAPER:
            if (ShowMessage(owner, IDS_BROWSER_WALLPAPER_SET, MB_ICONQUESTION, MB_YESNO,
                            IDS_BROWSER_WALLPAPER_SET) == IDYES) {
                PutUpWallpaper(m_host.GetFirstSelectedFile());
            }
            return true;
        case ID_REMOVE_WALLPAPER:
            if (ShowMessage(owner, IDS_BROWSER_WALLPAPER_REMOVE, MB_ICONQUESTION, MB_YESNO,
                            IDS_BROWSER_WALLPAPER_REMOVE) == IDYES)
                RemoveDesktopWallpaper();
            return true;
        case ID_BROWSER_EXPORT_SETTINGS:
        case ID_BROWSER_IMPORT_SETTINGS: {
            ShowMessage(owner, IDS_BROWSER_SETTINGS_ARCHIVE, MB_ICONHAND, MB_OK);
            const std::string program = platform::ProgramPath();
            const char* mode = command == ID_BROWSER_EXPORT_SETTINGS ? "/export" : "/import";
            started(StartToolProgram(program, {mode}, platform::ProgramFolder()), program);
            return true;
        }
        case ID_BROWSER_CUSTOMIZE_TOOLBAR:
            m_host.CustomizeToolBar();
            return true;
        case ID_BROWSER_OPEN_FOLDER_WINDOW: {
            const std::string folder = m_host.ContextFolder();
            // An offline volume has no folder to show.
            if (IsVolumeKey(folder) || !DirectoryExists(folder)) {
                ShowMessage(owner, IDS_BROWSER_NEW_FOLDER_NO_CONTEXT, MB_ICONEXCLAMATION, MB_OK);
                return true;
            }
            started(StartToolProgram(folder, {}, std::string()), folder);
            return true;
        }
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
