#include "main/app/SplashWnd.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "framework/QvRegistryHelper.h"
#include "framework/ResourceUi.h"

namespace {

// The program's shared user-interface font: "Tahoma" at 8.5 points.
const char kUiFontName[] = "Tahoma";
constexpr double kUiFontPoints = 8.5;

// The band at the top of the main picture that is transparent in the program's artwork.
constexpr int kTopBand = 17;
constexpr int kVersionRight = 168;
constexpr int kVersionTop = 106;

QPointer<CSplashScreenWnd> g_splash;

}  // namespace

CSplashWnd::CSplashWnd()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Kept above every other window, the splash would hide a question asked while the program
    // starts (the old catalogue's conversion, a message): the user would see only the splash
    // and a start that never ends. It gives way to the first modal window for good.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType() &&
        isVisible()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) hide();
    }
    return QWidget::eventFilter(watched, event);
}

void CSplashWnd::SetBitmap(uint32_t resourceId)
{
    m_bitmapId = resourceId;
    m_bitmapFile.clear();
}

void CSplashWnd::SetBitmapFile(const std::string& path)
{
    m_bitmapFile = path;
    m_bitmapId = 0;
}

bool CSplashWnd::CreateHidden()
{
    m_picture = m_bitmapFile.empty() ? ResBitmap(m_bitmapId)
                                     : QPixmap(QString::fromStdString(m_bitmapFile));
    if (m_picture.isNull()) return false;
    QRect frame(QPoint(0, 0), m_picture.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    setGeometry(frame);
    m_created = true;
    m_closed = false;
    return true;
}

bool CSplashWnd::Create()
{
    if (!CreateHidden()) return false;
    ApplyShape(m_picture.toImage());
    show();
    raise();
    return true;
}

void CSplashWnd::ApplyShape(const QImage& frame)
{
    // The window shows where its mask bitmap is set. Made with MaskInColor, the bitmap leaves
    // out exactly the pixels of the key colour (QPixmap::createMaskFromColor documents the same
    // meaning), so the picture shows and the key never does.
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    const QImage mask = rgb.createMaskFromColor(m_transparent.rgb(), Qt::MaskInColor);
    setMask(QBitmap::fromImage(mask));
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void CSplashWnd::mousePressEvent(QMouseEvent* event)
{
    if (m_draggable && event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CSplashWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (m_draggable && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void CSplashWnd::closeEvent(QCloseEvent* event)
{
    if (!m_okToClose) {
        event->ignore();
        return;
    }
    m_closed = true;
    event->accept();
}

CSplashScreenWnd::CSplashScreenWnd()
{
    SetBitmap(IDB_SPLASH);
    SetTransparentColor(QColor(255, 0, 255));
    SetDraggable(false);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, [this] {
        m_closeTimer->stop();
        if (IsWindowValid()) CloseNow();
    });
}

bool CSplashScreenWnd::Create()
{
    if (!CreateHidden()) return false;
    uint16_t major = 0, minor = 0, build = 0;
    if (GetAppVersion(major, minor, build))
        m_versionText =
            std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
    m_font = QFont(QString::fromLatin1(kUiFontName));
    m_font.setPointSizeF(kUiFontPoints);

    m_stripStart = ResBitmap(IDB_SPLASH_STRIP_START);
    for (int k = 1; k <= 4; ++k) {
        m_segments[2 * (k - 1)] = ResBitmap(599 + 2 * k);
        m_segments[2 * (k - 1) + 1] = ResBitmap(600 + 2 * k);
        m_stripWidths[k] = m_segments[2 * (k - 1) + 1].width();
    }
    m_stripWidths[0] = m_stripStart.width();
    m_stripHeight = m_segments[7].height();
    // The colour key always applies here, so no rows are cut and no edge line is drawn.
    m_cut = IsLayered() ? 0 : kTopBand;

    // Grow upwards by the strip, keeping the bottom edge where the base put it.
    const QRect base = geometry();
    const int grow = m_stripHeight - m_cut;
    setGeometry(base.x(), base.y() - grow, base.width(), base.height() + grow);
    RefreshFrame();
    show();
    raise();
    repaint();
    return true;
}

QRect CSplashScreenWnd::VersionTextRect() const
{
    const QFontMetrics metrics(m_font);
    const int width = metrics.horizontalAdvance(QString::fromStdString(m_versionText));
    return QRect(kVersionRight - width, kVersionTop - m_cut, width, metrics.height());
}

QImage CSplashScreenWnd::ComposeFrame() const
{
    const QPixmap& main = Picture();
    QImage frame(main.width(), main.height() + m_stripHeight - m_cut, QImage::Format_RGB32);
    // Areas without a picture stay empty, which the colour key makes transparent.
    frame.fill(m_transparent);
    QPainter painter(&frame);
    painter.drawPixmap(QPoint(0, 0), main, QRect(0, m_cut, main.width(), main.height() - m_cut));
    const int stripTop = main.height() - m_cut;
    painter.drawPixmap(0, stripTop, m_stripStart);
    int x = m_stripWidths[0];
    for (int k = 1; k <= 4; ++k) {
        const QPixmap& segment = m_segments[2 * (k - 1) + (m_step >= k ? 1 : 0)];
        painter.drawPixmap(x, stripTop, segment);
        x += m_stripWidths[k];
    }
    if (!m_versionText.empty()) {
        painter.setFont(m_font);
        painter.setPen(Qt::black);
        painter.drawText(VersionTextRect(), Qt::AlignRight | Qt::AlignTop,
                         QString::fromStdString(m_versionText));
    }
    return frame;
}

void CSplashScreenWnd::RefreshFrame() { ApplyShape(ComposeFrame()); }

void CSplashScreenWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, ComposeFrame());
}

void CSplashScreenWnd::Advance()
{
    ++m_step;
    if (IsWindowValid()) {
        RefreshFrame();
        repaint();
    }
}

void CSplashScreenWnd::CloseAfter(int milliseconds)
{
    if (!IsWindowValid()) return;
    m_step = 100;
    RefreshFrame();
    repaint();
    m_clickCloses = true;
    SetOkToClose(true);
    m_closeTimer->start(std::max(0, milliseconds));
}

void CSplashScreenWnd::CloseNow() { close(); }

void CSplashScreenWnd::mousePressEvent(QMouseEvent* event)
{
    if (m_clickCloses && event->button() == Qt::LeftButton) {
        m_closeTimer->stop();
        CloseNow();
        return;
    }
    CSplashWnd::mousePressEvent(event);
}

CSplashScreenWnd* GetSplashWnd() { return g_splash.data(); }

void SetSplashWnd(CSplashScreenWnd* splash) { g_splash = splash; }

void AdvanceSplash()
{
    if (CSplashScreenWnd* splash = GetSplashWnd(); splash && splash->IsWindowValid())
        splash->Advance();
}

bool CreateSplashWnd()
{
    auto* splash = new CSplashScreenWnd;
    if (!splash->Create()) {
        delete splash;
        return false;
    }
    SetSplashWnd(splash);
    return true;
}

void DestroySplashWnd()
{
    delete GetSplashWnd();
    SetSplashWnd(nullptr);
}

void FinishSplashWnd(int delayMs)
{
    if (CSplashScreenWnd* splash = GetSplashWnd()) splash->CloseAfter(delayMs);
}
