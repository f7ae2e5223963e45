#include "main/printing/ui/PrintSpooler.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

namespace {

constexpr int kCancelPollMs = 100;
// lp is handed the document in parts of this size, and no further part is queued for it while
// this much still waits to go into its input.
constexpr qint64 kFeedBytes = 64 * 1024;

// The CUPS programs' answers are read: their words are those of the C locale.
QProcessEnvironment ClientEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    return environment;
}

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
    process.setProcessEnvironment(ClientEnvironment());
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
                            const std::string& title, const std::function<bool()>& cancelled,
                            int silenceMs)
{
    SpoolResult result;
    QFile document(QFile::decodeName(path.c_str()));
    if (!document.open(QIODevice::ReadOnly)) {
        result.error = path + ": " + document.errorString().toStdString();
        return result;
    }
    QProcess process;
    process.setProcessEnvironment(ClientEnvironment());
    QEventLoop loop;
    // Since the print server last showed that it answers: lp took a part of the document (it
    // reads on only as the server takes what it sends), or it said something.
    QElapsedTimer silence;
    bool fed = false;
    bool unreadable = false;
    const auto feed = [&] {
        while (!fed && process.state() == QProcess::Running &&
               process.bytesToWrite() < kFeedBytes) {
            const QByteArray part = document.read(kFeedBytes);
            if (!part.isEmpty()) {
                process.write(part);
                continue;
            }
            // The end of the document, or a part that could not be read: lp is killed below
            // before it can hand a document cut short to the queue.
            unreadable = !document.atEnd() || document.error() != QFileDevice::NoError;
            if (unreadable) {
                loop.quit();
                return;
            }
            fed = true;
            process.closeWriteChannel();
        }
    };
    QObject::connect(&process, &QProcess::started, &loop, feed);
    QObject::connect(&process, &QProcess::bytesWritten, &loop, [&] {
        silence.restart();
        feed();
    });
    for (auto signal : {&QProcess::readyReadStandardOutput, &QProcess::readyReadStandardError})
        QObject::connect(&process, signal, &loop, [&] { silence.restart(); });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled()) {
            result.cancelled = true;
            loop.quit();
        } else if (silence.elapsed() >= silenceMs) {
            result.noAnswer = true;
            loop.quit();
        }
    });
    silence.start();
    poll.start(kCancelPollMs);
    // No file argument: lp sends its standard input as the job's document.
    process.start("lp",
                  {"-d", QString::fromStdString(printer), "-t", QString::fromStdString(title)});
    if (process.state() != QProcess::NotRunning) loop.exec();
    poll.stop();

    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        if (unreadable)
            result.error = path + ": " + document.errorString().toStdString();
        else if (!result.cancelled && !result.noAnswer)
            result.noAnswer = true;
        return result;
    }
    if (process.error() == QProcess::FailedToStart) {
        result.error = "lp: " + process.errorString().toStdString();
        return result;
    }
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && fed;
    // The job is confirmed: a Cancel or a wait that ran out just then changes nothing.
    if (result.ok) {
        result.cancelled = false;
        result.noAnswer = false;
        return result;
    }
    const std::string errors = process.readAllStandardError().toStdString();
    result.error = Trimmed(errors.empty() ? process.readAllStandardOutput().toStdString() : errors);
    if (result.error.empty()) result.error = "lp: " + process.errorString().toStdString();
    return result;
}
