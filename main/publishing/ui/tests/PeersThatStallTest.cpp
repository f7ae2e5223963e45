// The waits for other programs, as the user meets them in the publishing windows. Each window
// that talks to a server (the mail composer, the FTP page's test, the gallery upload and the
// Zenphoto dialog) is pointed at a server that says nothing, one that greets and then stops, and
// one that closes the connection at once, and tells which it was; a Cancel in its progress
// window ends the wait at once and nothing goes out. A mail server that takes its time over the
// end of the mail gets the mail once, and a Cancel meanwhile is told as a mail that may have
// gone, also by the question before the composer closes. The password keyring that takes
// questions and answers none (its daemon stopped) holds no window: the close box and Cancel
// work at once, and the password is asked for instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/Option.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/UnsavedWork.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/publishing/AccountPasswords.h"
#include "main/publishing/FtpOptions.h"
#include "main/publishing/FtpUploader.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/SecretPasswords.h"
#include "main/publishing/tests/FtpTestServer.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "main/publishing/tests/MailTestSupport.h"
#include "main/publishing/tests/MemoryKeyring.h"
#include "main/publishing/tests/SilentServer.h"
#include "main/publishing/tests/ZenphotoTestServer.h"
#include "main/publishing/ui/FtpFolderUpload.h"
#include "main/publishing/ui/FtpPage.h"
#include "main/publishing/ui/MailDlg.h"
#include "main/publishing/ui/RichTextEditor.h"
#include "main/publishing/ui/ZenphotoUploadDlg.h"
#include "platform/Secrets.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SecretKeyring.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

