// pelorama-install: installs the screensaver that the show builder put into its pack, for the
// user who runs it; "--uninstall <name>" takes an installed one away again.
#include <QApplication>

#include "installer/InstallerRun.h"
#include "platform/Paths.h"

int main(int argc, char* argv[])
{
    if (!installer::ReadyToStart(platform::ProgramPath(), argc, argv)) return 1;
    QApplication app(argc, argv);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return installer::RunInstaller(platform::ProgramPath(), arguments);
}
