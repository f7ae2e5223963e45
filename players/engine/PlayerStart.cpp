#include "players/engine/PlayerStart.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "framework/ResourceUi.h"
#include "resources/TextIds.h"

namespace players {

void UsePlayerResources(const std::string& programPath)
{
    platform::SetCurrentResources(ProgramResources(programPath));
}

CPlayerShow::Status OpenPlayerShow(const std::string& programPath,
                                   std::unique_ptr<CPlayerShow>& show, bool quiet)
{
    std::string error;
    const CPlayerShow::Status status = CPlayerShow::Open(programPath, show, error);
    if (status != CPlayerShow::Status::Damaged) return status;
    QString text = ResText(IDS_PLAYER_SHOW_DAMAGED);
    if (text.isEmpty()) text = QStringLiteral("This show cannot be played: %1.");
    text = text.arg(QString::fromStdString(error));
    std::fprintf(stderr, "%s: %s\n", programPath.c_str(), text.toLocal8Bit().constData());
    if (!quiet) QMessageBox::critical(nullptr, QApplication::applicationName(), text);
    return status;
}

}  // namespace players