// Named: the test sources of a folder are compiled together.
namespace peerstest {

std::string Words(uint32_t id) { return LoadResString(id); }

// The wait each window gives a server before it tells the user: a guard only, against a wait
// without end; what a test proves is the text told.
constexpr int kServerWaitMs = 10000;

template <typename T>
T* Control(const QWidget* window, int id)
{
    T* control = FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

// Presses the Cancel of the first progress window that shows once ready() says so: a visible
// window with a Cancel button that was not there when the watch began (the composer and the
// Zenphoto dialog have a Cancel of their own). sinceCancel starts with the click.
class CancelWatch
{
public:
    explicit CancelWatch(std::function<bool()> ready = [] { return true; })
        : m_ready(std::move(ready))
    {
        for (QWidget* window : QApplication::topLevelWidgets()) m_before.insert(window);
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    // Windows made before the one to watch for, which the watch leaves alone.
    void Ignore(QWidget* window) { m_before.insert(window); }

    QElapsedTimer sinceCancel;

private:
    void Poll()
    {
        if (sinceCancel.isValid()) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (m_before.contains(window) || !window->isVisible()) continue;
            auto* cancel = FindControl<QPushButton>(window, IDCANCEL);
            if (!cancel || !m_ready()) continue;
            sinceCancel.start();
            cancel->click();
            return;
        }
    }

    std::function<bool()> m_ready;
    QSet<QWidget*> m_before;
    QTimer m_timer;
};

// The test program's keyring with its daemon stopped: it keeps its name on the bus and answers
// nothing. The windows talk to it through the platform's Secret Service; it runs again (and
// every question it held is answered) when this ends.
class StalledKeyring
{
public:
    StalledKeyring() : m_keyring(testsupport::SharedSecretKeyring())
    {
        if (!m_keyring.Running()) return;
        platform::ForgetSecretService();
        CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());
        m_keyring.Stop();
    }
    ~StalledKeyring()
    {
        m_keyring.Resume();
        EXPECT_TRUE(platform::WaitForSecretCalls(30000));
        platform::ForgetSecretService();
    }
    bool Running() const { return m_keyring.Running(); }
    std::string Error() const { return m_keyring.Error().toStdString(); }
    // A question to the keyring is waiting for its answer now.
    static bool Asked() { return !platform::WaitForSecretCalls(0); }

private:
    testsupport::SecretKeyring& m_keyring;
};

class PeersThatStallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        REQUIRE_TOOL(ftptest::kPython);
        REQUIRE_TOOL("openssl");
        CSecretPasswords::Shared().SetKeyring(m_keyring.Keyring());
        m_keyring.secrets["ann@127.0.0.1"] = "secret";
    }
    void TearDown() override
    {
        WaitForAccountPasswordStores();
        CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());
        ClearPreferencePages();
    }

    // The mail account: the server on loopback with STARTTLS, logging in as Ann when asked.
    static void SetMailAccount(int port, bool login, int32_t security = kMailStartTls)
    {
        WriteOption(MailOptions::kServer, "127.0.0.1");
        WriteOption(MailOptions::kPort, port);
        WriteOption(MailOptions::kSecurity, security);
        WriteOption(MailOptions::kPasswordNeeded, login);
        WriteOption(MailOptions::kUser, std::string("ann"));
        WriteOption(MailOptions::kName, std::string("Ann"));
        WriteOption(MailOptions::kEmail, std::string("ann@example.org"));
    }

    // The FTP account of the FTP page: the server on loopback, Ann's password in the keyring.
    static void SetFtpAccount(int port)
    {
        WriteOption(FtpOptions::kServer, "127.0.0.1");
        WriteOption(FtpOptions::kPort, port);
        WriteOption(FtpOptions::kUser, "ann");
        WriteOption(FtpOptions::kServerRoot, "/web");
        WriteOption(FtpOptions::kPassive, true);
    }

    // A mail typed into the composer and sent with OK (Yes to its size); during runs once OK
    // has done its work, then the composer closes. kept receives the typed text as it stayed.
    int SendFromComposer(std::string& kept, const std::function<void(CMailDlg&)>& beforeOk = {})
    {
        const std::string picture = gallerytest::WriteJpeg(m_folder.Path("mail/a.jpg"), 64, 48);
        CMailDlg dialog(nullptr);
        dialog.SetFiles({picture});
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(Control<QLineEdit>(&dialog, CMailDlg::IDC_TO), "bob@example.org");
            QTest::keyClicks(Control<QLineEdit>(&dialog, CMailDlg::IDC_SUBJECT), "Pictures");
            QTest::keyClicks(dialog.Editor(), "Hello");
            if (beforeOk) beforeOk(dialog);
            Control<QPushButton>(&dialog, IDOK)->click();
            kept = dialog.Editor()->toPlainText().toStdString();
            if (dialog.isVisible()) dialog.done(QDialog::Rejected);
        });
        return dialog.DoModal();
    }

    // The FTP page's Test button with the values typed into the page; what it told.
    std::string TestFtpPage(int port)
    {
        CFtpPage page;
        Control<QLineEdit>(&page, CFtpPage::IDC_SERVER)->setText("127.0.0.1");
        Control<QLineEdit>(&page, CFtpPage::IDC_PORT)->setText(QString::number(port));
        Control<QLineEdit>(&page, CFtpPage::IDC_USER)->setText("ann");
        Control<QLineEdit>(&page, CFtpPage::IDC_PASSWORD)->setText("secret");
        Control<QComboBox>(&page, CFtpPage::IDC_MODE)->setCurrentIndex(2);
        Control<QCheckBox>(&page, CFtpPage::IDC_PASSIVE)->setChecked(true);
        Control<QPushButton>(&page, CFtpPage::IDC_TEST)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_shown.empty(); }, 3 * kServerWaitMs));
        return m_shown.empty() ? std::string() : m_shown.back();
    }

    // The gallery upload (the folder upload every gallery dialog calls) of two files.
    bool UploadGallery()
    {
        const std::string base = m_folder.Path("gallery");
        gallerytest::WriteText(base + "/index.html", "<html></html>");
        gallerytest::WriteJpeg(base + "/a.jpg", 64, 48);
        return UploadFolderToFtp(nullptr, {base + "/index.html", base + "/a.jpg"}, base, "g", "");
    }

    // The Zenphoto dialog of a gallery at address, its password typed and OK pressed; the
    // pictures' upload is never reached when the gallery's login fails.
    std::unique_ptr<CZenphotoUploadDlg> ZenphotoDialog(const std::string& address)
    {
        WriteOption(FtpOptions::kServer, "127.0.0.1");
        WriteOption(FtpOptions::kMatchingUrl, address);
        auto dialog = std::make_unique<CZenphotoUploadDlg>(nullptr);
        dialog->files = {gallerytest::WriteJpeg(m_folder.Path("zp/one.jpg"), 64, 48)};
        dialog->upload = [this](QWidget*, const std::vector<std::string>&, const std::string&,
                                const std::string&, const std::string&) {
            m_uploaded = true;
            return true;
        };
        dialog->show();
        Control<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_ALBUM)->setText("Trip");
        Control<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_URL)->setText("zp");
        auto* field = Control<QLineEdit>(dialog.get(), CZenphotoUploadDlg::IDC_PASSWORD);
        field->setText("secret");
        emit field->textEdited(field->text());
        return dialog;
    }

    // Message boxes answered in order (the last answer repeats), their texts kept.
    std::vector<std::string> m_shown;
    std::vector<int> m_answers{IDOK};
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_shown.push_back(request.text);
        const int answer = m_answers[std::min(m_shown.size(), m_answers.size()) - 1];
        return MessageBoxResponse{answer, false};
    }};

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    MemoryKeyring m_keyring;
    gallerytest::Folder m_folder;
    bool m_uploaded = false;
};

}  // namespace peerstest

