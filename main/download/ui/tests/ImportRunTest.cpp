// The browser's import as the program runs it: the engine works on a worker of its own while
// the window that asked keeps answering, also when a file it reads stalls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "main/core/ui/MessageBox.h"
#include "main/download/tests/TransferTestSupport.h"
#include "main/download/ui/ImportRun.h"
#include "main/download/ui/tests/DownloadWindowFixture.h"

using namespace transfertest;

namespace {

class ImportRun : public downloadtest::DownloadWindowTest
{
};

// The first file is a pipe that nobody writes to, as a device that stalls on a read: the import
// reads it on its worker while the window's timers run, and goes on once the pipe gives in.
TEST_F(ImportRun, AStalledFileDoesNotHoldUpTheWindowThatAsked)
{
    const std::string stalled = card + "/IMG_0001.JPG";
    ASSERT_EQ(::mkfifo(stalled.c_str(), 0600), 0);
    const std::string photo = card + "/IMG_0002.JPG";
    WriteText(photo, CameraJpeg("2024:03:01 10:00:00"));
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        // The pipe itself cannot be copied: the import goes on with the next file.
        return MessageBoxResponse{IDYES, false};
    });

    QWidget owner;
    owner.show();
    // Opening the pipe for writing without waiting succeeds only while a reader has it open:
    // then the import is held up on it, and closing it again lets the reader go on.
    int ticksWhileHeld = 0;
    QTimer window;
    QObject::connect(&window, &QTimer::timeout, [&] {
        const int writer = ::open(stalled.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) return;
        if (++ticksWhileHeld >= 3) {
            ::close(writer);
            return;
        }
        // Held a little longer, so that the window is seen answering meanwhile.
        QTimer::singleShot(20, [writer] { ::close(writer); });
    });
    window.start(5);

    (void)RunImport(&owner, {stalled, photo}, false);
    EXPECT_GE(ticksWhileHeld, 3);
    EXPECT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
    const std::vector<std::string> imported = Tree(out);
    EXPECT_TRUE(std::any_of(imported.begin(), imported.end(), [](const std::string& path) {
        return path.size() >= 12 && path.compare(path.size() - 12, 12, "IMG_0002.JPG") == 0;
    })) << testing::PrintToString(imported);
    EXPECT_TRUE(owner.isEnabled());
    // Whatever still reads the pipe (a progress preview) is let go before it disappears.
    QTest::qWait(100);
    window.stop();
    ::unlink(stalled.c_str());
}

}  // namespace
