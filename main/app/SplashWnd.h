// The splash window of a browse start: the product picture with the version number and a strip
// of four progress segments, closing itself a moment after start-up completes it.
// CSplashWnd is the basic picture window it builds on.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <string>

class QTimer;

// A frameless, topmost picture window without a taskbar entry, centred on the screen; pixels
// of the transparent colour are cut out of the window's shape. It closes only when allowed
// (ok-to-close), and deletes itself when closed. It hides when the program shows a modal
// window (a question), which it would otherwise cover.
class CSplashWnd : public QWidget
{
public:
    CSplashWnd();

    // The picture: a bitmap of the current resource module, or a file.
    void SetBitmap(uint32_t resourceId);
    void SetBitmapFile(const std::string& path);
    void SetTransparentColor(const QColor& color) { m_transparent = color; }
    void SetDraggable(bool draggable) { m_draggable = draggable; }
    void SetDropShadow(bool shadow) { m_dropShadow = shadow; }
    void SetOkToClose(bool ok) { m_okToClose = ok; }

    // Loads the picture, sizes the window to it, centres it and shows it; false (and no
    // window) when the picture is missing.
    virtual bool Create();
    // True from a successful Create until the window closes.
    bool IsWindowValid() const { return m_created && !m_closed; }

    const QPixmap& Picture() const { return m_picture; }
    // The picture with the transparent pixels cut out shows through these layered windows on
    // every platform Qt supports, so the colour key always applies.
    bool IsLayered() const { return true; }

protected:
    // Create without showing, for derived windows that resize before they appear.
    bool CreateHidden();
    // Cuts the pixels of the transparent colour out of the window's shape.
    void ApplyShape(const QImage& frame);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QColor m_transparent{255, 0, 255};

private:
    uint32_t m_bitmapId = 0;
    std::string m_bitmapFile;
    QPixmap m_picture;
    bool m_draggable = true;
    bool m_dropShadow = true;
    bool m_okToClose = false;
    bool m_created = false;
    bool m_closed = false;
    QPoint m_dragOffset;
};

// Pictures of the splash window: the main picture, the strip start and, for segments 1 to 4,
// the waiting picture 599 + 2k and the done picture 600 + 2k.
enum : uint32_t
{
    IDB_SPLASH = 600,
    IDB_SPLASH_STRIP_START = 609,
};

class CSplashScreenWnd : public CSplashWnd
{
public:
    CSplashScreenWnd();

    // Loads the pictures, takes the program's version, grows the window upwards by the strip
    // (600 x 313 with the program's pictures) and shows it; false when picture 600 is missing.
    bool Create() override;

    // One more segment done; repaints at once when the window exists.
    void Advance();
    // Completes every segment and closes the window after that many milliseconds or at the
    // first click; nothing without a window.
    void CloseAfter(int milliseconds);

    int Step() const { return m_step; }
    bool ClickCloses() const { return m_clickCloses; }
    // "major.minor.build" of the program; set by Create from the program's version resource.
    const std::string& VersionText() const { return m_versionText; }
    // For a program file without a version resource (development builds, tests).
    void SetVersionText(const std::string& text) { m_versionText = text; }
    // Where the version text is drawn: right edge at x 168, top at y 106 of the window.
    QRect VersionTextRect() const;
    // The window's picture as painted now: main picture, strip and version text.
    QImage ComposeFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void CloseNow();
    void RefreshFrame();

    QPixmap m_stripStart;
    QPixmap m_segments[8];  // waiting, done for segment 1, then 2 ...
    int m_stripWidths[5] = {0, 0, 0, 0, 0};
    int m_stripHeight = 0;
    int m_step = 0;
    bool m_clickCloses = false;
    std::string m_versionText;
    QFont m_font;
    int m_cut = 0;  // rows of the main picture left off at the top
    QTimer* m_closeTimer = nullptr;
};

// The splash window while it exists, else null. Start-up registers it after creating it; it
// unregisters itself when it is destroyed.
CSplashScreenWnd* GetSplashWnd();
void SetSplashWnd(CSplashScreenWnd* splash);
// One progress step of the splash window, when it exists and its window is valid.
void AdvanceSplash();

// Start-up's handling of the splash: create and show it (deleted again, and false, when its
// picture is missing), delete it at once, or complete it and let it close itself after delayMs.
bool CreateSplashWnd();
void DestroySplashWnd();
void FinishSplashWnd(int delayMs);
