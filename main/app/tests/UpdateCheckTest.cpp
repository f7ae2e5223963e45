// The update check as the user starts it from the browser's Help menu, against a loopback HTTPS
// server (the gallery tests' server, whose web space holds the version page): a newer version shows
// its release notes and opens the download page; the same version, an unreachable server and a
// malformed page each give their message, and so does a server that breaks off its answer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/UpdateCheck.h"
#include "main/app/UpdateDlg.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/core/GeneralOptions.h"
#include "main/core/ui/MessageBox.h"
#include "main/publishing/FtpUploader.h"
#include "main/publishing/tests/ZenphotoTestServer.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::string VersionText(const ProgramVersion& v)
{
    return std::to_string(v.major) + " " + std::to_string(v.minor) + " " + std::to_string(v.third);
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        RegisterAppLinks();
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        if (GetImageBrowser()) CloseImageBrowser();
    }

    // An xdg-open first in PATH that notes the address it was given.
    std::string InstallOpener()
    {
        const std::string folder = testsupport::PrivateHome() + "/update-opener";
        fs::create_directories(folder);
        const std::string output = folder + "/opened.txt";
        fs::remove(output);
        const std::string script = folder + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << output << "'\n";
        ::chmod(script.c_str(), 0755);
        setenv("PATH", (folder + ":" + m_path).c_str(), 1);
        return output;
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::string m_path;
};

}  // namespace

TEST(UpdatePageTest, FirstLineGivesTheVersionAndTheRestTheNotes)
{
    const ProgramVersion own{4, 6, 1};
    struct Case
    {
        std::string page;
        UpdateStatus status;
        ProgramVersion version;
    };
    const std::vector<Case> cases = {
        {"LUMBRA 4 6 1\nnothing new", UpdateStatus::NotNewer, {4, 6, 1}},
        {"LUMBRA 4 7 0\r\nfaster\r\n", UpdateStatus::Newer, {4, 7, 0}},
        {"LUMBRA 5", UpdateStatus::Newer, {5, 0, 0}},
        // The character after the magic is skipped as the separator, digit or not.
        {"LUMBRA4 7 0", UpdateStatus::Newer, {7, 0, 0}},
        {"LUMBRA 4 5 99", UpdateStatus::NotNewer, {4, 5, 99}},
        // Written with dots, as people write versions.
        {"LUMBRA 9.1.2", UpdateStatus::Newer, {9, 1, 2}},
        {"LUMBRA 4.6.1\nnothing new", UpdateStatus::NotNewer, {4, 6, 1}},
        {"LUMBRA 4.7", UpdateStatus::Newer, {4, 7, 0}},
        // No version at all is no answer, not 0.0.0.
        {"LUMBRA", UpdateStatus::Malformed, {}},
        {"LUMBRA version", UpdateStatus::Malformed, {}},
        {"lumbra 9 0 0", UpdateStatus::Malformed, {}},
        {"LUMBR", UpdateStatus::Malformed, {}},
        {"", UpdateStatus::Malformed, {}},
        {"<html>LUMBRA 9 0 0</html>", UpdateStatus::Malformed, {}},
    };
    for (const Case& c : cases) {
        const UpdateAnswer answer = ParseVersionPage(c.page, own);
        EXPECT_EQ(answer.status, c.status) << c.page;
        if (c.status == UpdateStatus::Malformed) continue;
        EXPECT_EQ(VersionText(answer.version), VersionText(c.version)) << c.page;
    }
    EXPECT_EQ(ParseVersionPage("LUMBRA 4 7 0\r\nfaster\r\n\nsafer", own).notes,
              "faster\r\n\r\nsafer\r\n");
    // A page of endless lines shows a window's worth of them.
    const std::string notes = ParseVersionPage("LUMBRA 9 0 0\n" + std::string(900 * 1024, 'x') +
                                                   "\n" + std::string(200 * 1024, '\n'),
                                               own)
                                  .notes;
    EXPECT_LT(notes.size(), 70u * 1024);
    EXPECT_EQ(notes.substr(0, 1003), std::string(1000, 'x') + "...");
}

