#include "main/app/MainWnd.h"

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/SystemUtils.h"
#include "framework/Worker.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/CommandIds.h"
#include "main/core/EditorList.h"
#include "main/core/FileHelpers.h"
#include "main/core/UnsavedWork.h"
#include "playback/UxThemeLoader.h"
#include "main/app/AppCommands.h"
#include "main/app/LumbraApp.h"
#include "main/app/ViewerStart.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/Wallpaper.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/FileTransferer.h"
#include "main/download/DownloadOptions.h"
#include "main/viewer/ViewerOptions.h"
#include "main/download/UsbEject.h"
#include "main/download/ui/UsbEjectDlg.h"
#include "main/viewer/ui/ImageViewer.h"
#include "platform/InstanceChecker.h"
#include "platform/MediaWatch.h"
#include "platform/SaveGuard.h"
#include "resources/TextIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <dirent.h>
#include <unistd.h>

namespace {

constexpr int kArrivalDebounceMs = 1000;
// How long quitting lets the jobs under way stop and the open dialogs close before it ends the
// event loop whatever still runs, and how often it looks.
constexpr int kQuitSettleMs = 10000;
constexpr int kQuitStepMs = 20;
// The quit helper ends a process whose event loop did not return after that time and five
// rounds of 500 ms more.
constexpr auto kQuitRound = std::chrono::milliseconds(500);
constexpr int kQuitRounds = kQuitSettleMs / 500 + 5;

// Set once the event loop has returned: from then on the process ends by itself, writing
// whatever it saves at exit, and the quit helper must not cut that short.
std::atomic<bool> g_cleanExitStarted{false};

}  // namespace

void NotifyCleanExitStarted() { g_cleanExitStarted = true; }

CMainWnd::CMainWnd()
{
    setWindowTitle(QStringLiteral("lumbra"));
    setAttribute(Qt::WA_DontShowOnScreen);
    Bind(m_settings, GeneralOptions::kTrayDoubleClick, &m_trayDoubleClick);
    m_wallpaper.Bind(m_settings);

    m_wallpaperTimer.setSingleShot(true);
    connect(&m_wallpaperTimer, &QTimer::timeout, this, &CMainWnd::OnWallpaperTimer);
    m_arrivalTimer.setSingleShot(true);
    connect(&m_arrivalTimer, &QTimer::timeout, this, [this] { m_lastArrival.clear(); });
    m_quitTimer.setInterval(kQuitStepMs);
    connect(&m_quitTimer, &QTimer::timeout, this, &CMainWnd::QuitStep);
}

CMainWnd::~CMainWnd()
{
    if (m_tray) m_tray->hide();
    delete m_menu;
}

bool RunCameraWizardUnwatched(CMainWnd* mainWnd, QWidget* parent,
                              const std::function<bool(QWidget*)>& wizard)
{
    // A card inserted during the set-up must not open a download over the wizard.
    QPointer<CMainWnd> watch(mainWnd);
    if (watch) watch->EnableDeviceWatch(false);
    const bool done = wizard(parent);
    if (watch) watch->EnableDeviceWatch(true);
    return done;
}

bool CMainWnd::Create()
{
    m_settings.Load();
    if (m_wallpaper.rotate) OnWallpaperTimer();

    m_windowIcon = ResIcon(IDI_MAINFRAME);
    setWindowIcon(m_windowIcon);

    m_menu = ResMenu(IDR_MAINFRAME_MENU);
    if (m_menu) {
        const QList<QAction*> actions = m_menu->actions();
        if (!actions.isEmpty() && actions.first()->menu()) m_trayMenu = actions.first()->menu();
        // Commands this program does not offer leave the menu; the rest get their images.
        PruneMenu(m_menu);
        SetMenuImages(m_menu);
        ConnectMenuCommands(m_menu, this, [this](int command) { OnCommand(command); });
        if (m_trayMenu) connect(m_trayMenu, &QMenu::aboutToShow, this, &CMainWnd::UpdateTrayMenu);
    }

    // Inserted cards and new drives. Without a bus or a mount table the watch simply stays
    // silent.
    m_mediaWatch = new platform::MediaWatch(this);
    connect(m_mediaWatch, &platform::MediaWatch::mediaInserted, this, &CMainWnd::OnMediaInserted);
    m_mediaWatch->Start();
    return true;
}

