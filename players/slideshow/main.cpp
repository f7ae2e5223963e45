// The slideshow player: plays the show appended to its own file over the whole screen. It
// takes no arguments; the bare program, without a show, ends at once and says nothing.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "platform/Paths.h"
#include "players/engine/PlayerMedia.h"
#include "players/engine/PlayerStart.h"
#include "players/slideshow/MainFrame.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::string self = platform::ProgramPath();
    QApplication::setApplicationName(QFileInfo(QString::fromStdString(self)).completeBaseName());
    players::UsePlayerResources(self);
    players::UseBuiltInMediaBackEnd();

    std::unique_ptr<players::CPlayerShow> show;
    switch (players::OpenPlayerShow(self, show)) {
    case players::CPlayerShow::Status::Ok:
        break;
    case players::CPlayerShow::Status::NoShow:
        return 0;
    case players::CPlayerShow::Status::Damaged:
        return players::kDamagedShowExit;
    }
    // The window deletes itself when it closes; the program ends with it.
    auto* frame = new players::CMainFrame(std::move(show));
    QObject::connect(frame, &QObject::destroyed, &app, &QCoreApplication::quit);
    // Started inside the event loop, so that a show that ends at once (no items, no loop) still
    // ends the program.
    QTimer::singleShot(0, frame, &players::CMainFrame::StartFullScreen);
    return app.exec();
}
