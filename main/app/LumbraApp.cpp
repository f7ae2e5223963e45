#include "main/app/LumbraApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvRegistryHelper.h"
#include "framework/QvSerializer.h"
#include "framework/SystemUtils.h"
#include "framework/WindowsVersion.h"
#include "framework/Worker.h"
#include "main/browser/BrowserOptions.h"
#include "main/browser/FolderListing.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/CommandIds.h"
#include "main/core/EditorList.h"
#include "main/core/FileAssociations.h"
#include "main/core/GeneralOptions.h"
#include "main/core/CameraLaunch.h"
#include "main/core/ShellInstall.h"
#include "main/core/SystemHelperClient.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/app/AppCommands.h"
#include "main/app/CommandLineInfo.h"
#include "main/core/FileHelpers.h"
#include "main/app/MainWnd.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/app/SplashWnd.h"
#include "main/app/SettingsArchiveDlg.h"
#include "main/app/SettingsFailureReport.h"
#include "main/app/StartupTimes.h"
#include "main/app/UpdateDlg.h"
#include "main/app/ViewerStart.h"
#include "playback/UxThemeLoader.h"
#include "main/download/DownloadOptions.h"
#include "main/download/FileTransferer.h"
#include "main/download/MaskPictureData.h"
#include "main/download/UsbEject.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/printing/PrinterDevModes.h"
#include "main/viewer/ViewerOptions.h"
#include "main/viewer/ui/ImageViewer.h"
#include "imaging/formats/QvRawDevelopSettings.h"
#include "platform/InstanceChecker.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "resources/TextIds.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

constexpr int64_t kUpdateCheckPeriod = 432000;  // five days, in seconds
constexpr int kSplashCloseDelayMs = 1500;
// How long a hand-over waits for the running instance's answer before it shows its window.
constexpr int kHandOverWindowDelayMs = 1000;
// How long a start pauses before it asks again an instance that closed the connection.
constexpr auto kClosedRetryPause = std::chrono::milliseconds(100);
// How long the end of the program waits for a USB ejection under way: letting go of the file
// systems flushes what is cached for a slow card first.
constexpr int kUsbEjectionWaitMs = 60000;
// The start code of ShowPreferences that opens the desktop integration page.
constexpr int kShellPreferencesPage = 5;

bool g_flatLook = false;

}  // namespace

bool IsFlatLook() { return g_flatLook; }

void SetFlatLook(bool on) { g_flatLook = on; }

CLumbraApp::CLumbraApp() : CqvLocalization("lumbra.", "English", "../resourcedll/release/")
{
    DetectWindowsVersion();
    RegisterAppLinks();
}

CLumbraApp::~CLumbraApp() { RemoveDialogFontHook(); }

bool CLumbraApp::MayEndAtOnce() const
{
    if (m_startMode != StartTransfer || m_stayResident || m_restartRequest != 0) return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return !clipboard || (!clipboard->ownsClipboard() && !clipboard->ownsSelection());
}

void CLumbraApp::EndAtOnce(int code)
{
    m_instanceChecker.reset();
    std::fflush(nullptr);
    std::_Exit(code);
}

bool CLumbraApp::IsCompatible(const std::string& path)
{
    uint16_t major = 0, minor = 0, third = 0;
    return GetFileVersion(path, major, minor, third) && major == 4 && minor == 6;
}