void CMainWnd::AttachInstanceChecker(platform::InstanceChecker* checker)
{
    m_instanceChecker = checker;
    connect(checker, &platform::InstanceChecker::commandReceived, this, [this](int command) {
        if (command == ID_APP_QUIT && !m_quitting) m_quitAskedByStart = true;
        OnCommand(command);
    });
    connect(checker, &platform::InstanceChecker::quitWithdrawn, this, &CMainWnd::OnQuitWithdrawn);
    connect(checker, &platform::InstanceChecker::bringToFrontRequested, this,
            &CMainWnd::BringActiveWindowForward);
}

void CMainWnd::BringActiveWindowForward()
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != this) {
                window = top;
                break;
            }
    }
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

void CMainWnd::ShowTrayIcon(bool show)
{
    if (!show) {
        if (m_tray) m_tray->hide();
        return;
    }
    if (!m_tray) {
        // Without the tray menu no icon is added.
        if (!m_trayMenu) return;
        if (m_trayImage.isNull()) SetTrayIcon(IDI_MAINFRAME);
        m_tray = new QSystemTrayIcon(m_trayImage, this);
        m_tray->setToolTip(m_trayTip.isEmpty() ? ResText(IDS_PRODUCT_NAME).left(63) : m_trayTip);
        m_tray->setContextMenu(m_trayMenu);
        connect(m_tray, &QSystemTrayIcon::activated, this, &CMainWnd::OnTrayActivated);
    }
    m_tray->show();
}

bool CMainWnd::TrayIconVisible() const { return m_tray && m_tray->isVisible(); }

void CMainWnd::SetTrayIcon(int iconId)
{
    const QPixmap small = ResIconPixmap(static_cast<uint32_t>(iconId), 16);
    m_trayImage = small.isNull() ? QIcon() : QIcon(small);
    if (m_tray) m_tray->setIcon(m_trayImage);
}

void CMainWnd::SetTrayTip(int textId)
{
    // Tray tips hold at most 63 characters.
    m_trayTip = ResText(static_cast<uint32_t>(textId)).left(63);
    if (m_tray) m_tray->setToolTip(m_trayTip);
}

int CMainWnd::DefaultTrayCommand() const
{
    return m_trayDoubleClick == 1 ? ID_BROWSE : ID_TRANSFER;
}

void CMainWnd::UpdateTrayMenu()
{
    m_settings.Load();
    for (QAction* action : m_trayMenu->actions()) {
        const int command = action->data().toInt();
        if (command == 0) continue;
        action->setEnabled(!m_commandsDisabled && IsCommandEnabled(command));
        if (command == DefaultTrayCommand()) m_trayMenu->setDefaultAction(action);
    }
}

void CMainWnd::OnTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (m_commandsDisabled) return;
    m_settings.Load();
    if (reason == QSystemTrayIcon::DoubleClick) OnCommand(DefaultTrayCommand());
}

bool CMainWnd::IsCommandEnabled(int command) const
{
    switch (command) {
        case ID_NEXT_WALLPAPER:
            return m_wallpaper.rotate;
        case ID_UNPLUG_USB: {
            return CqvApp::Current() && ReadOption(CameraOptions::kUnplugUsbDevice) &&
                   !ReadOption(CameraOptions::kUsbDeviceDesc).empty();
        }
        default:
            return true;
    }
}

bool CMainWnd::OnCommand(int command)
{
    // Once quitting, nothing new opens.
    if (m_quitting) return true;
    switch (command) {
        case ID_APP_QUIT:
            OnQuit();
            return true;
        case ID_APP_ABOUT:
            ShowAboutBox(this);
            return true;
        case ID_PREFERENCES:
            ShowPreferences(0, nullptr);
            return true;
        case ID_STAY_RESIDENT:
            if (!m_commandsDisabled) OnStayResident();
            return true;
        case ID_BROWSE:
            if (!m_commandsDisabled) OnBrowse();
            return true;
        case ID_TRANSFER:
            if (!m_commandsDisabled) OnTransfer();
            return true;
        case ID_VIEW:
            if (!m_commandsDisabled) OnView();
            return true;
        case ID_REMOVE_WALLPAPER:
            RemoveDesktopWallpaper();
            return true;
        case ID_NEXT_WALLPAPER:
            OnWallpaperTimer();
            return true;
        case ID_UNPLUG_USB:
            StartDisconnectUsbThread();
            return true;
        case ID_CATALOG_FOLDER:
            RunCatalogDialog(this);
            return true;
        case ID_CATALOG_OPTIONS:
            RunCatalogueOptionsDialog(this);
            return true;
        default:
            return false;
    }
}

