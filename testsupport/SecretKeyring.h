// A desktop keyring for tests: gnome-keyring-daemon serving the Secret Service on a private
// session bus, its keyrings in a fresh folder, the login keyring made and unlocked with a test
// password. While it lives DBUS_SESSION_BUS_ADDRESS points at its bus, so the code under test and
// secret-tool both reach it.
//
//     REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
//     testsupport::SecretKeyring keyring;
//     ASSERT_TRUE(keyring.Running()) << keyring.Error();
#pragma once

#include <QProcess>
#include <QDBusConnectionInterface>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <memory>
#include <string>

#include "testsupport/FixturePaths.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/TestEnvironment.h"

namespace testsupport {

class SecretKeyring
{
public:
    static constexpr const char* kDaemon = "gnome-keyring-daemon";
    static constexpr const char* kTool = "secret-tool";

    SecretKeyring() : m_folder(QString::fromStdString(PrivateHome()) + "/keyring-XXXXXX")
    {
        if (!m_bus.Running()) {
            m_error = "no bus: " + m_bus.Error();
            return;
        }
        m_busEnv = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS",
                                               m_bus.Address().toUtf8().constData());
        QProcessEnvironment env = Environment();
        m_daemon.setProcessEnvironment(env);
        m_daemon.start(QString::fromStdString(ToolPath(kDaemon)),
                       {"--foreground", "--components=secrets", "--unlock"});
        if (!m_daemon.waitForStarted(5000)) {
            m_error = "cannot start the keyring: " + m_daemon.errorString();
            return;
        }
        // --unlock reads the login keyring's password from its input (and makes the keyring).
        m_daemon.write("test-password");
        m_daemon.waitForBytesWritten(2000);
        m_daemon.closeWriteChannel();
        // It is ready once it owns the Secret Service's name on the bus.
        QDBusConnection probe = m_bus.Connect("keyring-probe");
        for (int i = 0; i < 100; ++i) {
            if (probe.interface() &&
                probe.interface()->isServiceRegistered("org.freedesktop.secrets").value())
                return;
            QThread::msleep(50);
        }
        m_error = "the keyring did not come up (" +
                  QString(probe.isConnected() ? "" : "no probe connection; ") +
                  QString(m_daemon.state() == QProcess::Running ? "running" : "ended") +
                  "): " + QString::fromUtf8(m_daemon.readAllStandardError());
    }

    ~SecretKeyring() { End(); }

    // Ends the daemon while its bus stays: a session without a Secret Service.
    void End()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            // A stopped daemon does not end on a signal until it runs again.
            Signal(SIGCONT);
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000)) m_daemon.kill();
            m_daemon.waitForFinished(1000);
        }
    }

    SecretKeyring(const SecretKeyring&) = delete;
    SecretKeyring& operator=(const SecretKeyring&) = delete;

    bool Running() const { return m_error.isEmpty(); }
    const QString& Error() const { return m_error; }

    // Stops the daemon (SIGSTOP) while it keeps its place on the bus: a keyring that takes
    // every question and answers none. Resume lets it answer again.
    void Stop() { Signal(SIGSTOP); }
    void Resume() { Signal(SIGCONT); }

    // What secret-tool reads back under these attributes (empty when nothing is stored).
    std::string Lookup(const std::string& service, const std::string& account) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(QString::fromStdString(ToolPath(kTool)),
                   {"lookup", "service", QString::fromStdString(service), "account",
                    QString::fromStdString(account)});
        tool.waitForFinished(10000);
        return tool.readAllStandardOutput().toStdString();
    }

private:
    // Only ever the daemon: a process id of 0 would name the whole process group.
    void Signal(int number)
    {
        const qint64 pid = m_daemon.processId();
        if (pid > 0 && m_daemon.state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(pid), number);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_bus.Address());
        env.insert("XDG_DATA_HOME", m_folder.path() + "/data");
        env.insert("XDG_RUNTIME_DIR", m_folder.path());
        return env;
    }

    PrivateBus m_bus;
    QTemporaryDir m_folder;
    std::unique_ptr<ScopedEnv> m_busEnv;
    QProcess m_daemon;
    QString m_error;
};

// The test program's one keyring, started on first use and ended with the program. GIO keeps
// the session bus connection it made first for the whole process (even once that bus is gone),
// so a second keyring on a bus of its own would not be reached: every test of a program that
// needs a real keyring uses this one. A test that stops it resumes it before it ends.
inline SecretKeyring& SharedSecretKeyring()
{
    static SecretKeyring keyring;
    return keyring;
}

}  // namespace testsupport