bool CLumbraApp::InitInstance(const std::vector<std::string>& arguments)
{
    if (!InitApp("")) return false;

    ClumCommandLineInfo commandLine(m_startMode, m_startArgument);
    ParseCommandLine(commandLine, arguments);
    const bool skipInstanceCheck = NormaliseStartMode(m_startMode, m_startArgument);

    if (m_startMode == StartInstall || m_startMode == StartUninstall) {
        // Installing runs without a window: without a language library the program's own
        // resources stay current and name the shell entries.
        (void)Load(GeneralStateOptions::kLanguage.section, GeneralStateOptions::kLanguage.key);
        // The setup runs these modes without a window: what cannot be done is told on the
        // error output. The machine-wide registrations may ask for administrator rights.
        // A part that could not be made is an error: the setup and scripts learn of it by the
        // exit status too, not only by the words.
        bool incomplete = false;
        SetCameraLaunchMessenger([&incomplete](uint32_t textId, LaunchMessageIcon icon, int) {
            std::fprintf(stderr, "lumbra: %s\n", LoadResString(textId).c_str());
            if (icon == LaunchMessageIcon::Error) incomplete = true;
        });
        AllowElevationPrompt(true);
        if (m_startMode == StartInstall)
            InstallShellIntegration();
        else
            UninstallShellIntegration();
        SystemHelperClient::Instance().Disconnect();
        AllowElevationPrompt(false);
        SetCameraLaunchMessenger({});
        if (incomplete) m_exitCode = 1;
        return false;
    }

    m_instanceChecker = std::make_unique<platform::InstanceChecker>("lumbra instance checker");
    const bool archiveMode =
        m_startMode == StartExportSettings || m_startMode == StartImportSettings;
    // An instance that closes the connection without a word is most often on its way out:
    // once it is gone this start takes its place, and it is asked again until then.
    auto closedRetryEnd = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(platform::kInstanceAnswerLimitMs);
    bool instanceToEnd = false;
    for (;;) {
        // A start that holds the lock lets go within moments; one that is stopped or hung would
        // keep this start waiting for ever. A "/forcemulti" start goes on without it.
        if (m_instanceChecker->TakeLock() == platform::LockAnswer::Held && !skipInstanceCheck)
            return EndUnreached([this] { return StartLockHeldText(m_startMode); });
        if (skipInstanceCheck || archiveMode || !m_instanceChecker->PreviousInstanceRunning())
            break;
        // This start ends after the hand-over and publishes nothing: later starts need not wait
        // for it. Every hand-over waits until the instance says it took the request (one that
        // is stopped or hung takes the connection and never does), and they would all wait
        // behind one that waits in vain.
        m_instanceChecker->ReleaseLock();
        const platform::PeerAnswer handed = HandOver();
        // The instance was inside its own end and took nothing; it has ended now, its settings
        // written. This start looks again: it starts itself (or, for "/quit", has nothing to
        // do) unless another start has taken the place meanwhile.
        if (handed == platform::PeerAnswer::Gone) {
            closedRetryEnd = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(platform::kInstanceAnswerLimitMs);
            continue;
        }
        // Closed, or gone between the look and the request: the next look finds out which.
        const bool closed =
            handed == platform::PeerAnswer::Closed || handed == platform::PeerAnswer::NotRunning;
        if (closed && std::chrono::steady_clock::now() < closedRetryEnd) {
            std::this_thread::sleep_for(kClosedRetryPause);
            continue;
        }
        // Cancelled by the user, who knows that nothing was done.
        if (handed == platform::PeerAnswer::Stopped) {
            m_exitCode = 1;
            return false;
        }
        if (handed != platform::PeerAnswer::Answered)
            return EndUnreached([&] {
                return InstanceNotReachedText(closed ? platform::PeerAnswer::Closed : handed,
                                              m_startMode);
            });
        if (m_startMode == StartQuit) {
            // The answer says whether the instance has ended: what is not done is told on the
            // error output, in the user's language.
            (void)Load(GeneralStateOptions::kLanguage.section, GeneralStateOptions::kLanguage.key);
            m_exitCode = QuitRunningInstance(*m_instanceChecker);
        }
        return false;
    }
    // The settings archive modes end every instance of the user, those started with
    // "/forcemulti" too: each would write its own settings over the imported ones as it ends.
    if (!skipInstanceCheck && archiveMode)
        instanceToEnd = m_instanceChecker->AnyOtherInstanceRunning();
    if (m_startMode == StartQuit) {
        m_instanceChecker->ReleaseLock();
        return false;
    }

    if (m_startMode == StartBrowse && ReadOption(GeneralOptions::kShowSplashScreen))
        CreateSplashWnd();
    AdvanceSplash();

    SetFlatLook(ReadOption(GeneralOptions::kFlatLook) && !CUxThemeLoader::IsAppThemed());
    InstallDialogFontHook("Tahoma", 85);

    if (!Load(GeneralStateOptions::kLanguage.section, GeneralStateOptions::kLanguage.key)) {
        // Later starts do not wait while the user reads the box.
        m_instanceChecker->ReleaseLock();
        // The program's own resources are still the current module: this text is its own.
        ShowMessage(nullptr, IDS_NO_LANGUAGE_LIBRARY, MB_ICONHAND, MB_OK, 0, false);
        DestroySplashWnd();
        return false;
    }

    ClumMessageBox::SetCheckBoxTexts(IDS_DONT_SHOW_AGAIN, IDS_DONT_ASK_AGAIN);
    InstallSettingsFailureReport();
    SetCameraLaunchMessenger([](uint32_t textId, LaunchMessageIcon icon, int rememberNumber) {
        ShowMessage(nullptr, textId,
                    icon == LaunchMessageIcon::Error ? MB_ICONHAND : MB_ICONEXCLAMATION, MB_OK,
                    rememberNumber, false);
    });
    SetFolderPickerTitle(LoadResString(IDS_SELECT_FOLDER));
    SetExchangeWarningHandler([](QWidget* owner, const std::string& text) {
        ShowMessageText(owner, text, MB_ICONEXCLAMATION, MB_OK);
    });

    CqvSerializer menus;
    Bind(menus, GeneralOptions::kWindowsXpMenus, &m_windowsXpMenus);
    menus.Load();
    SetRawWhiteBalancePreference(static_cast<int>(ReadOption(ViewerRawOptions::kRawWhiteBalance)));

    m_mainWnd = std::make_unique<CMainWnd>();
    m_mainWnd->Create();
    m_mainWnd->AttachInstanceChecker(m_instanceChecker.get());
    // Later starts talk to this instance from now on, and no longer wait for it.
    m_instanceChecker->PublishWindow();

    if (m_startMode == StartExportSettings || m_startMode == StartImportSettings) {
        m_mainWnd->DisableCommands();
        // The running instance ends first, so that it neither holds the files nor writes its
        // settings over the imported ones when it ends. One that stays (the user kept work
        // open in it) keeps everything as it is, and no second instance starts beside it.
        // Nothing was exported or imported then, and the user was told: the start failed.
        if (instanceToEnd && !WaitForRunningInstanceEnd(m_mainWnd.get(), *m_instanceChecker,
                                                        m_startMode == StartImportSettings)) {
            m_exitCode = 1;
            return false;
        }
        const bool done = m_startMode == StartExportSettings ? ExportSettings() : ImportSettings();
        if (!done) m_exitCode = 1;
        m_restartRequest = 2;
        return false;
    }

    if (m_startMode == StartTray) m_mainWnd->ShowTrayIcon(true);

    StartUpdateCheckWhenDue();

    // Nobody is asked to start the program as administrator: the registrations a user may make
    // are made for the user, and the machine-wide ones only when the user asks for them on the
    // desktop integration page.
    WarnAboutScreenDepth();

    InstallMaskPictureReaders();
    GetFileTransferer().ApplySettings();
    GetDeadPixelsMgr().RefreshSettings();
    GetDeadPixelsMgr().LoadMaps();

    if (m_startMode != StartOpenFile && IsElevated()) {
        RunAdministratorTasks();
    } else if (m_startMode != StartOpenFile) {
        // The file associations that still name the program follow its current path, for every
        // user and without a word; the machine-wide keys only with administrator rights. The
        // refresh writes desktop entries and starts update-desktop-database, which the first
        // window need not wait for: it runs on a worker of its own, and the exit waits for it.
        m_registrationWorker = std::make_unique<CWorker>();
        m_registrationWorker->Schedule(
            nullptr, [](CWorker::CJobContext&) { (void)RefreshFileAssociations(); });
        // The user's external editors, when none are set, from the editors installed: found on
        // the worker (it reads the desktop's entries), kept on this thread.
        if (LoadEditorList().empty())
            m_registrationWorker->Schedule(m_mainWnd.get(), [](CWorker::CJobContext& context) {
                const std::vector<std::string> found = FindExternalEditors();
                context.Post([found] {
                    if (!found.empty() && LoadEditorList().empty()) SaveEditorList(found);
                });
            });
    }

    if (m_startMode == StartTray || m_startMode == StartBrowse) {
        CreateImageBrowser(true);
        CreateImageViewer(true);
        AdvanceSplash();
    } else if (m_startMode == StartOpenFile) {
        CreateImageViewer(true);
        CreateImageBrowser(false);
        // The browser's set-up runs once the viewer's loop handles events, so the picture
        // is shown first.
        QTimer::singleShot(0, [] { PostBrowserSetup(); });
    }

    m_mainWnd->SetTrayIcon(500);
    m_mainWnd->SetTrayTip(IDS_PRODUCT_NAME);
    FinishSplashWnd(kSplashCloseDelayMs);

    StartupMark("start-up done");
    return RunStartWindow();
}