using peerstest::CancelWatch;
using peerstest::kServerWaitMs;
using peerstest::PeersThatStallTest;
using peerstest::StalledKeyring;
using peerstest::Words;

// ---------------------------------------------------------------------------------------------
// Servers that do not answer

// Every window that waits for a server, against every way a server fails to answer: the words
// say what happened, a server that closes at once is not made to look like one that is silent,
// and none of it waits much longer than the one wait each step has.
TEST_F(PeersThatStallTest, EachWindowTellsASilentAStalledAndAClosingServerApart)
{
    enum Peer
    {
        kSilent,
        kGreetsThenStalls,
        kClosesAtOnce
    };
    const char* peerNames[] = {"silent", "greets then stalls", "closes at once"};
    struct Window
    {
        const char* name;
        // Runs the window against the server at port; what it told the user.
        std::function<std::string(int port)> run;
        uint32_t texts[3];
        // What a server of this kind says first (a gallery's web server greets with TLS).
        const char* greeting;
    };
    const std::vector<Window> windows = {
        {"mail composer",
         [&](int port) {
             SetMailAccount(port, false);
             m_answers = {IDYES, IDNO};
             std::string kept;
             EXPECT_EQ(SendFromComposer(kept), IDCANCEL);
             // The typed mail stays for another try.
             EXPECT_EQ(kept, "Hello");
             return m_shown.size() == 2 ? m_shown[1] : std::string("(none)");
         },
         {IDS_MAILSEND_NO_ANSWER, IDS_MAILSEND_STOPPED_ANSWERING, IDS_MAILSEND_CLOSED_AT_ONCE},
         "220 mail.test ESMTP"},
        {"FTP page's test",
         [&](int port) { return TestFtpPage(port); },
         {IDS_FTP_NO_ANSWER, IDS_FTP_STOPPED_ANSWERING, IDS_FTP_CLOSED_AT_ONCE},
         "220 ftp.test ready"},
        {"gallery upload",
         [&](int port) {
             SetFtpAccount(port);
             // No to changing the settings.
             m_answers = {IDNO};
             EXPECT_FALSE(UploadGallery());
             const std::string tail = " " + Words(IDS_FTP_CHANGE_SETTINGS);
             EXPECT_EQ(m_shown.size(), 1u);
             const std::string told = m_shown.empty() ? std::string() : m_shown.back();
             return told.size() > tail.size() && told.ends_with(tail)
                        ? told.substr(0, told.size() - tail.size())
                        : told;
         },
         {IDS_FTP_NO_ANSWER, IDS_FTP_STOPPED_ANSWERING, IDS_FTP_CLOSED_AT_ONCE},
         "220 ftp.test ready"},
        {"Zenphoto dialog",
         [&](int port) {
             m_uploaded = false;
             auto dialog = ZenphotoDialog("https://127.0.0.1:" + std::to_string(port));
             peerstest::Control<QPushButton>(dialog.get(), IDOK)->click();
             // The dialog stays, and no picture went anywhere.
             EXPECT_TRUE(dialog->isVisible());
             EXPECT_FALSE(m_uploaded);
             EXPECT_EQ(m_shown.size(), 1u);
             return m_shown.empty() ? std::string() : m_shown.back();
         },
         {IDS_ZENPHOTO_NO_ANSWER, IDS_ZENPHOTO_STOPPED_ANSWERING, IDS_ZENPHOTO_CLOSED_AT_ONCE},
         nullptr},
    };

    for (const Window& window : windows) {
        for (const Peer peer : {kSilent, kGreetsThenStalls, kClosesAtOnce}) {
            SCOPED_TRACE(std::string(window.name) + ", " + peerNames[peer]);
            m_shown.clear();
            // A gallery greets with TLS and then keeps the request unanswered; the others
            // greet with their first line.
            std::unique_ptr<silenttest::SilentServer> silent;
            std::unique_ptr<zenphototest::ZenphotoTestServer> gallery;
            int port = 0;
            if (peer == kGreetsThenStalls && !window.greeting) {
                gallery = std::make_unique<zenphototest::ZenphotoTestServer>(
                    m_folder.Path("albums"), m_folder.Path("requests.log"), false, true);
                ASSERT_TRUE(gallery->Running()) << gallery->Error();
                port = gallery->Port();
            } else {
                silent = std::make_unique<silenttest::SilentServer>(
                    peer == kGreetsThenStalls ? window.greeting : "", peer == kClosesAtOnce);
                port = silent->Port();
            }
            ASSERT_NE(port, 0);
            QElapsedTimer waited;
            waited.start();
            EXPECT_EQ(window.run(port), Words(window.texts[peer]));
            EXPECT_LT(waited.elapsed(), kServerWaitMs + testsupport::kAtOnceCeilingMs);
            if (silent) {
                EXPECT_GE(silent->Connections(), 1);
            }
        }
    }
}

