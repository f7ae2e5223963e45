/*
 * Draws toolbar separators through Qt's widget styles behind a handle-based interface, and holds
 * off the desktop's screen saver over D-Bus. OpenThemeData allocates the handle,
 * DrawThemeBackground takes the style from the handle's window, and CloseThemeData frees it, so a
 * handle is closed once and not used afterwards. The screen saver guard shares no state with the
 * theme calls: its constructors ask for the inhibition and keep the returned cookie, which the
 * destructor hands back.
 */
#include "playback/UxThemeLoader.h"

#include <QApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

struct CUxThemeData
{
    // Becomes null by itself when the widget is destroyed, so a handle may outlive its window;
    // drawing then falls back to the application's style.
    QPointer<QWidget> window;
    QString className;
};

namespace {

QStyle* StyleFor(const QWidget* window)
{
    if (window) return window->style();
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style()
                                                                     : nullptr;
}

}  // namespace

HTHEME CUxThemeLoader::OpenThemeData(QWidget* window, const std::string& classList)
{
    if (!IsAppThemed()) return nullptr;
    const QStringList classes = QString::fromStdString(classList).split(';', Qt::SkipEmptyParts);
    for (const QString& name : classes) {
        // Names match whole, ignoring case and outer spaces: "Button; toolbar" splits into
        // "Button" and " toolbar", and the second one matches.
        if (name.trimmed().compare("TOOLBAR", Qt::CaseInsensitive) == 0)
            return new CUxThemeData{window, "TOOLBAR"};
    }
    return nullptr;
}

int32_t CUxThemeLoader::CloseThemeData(HTHEME theme)
{
    if (!theme) return UXTHEME_E_FAIL;
    delete theme;
    return UXTHEME_S_OK;
}

int32_t CUxThemeLoader::DrawThemeBackground(HTHEME theme, QPainter* painter, int part, int state,
                                            const QRect& rect, const QRect* clip)
{
    if (!theme || !painter || (part != TP_SEPARATOR && part != TP_SEPARATORVERT))
        return UXTHEME_E_FAIL;
    QStyle* style = StyleFor(theme->window);
    if (!style) return UXTHEME_E_FAIL;
    QStyleOption option;
    if (theme->window) option.initFrom(theme->window);
    // Set after initFrom, which fills in the widget's own rectangle and state and would overwrite
    // these.
    option.rect = rect;
    option.state = QStyle::State_None;
    // Any state other than TS_NORMAL is drawn as disabled.
    if (state == TS_NORMAL) option.state |= QStyle::State_Enabled;
    // The style's toolbar separator runs across the toolbar: a horizontal toolbar has a
    // vertical separator line.
    if (part == TP_SEPARATOR) option.state |= QStyle::State_Horizontal;
    painter->save();
    // Intersecting keeps a clip the painter already has; the restore below brings it back
    // unchanged.
    if (clip) painter->setClipRect(*clip, Qt::IntersectClip);
    style->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, painter, theme->window);
    painter->restore();
    return UXTHEME_S_OK;
}

bool CUxThemeLoader::IsAppThemed()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QStyle* style = QApplication::style();
    return style && style->name().compare("windows", Qt::CaseInsensitive) != 0;
}

namespace {

const char* const kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* const kScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char* const kScreenSaverInterface = "org.freedesktop.ScreenSaver";
// A bus that does not answer must not freeze the window that starts a slideshow.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

CDisableScreenSaver::CDisableScreenSaver() : m_bus(QDBusConnection::sessionBus()) { Inhibit(); }

CDisableScreenSaver::CDisableScreenSaver(const QDBusConnection& bus) : m_bus(bus) { Inhibit(); }

void CDisableScreenSaver::Inhibit()
{
    if (!m_bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverInterface, "Inhibit");
    const QString application = QCoreApplication::applicationName().isEmpty()
                                    ? "lumbra"
                                    : QCoreApplication::applicationName();
    call << application << QStringLiteral("Slideshow");
    const QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    // An error, a timeout or a reply of another type leaves the cookie empty, so the destructor
    // has nothing to release.
    if (reply.isValid()) m_cookie = reply.value();
}

CDisableScreenSaver::~CDisableScreenSaver()
{
    // Tests whether a cookie is present, not its value: a cookie of 0 is released too.
    if (!m_cookie || !m_bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverInterface, "UnInhibit");
    call << *m_cookie;
    // Blocks for at most the timeout; the reply is ignored.
    m_bus.call(call, QDBus::Block, kCallTimeoutMs);
}
