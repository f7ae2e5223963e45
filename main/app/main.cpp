// The entry of lumbra: the Qt application, then the start-up of the application object.
#include "main/app/LumbraApp.h"
#include "main/app/StartChecks.h"
#include "main/app/StartupTimes.h"
#include "main/media/MediaFiles.h"
#include "platform/Paths.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    StartupMark("main");
    // Movies are written by this process: a file-size limit fails the write, not the program.
    media::IgnoreFileSizeSignal();
    // First of all, before anything reads the home: root with another user's home (sudo -E)
    // writes nothing there that the user could not change or remove.
    LeaveAnotherUsersHomeAndSay();
    const int mode = CommandLineStartMode(argc, argv);
    if (!ChooseDisplayPlatform(mode, argc, argv)) return 1;
    LeaveSilentBusesAndSay();
    QApplication qtApp(argc, argv);
    MarkFirstWindow();
    if (!OwnFilesUsable()) return 1;
    // Work folders of runs that were killed (shows, movies, a player's music) go at each start
    // that opens windows; the windowless modes make none and leave the folders as they are.
    if (!IsWindowlessMode(mode)) (void)platform::RemoveAbandonedWorkFiles();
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
