/*
 * Startup steps for the player programs, called in a fixed order. ReadyForWindows runs before the
 * application object exists; PreparePlayerProgram needs that object and returns the path that
 * OpenPlayerShow reads the show from. A show that opened goes into the window, and RunFullScreen
 * then keeps the event loop going until that window is destroyed.
 */
#include "players/engine/PlayerStart.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "framework/SessionChecks.h"
#include "platform/Paths.h"
#include "players/engine/PlayerMedia.h"
#include "players/engine/PlayerTempFolder.h"
#include "players/engine/SlideShowWnd.h"
#include "resources/TextIds.h"

namespace players {

bool ReadyForWindows(int argc, char** argv)
{
    const std::string self = platform::ProgramPath();
    platform::SetCurrentResources(ProgramResources(self));
    const StartLineTexts texts = StandAloneStartTexts();
    if (!DisplayUsableBeforeQt(self, argc, argv, texts)) return false;
    (void)LeaveSilentSessionBus(self, texts);
    return true;
}

std::string PreparePlayerProgram()
{
    const std::string self = platform::ProgramPath();
    // Only the last suffix is cut: a program file "trip.v2.bin" gives the name "trip.v2".
    QApplication::setApplicationName(QFileInfo(QString::fromStdString(self)).completeBaseName());
    platform::SetCurrentResources(ProgramResources(self));
    UseBuiltInMediaBackEnd();
    CPlayerTempFolder::SweepStale();
    return self;
}

CPlayerShow::Status OpenPlayerShow(const std::string& programPath,
                                   std::unique_ptr<CPlayerShow>& show, bool quiet)
{
    std::string error;
    const CPlayerShow::Status status = CPlayerShow::Open(programPath, show, error);
    // Ok and NoShow both return here without a message; only the damaged case goes on to report
    // its reason.
    if (status != CPlayerShow::Status::Damaged) return status;
    QString text = ResText(IDS_PLAYER_SHOW_DAMAGED);
    if (text.isEmpty()) text = QStringLiteral("This show cannot be played: %1.");
    text = text.arg(QString::fromStdString(error));
    std::fprintf(stderr, "%s: %s\n", programPath.c_str(), text.toLocal8Bit().constData());
    if (!quiet)
        (void)ShowPlainMessageBox(nullptr, QMessageBox::Critical, QApplication::applicationName(),
                                  text);
    return status;
}

std::unique_ptr<CPlayerShow> OpenPlayerShowOrExit(const std::string& programPath, int& exitCode,
                                                  bool quiet)
{
    std::unique_ptr<CPlayerShow> show;
    const CPlayerShow::Status status = OpenPlayerShow(programPath, show, quiet);
    // A program without a show also gets 0 here, so the caller must test the returned pointer, not
    // exitCode, to know whether there is something to play.
    exitCode = status == CPlayerShow::Status::Damaged ? kDamagedShowExit : 0;
    return show;
}

int RunFullScreen(CSlideShowWnd* window)
{
    // The window deletes itself on closing, and that is what ends exec() below; the caller must
    // not use the pointer afterwards.
    QObject::connect(window, &QObject::destroyed, qApp, &QCoreApplication::quit);
    // Started inside the event loop, so that a show that ends at once (no items, no loop) still
    // ends the program.
    QTimer::singleShot(0, window, &CSlideShowWnd::StartFullScreen);
    return QApplication::exec();
}

}  // namespace players
