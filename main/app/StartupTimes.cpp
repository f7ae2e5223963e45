#include "main/app/StartupTimes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

bool Wanted()
{
    static const bool wanted = std::getenv("LUMBRA_STARTUP_TIMES") != nullptr;
    return wanted;
}

// When the process started, in seconds of the boot clock: field 22 of /proc/self/stat, in
// clock ticks since boot. Its resolution is one tick (10 ms), which the marks say.
double ProcessStartSeconds()
{
    std::ifstream in("/proc/self/stat");
    std::string line;
    std::getline(in, line);
    // The command name in field 2 may hold blanks; the fields after it never do.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Fields 3 to 21, then the start time.
    for (int i = 3; i <= 21 && fields >> field;) ++i;
    unsigned long long ticks = 0;
    fields >> ticks;
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double MillisecondsSinceStart()
{
    static const double start = ProcessStartSeconds();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - start) *
           1000.0;
}

// Watches every window's exposure until the first one shows.
class FirstWindowWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                StartupMark("first window");
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            }
        }
        return false;
    }
};

}  // namespace

void StartupMark(const char* what)
{
    if (!Wanted()) return;
    std::fprintf(stderr, "lumbra: start %.1f ms: %s\n", MillisecondsSinceStart(), what);
    std::fflush(stderr);
}

void MarkFirstWindow()
{
    if (!Wanted() || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(new FirstWindowWatch);
}
