// The single-instance check's receiving side: requests of second starts arrive while the
// instance is busy in the loop of a window that an earlier request opened, what is not a
// request of ours is ignored, and an instance inside its own end says so. (Finding the instance and
// the hand-over itself: core's tests.)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/InstanceChecker.h"

using platform::InstanceChecker;

namespace {

// Runs the event loop until done() holds or the time is up.
bool SpinUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs a loop of its own for a while, as a window does until the user closes it.
void RunWindowLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

TEST(InstanceCheckerTest, RequestsThatOpenWindowsOutliveTheirConnections)
{
    InstanceChecker resident("checker test windows");
    ASSERT_TRUE(resident.Activate());
    ASSERT_TRUE(resident.PublishWindow());

    // Each request opens a window whose loop runs until long after the second start that sent
    // it has disconnected and its connection is gone.
    std::vector<int> received;
    QObject::connect(&resident, &InstanceChecker::commandReceived, [&](int command) {
        received.push_back(command);
        RunWindowLoop(300);
    });

    constexpr int kStarts = 5;
    std::atomic<int> sent{0};
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i)
        starts.emplace_back([&, i] {
            InstanceChecker checker("checker test windows");
            sent += checker.PostCommand(32794 + i) == platform::PeerAnswer::Answered;
        });
    EXPECT_TRUE(SpinUntil([&] { return static_cast<int>(received.size()) == kStarts; }));
    for (std::thread& start : starts) start.join();
    EXPECT_EQ(sent, kStarts);
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<int>{32794, 32795, 32796, 32797, 32798}));

    // The instance still answers.
    std::thread later([] { InstanceChecker("checker test windows").PostCommand(1); });
    EXPECT_TRUE(SpinUntil([&] { return received.size() == kStarts + 1; }));
    later.join();
}

TEST(InstanceCheckerTest, MalformedRequestsAreIgnored)
{
    InstanceChecker resident("checker test malformed");
    ASSERT_TRUE(resident.Activate());
    ASSERT_TRUE(resident.PublishWindow());
    std::vector<int> received;
    QObject::connect(&resident, &InstanceChecker::commandReceived,
                     [&](int command) { received.push_back(command); });

    const QByteArray requests[] = {
        "command\n",
        "command x12\n",
        "command 99999999999999999999\n",
        "hello\n",
        "command " + QByteArray(200, '7') + "\n",
        QByteArray(5000, 'x'),
        QByteArray("\0\0\0\n", 4),
        "command 4",  // no end of line: never a whole request
    };
    std::thread sender([&] {
        for (const QByteArray& request : requests) {
            QLocalSocket socket;
            socket.connectToServer(QString::fromStdString(resident.SocketPath()));
            if (!socket.waitForConnected(1000)) continue;
            socket.write(request);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        InstanceChecker("checker test malformed").PostCommand(7);
    });
    EXPECT_TRUE(SpinUntil([&] { return !received.empty(); }));
    sender.join();
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(received, std::vector<int>{7});
}

// An instance whose thread handles no events (stopped, hung) while starts wait for it: each
// start gives up after the answer limit and withdraws its request. When the instance goes on, it
// drops what was withdrawn (a command, a front, a quit) and takes what comes later.
TEST(InstanceCheckerTest, RequestsThatStartsGaveUpOnAreDroppedWhenTheInstanceGoesOn)
{
    InstanceChecker resident("checker test withdrawn");
    ASSERT_TRUE(resident.Activate());
    ASSERT_TRUE(resident.PublishWindow());
    std::vector<int> received;
    int fronts = 0;
    QObject::connect(&resident, &InstanceChecker::commandReceived,
                     [&](int command) { received.push_back(command); });
    QObject::connect(&resident, &InstanceChecker::bringToFrontRequested, [&] { ++fronts; });

    platform::PeerAnswer posted = platform::PeerAnswer::Answered;
    platform::PeerAnswer front = platform::PeerAnswer::Answered;
    platform::QuitAnswer quit = platform::QuitAnswer::Ended;
    {
        const InstanceChecker start("checker test withdrawn");
        std::thread command([&] { posted = start.PostCommand(5); });
        std::thread forward([&] { front = start.BringPreviousToFront(); });
        std::thread end([&] { quit = start.AskToQuit(6, {}, -1); });
        // This thread, the instance's, handles no events meanwhile.
        command.join();
        forward.join();
        end.join();
    }
    EXPECT_EQ(posted, platform::PeerAnswer::Silent);
    EXPECT_EQ(front, platform::PeerAnswer::Silent);
    EXPECT_EQ(quit, platform::QuitAnswer::Silent);

    // A request sent now is taken; those given up, read with their withdrawal, are not.
    std::thread later([] { InstanceChecker("checker test withdrawn").PostCommand(7); });
    EXPECT_TRUE(SpinUntil([&] { return !received.empty(); }));
    later.join();
    EXPECT_EQ(received, std::vector<int>{7});
    EXPECT_EQ(fronts, 0);
}

// An instance inside its own end, whose thread handles no more events while it saves: every
// start is told at once that it is ending (a quit request too), nothing is taken, and the starts
// wait until the instance is gone, however long its end takes.
TEST(InstanceCheckerTest, StartsToldThatTheInstanceIsEndingWaitUntilItIsGone)
{
    auto resident = std::make_unique<InstanceChecker>("checker test ending");
    ASSERT_TRUE(resident->Activate());
    ASSERT_TRUE(resident->PublishWindow());
    std::vector<int> received;
    int fronts = 0;
    QObject::connect(resident.get(), &InstanceChecker::commandReceived,
                     [&](int command) { received.push_back(command); });
    QObject::connect(resident.get(), &InstanceChecker::bringToFrontRequested, [&] { ++fronts; });
    resident->AnnounceEnd();

    // From here on this thread, the instance's, handles no events until the instance is gone.
    std::atomic<bool> gone{false};
    struct Start
    {
        std::atomic<bool> told{false};
        std::atomic<bool> endedBeforeGone{false};
        platform::PeerAnswer answer = platform::PeerAnswer::Answered;
    };
    Start posting, forward;
    const auto watchOf = [](Start& start) {
        return [&start](int, bool ending) {
            if (ending) start.told = true;
            return true;
        };
    };
    std::thread command([&] {
        posting.answer = InstanceChecker("checker test ending").PostCommand(5, watchOf(posting));
        posting.endedBeforeGone = !gone;
    });
    std::thread front([&] {
        forward.answer =
            InstanceChecker("checker test ending").BringPreviousToFront(watchOf(forward));
        forward.endedBeforeGone = !gone;
    });
    std::string quitAnswer;
    std::thread quit([&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(resident->SocketPath()));
        if (!socket.waitForConnected(10000)) return;
        socket.write("quit 6\n");
        // The answer may have come already while the request was written.
        (void)socket.waitForBytesWritten(10000);
        while (!socket.canReadLine() && socket.waitForReadyRead(10000)) {
        }
        quitAnswer = socket.readLine().trimmed().toStdString();
    });
    quit.join();
    EXPECT_EQ(quitAnswer, "ending");
    QElapsedTimer clock;
    clock.start();
    while (!(posting.told && forward.told) && clock.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(posting.told && forward.told);
    // Its end is done.
    gone = true;
    resident.reset();
    command.join();
    front.join();

    EXPECT_EQ(posting.answer, platform::PeerAnswer::Gone);
    EXPECT_EQ(forward.answer, platform::PeerAnswer::Gone);
    EXPECT_FALSE(posting.endedBeforeGone);
    EXPECT_FALSE(forward.endedBeforeGone);
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(fronts, 0);
}
