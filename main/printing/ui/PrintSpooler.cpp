#include "main/printing/ui/PrintSpooler.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

constexpr int kClientTimeoutMs = 60000;

struct ClientRun
{
    bool ended = false;
    int exitCode = -1;
    std::string output;
    std::string errors;
};

// Runs a CUPS client program, waiting with the event loop running (user input excluded, so
// the wizard cannot be used meanwhile).
ClientRun RunClient(const QString& program, const QStringList& arguments)
{
    ClientRun run;
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kClientTimeoutMs, &loop, &QEventLoop::quit);
    // The answers are read, and lpstat's words are those of the C locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        run.errors = "timed out";
        return run;
    }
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

bool IsQueueStopped(const std::string& printer)
{
    const ClientRun run = RunClient("lpstat", {"-p", QString::fromStdString(printer)});
    // "printer NAME disabled since ..." for a stopped queue; "is idle" or "now printing".
    return run.ended && run.exitCode == 0 && run.output.find(" disabled") != std::string::npos;
}

SpoolResult SubmitPrintFile(const std::string& printer, const std::string& path,
                            const std::string& title)
{
    const ClientRun run =
        RunClient("lp", {"-d", QString::fromStdString(printer), "-t", QString::fromStdString(title),
                         "--", QString::fromStdString(path)});
    SpoolResult result;
    result.ok = run.ended && run.exitCode == 0;
    if (!result.ok) result.error = Trimmed(run.errors.empty() ? run.output : run.errors);
    return result;
}
