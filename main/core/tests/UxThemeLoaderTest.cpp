/*
 * Checks the theme drawing calls under a desktop style and under Qt's classic one, and the guard
 * that holds off the screen saver with and without a message bus. The bus tests go from a
 * connection that does not exist, to an address that leads nowhere, to a private daemon. On that
 * daemon a fake service hands out cookies from inside the test process, over the same connection
 * the guards use, so its records can be read directly. A machine without the daemon skips that
 * last test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <set>

#include "main/core/UxThemeLoader.h"
#include "testsupport/TestEnvironment.h"

namespace {

// Switches the application to Qt's classic style for one test.
class ClassicStyle
{
public:
    // The style's name is kept, not its pointer: QApplication deletes the old style object when
    // another is set, so the destructor has to create it anew from the name.
    ClassicStyle() : m_previous(QApplication::style()->name())
    {
        QApplication::setStyle("Windows");
    }
    ~ClassicStyle() { QApplication::setStyle(m_previous); }

private:
    QString m_previous;
};

}  // namespace

TEST(UxThemeLoaderTest, ThemedWithADesktopStyleClassicWithQtsWindowsStyle)
{
    QWidget window;
    // Started under the classic style, the first half would fail for the wrong reason, so the test
    // ends here in that case. The name is lowered because its case may differ.
    ASSERT_NE(QApplication::style()->name().toLower(), "windows");
    EXPECT_TRUE(CUxThemeLoader::IsAppThemed());
    // The class argument is a list split by semicolons, and the mixed case of "Toolbar" must not
    // matter. "BUTTON" alone, tried further down, opens nothing.
    HTHEME theme = CUxThemeLoader::OpenThemeData(&window, "REBAR;Toolbar");
    ASSERT_NE(theme, nullptr);
    QImage image(40, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_EQ(CUxThemeLoader::DrawThemeBackground(theme, &painter, TP_SEPARATORVERT, TS_NORMAL,
                                                  image.rect(), nullptr),
              UXTHEME_S_OK);
    // A part the drawing does not handle has to come back as a failure code, so that the caller
    // knows nothing was painted.
    EXPECT_EQ(
        CUxThemeLoader::DrawThemeBackground(theme, &painter, 1, TS_NORMAL, image.rect(), nullptr),
        UXTHEME_E_FAIL);
    EXPECT_EQ(CUxThemeLoader::CloseThemeData(theme), UXTHEME_S_OK);
    EXPECT_EQ(CUxThemeLoader::OpenThemeData(&window, "BUTTON"), nullptr);

    // From here to the end of the test the classic style is on. The destructor puts the old one
    // back even when an expectation fails, so later tests start as this one did.
    ClassicStyle classic;
    EXPECT_FALSE(CUxThemeLoader::IsAppThemed());
    EXPECT_EQ(CUxThemeLoader::OpenThemeData(&window, "TOOLBAR"), nullptr);
    // A null handle is what a caller holds after a refused open, so closing it or drawing with it
    // must answer with an error and not crash.
    EXPECT_EQ(CUxThemeLoader::CloseThemeData(nullptr), UXTHEME_E_FAIL);
    EXPECT_EQ(CUxThemeLoader::DrawThemeBackground(nullptr, &painter, TP_SEPARATOR, TS_NORMAL,
                                                  image.rect(), nullptr),
              UXTHEME_E_FAIL);
}

TEST(DisableScreenSaverTest, WithoutABusTheGuardDoesNothing)
{
    // Naming a connection that was never made gives an object that is simply not connected.
    const QDBusConnection none("no-such-connection");
    ASSERT_FALSE(none.isConnected());
    {
        CDisableScreenSaver first(none);
        CDisableScreenSaver second(none);
        EXPECT_FALSE(first.IsInhibiting());
        EXPECT_FALSE(second.IsInhibiting());
    }
    // A session bus address that leads nowhere is no bus either.
    const QString address =
        "unix:path=" + QString::fromStdString(testsupport::PrivateHome()) + "/no-bus";
    // A failed connection still occupies its name, hence the disconnect at the end. The guard
    // outlives that call, so its destructor runs with the name already gone.
    const QDBusConnection dead = QDBusConnection::connectToBus(address, "lumbra-dead-bus");
    CDisableScreenSaver guard(dead);
    EXPECT_FALSE(guard.IsInhibiting());
    QDBusConnection::disconnectFromBus("lumbra-dead-bus");
}

namespace {

// The desktop's screen-saver service as the guard sees it: counts inhibitions by cookie.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::set<uint> active;
    // Kept beside the set because it also shows order and repeats: a cookie released twice would
    // make this list too long.
    std::vector<uint> released;
    QString lastApplication;

public slots:
    // Exported as a slot, so the return value travels back as the reply. Cookies count up, 7 for
    // the first guard and 8 for the second, which lets the test tell whose inhibition ended.
    uint Inhibit(const QString& application, const QString& /*reason*/)
    {
        lastApplication = application;
        const uint cookie = m_next++;
        active.insert(cookie);
        return cookie;
    }
    // An unknown cookie erases nothing but is still recorded, so a guard that sends back a wrong
    // number leaves its own in the active set.
    void UnInhibit(uint cookie)
    {
        active.erase(cookie);
        released.push_back(cookie);
    }

