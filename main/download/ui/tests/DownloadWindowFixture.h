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
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/TransfererDOS.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/tests/TransferTestSupport.h"
#include "testsupport/EnglishTexts.h"

namespace downloadtest {

// The files of a card folder, through a camera back-end that holds up the copy of the third
// file, or the listing of the card as a card reader that stalls does, until the test releases
// it (or ten seconds have passed); or the files of an import, whose first copy it holds up as
// a disk that stalls on a read would.
class HeldCard
{
public:
    ~HeldCard()
    {
        Release();
        CFileTransferer::SetTransfererFactory(nullptr);
        CFileTransferer::SetImportTransfererFactory(nullptr);
    }

    enum class HoldAt
    {
        ThirdCopy,
        Listing,
        FirstCopy,
    };

    explicit HeldCard(HoldAt at = HoldAt::ThirdCopy) : m_at(at) {}

    void UseForCameras()
    {
        CFileTransferer::SetTransfererFactory(
            [this](int, int) { return std::make_unique<Backend>(*this); });
    }
    void UseForImports()
    {
        CFileTransferer::SetImportTransfererFactory(
            [this] { return std::make_unique<Backend>(*this); });
    }
    bool IsHolding() const { return m_holding; }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    class Backend : public CTransfererDOS
    {
    public:
        explicit Backend(HeldCard& owner) : m_owner(owner) {}
        bool TransferFile(bool move, TransferItemList& files, size_t position) override
        {
            const bool done = CTransfererDOS::TransferFile(move, files, position);
            if ((position == 2 && m_owner.m_at == HoldAt::ThirdCopy) ||
                (position == 0 && m_owner.m_at == HoldAt::FirstCopy))
                m_owner.Hold();
            return done;
        }
        bool ListFiles(TransferItemList& files, const std::string& root) override
        {
            if (m_owner.m_at == HoldAt::Listing) m_owner.Hold();
            return CTransfererDOS::ListFiles(files, root);
        }

    private:
        HeldCard& m_owner;
    };

    void Hold()
    {
        std::unique_lock lock(m_mutex);
        m_holding = true;
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; });
        m_holding = false;
    }

    const HoldAt m_at;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    std::atomic<bool> m_holding{false};
};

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
