#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "framework/ResourceUi.h"
#include "main/app/SplashWnd.h"
#include "main/catalogue/ui/DatabaseConvertDlg.h"
#include "platform/Resources.h"
#include "testsupport/EnglishTexts.h"

namespace {

class SplashWndTest : public ::testing::Test
{
protected:
    void TearDown() override { DestroySplashWnd(); }

    static void Click(QWidget* window)
    {
        const QPointF at(300, 150);
        QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &press);
    }
    // Lets closed windows finish deleting themselves.
    static void Settle()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Lets events run, closed windows delete themselves included, until done() holds (at most
    // 30 seconds); whether it holds.
    template <class Done>
    static bool SettleUntil(Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 30000) Settle();
        return done();
    }
    // Which segments the window's picture shows as done.
    static std::vector<bool> DoneSegments(const CSplashScreenWnd& splash)
    {
        const QImage frame = splash.ComposeFrame();
        const int top = ResBitmap(IDB_SPLASH).height();
        std::vector<bool> done;
        int x = ResBitmap(IDB_SPLASH_STRIP_START).width();
        for (int k = 1; k <= 4; ++k) {
            const QImage donePicture =
                ResBitmap(600 + 2 * k).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage waitingPicture =
                ResBitmap(599 + 2 * k).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage shown = frame.copy(x, top, donePicture.width(), donePicture.height());
            EXPECT_TRUE(shown == donePicture || shown == waitingPicture) << "segment " << k;
            done.push_back(shown == donePicture);
            x += donePicture.width();
        }
        return done;
    }

    testsupport::EnglishTexts m_english;
};

}  // namespace

TEST_F(SplashWndTest, PicturesSizeAndVersionText)
{
    // The artwork has the sizes the layout is made for.
    EXPECT_EQ(ResBitmap(IDB_SPLASH).size(), QSize(600, 220));
    EXPECT_EQ(ResBitmap(IDB_SPLASH_STRIP_START).size(), QSize(175, 93));
    const int widths[4] = {108, 107, 108, 102};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(ResBitmap(599 + 2 * k).size(), QSize(widths[k - 1], 93));
        EXPECT_EQ(ResBitmap(600 + 2 * k).size(), QSize(widths[k - 1], 93));
    }

    ASSERT_TRUE(CreateSplashWnd());
    CSplashScreenWnd* splash = GetSplashWnd();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->IsWindowValid());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(600, 313));
    EXPECT_EQ(splash->ComposeFrame().size(), QSize(600, 313));

    splash->SetVersionText("4.6.2");
    const QRect text = splash->VersionTextRect();
    EXPECT_EQ(text.x() + text.width(), 168);
    EXPECT_EQ(text.y(), 106);
    const QImage frame = splash->ComposeFrame();
    bool dark = false;
    for (int y = text.top(); y <= text.bottom() && !dark; ++y)
        for (int x = text.left(); x <= text.right() && !dark; ++x)
            dark = qGray(frame.pixel(x, y)) < 100;
    EXPECT_TRUE(dark) << "the version text is drawn";
}

TEST_F(SplashWndTest, AdvancingAndClosingAfterADelay)
{
    ASSERT_TRUE(CreateSplashWnd());
    QPointer<CSplashScreenWnd> splash = GetSplashWnd();
    EXPECT_EQ(DoneSegments(*splash), std::vector<bool>({false, false, false, false}));
    AdvanceSplash();
    AdvanceSplash();
    EXPECT_EQ(splash->Step(), 2);
    EXPECT_EQ(DoneSegments(*splash), std::vector<bool>({true, true, false, false}));

    // Not draggable, not closable: a click and a close request change nothing yet.
    Click(splash);
    splash->close();
    Settle();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->IsWindowValid());

    // It closes by itself, and not before its time. A precise timer of 80 ms, started before the
    // window is asked to close in 100 ms, is due before the window's timer can be (a coarse timer
    // fires at most 5% early): timers due together run in the order they are due, so however
    // late this thread gets to run, the window is still there when it fires.
    bool openAtEarlyLook = false, looked = false;
    QTimer earlyLook;
    earlyLook.setTimerType(Qt::PreciseTimer);
    earlyLook.setSingleShot(true);
    QObject::connect(&earlyLook, &QTimer::timeout, [&] {
        looked = true;
        openAtEarlyLook = splash && splash->IsWindowValid();
    });
    earlyLook.start(80);
    FinishSplashWnd(100);
    EXPECT_EQ(splash->Step(), 100);
    EXPECT_EQ(DoneSegments(*splash), std::vector<bool>({true, true, true, true}));
    EXPECT_TRUE(SettleUntil([&] { return splash.isNull(); }));
    EXPECT_TRUE(looked);
    EXPECT_TRUE(openAtEarlyLook);
    EXPECT_EQ(GetSplashWnd(), nullptr);
    AdvanceSplash();  // harmless once it is gone
}