bool CLumbraApp::RunStartWindow()
{
    switch (m_startMode) {
        case StartTray:
            return true;
        case StartBrowse:
            OpenImageBrowser(m_startArgument, "");
            break;
        case StartTransfer:
            RunDownloadDialog(m_mainWnd.get(), m_startArgument);
            break;
        case StartOpenFile: {
            std::vector<std::string> files;
            // A folder that cannot be listed leaves the file on its own.
            (void)GetFolderFiles(GetFileFolder(m_startArgument), files);
            PutRequestedFileFirst(files, m_startArgument);
            if (ShowImageViewer(nullptr, files, false, true, m_startArgument)) {
                std::string folder = GetFileFolder(m_startArgument);
                RemoveBackslash(folder);
                OpenImageBrowser(folder, GetViewerFileName());
            }
            break;
        }
        default:
            break;
    }
    if (!m_stayResident) {
        CloseImageBrowser();
        CloseImageViewer();
        return false;
    }
    return true;
}

void CLumbraApp::StartUpdateCheckWhenDue()
{
    if (!ReadOption(GeneralOptions::kAutoUpdate)) return;
    // Stored as an unsigned number of seconds.
    const int64_t last = static_cast<uint32_t>(ReadOption(GeneralStateOptions::kLastAutoUpdate));
    const int64_t now = static_cast<uint32_t>(std::time(nullptr));
    // A time in the future (a clock set back) counts as due too. The time is written first,
    // so a check that fails is not repeated for five days.
    if (last > now || now - last > kUpdateCheckPeriod) {
        WriteOption(GeneralStateOptions::kLastAutoUpdate, static_cast<int32_t>(now));
        // Silent unless a newer version exists; the answer comes back to the hidden window.
        CheckForUpdate(m_mainWnd.get(), false);
    }
}