private:
    uint m_next = 7;
};

// A private message bus started for the test and stopped after it.
class PrivateBus
{
public:
    // Each step that fails returns early and leaves the connection on its unset name. The test
    // then sees it as not connected and skips.
    PrivateBus()
    {
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        if (program.isEmpty()) return;
        const QString folder = QString::fromStdString(testsupport::PrivateHome()) + "/bus";
        QDir().mkpath(folder);
        QFile config(folder + "/session.conf");
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write(
            ("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
             "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
             "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:dir=" +
             folder.toUtf8() +
             "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
             "<allow own=\"*\"/></policy></busconfig>\n"));
        config.close();
        // Without forking, the daemon stays the direct child that the destructor can stop. It
        // prints its address because the socket's name inside the folder is chosen only at start.
        m_daemon.start(program,
                       {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000)) return;
        // Waits for a whole line, at most 50 times 100 ms, about five seconds.
        for (int i = 0; i < 50 && !m_daemon.canReadLine(); ++i) m_daemon.waitForReadyRead(100);
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (!address.isEmpty())
            m_connection = QDBusConnection::connectToBus(address, "lumbra-test-bus");
    }
    // The connection goes before the daemon that serves it. A daemon that ignores the polite
    // request for three seconds is killed, and the last wait collects the ended process.
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus("lumbra-test-bus");
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(3000)) m_daemon.kill();
            m_daemon.waitForFinished(1000);
        }
    }
    QDBusConnection Connection() const { return m_connection; }

private:
    QProcess m_daemon;
    QDBusConnection m_connection{"lumbra-test-bus-unset"};
};

}  // namespace

TEST(DisableScreenSaverTest, EveryGuardInhibitsOnceAndReleasesItsOwnCookie)
{
    PrivateBus bus;
    QDBusConnection connection = bus.Connection();
    if (!connection.isConnected()) GTEST_SKIP() << "no dbus-daemon to start a private bus";

    // Connected, but nobody offers the service: nothing happens.
    {
        CDisableScreenSaver guard(connection);
        EXPECT_FALSE(guard.IsInhibiting());
    }

    FakeScreenSaver saver;
    ASSERT_TRUE(connection.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(connection.registerService("org.freedesktop.ScreenSaver"));
    {
        // Held by pointer so that it can end while the second guard lives on; nested scopes alone
        // would end them in the opposite order.
        auto first = std::make_unique<CDisableScreenSaver>(connection);
        EXPECT_TRUE(first->IsInhibiting());
        EXPECT_EQ(saver.active.size(), 1u);
        EXPECT_FALSE(saver.lastApplication.isEmpty());
        {
            CDisableScreenSaver second(connection);
            EXPECT_EQ(saver.active.size(), 2u);
            // The first guard ends before the second: the second still holds the saver off.
            first.reset();
            EXPECT_EQ(saver.active.size(), 1u);
        }
        EXPECT_TRUE(saver.active.empty());
    }
    // Two guards, two releases with different cookies: neither guard released twice or gave up the
    // other's inhibition.
    EXPECT_EQ(saver.released.size(), 2u);
    EXPECT_NE(saver.released[0], saver.released[1]);
    connection.unregisterService("org.freedesktop.ScreenSaver");
    connection.unregisterObject("/org/freedesktop/ScreenSaver");
}

#include "UxThemeLoaderTest.moc"
