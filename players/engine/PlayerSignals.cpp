#include "players/engine/PlayerSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <vector>

#include "players/engine/SlideShowWnd.h"

namespace players {

namespace {

constexpr int kCaught[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the handler to the event loop: [0] read, [1] write.
int g_pipe[2] = {-1, -1};

void OnSignal(int number)
{
    // Only what is safe in a handler: one write into a non-blocking pipe.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

CTerminationWatch::CTerminationWatch()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Every event loop ends, a modal one included; main then tidies up in Finish.
        if (Drain()) QCoreApplication::exit(128 + m_signal);
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kCaught) (void)sigaction(number, &action, nullptr);
}

CTerminationWatch::~CTerminationWatch()
{
    for (const int number : kCaught) (void)std::signal(number, SIG_DFL);
    delete m_notifier;
    for (int& fd : g_pipe) {
        if (fd >= 0) (void)::close(fd);
        fd = -1;
    }
}

bool CTerminationWatch::Drain()
{
    unsigned char byte = 0;
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], &byte, 1) == 1)
        if (m_signal == 0) m_signal = byte;
    return m_signal != 0;
}

int CTerminationWatch::Finish(int exitCode)
{
    // A signal that came before any event loop ran has not been read yet.
    if (!Drain()) return exitCode;
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<CSlideShowWnd*>(window) && !window->parentWidget())
            windows.emplace_back(window);
    for (const QPointer<QWidget>& window : windows) delete window.data();
    const int number = m_signal;
    for (const int each : kCaught) (void)std::signal(each, SIG_DFL);
    (void)std::raise(number);
    return 128 + number;
}

}  // namespace players