TEST_F(SplashWndTest, AClickClosesItOnceItMay)
{
    auto* splash = new CSplashScreenWnd;
    ASSERT_TRUE(splash->Create());
    SetSplashWnd(splash);
    QPointer<CSplashScreenWnd> guard(splash);
    splash->CloseAfter(60000);
    EXPECT_TRUE(splash->ClickCloses());
    Click(splash);
    EXPECT_FALSE(splash->IsWindowValid());
    Settle();
    EXPECT_FALSE(guard);
    EXPECT_EQ(GetSplashWnd(), nullptr);
}

TEST_F(SplashWndTest, ThePictureShowsAndOnlyTheKeyColourIsCutOut)
{
    ASSERT_TRUE(CreateSplashWnd());
    CSplashScreenWnd* splash = GetSplashWnd();
    AdvanceSplash();
    const QImage frame = splash->ComposeFrame();
    // What the user sees: the window as painted, where its shape lets it show.
    const QImage painted = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), frame.size());
    QImage shape(frame.size(), QImage::Format_RGB32);
    shape.fill(Qt::black);
    {
        QPainter painter(&shape);
        painter.setClipRegion(splash->mask());
        painter.fillRect(shape.rect(), Qt::white);
    }

    const auto isKey = [](QRgb pixel) { return (pixel & 0xFFFFFF) == 0xFF00FF; };
    int picture = 0, keyInFrame = 0, keyShown = 0, pictureHidden = 0, pictureWrong = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const bool visible = shape.pixel(x, y) == qRgb(255, 255, 255);
            if (isKey(frame.pixel(x, y))) {
                ++keyInFrame;
                keyShown += visible;
            } else {
                ++picture;
                pictureHidden += !visible;
                pictureWrong += visible && painted.pixel(x, y) != frame.pixel(x, y);
            }
        }
    }
    // The artwork's rounded corners and top band are in the key colour and cut out; the rest,
    // most of the window, is the picture, shown as painted.
    EXPECT_GT(keyInFrame, 0);
    EXPECT_GT(picture, frame.width() * frame.height() / 2);
    EXPECT_EQ(keyShown, 0);
    EXPECT_EQ(pictureHidden, 0);
    EXPECT_EQ(pictureWrong, 0);
}

// Kept above every window, the splash covered a question asked while the program starts (the
// old catalogue's conversion), and the user saw only a start that never ended. It stays above
// the browser's window, and gives way to the question.
TEST_F(SplashWndTest, GivesWayToAQuestionAskedDuringTheStart)
{
    ASSERT_TRUE(CreateSplashWnd());
    QPointer<CSplashScreenWnd> splash = GetSplashWnd();
    QWidget browser;
    browser.show();
    Settle();
    EXPECT_TRUE(splash->isVisible());

    CDatabaseConvertDlg question(&browser);
    bool splashShownWithQuestion = true, questionShown = false;
    QTimer::singleShot(0, &question, [&] {
        questionShown = question.isVisible();
        splashShownWithQuestion = splash && splash->isVisible();
        question.reject();
    });
    question.exec();
    EXPECT_TRUE(questionShown);
    EXPECT_FALSE(splashShownWithQuestion);
    EXPECT_EQ(question.Choice(), MigrateChoice::Cancelled);

    // The start completes as before: the hidden splash closes and goes.
    AdvanceSplash();
    FinishSplashWnd(0);
    EXPECT_TRUE(SettleUntil([&] { return splash.isNull(); }));
    EXPECT_EQ(GetSplashWnd(), nullptr);
}

TEST_F(SplashWndTest, NoMainPictureNoSplash)
{
    platform::SetCurrentResources(
        platform::ResourceModule::FromBytes(platform::ResourceBuilder().Serialize()));
    EXPECT_FALSE(CreateSplashWnd());
    EXPECT_EQ(GetSplashWnd(), nullptr);

    CSplashScreenWnd splash;
    EXPECT_FALSE(splash.Create());
    splash.Advance();
    splash.CloseAfter(10);  // no window: nothing happens
    EXPECT_EQ(splash.Step(), 1);
    EXPECT_FALSE(splash.ClickCloses());
}
