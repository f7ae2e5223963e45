// The FTP page and the folder upload as the user meets them, against a real FTP server on
// loopback: the page's Test button and OK, the password kept in a real keyring (gnome-keyring on
// a private bus) and moved there from an earlier version's settings, the folder upload's
// messages, retries through the FTP page, the progress window's Cancel, and the password asked
// once per run where no keyring answers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/Option.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/publishing/FtpOptions.h"
#include "main/publishing/FtpPasswords.h"
#include "main/publishing/SecretPasswords.h"
#include "main/publishing/tests/FtpTestServer.h"
#include "main/publishing/ui/FtpFolderUpload.h"
#include "main/publishing/ui/FtpPage.h"
#include "main/publishing/tests/MemoryKeyring.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/SecretKeyring.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using ftptest::FtpTestServer;
using ftptest::ReadFile;
using ftptest::ServerOptions;
using ftptest::WriteFile;

// Expected texts come from the same resources the program reads, so the assertions check which
// message was chosen and stay valid when its wording changes.
std::string Text(uint32_t id) { return LoadResString(id); }

// A gallery with a page, pictures in nested folders, a name that is not UTF-8 and an empty file.
std::vector<std::string> MakeGallery(const std::string& base, size_t pictureBytes = 40000)
{
    std::vector<std::string> files;
    // Writes one file and notes its full path. The fill character alone would make a picture
    // uniform, so position 97 gets 12, position 194 gets 24, position 291 gets 36 and so on (the
    // index divided by 8, cut to a char). Lost or shifted blocks then show up in a byte
    // comparison. With size 0 the loop does not run and the file stays empty.
    const auto add = [&](const std::string& name, size_t size, char fill) {
        std::string bytes(size, fill);
        for (size_t i = 0; i < size; i += 97) bytes[i] = static_cast<char>(i >> 3);
        WriteFile(base + "/" + name, bytes);
        files.push_back(base + "/" + name);
    };
    add("index.html", 200, 'h');
    // Keep this entry second: the retry test reads files[1] as pictures/a.jpg. The paths all begin
    // with base, and the tests cut that prefix off to get the name expected on the server.
    add("pictures/a.jpg", pictureBytes, 'a');
    add("pictures/sub/b.jpg", pictureBytes, 'b');
    // The byte EF opens a three-byte sequence in UTF-8 but a plain v follows, and FE never occurs
    // in UTF-8. The name therefore survives only where paths are carried as bytes, without a
    // detour through a decoded string.
    add("na\xefve \xfe.jpg", 999, 'n');
    add("empty.txt", 0, 'e');
    return files;
}

// Finds a control by its resource id. ASSERT_NE would need a function returning void, so a missing
// control is reported with EXPECT_NE and null is still handed to the caller.
template <typename T>
T* Control(const QWidget* window, int id)
{
    T* control = FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

// What one message box showed. A default one, with empty text and icon 0, stands for no box having
// appeared.
struct Shown
{
    std::string text;
    uint32_t icon = 0;
};

// Gives each test empty settings, an in-memory keyring and scripted answers to message boxes. The
// keyring is installed in a process-wide object, so whatever SetUp installs there TearDown has to
// replace before the members are destroyed.
class FtpWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        REQUIRE_TOOL(ftptest::kPython);
        REQUIRE_TOOL("openssl");
        // A keyring the test controls, unless a test starts a real one.
        CSecretPasswords::Shared().SetKeyring(m_keyring.Keyring());
    }
    void TearDown() override
    {
        // Password stores may still be under way when the test body ends. They have to finish
        // while m_keyring exists, so the wait comes before the keyring is swapped.
        WaitForFtpPasswordStores();
        // The shared object outlives this fixture and must not keep a keyring that is backed by
        // m_keyring.
        CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());
        ClearPreferencePages();
    }

    // The account of the FTP page, pointing at server.
    void SetAccount(const FtpTestServer& server, const std::string& root = "/web")
    {
        // The root may be given with or without its leading slash: the tests use both "/web" and
        // "web" and find the files in the same folder of the server.
        WriteOption(FtpOptions::kServer, "127.0.0.1");
        WriteOption(FtpOptions::kPort, server.Port());
        WriteOption(FtpOptions::kUser, "ann");
        WriteOption(FtpOptions::kServerRoot, root);
        WriteOption(FtpOptions::kPassive, true);
        // The entry is named user@server, without the port. A test can therefore point the port at
        // another server afterwards and still have the password found.
        m_keyring.secrets["ann@127.0.0.1"] = "secret";
    }

    // Answers message boxes in order (the last answer repeats) and keeps what they showed.
    std::vector<Shown> m_shown;
    // Must never be empty, because the responder takes the last element once the boxes outnumber
    // the answers. A test replaces the list before the action that brings up the boxes.
    std::vector<int> m_answers{IDOK};
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        // Recorded before the answer is picked, so the size already counts this box. With two
        // answers the second box takes index min(2, 2) - 1 = 1, and a third takes min(3, 2) - 1 =
        // 1 again.
        m_shown.push_back({request.text, request.icon});
        const int answer = m_answers[std::min(m_shown.size(), m_answers.size()) - 1];
        return MessageBoxResponse{answer, false};
    }};

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    MemoryKeyring m_keyring;
};