TEST_F(UpdateCheckTest, HelpMenuReportsEachAnswerOfTheServer)
{
    // The gallery test server's web space stands in for the maker's site.
    const std::string site = testsupport::PrivateHome() + "/update-site";
    fs::create_directories(site + "/lumbra");
    const std::string page = site + "/lumbra/version.html";
    zenphototest::ZenphotoTestServer server(site, testsupport::PrivateHome() + "/update-log.json");
    ASSERT_TRUE(server.Running()) << server.Error();
    WriteOption(GeneralOptions::kUpdateServer, server.Address());
    const std::string opened = InstallOpener();
    const ProgramVersion own = OwnProgramVersion();

    std::vector<MessageBoxRequest> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    CImageBrowser* browser = browsertest::ShownBrowser();
    ASSERT_NE(browser, nullptr);

    // Runs the command from the Help menu and waits for the one message it gives.
    const auto check = [&]() -> MessageBoxRequest {
        messages.clear();
        menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_CHECK_UPDATE);
        EXPECT_TRUE(menuclicks::SpinUntil([&] { return !messages.empty(); }, 20000));
        return messages.empty() ? MessageBoxRequest{} : messages.back();
    };

    struct Case
    {
        const char* what;
        std::string page;  // "-": no page at all (the server answers 404)
        uint32_t text;
        uint32_t icon;
    };
    const std::vector<Case> cases = {
        {"same version", "LUMBRA " + VersionText(own) + "\nnotes", IDS_UPDATE_NOT_NEWER,
         MB_ICONASTERISK},
        {"older version, written with dots", "LUMBRA 0.0.0", IDS_UPDATE_NOT_NEWER, MB_ICONASTERISK},
        {"lower-case magic", "lumbra 99 0 0\nnotes", IDS_UPDATE_MALFORMED, MB_ICONHAND},
        {"empty page", "", IDS_UPDATE_MALFORMED, MB_ICONHAND},
        {"no page", "-", IDS_UPDATE_UNREACHABLE, MB_ICONHAND},
    };
    for (const Case& c : cases) {
        fs::remove(page);
        if (c.page != "-") std::ofstream(page, std::ios::binary) << c.page;
        const MessageBoxRequest shown = check();
        EXPECT_EQ(shown.text, LoadResString(c.text)) << c.what;
        EXPECT_EQ(shown.icon, c.icon) << c.what;
    }

    // A server whose certificate is not trusted: said as such, not as a missing connection.
    {
        const char* ca = std::getenv(CFtpUploader::kExtraCaVariable);
        const std::string saved = ca ? ca : "";
        ::unsetenv(CFtpUploader::kExtraCaVariable);
        std::ofstream(page, std::ios::binary) << "LUMBRA 99 0 0\n";
        EXPECT_EQ(check().text, LoadResString(IDS_UPDATE_CERTIFICATE));
        if (ca) ::setenv(CFtpUploader::kExtraCaVariable, saved.c_str(), 1);
    }

    // A server that does not answer at all.
    WriteOption(GeneralOptions::kUpdateServer, std::string("https://127.0.0.1:1"));
    EXPECT_EQ(check().text, LoadResString(IDS_UPDATE_UNREACHABLE));

    // A server that takes the connection and never says a word: a window with Cancel shows while
    // the check waits, and the message says that the server did not answer.
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        WriteOption(GeneralOptions::kUpdateServer,
                    "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
        const std::string checking = LoadResString(IDS_UPDATE_CHECKING);
        const auto waitingWindow = [&]() -> QWidget* {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    for (QLabel* label : window->findChildren<QLabel*>())
                        if (label->text().toStdString() == checking && label->isVisible())
                            return label->window();
            return nullptr;
        };
        // Shown while the check runs, until the message.
        messages.clear();
        bool shownBeforeTheAnswer = false;
        menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_CHECK_UPDATE);
        EXPECT_TRUE(menuclicks::SpinUntil(
            [&] {
                if (waitingWindow() && messages.empty()) shownBeforeTheAnswer = true;
                return !messages.empty();
            },
            20000));
        EXPECT_TRUE(shownBeforeTheAnswer);
        EXPECT_EQ(waitingWindow(), nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, LoadResString(IDS_UPDATE_NO_ANSWER));
        EXPECT_EQ(messages[0].icon, MB_ICONHAND);

        // Its Cancel ends the check without a word: the next check's message is the only one.
        messages.clear();
        menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_CHECK_UPDATE);
        ASSERT_TRUE(menuclicks::SpinUntil([&] { return waitingWindow() != nullptr; }, 20000));
        QAbstractButton* cancel = FindControl<QAbstractButton>(waitingWindow(), IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        EXPECT_TRUE(menuclicks::SpinUntil([&] { return waitingWindow() == nullptr; }, 20000));
        ::close(listener);
        WriteOption(GeneralOptions::kUpdateServer, server.Address());
        std::ofstream(page, std::ios::binary) << "LUMBRA 0.0.0";
        EXPECT_EQ(check().text, LoadResString(IDS_UPDATE_NOT_NEWER));
        EXPECT_EQ(messages.size(), 1u);
    }

    // A server that breaks off its answer: the connection worked, so the message says the server
    // stopped, not that the user's connection is missing.
    {
        std::string error;
        const QString certs = ftptest::CertificateFolder(error);
        ASSERT_FALSE(certs.isEmpty()) << error;
        QProcess cutting;
        cutting.start(ftptest::kPython,
                      {QString::fromStdString(testsupport::SourceDir() +
                                              "/main/app/tests/data/CutAnswerServer.py"),
                       "--cert", certs + "/cert.pem", "--key", certs + "/key.pem"});
        ASSERT_TRUE(cutting.waitForStarted(5000));
        ASSERT_TRUE(menuclicks::SpinUntil([&] { return cutting.canReadLine(); }, 10000))
            << cutting.readAllStandardError().toStdString();
        const int port = cutting.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
        WriteOption(GeneralOptions::kUpdateServer, "https://127.0.0.1:" + std::to_string(port));
        const MessageBoxRequest shown = check();
        EXPECT_EQ(shown.text, LoadResString(IDS_UPDATE_INTERRUPTED));
        EXPECT_EQ(shown.icon, MB_ICONHAND);
        cutting.kill();
        cutting.waitForFinished(3000);
    }
    WriteOption(GeneralOptions::kUpdateServer, server.Address());
    EXPECT_FALSE(fs::exists(opened));

    // A newer version: its notes, then the download page in the web browser.
    std::ofstream(page, std::ios::binary)
        << "LUMBRA " << VersionText({own.major + 1, 0, 2}) << "\r\nFaster thumbnails.\r\n"
        << "Fewer faults.   \r\n\r\n";
    std::string title, notes;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = dynamic_cast<CUpdateDlg*>(window);
        if (!dialog) return false;
        title = dialog->windowTitle().toStdString();
        notes = FindControl<QPlainTextEdit>(dialog, IDC_UPDATE_NOTES)->toPlainText().toStdString();
        QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
        return true;
    }});
    messages.clear();
    menuclicks::ClickMenuBarItem(browser->menuBar(), ID_BROWSER_CHECK_UPDATE);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return fs::exists(opened); }, 20000));
    EXPECT_EQ(title, FormatResString(IDS_UPDATE_TITLE, own.major + 1, 0, 2));
    // Trailing white space goes; the edit control shows the lines.
    EXPECT_EQ(notes, "Faster thumbnails.\nFewer faults.");
    std::ifstream in(opened);
    std::string url;
    std::getline(in, url);
    EXPECT_EQ(url, server.Address() + "/download.php?soft=lumbra");
    EXPECT_TRUE(messages.empty());
}