void CLumbraApp::WarnAboutScreenDepth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || ReadOption(GeneralStateOptions::kScreenDepthWarned)) return;
    // A true-colour display (24 or 32 bits) counts as 32 bits per pixel.
    const int depth = screen->depth() >= 24 ? 32 : screen->depth();
    if (depth < 32) {
        ShowMessage(nullptr, IDS_DISPLAY_DEPTH_LOW, MB_ICONEXCLAMATION, MB_OK, 0, false);
        WriteOption(GeneralStateOptions::kScreenDepthWarned, true);
    }
}

int CLumbraApp::ExitInstance()
{
    NotifyCleanExitStarted();
    // Starts from now on are told that this instance is ending, and wait until it has ended
    // (a quit has told them since it began).
    if (m_instanceChecker) m_instanceChecker->AnnounceEnd();
    // The registrations started at start-up are made before the process ends.
    if (m_registrationWorker) (void)m_registrationWorker->Wait();
    m_registrationWorker.reset();
    // An ejection after a download (the command-line download ends right after it) is a
    // request to the system that dies with the process: it is waited for.
    (void)WaitForUsbEjections(kUsbEjectionWaitMs);
    FreePrinterDevModes();
    // What the windows saved as they closed may have failed.
    ShowPendingSettingsFailure();
    if (m_restartRequest == 2) {
        // Restart without the instance check, so the new process never hands over to this
        // one while it is still ending.
        platform::SpawnProgram(platform::ProgramPath(), {"/forcemulti"}, false, false);
    }
    const int code = CqvApp::ExitInstance();
    // A start waiting for this instance's end (a quit, a settings import) hears of it when the
    // process has ended, after everything above has been written.
    if (m_instanceChecker) m_instanceChecker->HoldQuitWaitersUntilExit();
    return m_exitCode != 0 ? m_exitCode : code;
}