// ---------------------------------------------------------------------------------------------
// The page

TEST_F(FtpWindowsTest, TestButtonTellsEachOutcomeWithTheValuesShown)
{
    FtpTestServer tls(ServerOptions{.tls = true});
    FtpTestServer plain;
    ASSERT_TRUE(tls.Running() && plain.Running()) << tls.Error() << plain.Error();
    // Only the TLS server gets this folder. "/missing" stays absent for the folder case, and the
    // plain server is tested with "/" instead.
    fs::create_directories(tls.Root() + "/web");

    CFtpPage page;
    // Sets the fields for a whole case at once, so nothing typed for the previous case carries
    // over. Mode 2 is one of the choices that leave the proxy field disabled.
    const auto fill = [&](int port, const std::string& password, const std::string& root) {
        Control<QLineEdit>(&page, CFtpPage::IDC_SERVER)->setText("127.0.0.1");
        Control<QLineEdit>(&page, CFtpPage::IDC_PORT)->setText(QString::number(port));
        Control<QLineEdit>(&page, CFtpPage::IDC_USER)->setText("ann");
        Control<QLineEdit>(&page, CFtpPage::IDC_PASSWORD)
            ->setText(QString::fromStdString(password));
        Control<QLineEdit>(&page, CFtpPage::IDC_SERVER_ROOT)->setText(QString::fromStdString(root));
        Control<QComboBox>(&page, CFtpPage::IDC_MODE)->setCurrentIndex(2);
        Control<QCheckBox>(&page, CFtpPage::IDC_PASSIVE)->setChecked(true);
    };
    // Clears the earlier boxes, presses Test and returns the box that follows. The worker's result
    // is delivered through the event loop, which runs only inside qWaitFor, so a box that is
    // already there when click() returns would mean that the page had blocked.
    const auto test = [&] {
        m_shown.clear();
        Control<QPushButton>(&page, CFtpPage::IDC_TEST)->click();
        // The window's thread goes on while the worker connects.
        EXPECT_TRUE(m_shown.empty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_shown.empty(); }, 20000));
        // Once the result is told, the wait cursor must be gone. Without any override cursor the
        // expression yields -1, which is no cursor shape and so passes.
        EXPECT_NE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : -1,
                  Qt::WaitCursor);
        return m_shown.empty() ? Shown{} : m_shown.back();
    };

    // Each refused case differs from a working setup in one respect: the password, the root
    // folder, or the server's lack of TLS. The message can then be traced to that cause alone.
    const struct
    {
        const FtpTestServer& server;
        const char* password;
        const char* root;
        uint32_t text;
        uint32_t icon;
    } cases[] = {
        {tls, "secret", "/web", IDS_FTP_TEST_DONE, MB_ICONASTERISK},
        {tls, "wrong", "/web", IDS_FTP_LOGIN_REFUSED, MB_ICONHAND},
        {tls, "secret", "/missing", IDS_FTP_FOLDER_FAILED, MB_ICONHAND},
        {plain, "secret", "/", IDS_FTP_NOT_SECURE, MB_ICONHAND},
    };
    for (const auto& c : cases) {
        fill(c.server.Port(), c.password, c.root);
        const Shown shown = test();
        EXPECT_EQ(shown.text, Text(c.text)) << c.password << " " << c.root;
        EXPECT_EQ(shown.icon, c.icon);
    }
    // The test never creates the root; the plain server passes once plain FTP is allowed.
    EXPECT_FALSE(fs::exists(tls.Root() + "/missing"));
    fill(plain.Port(), "secret", "/");
    // Nothing else changes from the refused plain case, so this checkbox alone turns the refusal
    // into a success.
    Control<QCheckBox>(&page, CFtpPage::IDC_ALLOW_PLAIN)->setChecked(true);
    EXPECT_EQ(test().text, Text(IDS_FTP_TEST_DONE));
}