// A Cancel in the progress window while a server keeps silent ends the wait at once, well
// before the wait would have run out, and nothing is told as failed or done afterwards.
TEST_F(PeersThatStallTest, CancelEndsTheWaitForASilentServerAtOnce)
{
    silenttest::SilentServer server;
    ASSERT_NE(server.Port(), 0);
    {
        SCOPED_TRACE("mail composer");
        SetMailAccount(server.Port(), false);
        m_answers = {IDYES};
        m_shown.clear();
        CancelWatch watch([&] { return server.Connections() > 0; });
        std::string kept;
        EXPECT_EQ(SendFromComposer(kept, [&](CMailDlg& dialog) { watch.Ignore(&dialog); }),
                  IDCANCEL);
        ASSERT_TRUE(watch.sinceCancel.isValid());
        EXPECT_LT(watch.sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
        // Only the size question: the cancel is not told as a failure.
        EXPECT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(kept, "Hello");
    }
    {
        SCOPED_TRACE("gallery upload");
        SetFtpAccount(server.Port());
        m_shown.clear();
        const int before = server.Connections();
        CancelWatch watch([&] { return server.Connections() > before; });
        EXPECT_FALSE(UploadGallery());
        ASSERT_TRUE(watch.sinceCancel.isValid());
        EXPECT_LT(watch.sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
        EXPECT_EQ(m_shown, std::vector<std::string>{Words(IDS_FTP_UPLOAD_CANCELLED_NOTHING)});
    }
    {
        SCOPED_TRACE("Zenphoto dialog");
        m_shown.clear();
        m_uploaded = false;
        auto dialog = ZenphotoDialog("https://127.0.0.1:" + std::to_string(server.Port()));
        const int before = server.Connections();
        CancelWatch watch([&] { return server.Connections() > before; });
        watch.Ignore(dialog.get());
        peerstest::Control<QPushButton>(dialog.get(), IDOK)->click();
        ASSERT_TRUE(watch.sinceCancel.isValid());
        EXPECT_LT(watch.sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
        EXPECT_TRUE(m_shown.empty());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(m_uploaded);
    }
}

// ---------------------------------------------------------------------------------------------
// The end of the mail

// A server that examines the mail before it confirms it (longer than any other wait of the
// send) gets the mail once, and the composer closes as sent.
TEST_F(PeersThatStallTest, AMailServerThatTakesItsTimeToConfirmGetsTheMailOnce)
{
    mailtest::SmtpServerOptions options;
    options.startTls = false;
    options.user.clear();
    options.delayEndAnswer = (kServerWaitMs + 2000) / 1000.0;
    mailtest::SmtpTestServer server(options);
    ASSERT_TRUE(server.Running()) << server.Error();
    SetMailAccount(server.Port(), false, kMailPlain);
    m_answers = {IDYES};
    std::string kept;
    EXPECT_EQ(SendFromComposer(kept), IDOK);
    // Only the size question; the mail arrived once.
    EXPECT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(server.MailsReceived(), 1);
    EXPECT_EQ(server.Messages().size(), 1u);
}

// A Cancel while the server has the whole mail and has not confirmed it ends the send at once
// and says the mail may have been sent.
TEST_F(PeersThatStallTest, CancelBeforeTheServerConfirmsSaysTheMailMayHaveGone)
{
    mailtest::SmtpServerOptions options;
    options.startTls = false;
    options.user.clear();
    options.delayEndAnswer = 600;
    mailtest::SmtpTestServer server(options);
    ASSERT_TRUE(server.Running()) << server.Error();
    SetMailAccount(server.Port(), false, kMailPlain);
    m_answers = {IDYES};
    // Cancel once the server has the whole mail.
    CancelWatch watch([&] { return server.MailsReceived() == 1; });
    std::string kept;
    EXPECT_EQ(SendFromComposer(kept, [&](CMailDlg& dialog) { watch.Ignore(&dialog); }), IDCANCEL);
    ASSERT_TRUE(watch.sinceCancel.isValid());
    EXPECT_LT(watch.sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[1], Words(IDS_MAILSEND_UNCONFIRMED_CANCELLED));
    EXPECT_EQ(kept, "Hello");
}

// After a Cancel that left the mail with the server unconfirmed, closing the composer (Escape,
// the close box, its Cancel button) and quitting still ask, and the question says the mail may
// have been sent; No keeps the composer and its text. An edit makes it a mail not sent again.
TEST_F(PeersThatStallTest, AfterAMailThatMayHaveGoneTheCloseQuestionSaysSo)
{
    mailtest::SmtpServerOptions options;
    options.startTls = false;
    options.user.clear();
    options.delayEndAnswer = 600;
    mailtest::SmtpTestServer server(options);
    ASSERT_TRUE(server.Running()) << server.Error();
    SetMailAccount(server.Port(), false, kMailPlain);
    // Yes to the size, OK to the report, No to each question before closing, then Yes.
    m_answers = {IDYES, IDOK, IDNO, IDNO, IDNO, IDNO, IDNO, IDYES};
    const std::string picture = gallerytest::WriteJpeg(m_folder.Path("mail/a.jpg"), 64, 48);
    CMailDlg dialog(nullptr);
    dialog.SetFiles({picture});
    CancelWatch watch([&] { return server.MailsReceived() == 1; });
    watch.Ignore(&dialog);
    std::vector<std::string> kept;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(Control<QLineEdit>(&dialog, CMailDlg::IDC_TO), "bob@example.org");
        QTest::keyClicks(Control<QLineEdit>(&dialog, CMailDlg::IDC_SUBJECT), "Pictures");
        QTest::keyClicks(dialog.Editor(), "Hello");
        QTest::mouseClick(Control<QPushButton>(&dialog, IDOK), Qt::LeftButton);
        const std::function<void()> closes[] = {
            [&] { QTest::keyClick(&dialog, Qt::Key_Escape); },
            [&] { dialog.close(); },
            [&] { QTest::mouseClick(Control<QPushButton>(&dialog, IDCANCEL), Qt::LeftButton); },
            [&] { EXPECT_FALSE(ConfirmQuitWithUnsavedWork()); },
        };
        for (const auto& close : closes) {
            close();
            if (dialog.isVisible()) kept.push_back(dialog.Editor()->toPlainText().toStdString());
        }
        // An edit of the text makes it the ordinary question; No still keeps the composer.
        QTest::keyClicks(dialog.Editor(), "!");
        QTest::keyClick(&dialog, Qt::Key_Escape);
        if (dialog.isVisible()) kept.push_back(dialog.Editor()->toPlainText().toStdString());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(kept, (std::vector<std::string>{"Hello", "Hello", "Hello", "Hello", "Hello!"}));
    EXPECT_EQ(server.MailsReceived(), 1);
    // The size question first (its text names the size), then the report and the questions.
    ASSERT_FALSE(m_shown.empty());
    m_shown.erase(m_shown.begin());
    EXPECT_EQ(m_shown, (std::vector<std::string>{
                           Words(IDS_MAILSEND_UNCONFIRMED_CANCELLED),
                           Words(IDS_MAIL_MAY_BE_SENT_ON_CLOSE),
                           Words(IDS_MAIL_MAY_BE_SENT_ON_CLOSE),
                           Words(IDS_MAIL_MAY_BE_SENT_ON_CLOSE),
                           Words(IDS_MAIL_MAY_BE_SENT_FOR_QUIT),
                           Words(IDS_MAIL_DISCARD_ON_CLOSE),
                           Words(IDS_MAIL_DISCARD_ON_CLOSE),
                       }));
}

// ---------------------------------------------------------------------------------------------
// A keyring that does not answer

// The Zenphoto dialog looks its password up as it opens; closing it while the keyring keeps
// silent closes it at once, the question left unanswered rather than waited for.
TEST_F(PeersThatStallTest, TheZenphotoDialogClosesAtOnceWhileTheKeyringKeepsSilent)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    StalledKeyring keyring;
    ASSERT_TRUE(keyring.Running()) << keyring.Error();
    WriteOption(FtpOptions::kServer, "127.0.0.1");
    auto dialog = std::make_unique<CZenphotoUploadDlg>(nullptr);
    QElapsedTimer closing;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (closing.isValid() || !StalledKeyring::Asked()) return;
        closing.start();
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    });
    poll.start();
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    dialog.reset();
    ASSERT_TRUE(closing.isValid());
    EXPECT_LT(closing.elapsed(), testsupport::kAtOnceCeilingMs);
    // The keyring still holds the question: the dialog did not wait for its answer.
    EXPECT_TRUE(StalledKeyring::Asked());
}