void CMainWnd::OnStayResident()
{
    if (auto* app = dynamic_cast<CLumbraApp*>(CqvApp::Current())) app->SetStayResident(true);
    ShowTrayIcon(true);
}

void CMainWnd::OnBrowse()
{
    // A second start in browse mode stored its folder as "Image Browser"/"Directory".
    OpenImageBrowser("", "");
}

void CMainWnd::OnTransfer()
{
    const std::string source = ReadOption(CameraOptions::kSourceFromTray);
    WriteOption(CameraOptions::kSourceFromTray, "");
    RunDownloadDialog(this, source);
}

void CMainWnd::OnView()
{
    const std::string file = ReadOption(ViewerStartOptions::kSource);
    if (file.empty()) return;
    std::vector<std::string> files;
    // A folder that cannot be listed leaves the file on its own.
    (void)ListFiles(GetFileFolder(file), files, false, "*.*");
    PutRequestedFileFirst(files, file);
    CreateImageViewer(true);
    if (ShowImageViewer(nullptr, files, false, true, file)) {
        std::string folder = GetFileFolder(file);
        RemoveBackslash(folder);
        OpenImageBrowser(folder, "");
    }
}

void CMainWnd::OnSettingChange()
{
    // The flat look follows the setting only on an unthemed desktop, which a change of the
    // desktop's settings may have switched.
    SetFlatLook(ReadOption(GeneralOptions::kFlatLook) && !CUxThemeLoader::IsAppThemed());
    // Menus take the editors' icons anew, in the desktop's new icon theme.
    ClearEditorIcons();
}

void CMainWnd::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)
        OnSettingChange();
}

void CMainWnd::OnMediaInserted(const QString& mountPoint, bool removable)
{
    if (GetFileTransferer().GetCameraType() != CameraMassStorage || !m_deviceWatch) return;
    // The shell announced removable media only; a new fixed drive counts when its arrival
    // is watched, as a newly attached disk does.
    (void)removable;
    OnDriveArrival(mountPoint.toStdString());
}

void CMainWnd::OnDriveArrival(const std::string& mountPoint)
{
    if (!CqvApp::Current() || !ReadOption(CameraOptions::kMonitorDeviceArrival) ||
        mountPoint == m_lastArrival || m_commandsDisabled)
        return;
    GetFileTransferer().ApplySettings();
    const std::string cardFolder = GetFileTransferer().GetMemoryCardDirectory();
    std::string source;
    if (!cardFolder.empty() && cardFolder[0] == '/') {
        // An absolute card folder counts only for the volume it lies on.
        std::string root = mountPoint;
        AppendBackslash(root);
        if (cardFolder.compare(0, root.size(), root) != 0 && cardFolder != mountPoint) return;
        source = cardFolder;
    } else {
        source = mountPoint;
        AppendBackslash(source);
        source += cardFolder;
    }
    if (!DirectoryExists(source)) return;
    std::vector<std::string> files;
    ListFiles(source, files, true, "*.*");
    if (files.empty()) {
        ShowMessage(this, IDS_NO_PICTURES_ON_CARD, MB_ICONEXCLAMATION, MB_OK,
                    IDS_NO_PICTURES_ON_CARD, false);
        return;
    }
    // The same card announced twice within a second starts one download.
    m_arrivalTimer.stop();
    m_lastArrival = mountPoint;
    m_arrivalTimer.start(kArrivalDebounceMs);
    RunDownloadDialog(this, source);
}

int64_t CMainWnd::WallpaperPeriodMs() const
{
    return ((static_cast<int64_t>(m_wallpaper.hours) * 60 + m_wallpaper.minutes) * 60 +
            m_wallpaper.seconds) *
           1000;
}

void CMainWnd::RestartWallpaperTimer()
{
    m_wallpaperTimer.stop();
    if (!m_wallpaper.rotate) return;
    // A period under a second (0, or negative values edited into the settings) would change
    // the wallpaper without pause, reading the whole folder each time: it is not run. The
    // preferences refuse such a period.
    if (WallpaperPeriodMs() < 1000) return;
    // Qt timers take an int: longer periods are held at the longest one (about 24 days).
    const int64_t period = std::min<int64_t>(WallpaperPeriodMs(), INT_MAX);
    m_wallpaperTimer.start(static_cast<int>(period));
}

