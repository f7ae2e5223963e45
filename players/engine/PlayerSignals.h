// Ending a player by a signal as cleanly as by its own input. xscreensaver ends every saver with
// SIGTERM when the screen unblanks, a terminal sends SIGINT or SIGHUP: each of them must still
// take the player's temporary folder (music, movies, masks) with it. The handler itself only
// writes the signal's number into a pipe; the event loop reads it and ends the program, and the
// windows are destroyed (their folders with them) before the signal is raised again.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace players {

class CTerminationWatch : public QObject
{
    Q_OBJECT
public:
    // Catches SIGTERM, SIGINT and SIGHUP from now on. Needs the application object.
    CTerminationWatch();
    ~CTerminationWatch() override;
    CTerminationWatch(const CTerminationWatch&) = delete;
    CTerminationWatch& operator=(const CTerminationWatch&) = delete;

    // The signal that came, or 0.
    int Signal() const { return m_signal; }

    // What main returns: exitCode, unless a signal came. Then every player window still there is
    // destroyed (its temporary files with it) and the signal is raised again with its default
    // action, so that whoever sent it sees the program end by it.
    int Finish(int exitCode);

private:
    // Reads what the handler wrote; true when a signal came.
    bool Drain();

    QSocketNotifier* m_notifier = nullptr;
    int m_signal = 0;
};

}  // namespace players