// The composer's Cancel, pressed while the send waits for the keyring, ends the send at once:
// no password is asked for and nothing reaches the server.
TEST_F(PeersThatStallTest, TheMailsCancelWorksWhileTheKeyringKeepsSilent)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    mailtest::SmtpServerOptions options;
    options.startTls = false;
    mailtest::SmtpTestServer server(options);
    ASSERT_TRUE(server.Running()) << server.Error();
    StalledKeyring keyring;
    ASSERT_TRUE(keyring.Running()) << keyring.Error();
    SetMailAccount(server.Port(), true, kMailPlain);
    m_answers = {IDYES};
    bool prompted = false;
    ModalDialogDriver driver({[&](QWidget* window) {
        if (!qobject_cast<QInputDialog*>(window)) return false;
        prompted = true;
        static_cast<QDialog*>(window)->reject();
        return true;
    }});
    CancelWatch watch([] { return StalledKeyring::Asked(); });
    std::string kept;
    EXPECT_EQ(SendFromComposer(kept, [&](CMailDlg& dialog) { watch.Ignore(&dialog); }), IDCANCEL);
    ASSERT_TRUE(watch.sinceCancel.isValid());
    EXPECT_LT(watch.sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_FALSE(prompted);
    EXPECT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(kept, "Hello");
    EXPECT_TRUE(server.Messages().empty());
    EXPECT_EQ(server.Logins(), "");
}

