// The slideshow player: plays the show appended to its own file over the whole screen. It
// takes no arguments; the bare program, without a show, ends at once and says nothing.
#include <QApplication>

#include "players/engine/PlayerSignals.h"
#include "players/engine/PlayerStart.h"
#include "players/slideshow/MainFrame.h"

int main(int argc, char* argv[])
{
    if (!players::ReadyForWindows(argc, argv)) return players::kNoDisplayExit;
    QApplication app(argc, argv);
    players::CTerminationWatch watch;
    const std::string self = players::PreparePlayerProgram();
    int exitCode = 0;
    std::unique_ptr<players::CPlayerShow> show = players::OpenPlayerShowOrExit(self, exitCode);
    if (!show) return watch.Finish(exitCode);
    return watch.Finish(players::RunFullScreen(new players::CMainFrame(std::move(show))));
}
