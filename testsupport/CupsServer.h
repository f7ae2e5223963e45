// A private CUPS scheduler for tests that print: cupsd runs in a temporary server root on a free
// loopback port, with one raw queue whose output lands in a file the test reads back (a PDF,
// since the program prints PDF). The queue's device is a tiny backend of the fixture's own, so
// nothing depends on the filters and back-ends of the machine's CUPS installation.
//
// The CUPS library reads CUPS_SERVER once, at its first use in a process, and Qt asks it for
// printers from then on: start the server (Start) before anything touches QPrinterInfo, and
// keep one server per test program.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace testsupport {

class CupsServer
{
public:
    CupsServer() = default;
    ~CupsServer() { Stop(); }
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts cupsd, points CUPS_SERVER at it and, unless queueName is empty, adds that queue
    // (accepting and enabled). False, with Error() saying why, when cupsd or lpadmin is missing
    // or the scheduler does not answer.
    bool Start(const std::string& queueName = "lumbra-test")
    {
        if (!m_dir.isValid()) return Fail("no temporary folder");
        const QString root = m_dir.path();
        // The scheduler drops to user lp for the backend; it must reach the output folder.
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                        QFileDevice::WriteOther | QFileDevice::ExeOther);
        for (const char* sub : {"conf", "spool", "cache", "state", "log", "bin/backend",
                                "bin/daemon", "bin/filter", "out"})
            QDir().mkpath(root + "/" + sub);
        QFile::setPermissions(root + "/out", QFile::permissions(root));
        if (!QFile::link("/usr/lib/cups/daemon/cups-exec", root + "/bin/daemon/cups-exec"))
            return Fail("cups-exec is missing (cups-daemon)");
        // The backend copies the job to the file named by its device URI, renaming at the end
        // so that a reader never sees half a file.
        const QString backend = root + "/bin/backend/lumbrafile";
        if (!Write(backend,
                   "#!/bin/sh\n"
                   "if [ $# -eq 0 ]; then echo 'file lumbrafile \"Unknown\" \"Test file\"'; "
                   "exit 0; fi\n"
                   "out=\"${DEVICE_URI#lumbrafile:}\"\n"
                   "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; "
                   "fi && mv \"$out.part\" \"$out\"\n"))
            return false;
        QFile::setPermissions(
            backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        m_port = FreePort();
        if (m_port == 0) return Fail("no free loopback port");
        const QString log = root + "/log/";
        if (!Write(root + "/conf/cupsd.conf",
                   QString("Listen 127.0.0.1:%1\nLogLevel warn\nDefaultAuthType None\n"
                           "Browsing No\nWebInterface No\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                           "</Policy>\n")
                       .arg(m_port)))
            return false;
        if (!Write(root + "/conf/cups-files.conf",
                   QString("ServerRoot %1/conf\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                           "StateDir %1/state\nTempDir %1/spool\nServerBin %1/bin\n"
                           "ErrorLog %2error_log\nAccessLog %2access_log\n"
                           "PageLog %2page_log\nFileDevice Yes\n")
                       .arg(root, log)))
            return false;

        const std::string cupsd = FindProgram("cupsd");
        if (cupsd.empty()) return Fail("cupsd is missing (cups-daemon)");
        m_server.setProgram(QString::fromStdString(cupsd));
        m_server.setArguments(
            {"-f", "-c", root + "/conf/cupsd.conf", "-s", root + "/conf/cups-files.conf"});
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start();
        if (!m_server.waitForStarted(5000)) return Fail("cupsd does not start");

        m_address = "127.0.0.1:" + std::to_string(m_port);
        setenv("CUPS_SERVER", m_address.c_str(), 1);
        // The scheduler answers once its port is open; lpstat -r says so.
        bool running = false;
        for (int attempt = 0; attempt < 100 && !running; ++attempt) {
            running = Lp("lpstat", {"-r"}) && m_output.find("not") == std::string::npos;
            if (!running) QThread::msleep(50);
        }
        if (!running) return Fail("the scheduler does not answer: " + m_output + ServerLog());
        if (!queueName.empty() && !AddQueue(queueName)) return false;
        return true;
    }

    // Adds a raw queue writing to OutputPath(name), accepting and enabled.
    bool AddQueue(const std::string& name)
    {
        const QString uri = "lumbrafile:" + QString::fromStdString(OutputPath(name));
        if (!Lp("lpadmin", {"-h", QString::fromStdString(m_address), "-p",
                            QString::fromStdString(name), "-E", "-v", uri}))
            return Fail("lpadmin: " + m_output);
        return true;
    }

    // Adds a queue like AddQueue whose driver description is ppd (the text of a PPD file): its
    // papers and unprintable margins are what programs see. The PPD should pass PDF through
    // unchanged (*cupsFilter: "application/pdf 0 -"), since the fixture has no filters.
    bool AddQueueWithPpd(const std::string& name, const std::string& ppd)
    {
        const QString file = m_dir.path() + "/" + QString::fromStdString(name) + ".ppd";
        if (!Write(file, QString::fromStdString(ppd))) return false;
        const QString uri = "lumbrafile:" + QString::fromStdString(OutputPath(name));
        if (!Lp("lpadmin", {"-h", QString::fromStdString(m_address), "-p",
                            QString::fromStdString(name), "-E", "-v", uri, "-P", file}))
            return Fail("lpadmin: " + m_output);
        return true;
    }

    // Makes the queue the server's default printer.
    bool SetDefault(const std::string& name)
    {
        return Lp("lpadmin", {"-h", QString::fromStdString(m_address), "-d", Q(name)});
    }

    // Stops the queue (jobs are held) or refuses new jobs on it; Resume undoes both.
    bool Disable(const std::string& name) { return Lp("cupsdisable", {Q(name)}); }
    bool Reject(const std::string& name) { return Lp("cupsreject", {Q(name)}); }
    bool Resume(const std::string& name)
    {
        return Lp("cupsenable", {Q(name)}) && Lp("cupsaccept", {Q(name)});
    }

    // Where the queue's jobs land; each job replaces the previous one.
    std::string OutputPath(const std::string& name) const
    {
        return (m_dir.path() + "/out/" + QString::fromStdString(name) + ".pdf").toStdString();
    }

    // Waits (at most milliseconds) until the queue has written a job, and takes it away so
    // that the next job is seen afresh; the job's path, or empty on time-out.
    std::string TakeJob(const std::string& name, const std::string& keptAs,
                        int milliseconds = 20000)
    {
        const QString out = QString::fromStdString(OutputPath(name));
        for (int waited = 0; waited < milliseconds; waited += 50) {
            if (QFileInfo::exists(out)) {
                QFile::remove(QString::fromStdString(keptAs));
                if (QFile::rename(out, QString::fromStdString(keptAs))) return keptAs;
            }
            QThread::msleep(50);
        }
        return {};
    }

    void Stop()
    {
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }

    const std::string& Address() const { return m_address; }
    const std::string& Error() const { return m_error; }
    // The scheduler's process, for a test that stops it (SIGSTOP) as a server that hangs.
    qint64 ProcessId() const { return m_server.processId(); }
    // A folder the test may write into, removed with the server.
    QString Folder() const { return m_dir.path(); }
    std::string ServerLog() const
    {
        QFile file(m_dir.path() + "/log/error_log");
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

private:
    static QString Q(const std::string& text) { return QString::fromStdString(text); }

    bool Fail(const std::string& why)
    {
        m_error = why;
        return false;
    }

    bool Write(const QString& path, const QString& text)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
            return Fail("cannot write " + path.toStdString());
        return true;
    }

    static std::string FindProgram(const std::string& name)
    {
        for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
            const std::string path = folder + name;
            if (QFileInfo(QString::fromStdString(path)).isExecutable()) return path;
        }
        return {};
    }

    // Runs a CUPS client program against the server; its output is kept in m_output.
    bool Lp(const std::string& program, const QStringList& arguments)
    {
        const std::string path = FindProgram(program);
        if (path.empty()) {
            m_output = program + " is missing (cups-client)";
            return false;
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromStdString(path), arguments);
        const bool ended = process.waitForFinished(20000);
        m_output = process.readAll().toStdString();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    static int FreePort()
    {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        if (probe < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(probe);
        return port;
    }

    QTemporaryDir m_dir{QDir::tempPath() + "/lumbra-cups-XXXXXX"};
    QProcess m_server;
    int m_port = 0;
    std::string m_address;
    std::string m_error;
    std::string m_output;
};

}  // namespace testsupport