TEST_F(FtpWindowsTest, PageRefusesPortsOutsideTheRangeAndEnablesTheProxyForTheNamedProxyOnly)
{
    int warnings = 0;
    // Validation warnings are counted here in place of being shown. The handler holds a reference
    // to a local variable, so it is taken out again before the test returns.
    SetExchangeWarningHandler([&](QWidget*, const std::string&) { ++warnings; });
    CFtpPage page;
    auto* port = Control<QLineEdit>(&page, CFtpPage::IDC_PORT);
    EXPECT_EQ(port->text(), "21");
    // 0 and 65536 are the first values outside the range 1 to 65535 on either side. The counter
    // restarts for each value, so a refusal has to warn exactly once.
    for (const char* refused : {"0", "65536", "99999"}) {
        port->setText(refused);
        warnings = 0;
        EXPECT_FALSE(page.Validate()) << refused;
        EXPECT_EQ(warnings, 1);
    }
    port->setText("65535");
    EXPECT_TRUE(page.Validate());
    SetExchangeWarningHandler({});

    auto* mode = Control<QComboBox>(&page, CFtpPage::IDC_MODE);
    auto* proxy = Control<QLineEdit>(&page, CFtpPage::IDC_PROXY);
    EXPECT_EQ(mode->count(), 3);
    // If the box already stands at index 0, the first step changes nothing and checks the state
    // the page opened with. The later steps check the reaction to a change.
    for (int index : {0, 1, 2}) {
        mode->setCurrentIndex(index);
        EXPECT_EQ(proxy->isEnabled(), index == 1);
    }
}

TEST_F(FtpWindowsTest, SheetOkKeepsThePasswordInTheKeyringAndNeverInTheSettings)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    REQUIRE_TOOL(testsupport::SecretKeyring::kTool);
    testsupport::SecretKeyring& keyring = testsupport::SharedSecretKeyring();
    ASSERT_TRUE(keyring.Running()) << keyring.Error().toStdString();
    platform::ForgetSecretService();
    // Replaces the in-memory keyring from SetUp, so what the page stores can be looked up in the
    // real one from outside the program.
    CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());

    RegisterPreferencePage(PrefsPage::Ftp, IDS_PREFS_FTP_PAGE,
                           [] { return std::make_unique<CFtpPage>(); });
    {
        CSAPrefsDialog sheet(nullptr, {{static_cast<uint32_t>(PrefsPage::Ftp), IDS_PREFS_FTP_PAGE,
                                        [] { return std::make_unique<CFtpPage>(); }}});
        ASSERT_TRUE(sheet.SelectPage(PrefsPage::Ftp));
        CSAPrefsSubDlg* page = sheet.CurrentPage();
        Control<QLineEdit>(page, CFtpPage::IDC_SERVER)->setText("ftp.example.org");
        Control<QLineEdit>(page, CFtpPage::IDC_PORT)->setText("2121");
        Control<QLineEdit>(page, CFtpPage::IDC_USER)->setText("ann");
        // Key events make the field report an edit by the user (textEdited), which setText does
        // not.
        QTest::keyClicks(Control<QLineEdit>(page, CFtpPage::IDC_PASSWORD), "typed pw");
        Control<QCheckBox>(page, CFtpPage::IDC_ALLOW_PLAIN)->setChecked(true);
        sheet.accept();
    }
    // Pressing OK does not wait for the keyring, so the lookup below would race with the store
    // without this.
    WaitForFtpPasswordStores();
    EXPECT_EQ(keyring.Lookup("ftp", "ann@ftp.example.org"), "typed pw");
    EXPECT_EQ(ReadOption(FtpOptions::kServer), "ftp.example.org");
    EXPECT_EQ(ReadOption(FtpOptions::kPort), 2121);
    EXPECT_TRUE(ReadOption(FtpOptions::kAllowPlainFtp));
    std::string bytes;
    EXPECT_FALSE(m_app.GetProfileBinary(kFtpSection, "Password", bytes));

    // An earlier version's scrambled password moves into the keyring once and leaves the
    // settings; the page shows it.
    m_app.WriteProfilePassword(kFtpSection, "Password", "old pw");
    {
        CFtpPage page;
        auto* field = Control<QLineEdit>(&page, CFtpPage::IDC_PASSWORD);
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == "old pw"; }, 10000));
        // The field can show the password before the move is finished. The page is kept alive
        // until it reports that it is idle.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.IsBusy(); }, 10000));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(keyring.Lookup("ftp", "ann@ftp.example.org"), "old pw");
    EXPECT_FALSE(m_app.GetProfileBinary(kFtpSection, "Password", bytes));
    CSecretPasswords::Shared().SetKeyring(m_keyring.Keyring());
    platform::ForgetSecretService();
}

