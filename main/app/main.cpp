// The entry of lumbra: the Qt application, then the start-up of the application object.
#include "main/app/LumbraApp.h"
#include "main/app/StartupTimes.h"

#include <QApplication>

int main(int argc, char** argv)
{
    StartupMark("main");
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
