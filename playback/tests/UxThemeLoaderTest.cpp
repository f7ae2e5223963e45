/*
 * Checks two sides of the playback UI helpers: theme handles and drawing under different Qt
 * styles, and screen-saver inhibition over D-Bus. The theme test opens, draws and closes while a
 * desktop style is active, then repeats the calls once a classic style stands in. The guard tests
 * go from no bus, through a bus without the service, to a fake service that hands out cookies.
 * That fake records what the guards send, so its state shows whether inhibitions and releases pair
 * up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <set>

#include "playback/UxThemeLoader.h"
#include "testsupport/ClassicStyle.h"
#include "testsupport/Fixtures.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/TestEnvironment.h"

namespace {

using testsupport::ClassicStyle;

}  // namespace

TEST(UxThemeLoaderTest, ThemedWithADesktopStyleClassicWithQtsWindowsStyle)
{
    QWidget window;
    // The themed expectations hold only under a style other than Qt's "windows", so the test stops
    // here if that one is already active.
    ASSERT_NE(QApplication::style()->name().toLower(), "windows");
    EXPECT_TRUE(CUxThemeLoader::IsAppThemed());
    HTHEME theme = CUxThemeLoader::OpenThemeData(&window, "REBAR;Toolbar");
    ASSERT_NE(theme, nullptr);
    QImage image(40, 10, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before a painter works on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_EQ(CUxThemeLoader::DrawThemeBackground(theme, &painter, TP_SEPARATORVERT, TS_NORMAL,
                                                  image.rect(), nullptr),
              UXTHEME_S_OK);
    // Handle and painter are the ones that just succeeded; only the part number differs, so the
    // failure comes from the part.
    EXPECT_EQ(
        CUxThemeLoader::DrawThemeBackground(theme, &painter, 1, TS_NORMAL, image.rect(), nullptr),
        UXTHEME_E_FAIL);
    EXPECT_EQ(CUxThemeLoader::CloseThemeData(theme), UXTHEME_S_OK);
    EXPECT_EQ(CUxThemeLoader::OpenThemeData(&window, "BUTTON"), nullptr);

    ClassicStyle classic;
    EXPECT_FALSE(CUxThemeLoader::IsAppThemed());
    EXPECT_EQ(CUxThemeLoader::OpenThemeData(&window, "TOOLBAR"), nullptr);
    EXPECT_EQ(CUxThemeLoader::CloseThemeData(nullptr), UXTHEME_E_FAIL);
    EXPECT_EQ(CUxThemeLoader::DrawThemeBackground(nullptr, &painter, TP_SEPARATOR, TS_NORMAL,
                                                  image.rect(), nullptr),
              UXTHEME_E_FAIL);
}

TEST(DisableScreenSaverTest, WithoutABusTheGuardDoesNothing)
{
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
    const QDBusConnection dead = QDBusConnection::connectToBus(address, "lumbra-dead-bus");
    CDisableScreenSaver guard(dead);
    EXPECT_FALSE(guard.IsInhibiting());
    // Qt keeps a named connection registered until it is disconnected by name, even if connecting
    // failed.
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
    std::vector<uint> released;
    QString lastApplication;

public slots:
    uint Inhibit(const QString& application, const QString& /*reason*/)
    {
        lastApplication = application;
        const uint cookie = m_next++;
        active.insert(cookie);
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        active.erase(cookie);
        // Unlike the set, this list also keeps repeated or unknown cookies, so a double release
        // would show.
        released.push_back(cookie);
    }

private:
    // Cookies run 7, 8 and so on; releasing 0 by mistake would leave the set filled.
    uint m_next = 7;
};

}  // namespace

TEST(DisableScreenSaverTest, EveryGuardInhibitsOnceAndReleasesItsOwnCookie)
{
    REQUIRE_TOOL(testsupport::PrivateBus::kDaemon);
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << bus.Error().toStdString();
    QDBusConnection connection = bus.Connect("lumbra-test-bus");
    ASSERT_TRUE(connection.isConnected());

    // Connected, but nobody offers the service: nothing happens.
    {
        CDisableScreenSaver guard(connection);
        EXPECT_FALSE(guard.IsInhibiting());
    }

    FakeScreenSaver saver;
    // The object is registered before the service name, so whoever sees the name can already reach
    // the object.
    ASSERT_TRUE(connection.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(connection.registerService("org.freedesktop.ScreenSaver"));
    {
        // Held by pointer because locals end in reverse order, and this guard must end before the
        // one declared after it.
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
    // Cookies 7 and 8 came back once each; the already reset pointer releases nothing more at the
    // end of its scope.
    EXPECT_EQ(saver.released.size(), 2u);
    EXPECT_NE(saver.released[0], saver.released[1]);
    connection.unregisterService("org.freedesktop.ScreenSaver");
    connection.unregisterObject("/org/freedesktop/ScreenSaver");
}

#include "UxThemeLoaderTest.moc"
