// The browser's import as the program runs it: the engine works on a worker of its own while
// the window that asked keeps answering, also when a file it reads stalls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

// The first file's copy is held, as a disk that stalls on a read holds it: the import copies on
// its worker while the window's timers run, and goes on once the copy is let go. A FIFO among
// the files is no file to copy: it is told at once, never opened to wait on, and the import
// goes on with the next file.
TEST_F(ImportRun, AStalledFileDoesNotHoldUpTheWindowThatAsked)
{
    const std::string stalled = card + "/IMG_0001.JPG";
    WriteText(stalled, CameraJpeg("2024:03:01 09:00:00"));
    const std::string fifo = card + "/IMG_0002.JPG";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string photo = card + "/IMG_0003.JPG";
    WriteText(photo, CameraJpeg("2024:03:01 10:00:00"));
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        // The pipe itself cannot be copied: the import goes on with the next file.
        return MessageBoxResponse{IDYES, false};
    });

    downloadtest::HeldCard held(downloadtest::HeldCard::HoldAt::FirstCopy);
    held.UseForImports();
    QWidget owner;
    owner.show();
    int ticksWhileHeld = 0;
    QTimer window;
    QObject::connect(&window, &QTimer::timeout, [&] {
        if (!held.IsHolding()) return;
        if (++ticksWhileHeld >= 3) held.Release();
    });
    window.start(5);

    (void)RunImport(&owner, {stalled, fifo, photo}, false);
    window.stop();
    EXPECT_GE(ticksWhileHeld, 3);
    ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
    EXPECT_NE(messages[0].find("IMG_0002.JPG"), std::string::npos) << messages[0];
    const std::vector<std::string> imported = Tree(out);
    for (const char* name : {"IMG_0001.JPG", "IMG_0003.JPG"})
        EXPECT_TRUE(std::any_of(imported.begin(), imported.end(),
                                [name](const std::string& path) {
                                    return std::filesystem::path(path).filename() == name;
                                }))
            << name << testing::PrintToString(imported);
    EXPECT_TRUE(owner.isEnabled());
}

}  // namespace