namespace {

// Why the rotation's folder gives no file to try: not chosen, missing or unreadable (with the
// system's reason); empty when it can be listed.
std::string WallpaperFolderProblem(const std::string& folder)
{
    if (folder.empty()) return LoadResString(IDS_WALLPAPER_NO_FOLDER_CHOSEN);
    DIR* listing = ::opendir(folder.c_str());
    if (listing) {
        ::closedir(listing);
        return {};
    }
    const int error = errno;
    if (error == ENOENT) return FormatResString(IDS_WALLPAPER_FOLDER_MISSING, folder);
    return FormatResString(IDS_WALLPAPER_FOLDER_UNREADABLE, folder, std::strerror(error));
}

}  // namespace

void CMainWnd::OnWallpaperTimer()
{
    m_wallpaperTimer.stop();
    // A step still reading its picture takes the next one at once when it ends.
    if (m_wallpaperJob.IsRunning()) {
        m_wallpaperAgain = true;
        return;
    }
    const std::string folder = m_wallpaper.directory;
    const bool recursive = m_wallpaper.recursive;
    const bool enlarge = m_wallpaper.enlarge;
    const bool stretch = m_wallpaper.stretch;
    const QSize screen = WallpaperScreenSize();
    // Written by the job alone, read once it has ended.
    struct Step
    {
        // Empty when no picture could be read.
        std::optional<WallpaperBitmap> bitmap;
        // The folder holds files and every one of them was tried in vain.
        bool noneRead = false;
        // Why no file was tried at all: a message, or empty.
        std::string folderProblem;
    };
    auto step = std::make_shared<Step>();
    // Listing the folder and reading a camera picture take their time: both run on the job's
    // thread.
    (void)m_wallpaperJob.Start(
        [step, folder, recursive, enlarge, stretch, screen](CWorker::CJobContext& context) {
            std::vector<std::string> files;
            step->folderProblem = WallpaperFolderProblem(folder);
            if (step->folderProblem.empty()) {
                (void)ListFiles(folder, files, recursive, "*.*");
                if (files.empty())
                    step->folderProblem = FormatResString(IDS_WALLPAPER_FOLDER_EMPTY, folder);
            }
            const size_t n = files.size();
            // The files are tried in a random order, each once: a picture that can be read is
            // always found, and a folder where none can be is known as such.
            for (size_t i = n; i > 1; --i) {
                const size_t j = i * static_cast<size_t>(RandomNumber()) / 32768;
                std::swap(files[i - 1], files[j]);
            }
            for (size_t i = 0; i < n && !context.IsCancelled(); ++i) {
                WallpaperBitmap written = WriteWallpaperBitmap(files[i], screen, enlarge, stretch);
                if (written.outcome == WallpaperOutcome::NotLoaded) continue;
                step->bitmap = std::move(written);
                break;
            }
            step->noneRead = n > 0 && !step->bitmap && !context.IsCancelled();
        },
        [this, step, folder] {
            // The rotation runs unattended: the user hears of a failure once, and not again at
            // every step until a picture has been set; the rest goes to the error output.
            std::string failure;
            if (step->bitmap) {
                const WallpaperOutcome outcome = ShowWallpaperBitmap(*step->bitmap);
                if (outcome == WallpaperOutcome::Set)
                    m_wallpaperFailureTold = false;
                else
                    failure = WallpaperFailureText(*step->bitmap, outcome, std::string());
            } else if (step->noneRead) {
                failure = FormatResString(IDS_WALLPAPER_NONE_READ, folder);
            } else {
                failure = step->folderProblem;
            }
            if (!failure.empty()) {
                std::fprintf(stderr, "lumbra: %s\n", failure.c_str());
                if (!std::exchange(m_wallpaperFailureTold, true))
                    ShowMessageText(nullptr,
                                    FormatResString(IDS_WALLPAPER_ROTATION_FAILED, failure.c_str()),
                                    MB_ICONEXCLAMATION, MB_OK);
            }
            if (std::exchange(m_wallpaperAgain, false))
                QTimer::singleShot(0, this, &CMainWnd::OnWallpaperTimer);
        });
    // The period counts from the start of a step.
    RestartWallpaperTimer();
}

