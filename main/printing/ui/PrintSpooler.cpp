#include "main/printing/ui/PrintSpooler.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

// Sending a large document may take a while on a slow link, but not longer than this.
constexpr int kSubmitWaitMs = 60000;
constexpr int kCancelPollMs = 100;

struct ClientRun
{
    bool ended = false;
    bool timedOut = false;
    bool cancelled = false;
    int exitCode = -1;
    std::string output;
    std::string errors;
};

// Runs a CUPS client program and waits for it with a local event loop, at most waitMs and only
// until cancelled (when given) answers true; a program still running then is killed.
ClientRun RunClient(const QString& program, const QStringList& arguments, int waitMs,
                    const std::function<bool()>& cancelled = {})
{
    ClientRun run;
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        run.timedOut = true;
        loop.quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled()) {
            run.cancelled = true;
            loop.quit();
        }
    });
    // The answers are read, and lpstat's words are those of the C locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart) {
        limit.start(waitMs);
        poll.start(kCancelPollMs);
        if (process.state() != QProcess::NotRunning) loop.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        if (!run.cancelled) run.timedOut = true;
        run.errors = "timed out";
        return run;
    }
    run.timedOut = false;
    run.ended =
        process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput().toStdString();
    run.errors = process.readAllStandardError().toStdString();
    if (process.error() == QProcess::FailedToStart)
        run.errors = program.toStdString() + ": " + process.errorString().toStdString();
    return run;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

QueueState QueryQueueState(const std::string& printer, const std::function<bool()>& cancelled,
                           int waitMs)
{
    const ClientRun run =
        RunClient("lpstat", {"-p", QString::fromStdString(printer)}, waitMs, cancelled);
    if (run.cancelled) return QueueState::Cancelled;
    if (run.timedOut) return QueueState::NoAnswer;
    // "printer NAME disabled since ..." for a stopped queue; "is idle" or "now printing".
    const bool stopped =
        run.ended && run.exitCode == 0 && run.output.find(" disabled") != std::string::npos;
    return stopped ? QueueState::Stopped : QueueState::Printing;
}

SpoolResult SubmitPrintFile(const std::string& printer, const std::string& path,
                            const std::string& title)
{
    const ClientRun run =
        RunClient("lp",
                  {"-d", QString::fromStdString(printer), "-t", QString::fromStdString(title), "--",
                   QString::fromStdString(path)},
                  kSubmitWaitMs);
    SpoolResult result;
    result.ok = run.ended && run.exitCode == 0;
    result.noAnswer = run.timedOut;
    if (!result.ok) result.error = Trimmed(run.errors.empty() ? run.output : run.errors);
    return result;
}