// The upload's Cancel (or Escape in its progress window), pressed while the upload waits for the
// keyring, ends it at once: nothing is asked, told or sent.
TEST_F(PeersThatStallTest, TheUploadsCancelWorksWhileTheKeyringKeepsSilent)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    ftptest::FtpTestServer server(ftptest::ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    fs::create_directories(server.Root() + "/web");
    StalledKeyring keyring;
    ASSERT_TRUE(keyring.Running()) << keyring.Error();
    SetFtpAccount(server.Port());
    bool prompted = false;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* field = window->findChild<QLineEdit*>();
        if (!field || field->echoMode() != QLineEdit::Password) return false;
        prompted = true;
        QTest::keyClick(window, Qt::Key_Escape);
        return true;
    }});
    CancelWatch watch([] { return StalledKeyring::Asked(); });
    EXPECT_FALSE(UploadGallery());
    ASSERT_TRUE(watch.sinceCancel.isValid());
    EXPECT_LT(watch.sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_FALSE(prompted);
    EXPECT_TRUE(m_shown.empty()) << m_shown.front();
    EXPECT_FALSE(fs::exists(server.Root() + "/web/g"));
}

// An upload whose password the keyring does not give shows its progress window (with Cancel)
// while it waits, then asks for the password, saying the keyring does not answer; escaping
// that prompt sends nothing and needs no message.
TEST_F(PeersThatStallTest, AnUploadAsksForThePasswordWhenTheKeyringKeepsSilentAndEscapeSendsNothing)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    ftptest::FtpTestServer server(ftptest::ServerOptions{.tls = true});
    ASSERT_TRUE(server.Running()) << server.Error();
    fs::create_directories(server.Root() + "/web");
    StalledKeyring keyring;
    ASSERT_TRUE(keyring.Running()) << keyring.Error();
    SetFtpAccount(server.Port());

    bool progressBeforePrompt = false;
    std::string prompt;
    QSet<QWidget*> before;
    for (QWidget* window : QApplication::topLevelWidgets()) before.insert(window);
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!prompt.empty() || !StalledKeyring::Asked()) return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!before.contains(window) && window->isVisible() &&
                FindControl<QPushButton>(window, IDCANCEL))
                progressBeforePrompt = true;
    });
    poll.start();
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* field = window->findChild<QLineEdit*>();
        auto* label = window->findChild<QLabel*>();
        if (!field || !label || field->echoMode() != QLineEdit::Password) return false;
        prompt = label->text().toStdString();
        QTest::keyClick(window, Qt::Key_Escape);
        return true;
    }});

    EXPECT_FALSE(UploadGallery());
    EXPECT_TRUE(progressBeforePrompt);
    // The keyring is there, only silent: the prompt does not say that there is none.
    EXPECT_EQ(prompt,
              Words(IDS_KEYRING_NO_ANSWER) + "\n\n" +
                  FormatResString(IDS_FTP_PASSWORD_PROMPT_KEYRING_SILENT, "ann", "127.0.0.1"));
    EXPECT_TRUE(m_shown.empty()) << m_shown.front();
    EXPECT_FALSE(fs::exists(server.Root() + "/web/g"));
}

