// The entry of lumbra: the Qt application, then the start-up of the application object.
#include "main/app/CommandLineInfo.h"
#include "main/app/LumbraApp.h"
#include "main/app/StartupTimes.h"
#include "main/media/MediaFiles.h"
#include "platform/Paths.h"

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The modes that open no window (installing, uninstalling, quitting the running instance) run
// where there is no display to be had: a package's script, ssh, a root shell, or a display
// variable that nothing answers or whose server refuses this user (after su or sudo -E, a stale
// ssh session). Qt's windowless platform stands in there, where the display's would end the
// program before it starts.
void WithoutDisplayRunWindowless(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM")) return;
    int mode = StartTray;
    std::string argument;
    ClumCommandLineInfo info(mode, argument);
    ParseCommandLine(info, std::vector<std::string>(argv + 1, argv + argc));
    if ((mode == StartInstall || mode == StartUninstall || mode == StartQuit) && !HasDisplay())
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

int main(int argc, char** argv)
{
    StartupMark("main");
    // Movies are written by this process: a file-size limit fails the write, not the program.
    media::IgnoreFileSizeSignal();
    // Work folders of runs that were killed (shows, movies, a player's music) go at each start.
    (void)platform::RemoveAbandonedWorkFiles();
    WithoutDisplayRunWindowless(argc, argv);
    QApplication qtApp(argc, argv);
    MarkFirstWindow();
    // The process stays while its hidden main window lives, not while a window is shown.
    QApplication::setQuitOnLastWindowClosed(false);
    CLumbraApp app;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int code = 0;
    if (app.InitInstance(arguments)) code = qtApp.exec();
    const int exitCode = app.ExitInstance();
    const int result = code != 0 ? code : exitCode;
    // Everything a download keeps (its copies, its history, the settings) is on disk once
    // ExitInstance has run; taking every window, cache and library apart one by one after a
    // download from the command line only keeps the user waiting.
    if (app.MayEndAtOnce()) app.EndAtOnce(result);
    return result;
}
