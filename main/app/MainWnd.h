// The program's hidden main window: it owns the tray icon and its menu, carries out the
// commands a second start hands over, opens the download dialog for inserted cards, rotates the
// desktop wallpaper, and saves and reloads its settings around the preferences.
#pragma once

#include "framework/QvSerializer.h"
#include "main/core/GeneralOptions.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/JobProgressWindow.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <cstdint>
#include <string>

class QMenu;

namespace platform {
class InstanceChecker;
class MediaWatch;
}  // namespace platform

class CMainWnd : public QWidget, public COptionsWatcher
{
    Q_OBJECT

public:
    CMainWnd();
    ~CMainWnd() override;

    // The creation steps: settings, wallpaper, icon, menu, media watch. Never shown.
    bool Create();

    // Ignores tray clicks, arrivals and the hand-over commands for good (settings archive runs).
    void DisableCommands() { m_commandsDisabled = true; }
    bool CommandsDisabled() const { return m_commandsDisabled; }
    void EnableDeviceWatch(bool on) { m_deviceWatch = on; }
    bool DeviceWatchEnabled() const { return m_deviceWatch; }
    void ShowTrayIcon(bool show);
    void SetTrayIcon(int iconId);
    void SetTrayTip(int textId);
    bool TrayIconVisible() const;

    // Receives the requests of later starts.
    void AttachInstanceChecker(platform::InstanceChecker* checker);

    // Carries out a command number; false when this window does not handle it.
    bool OnCommand(int command);
    // Whether a command of the tray menu is enabled now.
    bool IsCommandEnabled(int command) const;
    // The command of a double click and of the menu's default item.
    int DefaultTrayCommand() const;

    // A file system was mounted at mountPoint (memory card, new drive).
    void OnMediaInserted(const QString& mountPoint, bool removable);
    // A new volume is there: opens the download dialog for its memory-card folder.
    void OnDriveArrival(const std::string& mountPoint);
    const std::string& LastArrival() const { return m_lastArrival; }

    // Puts the next wallpaper up and restarts the rotation timer.
    void OnWallpaperTimer();
    void RestartWallpaperTimer();
    // The rotation period in milliseconds, computed in 64 bits.
    int64_t WallpaperPeriodMs() const;
    bool WallpaperTimerActive() const { return m_wallpaperTimer.isActive(); }
    // A wallpaper step is reading, fitting or writing its picture.
    bool WallpaperStepRunning() const { return m_wallpaperJob.IsRunning(); }
    int WallpaperTimerInterval() const { return m_wallpaperTimer.interval(); }

    QMenu* TrayMenu() const { return m_trayMenu; }
    // A quit is under way (a quit that a window holding unsaved work refused is not).
    bool Quitting() const { return m_quitting; }

    void OnOptionsChanged() override;
    void OnSaveOptions() override;

    // The desktop's settings changed (its theme or colours): the flat look is decided anew
    // and the editors' menu icons are taken again.
    void OnSettingChange();

protected:
    void changeEvent(QEvent* event) override;

private:
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void UpdateTrayMenu();
    void OnBrowse();
    void OnTransfer();
    void OnView();
    void OnStayResident();
    // Quitting: stops the jobs under way, closes the dialogs as Cancel and the windows, then
    // ends the event loop, so the program ends normally with its saves at exit; bounded in
    // time. QuitStep is one look, repeated until then.
    void OnQuit();
    void QuitStep();
    // Every start that asked for the quit withdrew its request.
    void OnQuitWithdrawn();
    void BringActiveWindowForward();

    bool m_commandsDisabled = false;
    bool m_deviceWatch = true;
    int32_t m_trayDoubleClick = GeneralOptions::kTrayDoubleClick.defaultValue;
    WallpaperRotationOptions m_wallpaper;
    QIcon m_windowIcon;
    QIcon m_trayImage;
    QString m_trayTip;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_trayMenu = nullptr;
    CqvSerializer m_settings;
    std::string m_lastArrival;
    QTimer m_wallpaperTimer;
    // The wallpaper step that reads, fits and writes the next picture.
    CJobProgressWindow m_wallpaperJob;
    // Asked for the next picture while a step still ran.
    bool m_wallpaperAgain = false;
    // The user has been told that a step failed; cleared when a step sets a picture.
    bool m_wallpaperFailureTold = false;
    QTimer m_arrivalTimer;
    platform::MediaWatch* m_mediaWatch = nullptr;
    // Later starts that asked this instance to quit hear from it when the user keeps the work.
    QPointer<platform::InstanceChecker> m_instanceChecker;
    std::atomic<bool> m_quitting{false};
    // The quit under way (or asking) is one a later start asked for, not the user here.
    bool m_quitAskedByStart = false;
    QTimer m_quitTimer;
    QElapsedTimer m_quitClock;
    int m_quitDepth = 0;
    bool m_windowsClosed = false;
};

// Tells the quit helper that the event loop has returned and the process is ending by itself.
void NotifyCleanExitStarted();

// Runs wizard (the camera set-up) over parent with the main window's device watch off, so that
// a card inserted meanwhile opens no download over it; mainWnd may be null.
bool RunCameraWizardUnwatched(CMainWnd* mainWnd, QWidget* parent,
                              const std::function<bool(QWidget*)>& wizard);
