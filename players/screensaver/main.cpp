// The screensaver: plays the show appended to its own file over the screen (/s), inside another
// program's window (/p <window>, or with /s the window xscreensaver gives it in
// $XSCREENSAVER_WINDOW), or opens its set-up dialog (/c, or no argument). It keeps no password:
// "/a" does nothing. The bare program, without a show, opens no window.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "players/engine/PlayerSignals.h"
#include "players/engine/PlayerStart.h"
#include "players/screensaver/SaverCommandLine.h"
#include "players/screensaver/SaverPreview.h"
#include "players/screensaver/ScreensaverWnd.h"
#include "players/screensaver/SetupDlg.h"

namespace {

// The window xscreensaver made for its saver; 0 when the saver was not started by it.
uint64_t XScreensaverWindow()
{
    const char* value = std::getenv("XSCREENSAVER_WINDOW");
    return value ? players::ParseWindowId(value) : 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    players::SaverCommand command = players::ParseSaverCommandLine(arguments);
    // The modes without a window end before the display is asked.
    if (command.mode == players::SaverMode::ChangePassword ||
        command.mode == players::SaverMode::None)
        return 0;
    if (!players::ReadyForWindows(argc, argv)) return players::kNoDisplayExit;
    QApplication app(argc, argv);
    players::CTerminationWatch watch;
    const std::string self = players::PreparePlayerProgram();

    switch (command.mode) {
        case players::SaverMode::Configure: {
            // Only the show's name is wanted: its pictures are not read.
            players::CSetupDlg dialog(players::ShowName(self));
            dialog.exec();
            return watch.Finish(0);
        }
        case players::SaverMode::ChangePassword:
        case players::SaverMode::None:
            return 0;
        case players::SaverMode::Preview:
        case players::SaverMode::Run:
            break;
    }

    // Under xscreensaver the saver draws into the window it is given, not over the screen.
    bool embedded = command.mode == players::SaverMode::Preview;
    if (command.mode == players::SaverMode::Run) {
        command.window = XScreensaverWindow();
        embedded = command.window != 0;
    }
    // Drawn into another window there is no room for a message box: only standard error.
    int exitCode = 0;
    std::unique_ptr<players::CPlayerShow> show =
        players::OpenPlayerShowOrExit(self, exitCode, embedded);
    if (!show) return watch.Finish(exitCode);
    if (embedded) {
        if (players::StartSaverPreview(show, command.window)) return watch.Finish(app.exec());
        std::fprintf(stderr, "%s: there is no window %llu to draw into\n", self.c_str(),
                     static_cast<unsigned long long>(command.window));
        if (command.mode == players::SaverMode::Preview) return watch.Finish(1);
        // A window id left behind in the environment: the screen is still ours to cover.
    }
    return watch.Finish(players::RunFullScreen(new players::CScreensaverWnd(std::move(show))));
}