void CLumbraApp::RunAdministratorTasks()
{
    if (ReadOption(BrowserWindowOptions::kDirectory).empty())
        WriteOption(BrowserWindowOptions::kDirectory, GetMyPicturesFolder());
    DetectExternalEditors();
    if (ReadOption(CameraOptions::kRegisterHandler)) RegisterAutoPlay(AUTOPLAY_TRANSFER);
    UpdateStillImageRegistration();
    // The verb's command names the program where it lies now.
    if (IsFolderVerbRegistered()) (void)RegisterFolderVerb();
    const std::string mask = GetProfileStdString("Mask and Renaming", "Renaming Mask", "");
    if (const auto converted = ConvertOldRenamingMask(mask)) {
        WriteProfileStdString("Mask and Renaming", "Renaming Mask", *converted);
        ShowMessage(nullptr, IDS_RENAMING_MASK_CONVERTED, MB_ICONEXCLAMATION, MB_OK,
                    IDS_RENAMING_MASK_CONVERTED, false);
    }
    (void)RefreshFileAssociations();
}

void CLumbraApp::InstallShellIntegration()
{
    if (InstallShellRegistrations() != AssocInstallChoice::Custom) return;
    // Without a display the choice is left for the next start with one.
    if (!HasDisplay()) {
        std::fprintf(stderr, "lumbra: %s\n", LoadResString(IDS_INSTALL_TYPES_LATER).c_str());
        return;
    }
    (void)ShowPreferences(kShellPreferencesPage, m_mainWnd.get());
}

void CLumbraApp::UninstallShellIntegration() { UninstallShellRegistrations(); }

bool CLumbraApp::ExportSettings() { return RunSettingsExport(m_mainWnd.get()); }

bool CLumbraApp::ImportSettings() { return RunSettingsImport(m_mainWnd.get()); }

platform::PeerAnswer CLumbraApp::HandOver()
{
    // "/quit" opens no window; nor does a start without a display.
    if (m_startMode == StartQuit || !HasDisplay())
        return HandOverToRunningInstance(*m_instanceChecker, m_startMode, m_startArgument);
    // An instance that answers takes the request at once, and no window shows; one that does
    // not is waited for under a window with Cancel, in the user's language.
    (void)Load(GeneralStateOptions::kLanguage.section, GeneralStateOptions::kLanguage.key);
    CJobProgressWindow window(nullptr);
    platform::PeerAnswer handed = platform::PeerAnswer::Stopped;
    window.Run([&](CWorker::CJobContext& context) {
        bool shown = false;
        bool shownEnding = false;
        handed = HandOverToRunningInstance(
            *m_instanceChecker, m_startMode, m_startArgument, [&](int waited, bool ending) {
                if (!shown && waited >= kHandOverWindowDelayMs) {
                    window.OpenProgress(context, 0);
                    shown = true;
                    shownEnding = !ending;
                }
                // An instance inside its own end is waited for until it has closed.
                if (shown && shownEnding != ending) {
                    window.ShowText(context,
                                    LoadResString(ending ? IDS_WAITING_FOR_INSTANCE_END
                                                         : IDS_WAITING_FOR_INSTANCE_ANSWER));
                    shownEnding = ending;
                }
                return !context.IsCancelled();
            });
        if (shown) window.CloseProgress(context);
    });
    return handed;
}

bool CLumbraApp::EndUnreached(const std::function<std::string()>& text)
{
    m_instanceChecker->ReleaseLock();
    // Told in the user's language, once its library is loaded.
    (void)Load(GeneralStateOptions::kLanguage.section, GeneralStateOptions::kLanguage.key);
    TellInstanceNotReached(nullptr, text());
    m_exitCode = 1;
    return false;
}