// ---------------------------------------------------------------------------------------------
// The folder upload

// Puts an xdg-open first in PATH that writes the address it was given to a file.
class FakeBrowser
{
public:
    // The order matters: the program is in place and an output file from earlier use is gone
    // before PATH changes. A leftover file would make Opened() return an old address at once. The
    // former PATH is appended so that other tools are still found.
    FakeBrowser() : m_folder(testsupport::PrivateHome() + "/fake-browser")
    {
        fs::create_directories(m_folder);
        testsupport::WriteRecordingProgram(m_folder + "/xdg-open", Output(),
                                           testsupport::RecordedArguments::kFirstOnly);
        fs::remove(Output());
        m_path = std::make_unique<testsupport::ScopedEnv>(
            "PATH", (m_folder + ":" + std::getenv("PATH")).c_str());
    }
    std::string Output() const { return m_folder + "/opened"; }
    // The browser runs as a process of its own and may write after the upload has returned, hence
    // the wait. Its result is ignored because the caller's comparison of the address fails anyway
    // if nothing arrived.
    std::string Opened() const
    {
        (void)QTest::qWaitFor([&] { return fs::exists(Output()); }, 5000);
        return ReadFile(Output());
    }

private:
    std::string m_folder;
    // Holds the changed PATH for as long as this object lives. It is a pointer because the value
    // can be set only after the constructor has written the program.
    std::unique_ptr<testsupport::ScopedEnv> m_path;
};

TEST_F(FtpWindowsTest, GalleryArrivesWholeOverTlsAndTheBrowserIsOffered)
{
    FtpTestServer server(ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    SetAccount(server, "web");
    // Given without a scheme and without a final slash. The expected address shows how the parts
    // are joined: the scheme is put in front, then come this value, a slash, the folder "trip/"
    // and the page "index.html".
    WriteOption(FtpOptions::kMatchingUrl, "example.org/photos");
    const std::string base = server.Scratch() + "/trip";
    const std::vector<std::string> files = MakeGallery(base);
    FakeBrowser browser;
    m_answers = {IDYES};

    EXPECT_TRUE(UploadFolderToFtp(nullptr, files, base, "trip/", "index.html"));
    // Cutting base from a local path leaves, for example, "/pictures/a.jpg", which is expected
    // under /web/trip. Names and contents are both compared as bytes, which covers the name that
    // is not UTF-8 and the empty file.
    for (const std::string& file : files) {
        const std::string remote = server.Root() + "/web/trip" + file.substr(base.size());
        ASSERT_TRUE(fs::exists(remote)) << remote;
        EXPECT_EQ(ReadFile(remote), ReadFile(file)) << remote;
    }
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, Text(IDS_FTP_SHOW_UPLOAD));
    EXPECT_EQ(browser.Opened(), "http://example.org/photos/trip/index.html");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "http://example.org/photos/trip/index.html");
}

