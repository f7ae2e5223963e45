// The screensaver: plays the show appended to its own file over the screen (/s), inside another
// program's window (/p <window>), or opens its set-up dialog (/c, or no argument). It keeps no
// password: "/a" does nothing. The bare program, without a show, opens no window.
#include <QApplication>
#include <cstdio>

#include "players/engine/PlayerStart.h"
#include "players/screensaver/SaverCommandLine.h"
#include "players/screensaver/SaverPreview.h"
#include "players/screensaver/ScreensaverWnd.h"
#include "players/screensaver/SetupDlg.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::string self = players::PreparePlayerProgram();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const players::SaverCommand command = players::ParseSaverCommandLine(arguments);

    switch (command.mode) {
        case players::SaverMode::Configure: {
            std::unique_ptr<players::CPlayerShow> show;
            std::string error;
            (void)players::CPlayerShow::Open(self, show, error);  // only for its name
            players::CSetupDlg dialog(show ? show->Name() : std::string());
            dialog.exec();
            return 0;
        }
        case players::SaverMode::ChangePassword:
        case players::SaverMode::None:
            return 0;
        case players::SaverMode::Preview:
        case players::SaverMode::Run:
            break;
    }

    // The preview has no room for a message box: it only reports on standard error.
    const bool preview = command.mode == players::SaverMode::Preview;
    int exitCode = 0;
    std::unique_ptr<players::CPlayerShow> show =
        players::OpenPlayerShowOrExit(self, exitCode, preview);
    if (!show) return exitCode;
    if (!preview) return players::RunFullScreen(new players::CScreensaverWnd(std::move(show)));
    if (!players::StartSaverPreview(std::move(show), command.window)) {
        std::fprintf(stderr, "%s: there is no window %llu to draw into\n", self.c_str(),
                     static_cast<unsigned long long>(command.window));
        return 1;
    }
    return app.exec();
}
