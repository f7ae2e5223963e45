// The program's themed-drawing entry points and a guard that keeps the screen saver and the
// display's power saving off while it lives (the viewer holds one during a slideshow).
#pragma once

#include <QDBusConnection>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>

class QPainter;
class QWidget;

// Opaque theme data; null means "draw the classic look".
struct CUxThemeData;
using HTHEME = CUxThemeData*;

// Status values of the theme calls.
inline constexpr int32_t UXTHEME_S_OK = 0;
inline constexpr int32_t UXTHEME_E_FAIL = static_cast<int32_t>(0x80004005u);

// Parts and states of the "TOOLBAR" class that the program draws.
enum : int
{
    TP_SEPARATOR = 5,      // separator of a horizontal toolbar: a vertical line
    TP_SEPARATORVERT = 6,  // separator of a vertical toolbar: a horizontal line
};
enum : int
{
    TS_NORMAL = 1
};

// Themed drawing goes through the widget's QStyle. The desktop counts as themed when a
// QApplication exists and its style is not Qt's classic "Windows" style (the unthemed look);
// so a user who starts the program with "-style windows" gets the classic drawing everywhere.
class CUxThemeLoader
{
public:
    // Theme data for the first class of the ';'-separated list that can be drawn ("TOOLBAR");
    // null when the desktop is not themed or no class is known.
    static HTHEME OpenThemeData(QWidget* window, const std::string& classList);
    static int32_t CloseThemeData(HTHEME theme);
    // Draws the part in the given state over the rectangle, clipped to the clip rectangle when
    // one is given; UXTHEME_E_FAIL for null data, a null painter or an unknown part.
    static int32_t DrawThemeBackground(HTHEME theme, QPainter* painter, int part, int state,
                                       const QRect& rect, const QRect* clip);
    static bool IsAppThemed();
};

// While a guard lives, the desktop's screen saver and display power saving are held off
// through the freedesktop ScreenSaver interface on the session bus. Every guard takes its own
// inhibition, so guards may end in any order. Without a session bus or without the service
// the guard does nothing and reports nothing.
class CDisableScreenSaver
{
public:
    CDisableScreenSaver();
    // Uses the given bus connection in place of the session bus.
    explicit CDisableScreenSaver(const QDBusConnection& bus);
    virtual ~CDisableScreenSaver();
    CDisableScreenSaver(const CDisableScreenSaver&) = delete;
    CDisableScreenSaver& operator=(const CDisableScreenSaver&) = delete;

    // True while this guard holds an inhibition.
    bool IsInhibiting() const { return m_cookie.has_value(); }

private:
    void Inhibit();

    QDBusConnection m_bus;
    std::optional<uint32_t> m_cookie;
};
