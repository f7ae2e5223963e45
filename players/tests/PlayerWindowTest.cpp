// The player windows as a user drives them: keys and clicks step through the show, the last
// item ends a show without loop, the screensaver closes on input only, and every temporary file
// goes with the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <vector>

#include "players/engine/PlayerMedia.h"
#include "players/engine/PlayerShow.h"
#include "players/screensaver/ScreensaverWnd.h"
#include "players/slideshow/MainFrame.h"
#include "players/tests/support/ShowFiles.h"

using namespace players;

namespace {

class PlayerWindow : public ::testing::Test
{
protected:
    // The players never load lumbra's modules.
    void SetUp() override { UseBuiltInMediaBackEnd(); }

    // A show of pictures (and items that are none) over a stand-in program.
    std::unique_ptr<CPlayerShow> MakeShow(showtest::ShowContent content)
    {
        const std::string program = m_dir.filePath("player").toStdString();
        showtest::WriteWholeFile(program, std::string(1024, 'p'));
        const std::string path = m_dir.filePath("show" + QString::number(++m_count)).toStdString();
        std::string error;
        EXPECT_TRUE(showtest::BuildShow(program, path, std::move(content), error)) << error;
        std::unique_ptr<CPlayerShow> show;
        EXPECT_EQ(CPlayerShow::Open(path, show, error), CPlayerShow::Status::Ok) << error;
        return show;
    }

    static showtest::ShowContent Pictures(int count, bool loop)
    {
        showtest::ShowContent content;
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 0; i < count; ++i)
            content.items.push_back(
                showtest::MakeJpeg(64, 48, colours[i % 4], "Picture " + std::to_string(i)));
        content.payload.loop = loop;
        content.payload.delay = 600;  // the tests step by hand
        return content;
    }

    // Lets a closed window's deferred deletion run.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

}  // namespace

TEST_F(PlayerWindow, KeysAndClicksStepThroughTheShow)
{
    auto* frame = new CMainFrame(MakeShow(Pictures(3, false)));
    QPointer<CMainFrame> alive(frame);
    frame->Start(QRect(0, 0, 320, 240));
    EXPECT_EQ(frame->ItemIndex(), 0);
    EXPECT_EQ(frame->Caption(), "Picture 0");

    // Left on the first item shows the last, also without loop; then back and forth.
    QTest::keyClick(frame, Qt::Key_Left);
    EXPECT_EQ(frame->ItemIndex(), 2);
    QTest::keyClick(frame, Qt::Key_Up);
    EXPECT_EQ(frame->ItemIndex(), 1);
    QTest::keyClick(frame, Qt::Key_Space);
    EXPECT_EQ(frame->ItemIndex(), 2);
    EXPECT_EQ(frame->Caption(), "Picture 2");
    QTest::keyClick(frame, Qt::Key_PageUp);
    EXPECT_EQ(frame->ItemIndex(), 1);
    QTest::mouseClick(frame, Qt::LeftButton);
    EXPECT_EQ(frame->ItemIndex(), 2);
    QTest::mouseClick(frame, Qt::RightButton);
    EXPECT_EQ(frame->ItemIndex(), 2);
    QTest::keyClick(frame, Qt::Key_A);
    EXPECT_EQ(frame->ItemIndex(), 2);

    // Right on the last item of a show without loop ends it.
    QTest::keyClick(frame, Qt::Key_Right);
    Settle();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(PlayerWindow, LoopingShowsWrapAndEnterEnds)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
        auto* frame = new CMainFrame(MakeShow(Pictures(2, true)));
        QPointer<CMainFrame> alive(frame);
        frame->Start(QRect(0, 0, 320, 240));
        QTest::keyClick(frame, Qt::Key_Down);
        QTest::keyClick(frame, Qt::Key_PageDown);
        EXPECT_EQ(frame->ItemIndex(), 0);
        QTest::keyClick(frame, key);
        Settle();
        EXPECT_TRUE(alive.isNull()) << key;
    }
}

TEST_F(PlayerWindow, EmptyShowsCloseUnlessTheyLoop)
{
    auto* closing = new CSlideShowWnd(MakeShow(Pictures(0, false)));
    QPointer<CSlideShowWnd> gone(closing);
    closing->Start(QRect(0, 0, 100, 100));
    Settle();
    EXPECT_TRUE(gone.isNull());

    auto* staying = new CSlideShowWnd(MakeShow(Pictures(0, true)));
    QPointer<CSlideShowWnd> kept(staying);
    staying->Start(QRect(0, 0, 100, 100));
    Settle();
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(staying->ItemIndex(), -1);
    staying->close();
    Settle();
}

