// The screensaver: plays the show appended to its own file over the screen (/s), inside another
// program's window (/p <window>), or opens its set-up dialog (/c, or no argument). It keeps no
// password: "/a" does nothing. The bare program, without a show, opens no window.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "platform/Paths.h"
#include "players/engine/PlayerMedia.h"
#include "players/engine/PlayerStart.h"
#include "players/screensaver/SaverCommandLine.h"
#include "players/screensaver/SaverPreview.h"
#include "players/screensaver/ScreensaverWnd.h"
#include "players/screensaver/SetupDlg.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::string self = platform::ProgramPath();
    QApplication::setApplicationName(QFileInfo(QString::fromStdString(self)).completeBaseName());
    players::UsePlayerResources(self);
    players::UseBuiltInMediaBackEnd();

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const players::SaverCommand command = players::ParseSaverCommandLine(arguments);

    std::unique_ptr<players::CPlayerShow> show;
    switch (command.mode) {
    case players::SaverMode::Configure: {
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
    switch (players::OpenPlayerShow(self, show, command.mode == players::SaverMode::Preview)) {
    case players::CPlayerShow::Status::Ok:
        break;
    case players::CPlayerShow::Status::NoShow:
        return 0;
    case players::CPlayerShow::Status::Damaged:
        return players::kDamagedShowExit;
    }
    app.setQuitOnLastWindowClosed(true);
    if (command.mode == players::SaverMode::Preview) {
        if (!players::StartSaverPreview(std::move(show), command.window)) {
            std::fprintf(stderr, "%s: there is no window %llu to draw into\n", self.c_str(),
                         static_cast<unsigned long long>(command.window));
            return 1;
        }
        return app.exec();
    }
    auto* saver = new players::CScreensaverWnd(std::move(show));
    QObject::connect(saver, &QObject::destroyed, &app, &QCoreApplication::quit);
    QTimer::singleShot(0, saver, &players::CScreensaverWnd::CreateFullScreen);
    return app.exec();
}