TEST_F(FtpWindowsTest, RefusedLoginOffersTheFtpPageAndOkThereRetries)
{
    FtpTestServer server(ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    SetAccount(server);
    // Overwrites the right password set by SetAccount, so the first login is refused while the
    // server and the folder are fine.
    m_keyring.secrets["ann@127.0.0.1"] = "wrong";
    const std::string base = server.Scratch() + "/g";
    const std::vector<std::string> files = MakeGallery(base);
    RegisterPreferencePage(PrefsPage::Ftp, IDS_PREFS_FTP_PAGE,
                           [] { return std::make_unique<CFtpPage>(); });
    m_answers = {IDYES};
    // The sheet opens at the FTP page; the user types the right password and presses OK.
    ModalDialogDriver driver({[](QWidget* window) {
        auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
        if (!sheet || !sheet->CurrentPage()) return false;
        auto* field = FindControl<QLineEdit>(sheet->CurrentPage(), CFtpPage::IDC_PASSWORD);
        if (!field) return false;
        // The field may already hold the stored password, and typed keys would be added to it.
        field->clear();
        QTest::keyClicks(field, "secret");
        sheet->accept();
        return true;
    }});

    // With an empty page name there is nothing to show in a browser, so the refused login is the
    // only box expected even though the upload succeeds.
    EXPECT_TRUE(UploadFolderToFtp(nullptr, files, base, "g", ""));
    EXPECT_EQ(driver.Done(), 1u);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, Text(IDS_FTP_LOGIN_REFUSED) + " " + Text(IDS_FTP_CHANGE_SETTINGS));
    EXPECT_EQ(m_shown[0].icon, MB_ICONHAND);
    EXPECT_EQ(ReadFile(server.Root() + "/web/g/pictures/a.jpg"), ReadFile(files[1]));
}

TEST_F(FtpWindowsTest, FailuresAreToldWithTheirMessagesAndLocalFilesStay)
{
    FtpTestServer full(ServerOptions{.tls = true, .full = true});
    FtpTestServer plain;
    ASSERT_TRUE(full.Running() && plain.Running()) << full.Error() << plain.Error();
    const std::string base = full.Scratch() + "/g";
    const std::vector<std::string> files = MakeGallery(base);
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(ReadFile(file));
    // Starting a server and letting it go at the end of the block yields a port that was just in
    // use and where nothing listens any more.
    int gonePort = 0;
    {
        FtpTestServer gone;
        gonePort = gone.Port();
    }
    m_answers = {IDNO};

    // A full server is told without the offer to change the settings, since the FTP page could not
    // cure it. The other two messages carry that question, which is answered with No.
    const struct
    {
        const char* name;
        int port;
        std::string message;
    } cases[] = {
        {"full", full.Port(), Text(IDS_FTP_UPLOAD_FAILED)},
        {"unreachable", gonePort,
         Text(IDS_FTP_CONNECT_FAILED) + " " + Text(IDS_FTP_CHANGE_SETTINGS)},
        {"no encryption", plain.Port(),
         Text(IDS_FTP_NOT_SECURE) + " " + Text(IDS_FTP_CHANGE_SETTINGS)},
    };
    for (const auto& c : cases) {
        // Restores the whole account each time, then replaces just the port. The host stays the
        // same, so the keyring entry still matches.
        SetAccount(full);
        WriteOption(FtpOptions::kPort, c.port);
        m_shown.clear();
        EXPECT_FALSE(UploadFolderToFtp(nullptr, files, base, "g", "index.html")) << c.name;
        ASSERT_EQ(m_shown.size(), 1u) << c.name;
        EXPECT_EQ(m_shown[0].text, c.message) << c.name;
    }
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadFile(files[i]), before[i]);

    // No server: the FTP page is offered; No ends the upload, and so do Escape and the close
    // box (the box's Cancel): the preferences do not open.
    WriteOption(FtpOptions::kServer, "");
    RegisterPreferencePage(PrefsPage::Ftp, IDS_PREFS_FTP_PAGE,
                           [] { return std::make_unique<CFtpPage>(); });
    for (const int answer : {IDNO, IDCANCEL}) {
        m_answers = {answer};
        m_shown.clear();
        // Expected to stay idle. Should the preferences open after all, this closes them, so the
        // test fails on the Done() count and does not hang in a modal window.
        ModalDialogDriver sheets({[](QWidget* window) {
            auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
            if (!sheet) return false;
            sheet->reject();
            return true;
        }});
        EXPECT_FALSE(UploadFolderToFtp(nullptr, files, base, "g", "")) << answer;
        EXPECT_EQ(sheets.Done(), 0u) << answer;
        ASSERT_EQ(m_shown.size(), 1u) << answer;
        EXPECT_EQ(m_shown[0].text, Text(IDS_FTP_NO_SERVER));
    }
}

