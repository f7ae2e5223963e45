// The application object of lumbra: its start-up by mode, the hand-over to a running
// instance, the hidden main window, and the restart at exit.
#pragma once

#include "main/core/CommandIds.h"

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMainWnd;
class CWorker;
#include "platform/InstanceChecker.h"

class CLumbraApp : public CqvApp, public CqvLocalization
{
public:
    CLumbraApp();
    ~CLumbraApp() override;

    // Runs the start-up for the program's arguments (without the program name); true keeps
    // the process in the event loop with the hidden main window.
    virtual bool InitInstance(const std::vector<std::string>& arguments);
    int ExitInstance() override;

    // Accepts a language library of version 4.6, whatever its third number.
    bool IsCompatible(const std::string& path) override;

    int StartMode() const { return m_startMode; }
    // Whether the process may end without taking its windows and libraries apart once
    // ExitInstance has run: a download started on its own, with nothing of it left to hand
    // over (no restart, no clipboard this process serves).
    bool MayEndAtOnce() const;
    // Ends the process with code at once, after withdrawing what other starts look for (the
    // instance socket).
    [[noreturn]] void EndAtOnce(int code);
    const std::string& StartArgument() const { return m_startArgument; }
    // Set by a second start in tray mode: the process stays once its first window closes.
    void SetStayResident(bool on) { m_stayResident = on; }
    bool StayResident() const { return m_stayResident; }
    CMainWnd* MainWnd() const { return m_mainWnd.get(); }
    bool WindowsXpMenus() const { return m_windowsXpMenus; }

    // The install and uninstall modes' registrations (ShellInstall.h); install opens the
    // preferences at the desktop page when the setup left the picture types to the user.
    void InstallShellIntegration();
    void UninstallShellIntegration();
    // False when the archive could not be written or read (the user was told).
    bool ExportSettings();
    bool ImportSettings();

private:
    void StartUpdateCheckWhenDue();
    void WarnAboutScreenDepth();
    // What a start with administrator rights brings up to date, in this order: the browser's
    // start folder, the external editors, the camera handler, the Still Image entry, the folder
    // verb, an older renaming mask and the file associations.
    void RunAdministratorTasks();
    bool RunStartWindow();
    // Ends a start that could not reach the running (or a starting) instance: tells the user
    // why (text, made once the user's language is loaded), with the exit code 1. Returns false
    // for InitInstance to return.
    bool EndUnreached(const std::function<std::string()>& text);
    // The hand-over to the running instance (HandOverToRunningInstance); where there is a
    // display, a wait for its answer that lasts shows a window with Cancel (Stopped).
    platform::PeerAnswer HandOver();

    int m_restartRequest = 0;
    // The process's exit code when start-up's work failed ("/quit" whose instance stayed).
    int m_exitCode = 0;
    int m_startMode = 2;
    std::string m_startArgument;
    bool m_stayResident = false;
    bool m_windowsXpMenus = true;
    std::unique_ptr<platform::InstanceChecker> m_instanceChecker;
    std::unique_ptr<CMainWnd> m_mainWnd;
    // Refreshes the desktop registrations in the background at start-up.
    std::unique_ptr<CWorker> m_registrationWorker;
};

// Start-up globals read by other windows.
// The flat control look: "General"/"Flat Look" on an unthemed desktop.
bool IsFlatLook();
void SetFlatLook(bool on);
