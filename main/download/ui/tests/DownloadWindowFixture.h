// The download window's tests start from one set-up: a fresh card and output folder for each
// test, no transfer history, the English texts, and settings that download into one folder per
// day without renaming and run no after-download action, so that no window opens besides the
// download's own unless a test asks for one.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <string>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/tests/TransferTestSupport.h"
#include "testsupport/EnglishTexts.h"

namespace downloadtest {

// Runs the window's events until the dialog's download is over, its after-actions included;
// false when it still runs after timeoutMs.
inline bool WaitForDownload(const CDownloadDlg& dialog, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (!dialog.IsDownloading() || clock.elapsed() > timeoutMs) loop.quit();
    });
    look.start(5);
    if (dialog.IsDownloading()) loop.exec();
    return !dialog.IsDownloading();
}

class DownloadWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.InitApp(""));
        root =
            transfertest::Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        card = root + "/card";
        out = root + "/out";
        std::filesystem::create_directories(card);
        std::filesystem::remove_all(CTransferHistory::DefaultPath());
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        app.WriteProfileInt("Camera", "Type", CameraMassStorage);
        app.WriteProfileString("Transfer", "Destination", out);
        app.WriteProfileBool("Mask and Renaming", "Use Mask", false);
        app.WriteProfileBool("Mask and Renaming", "Rename Files", false);
        for (const char* key :
             {"Auto Download", "Post Process Images", "Auto-transform", "View Full-Screen",
              "Start Slideshow Immediatly", "Set Read-Only flag", "Run Program 1", "Run Program 2"})
            app.WriteProfileBool("Transfer", key, false);
        app.WriteProfileInt("Transfer", "Directory Structure", 1);
        app.WriteProfileInt("Transfer", "Action", 0);
    }

    void TearDown() override { std::filesystem::remove_all(CTransferHistory::DefaultPath()); }

    // Opens the download window, presses its Download button and closes it again once the
    // download is over; every message box on the way is answered with Yes (go on) and its text
    // added to texts.
    void DownloadWithTheButton(std::vector<std::string>& texts)
    {
        GetFileTransferer().ApplySettings();
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            texts.push_back(request.text);
            return MessageBoxResponse{IDYES, false};
        });
        CDownloadDlg dialog(nullptr);
        dialog.show();
        FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
        EXPECT_TRUE(WaitForDownload(dialog));
        dialog.OnCommand(ID_CLOSE);
    }

    testsupport::EnglishTexts m_english;
    CqvApp app;
    std::string root, card, out;
};

}  // namespace downloadtest