TEST_F(FtpWindowsTest, CancelInTheProgressWindowStopsWithinASecondAndNamesThePartLeftOnTheServer)
{
    FtpTestServer server(ServerOptions{.tls = true, .slow = 200000});
    ASSERT_TRUE(server.Running()) << server.Error();
    SetAccount(server);
    const std::string base = server.Scratch() + "/g";
    // At 200000 bytes a second a picture of 2000000 bytes takes about ten seconds, which leaves
    // ample time to cancel in the middle of it.
    const std::vector<std::string> files = MakeGallery(base, 2000000);

    QElapsedTimer sinceCancel;
    QTimer poll;
    poll.setInterval(20);
    // UploadFolderToFtp returns only when the upload is over, so the user's click has to come from
    // a timer that fires while its progress window runs the event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A running clock marks that Cancel was pressed, so later ticks do not press it again.
        if (sinceCancel.isValid()) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* cancel =
                window->isVisible() ? FindControl<QPushButton>(window, IDCANCEL) : nullptr;
            if (!cancel) continue;
            // Well into the first picture, which arrives under a name of its own.
            const std::string part = server.Root() + "/web/g/pictures/.a.jpg.lumbra-part";
            std::error_code error;
            // On failure file_size returns the largest possible value, which would pass the
            // comparison. A file that does not exist yet is ruled out by the error check after it.
            if (fs::file_size(part, error) > 100000 && !error) {
                // Started before the click so that the time spent handling the click counts too.
                sinceCancel.start();
                cancel->click();
            }
        }
    });
    poll.start();
    EXPECT_FALSE(UploadFolderToFtp(nullptr, files, base, "g", ""));
    // Shows that the upload ended through the click and not for another reason. The elapsed time
    // below means something only if the clock was started.
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_LT(sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    // The picture cut short is nowhere under its own name; the user hears of the cancel and
    // of the hidden part of it that stays on the server, named as the server has it.
    EXPECT_FALSE(fs::exists(server.Root() + "/web/g/pictures/a.jpg"));
    ASSERT_EQ(m_shown.size(), 1u);
    const std::string part = "/web/g/pictures/.a.jpg.lumbra-part";
    EXPECT_EQ(m_shown[0].text, FormatResString(IDS_FTP_UPLOAD_CANCELLED_PART, part));
    EXPECT_TRUE(fs::exists(server.Root() + part));
    // The Cancel cut the picture's ten seconds of sending short.
    std::error_code error;
    EXPECT_LT(fs::file_size(server.Root() + part, error), 2000000u);
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(fs::exists(server.Root() + "/web/g/pictures/sub/b.jpg"));
}

