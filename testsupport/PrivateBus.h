// A private D-Bus message bus for one test: a dbus-daemon of its own, listening in a fresh folder
// of the program's private home, that plays the session or the system bus for the code under
// test, so that no test ever talks to (or is disturbed by) the real buses. The bus starts with
// the object and ends with it; the connections opened through Connect are closed first.
//
//     REQUIRE_TOOL(testsupport::PrivateBus::kDaemon);
//     testsupport::PrivateBus bus;
//     ASSERT_TRUE(bus.Running()) << bus.Error();
//     QDBusConnection service = bus.Connect("service");
#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "testsupport/FixturePaths.h"
#include "testsupport/TestEnvironment.h"

namespace testsupport {

class PrivateBus
{
public:
    // The program that runs the bus (dbus package).
    static constexpr const char* kDaemon = "dbus-daemon";

    enum class Kind
    {
        Session,
        System
    };

    explicit PrivateBus(Kind kind = Kind::Session)
        : m_folder(QString::fromStdString(PrivateHome()) + "/bus-XXXXXX")
    {
        const QString program = QString::fromStdString(ToolPath(kDaemon));
        if (program.isEmpty()) {
            m_error = QString(kDaemon) + " is not installed";
            return;
        }
        if (!m_folder.isValid()) {
            m_error = "no folder for the bus: " + m_folder.errorString();
            return;
        }
        // Anyone on the bus may own any name and send anything: the test plays the services.
        // No service folders are named, so nothing real is ever started on demand.
        QFile config(m_folder.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly)) {
            m_error = "cannot write " + config.fileName() + ": " + config.errorString();
            return;
        }
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
            "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
            "busconfig.dtd\">\n<busconfig><type>" +
            QByteArray(kind == Kind::System ? "system" : "session") +
            "</type><listen>unix:dir=" + m_folder.path().toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_daemon.start(program, {"--config-file=" + config.fileName(), "--nofork", "--nopidfile",
                                 "--print-address=1"});
        if (!m_daemon.waitForStarted(5000)) {
            m_error = "cannot start " + program + ": " + m_daemon.errorString();
            return;
        }
        for (int i = 0; i < 50 && !m_daemon.canReadLine(); ++i) m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (m_address.isEmpty())
            m_error = program + " gave no address: " +
                      QString::fromUtf8(m_daemon.readAllStandardError()).trimmed();
    }

    ~PrivateBus()
    {
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000)) m_daemon.kill();
            m_daemon.waitForFinished(1000);
        }
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Whether the daemon runs and told its address; Error says why not.
    bool Running() const { return !m_address.isEmpty(); }
    const QString& Error() const { return m_error; }
    // The bus address to connect to (as DBUS_SESSION_BUS_ADDRESS would hold it).
    const QString& Address() const { return m_address; }

    // A connection to this bus under the given connection name, closed when the bus ends.
    QDBusConnection Connect(const QString& name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};

// A thread with an event loop of its own, for a fake service on the bus that has to answer
// while the test's thread waits in a blocking call: move the service's object to `thread`.
// The loop ends and the thread is joined when it goes.
struct ServiceThread
{
    ServiceThread() { thread.start(); }
    ~ServiceThread()
    {
        thread.quit();
        thread.wait();
    }
    QThread thread;
};

}  // namespace testsupport