// A mail whose password the keyring does not give is asked for once the keyring has been
// waited for, in a prompt that says the keyring does not answer (not that there is none);
// escaping it sends nothing and keeps the typed mail.
TEST_F(PeersThatStallTest, TheMailAsksForThePasswordSayingTheKeyringDoesNotAnswer)
{
    REQUIRE_TOOL(testsupport::SecretKeyring::kDaemon);
    mailtest::SmtpServerOptions options;
    options.startTls = false;
    mailtest::SmtpTestServer server(options);
    ASSERT_TRUE(server.Running()) << server.Error();
    StalledKeyring keyring;
    ASSERT_TRUE(keyring.Running()) << keyring.Error();
    SetMailAccount(server.Port(), true, kMailPlain);
    m_answers = {IDYES};
    std::string prompt;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* input = qobject_cast<QInputDialog*>(window);
        if (!input) return false;
        prompt = input->labelText().toStdString();
        input->reject();
        return true;
    }});
    std::string kept;
    EXPECT_EQ(SendFromComposer(kept), IDCANCEL);
    EXPECT_EQ(prompt,
              Words(IDS_KEYRING_NO_ANSWER) + "\n\n" +
                  FormatResString(IDS_MAILSEND_PASSWORD_PROMPT_KEYRING_SILENT, "ann", "127.0.0.1"));
    EXPECT_EQ(kept, "Hello");
    EXPECT_TRUE(server.Messages().empty());
    EXPECT_EQ(server.Logins(), "");
}