void CMainWnd::OnOptionsChanged()
{
    const bool wasRotating = m_wallpaper.rotate;
    const int32_t hours = m_wallpaper.hours, minutes = m_wallpaper.minutes,
                  seconds = m_wallpaper.seconds;
    m_settings.Load();
    if (m_wallpaper.rotate && !wasRotating) OnWallpaperTimer();
    if (m_wallpaper.rotate != wasRotating || hours != m_wallpaper.hours ||
        minutes != m_wallpaper.minutes || seconds != m_wallpaper.seconds)
        RestartWallpaperTimer();
}

void CMainWnd::OnSaveOptions() { m_settings.Save(); }

void CMainWnd::OnQuit()
{
    // A second quit while the first is under way (or asks) adds nothing.
    if (m_quitting.exchange(true)) return;
    // The windows holding work the user has not saved ask first, each its own question. A No
    // keeps the work and the program as they are, and a later quit asks again.
    if (!ConfirmQuitWithUnsavedWork()) {
        m_quitting = false;
        m_quitAskedByStart = false;
        // A start waiting for this instance's end (a quit, a settings export or import) is told
        // at once that it stays.
        if (m_instanceChecker) m_instanceChecker->AnswerQuitRefused();
        return;
    }
    if (m_tray) m_tray->hide();
    // The quit goes through from here: a start that meets this instance now waits for its end
    // instead of handing it work that would be lost, or being told that it does not answer
    // while it saves.
    if (m_instanceChecker) m_instanceChecker->AnnounceEnd();
    m_quitClock.start();
    m_quitTimer.start();
    // The quit helper ends a process whose event loop does not return. It never cuts off a
    // write in progress, and once the loop has returned the process ends by itself, saving
    // what it saves at exit. Time a question about unsaved work waits for the user does not
    // count: that loop returns when the user answers.
    std::thread([] {
        for (int round = 0; round < kQuitRounds;) {
            std::this_thread::sleep_for(kQuitRound);
            if (g_cleanExitStarted) return;
            if (!UnsavedWorkQuestionOpen()) ++round;
        }
        platform::BlockSavesForever();
        ::_exit(1);
    }).detach();
    QuitStep();
}

void CMainWnd::OnQuitWithdrawn()
{
    // Only the question of a quit that a start asked for, while it waits for the user: the
    // start no longer wants the quit (its Cancel), so the work is kept as a No keeps it.
    if (!m_quitting || !m_quitAskedByStart || !UnsavedWorkQuestionOpen()) return;
    QWidget* box = QApplication::activeModalWidget();
    auto* no = box ? FindControl<QAbstractButton>(box, IDNO) : nullptr;
    if (no && FindControl<QAbstractButton>(box, IDYES)) no->click();
}

void CMainWnd::QuitStep()
{
    // Closing a dialog may run a local loop (a box it asks), in which the next steps run.
    ++m_quitDepth;
    const bool late = m_quitClock.elapsed() >= kQuitSettleMs;
    // The jobs under way stop, and every open dialog closes as Cancel; the waits and dialogs
    // that hold local loops on the stack end by themselves then. Ending the event loop before
    // would end those loops at once, under jobs that still use their callers' data.
    CJobProgressWindow::CancelAll();
    CWorker::CancelWaitedJobs();
    const bool dialogs = CloseDialogsAsCancel();
    const bool busy = dialogs || CJobProgressWindow::AnyRunning() || CWorker::AnyWaitInProgress() ||
                      QApplication::activeModalWidget();
    --m_quitDepth;
    if (m_quitDepth > 0 || (busy && !late)) return;
    if (!m_windowsClosed) {
        // Their own loops (a viewer or browser shown from a command) end with them.
        m_windowsClosed = true;
        CloseImageBrowser();
        CloseImageViewer();
        return;
    }
    // Back in the event loop itself (or out of time): it ends, and the program ends normally.
    // Not through quit(), which first closes every window and gives up when one refuses (the
    // browser only hides when closed).
    const int level = QThread::currentThread()->loopLevel();
    if (level > 1 && !late) return;
    m_quitTimer.stop();
    if (level > 0) QCoreApplication::exit(0);
}