TEST_F(PlayerWindow, TemporaryFilesGoWithTheWindow)
{
    showtest::ShowContent content = Pictures(1, false);
    // An item that is neither a picture nor a playable movie is written out for the media
    // player, and the show goes on past it.
    content.items.push_back("neither a picture nor a movie");
    content.extensions = {".jpg", ".avi"};
    content.payload.useTransitions = true;
    content.payload.transitionDuration = 0.1;
    content.payload.masks.push_back(
        {testsupport::ReadWholeFile(m_dir.filePath("player").toStdString()), 1});
    auto* window = new CSlideShowWnd(MakeShow(std::move(content)));
    QPointer<CSlideShowWnd> alive(window);
    window->Start(QRect(0, 0, 200, 200));
    const std::string folder = window->TempFolder();
    ASSERT_FALSE(folder.empty());
    window->ShowNextPicture();
    EXPECT_EQ(window->ItemIndex(), 1);
    EXPECT_FALSE(window->ItemIsMovie());
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2u);  // the mask and the item
    window->close();
    Settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(PlayerWindow, ScreensaverClosesOnInputOnly)
{
    auto* saver = new CScreensaverWnd(MakeShow(Pictures(2, true)));
    QPointer<CScreensaverWnd> alive(saver);
    saver->Start(QRect(0, 0, 320, 240));

    // A close asked for by anyone else is refused.
    saver->close();
    Settle();
    ASSERT_FALSE(alive.isNull());

    const QPoint start = QCursor::pos();
    EXPECT_FALSE(saver->HasMouseMoved(start + QPoint(3, -3)));
    EXPECT_TRUE(saver->HasMouseMoved(start + QPoint(4, 0)));
    EXPECT_TRUE(saver->HasMouseMoved(start + QPoint(0, -4)));

    QTest::keyClick(saver, Qt::Key_Shift);
    Settle();
    EXPECT_TRUE(alive.isNull());

    auto* clicked = new CScreensaverWnd(MakeShow(Pictures(1, true)));
    QPointer<CScreensaverWnd> clickedAlive(clicked);
    clicked->Start(QRect(0, 0, 320, 240));
    QTest::mousePress(clicked, Qt::MiddleButton);
    Settle();
    EXPECT_TRUE(clickedAlive.isNull());
}

namespace {

// White pixels in the lower part of the window, where the caption goes.
int CaptionPixels(QWidget* window)
{
    const QImage shot = window->grab().toImage();
    int white = 0;
    for (int y = shot.height() / 2; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y).lightness() > 200) ++white;
    return white;
}

}  // namespace

TEST_F(PlayerWindow, CaptionShowsTheCommentWhenItFits)
{
    showtest::ShowContent content;
    content.items = {showtest::MakeJpeg(32, 24, Qt::darkGreen, "A long walk by the sea"),
                     showtest::MakeJpeg(32, 24, Qt::darkGreen)};
    content.payload.delay = 600;
    content.payload.loop = true;
    auto* window = new CSlideShowWnd(MakeShow(content));
    window->Start(QRect(0, 0, 400, 300));
    EXPECT_GT(CaptionPixels(window), 20);
    window->ShowNextPicture();
    EXPECT_EQ(window->Caption(), "");
    EXPECT_EQ(CaptionPixels(window), 0);
    window->close();

    // Too wide for the window: not drawn at all.
    auto* narrow = new CSlideShowWnd(MakeShow(content));
    narrow->Start(QRect(0, 0, 60, 300));
    EXPECT_EQ(narrow->Caption(), "A long walk by the sea");
    EXPECT_EQ(CaptionPixels(narrow), 0);
    narrow->close();
    Settle();
}

namespace {

// A looping show whose cross-fades last far longer than any test.
showtest::ShowContent EndlessFades(showtest::ShowContent content)
{
    content.payload.useTransitions = true;
    content.payload.transitionDuration = 30;
    content.payload.effectFlags.fill(0);
    content.payload.effectFlags[0] = 1;
    return content;
}

}  // namespace

// A step while a transition plays stops it and shows the chosen item with its own. A key that
// comes while the stop is waited for is neither handled in the middle of the step nor lost: it
// is handled once the step is done.
TEST_F(PlayerWindow, NavigationStopsATransitionAndKeysMeanwhileWaitTheirTurn)
{
    auto* frame = new CMainFrame(MakeShow(EndlessFades(Pictures(4, true))));
    std::vector<int> shown;
    QObject::connect(frame, &CSlideShowWnd::itemShown, [&](int index) { shown.push_back(index); });
    frame->Start(QRect(0, 0, 320, 240));
    QTest::keyClick(frame, Qt::Key_Right);
    ASSERT_EQ(frame->ItemIndex(), 1);
    ASSERT_TRUE(frame->TransitionRunning());

    shown.clear();
    QCoreApplication::postEvent(frame,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
    QTest::keyClick(frame, Qt::Key_Right);
    EXPECT_EQ(shown, std::vector<int>{2});
    EXPECT_TRUE(frame->TransitionRunning());
    for (int i = 0; i < 20 && shown.size() < 2; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(shown, (std::vector<int>{2, 3}));
    EXPECT_EQ(frame->ItemIndex(), 3);
    EXPECT_TRUE(frame->TransitionRunning());
    frame->close();
    Settle();
}

// Every way a player window ends in the middle of a transition: the window goes, nothing hangs,
// and the transition's thread reads nothing after (the address sanitizer watches the pictures).
TEST_F(PlayerWindow, EndingTheWindowMidTransitionNeitherHangsNorCrashes)
{
    struct Case
    {
        const char* name;
        bool saver;
        std::function<void(CSlideShowWnd*)> end;
    };
    const Case cases[] = {
        {"Escape", false, [](CSlideShowWnd* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close", false, [](CSlideShowWnd* w) { w->close(); }},
        {"delete", false, [](CSlideShowWnd* w) { delete w; }},
        {"saver key", true, [](CSlideShowWnd* w) { QTest::keyClick(w, Qt::Key_Space); }},
        {"saver click", true, [](CSlideShowWnd* w) { QTest::mousePress(w, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto show = MakeShow(EndlessFades(Pictures(3, true)));
        CSlideShowWnd* window =
            c.saver ? static_cast<CSlideShowWnd*>(new CScreensaverWnd(std::move(show)))
                    : static_cast<CSlideShowWnd*>(new CMainFrame(std::move(show)));
        QPointer<CSlideShowWnd> alive(window);
        window->Start(QRect(0, 0, 320, 240));
        window->ShowNextPicture();
        ASSERT_TRUE(window->TransitionRunning());
        c.end(window);
        Settle();
        EXPECT_TRUE(alive.isNull());
    }
}