// A server that leaves the goodbye (QUIT) unanswered holds nobody. The FTP page's Test tells
// its result without awaiting a goodbye. The upload, once every file is on the server whole,
// says so in its progress window while it awaits the upload's one goodbye, with the Cancel
// live; the Cancel ends the wait, and the upload is told as complete (the browser is offered),
// not as cancelled.
TEST_F(FtpWindowsTest, AServerLeavingTheGoodbyeUnansweredHoldsNobody)
{
    FtpTestServer server(ServerOptions{.tls = true, .silentQuit = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    SetAccount(server, "web");
    // The page's Test does not create a missing root, so the folder has to exist for the first
    // half of this test.
    fs::create_directories(server.Root() + "/web");
    WriteOption(FtpOptions::kMatchingUrl, "example.org/photos");
    {
        CFtpPage page;
        Control<QLineEdit>(&page, CFtpPage::IDC_PASSWORD)->setText("secret");
        Control<QPushButton>(&page, CFtpPage::IDC_TEST)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_shown.empty(); }, 20000));
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].text, Text(IDS_FTP_TEST_DONE));
        // Read right after the result was told: the check must not have left a QUIT waiting on the
        // server.
        EXPECT_EQ(server.QuitsLeftUnanswered(), 0) << server.Log();
        // The upload's own boxes are counted from zero below.
        m_shown.clear();
    }

    const std::string base = server.Scratch() + "/trip";
    const std::vector<std::string> files = MakeGallery(base);
    m_answers = {IDNO};
    bool wholeAtClosing = false;
    bool cancelEnabled = false;
    int goodbyesAwaited = 0;
    QElapsedTimer sinceCancel;
    QTimer poll;
    poll.setInterval(20);
    // Runs inside the upload's event loop. The observations are taken before the click, because
    // the Cancel ends the very state they describe.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sinceCancel.isValid()) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* text =
                window->isVisible() ? FindControl<QLabel>(window, IDC_PROGRESS_TEXT) : nullptr;
            auto* cancel = text ? FindControl<QPushButton>(window, IDCANCEL) : nullptr;
            // The window says what it waits for, and the server holds the goodbye.
            if (!cancel || text->text().toStdString() != Text(IDS_FTP_CLOSING) ||
                server.QuitsLeftUnanswered() == 0)
                continue;
            // Compares the files while the goodbye is still pending. This proves that they were
            // complete before the wait and not because of what followed the Cancel.
            wholeAtClosing = true;
            for (const std::string& file : files)
                wholeAtClosing = wholeAtClosing &&
                                 ReadFile(server.Root() + "/web/trip" + file.substr(base.size())) ==
                                     ReadFile(file);
            cancelEnabled = cancel->isVisible() && cancel->isEnabled();
            goodbyesAwaited = server.QuitsLeftUnanswered();
            sinceCancel.start();
            cancel->click();
            return;
        }
    });
    poll.start();
    // True in spite of the Cancel, since the files had all arrived. The No given to the browser
    // question does not change the result either.
    EXPECT_TRUE(UploadFolderToFtp(nullptr, files, base, "trip/", "index.html"));
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_LT(sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(wholeAtClosing);
    EXPECT_TRUE(cancelEnabled);
    // The check before the files ended without a goodbye: the one awaited is the upload's last.
    EXPECT_EQ(goodbyesAwaited, 1);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, Text(IDS_FTP_SHOW_UPLOAD));
}

TEST_F(FtpWindowsTest, WithoutAKeyringThePasswordIsAskedOncePerRun)
{
    FtpTestServer server(ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    SetAccount(server);
    m_keyring.secrets.clear();
    // From here on the keyring behaves as if no service answered, which differs from a service
    // that merely has no entry for the account.
    m_keyring.noService = true;
    const std::string base = server.Scratch() + "/g";
    const std::vector<std::string> files = MakeGallery(base);
    int asked = 0;
    ModalDialogDriver driver({[&](QWidget* window) {
        // The password prompt is recognised by a line edit that hides its input. Other windows are
        // left alone, so asked counts prompts only.
        auto* field = window->findChild<QLineEdit*>();
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!field || !dialog || field->echoMode() != QLineEdit::Password) return false;
        ++asked;
        QTest::keyClicks(field, "secret");
        dialog->accept();
        return true;
    }});

    EXPECT_TRUE(UploadFolderToFtp(nullptr, files, base, "one", ""));
    // The second upload goes to another folder with the same account and has to reuse the password
    // typed for the first.
    EXPECT_TRUE(UploadFolderToFtp(nullptr, files, base, "two", ""));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_TRUE(fs::exists(server.Root() + "/web/two/index.html"));
    // The typed password was kept for the run alone and not written to the keyring.
    EXPECT_TRUE(m_keyring.secrets.empty());
}

}  // namespace
