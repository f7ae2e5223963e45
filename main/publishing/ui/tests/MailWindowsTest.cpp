// The mail composer and the mail page as the user meets them: a formatted mail typed into the
// composer's widgets and sent with OK to a real SMTP server on loopback, whose arrived HTML is
// read back; a refused login, a cancelled preparation and pictures that cannot be attached,
// each keeping the typed mail in the window; the hand-off to a fake xdg-email; the mail page's
// settings and its account import.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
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
#include "main/publishing/AccountPasswords.h"
#include "main/publishing/MailMessage.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/SecretPasswords.h"
#include "main/publishing/SmtpSender.h"
#include "main/publishing/tests/MailTestSupport.h"
#include "main/publishing/tests/SilentServer.h"
#include "main/publishing/ui/MailDlg.h"
#include "main/publishing/ui/MailPage.h"
#include "main/publishing/ui/RichTextEditor.h"
#include "main/publishing/tests/MemoryKeyring.h"
#include "testsupport/TurnedPictures.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

template <typename T>
T* MailControl(const QWidget* window, int id)
{
    T* control = FindControl<T>(window, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

// A small picture written as a JPEG.
std::string WriteMailPicture(const std::string& path, int width = 160, int height = 120)
{
    fs::create_directories(fs::path(path).parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG"));
    return path;
}

// A server without TLS, requiring user's login when one is given.
mailtest::SmtpServerOptions PlainServer(const std::string& user = std::string())
{
    mailtest::SmtpServerOptions options;
    options.startTls = false;
    options.user = user;
    return options;
}

class MailWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        REQUIRE_TOOL(ftptest::kPython);
        CSecretPasswords::Shared().SetKeyring(m_keyring.Keyring());
        m_folder = testsupport::PrivateHome() + "/mail-test";
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        WaitForAccountPasswordStores();
        CSecretPasswords::Shared().SetKeyring(CSecretPasswords::SecretServiceKeyring());
        ClearPreferencePages();
    }

    // The composer's way out: the server on loopback, without TLS, as the sender Ann.
    void SetServer(const mailtest::SmtpTestServer& server, bool login)
    {
        WriteOption(MailOptions::kServer, "127.0.0.1");
        WriteOption(MailOptions::kPort, server.Port());
        WriteOption(MailOptions::kSecurity, static_cast<int32_t>(kMailPlain));
        WriteOption(MailOptions::kPasswordNeeded, login);
        WriteOption(MailOptions::kUser, std::string("ann"));
        WriteOption(MailOptions::kName, std::string("Ann"));
        WriteOption(MailOptions::kEmail, std::string("ann@example.org"));
    }

    // Types a recipient, a subject and a body with a bold run into the composer.
    static void TypeMail(CMailDlg& dialog)
    {
        QTest::keyClicks(MailControl<QLineEdit>(&dialog, CMailDlg::IDC_TO), "bob@example.org");
        QTest::keyClicks(MailControl<QLineEdit>(&dialog, CMailDlg::IDC_SUBJECT), "Pictures");
        CRichTextEditor* editor = dialog.Editor();
        QTest::keyClicks(editor, "Hello ");
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(editor, "<world>");
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(editor, " & more");
    }

    // Runs the composer over the pictures; during runs while it shows (after the typing).
    int RunComposer(const std::vector<std::string>& pictures,
                    const std::function<void(CMailDlg&)>& during)
    {
        CMailDlg dialog(nullptr);
        dialog.SetFiles(pictures);
        QTimer::singleShot(0, &dialog, [&] { during(dialog); });
        return dialog.DoModal();
    }

    static void PressOk(CMailDlg& dialog) { MailControl<QPushButton>(&dialog, IDOK)->click(); }

    // Answers message boxes in order (the last answer repeats) and keeps their texts.
    std::vector<std::string> m_shown;
    std::vector<int> m_answers{IDYES};
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_shown.push_back(request.text);
        const int answer = m_answers[std::min(m_shown.size(), m_answers.size()) - 1];
        return MessageBoxResponse{answer, false};
    }};

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    MemoryKeyring m_keyring;
    std::string m_folder;
};

}  // namespace

TEST_F(MailWindowsTest, TypedFormattedMailArrivesAsEscapedNestedHtml)
{
    mailtest::SmtpTestServer server(PlainServer());
    ASSERT_TRUE(server.Running()) << server.Error();
    SetServer(server, false);
    const std::string picture = WriteMailPicture(m_folder + "/pic one.png");

    const int result = RunComposer({picture}, [&](CMailDlg& dialog) {
        TypeMail(dialog);
        PressOk(dialog);
    });
    EXPECT_EQ(result, IDOK);
    // One question, the size, answered Yes.
    ASSERT_EQ(m_shown.size(), 1u);
    ASSERT_EQ(server.Messages().size(), 1u) << server.Log();

    const QJsonObject mail = mailtest::ParseMailFile(server.Messages()[0]);
    ASSERT_FALSE(mail.contains("error")) << mail["error"].toString().toStdString();
    EXPECT_EQ(mail["headers"].toObject()["To"].toString(), "bob@example.org");
    EXPECT_EQ(mail["headers"].toObject()["Subject"].toString(), "Pictures");
    std::string html;
    for (const QJsonValue& part : mail["parts"].toArray())
        if (part.toObject()["type"] == "text/html")
            html = part.toObject()["text"].toString().toStdString();
    // The picture went as a resized JPEG named after it, shown in the body.
    const std::string id = MailContentId(0, "pic one.jpg");
    EXPECT_EQ(html,
              "<p align=\"left\"><font name=\"Tahoma\" color=\"#000000\">Hello "
              "<b>&lt;world&gt;</b> &amp; more</font></p>\n<p><img src=\"cid:" +
                  id + "\"></p>\n");
    const std::vector<QJsonObject> files = mailtest::FileParts(mail);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["filename"].toString(), "pic one.jpg");
    // The recipients are remembered for the next mail.
    EXPECT_EQ(ReadOption(MailOptions::kTo), "bob@example.org");
}

TEST_F(MailWindowsTest, RefusedLoginKeepsTheTypedMailInTheWindow)
{
    mailtest::SmtpTestServer server(PlainServer("ann"));
    ASSERT_TRUE(server.Running()) << server.Error();
    SetServer(server, true);
    m_keyring.secrets[MailSecretAccount("ann", "127.0.0.1")] = "wrong";
    const std::string picture = WriteMailPicture(m_folder + "/a.png");
    // Yes to the size, No to opening the preferences.
    m_answers = {IDYES, IDNO};

    std::string kept;
    bool stillOpen = false;
    const int result = RunComposer({picture}, [&](CMailDlg& dialog) {
        TypeMail(dialog);
        PressOk(dialog);
        stillOpen = dialog.isVisible();
        kept = dialog.Editor()->toPlainText().toStdString();
        dialog.done(QDialog::Rejected);  // closed by the test, past the question
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kept, "Hello <world> & more");
    EXPECT_TRUE(server.Messages().empty());
    EXPECT_NE(server.Logins().find("ann refused"), std::string::npos) << server.Logins();
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[1], LoadResString(SmtpFailureTextId(SmtpResult::LoginRefused)));
}

// Escape and the close box of the composer ask before a typed mail is thrown away; backing out
// of that question (Escape) keeps the composer with everything typed, and Yes closes it.
TEST_F(MailWindowsTest, EscapeAndTheCloseBoxAskBeforeDroppingTheTypedMail)
{
    const std::string picture = WriteMailPicture(m_folder + "/a.png");
    // The real boxes, answered by keys as the user does.
    ScopedMessageBoxResponder realBoxes{MessageBoxResponder{}};
    std::vector<std::string> asked;
    std::vector<std::string> kept;
    const auto noteQuestion = [&](QWidget* box) {
        asked.push_back(MailControl<QLabel>(box, IDC_MESSAGEBOX_TEXT)->text().toStdString());
    };
    const int result = RunComposer({picture}, [&](CMailDlg& dialog) {
        TypeMail(dialog);
        const std::function<void(QWidget*)> ways[] = {
            [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); },
            [](QWidget* window) { window->close(); },
        };
        for (const auto& way : ways) {
            ModalDialogDriver back({[&](QWidget* box) {
                noteQuestion(box);
                QTest::keyClick(box, Qt::Key_Escape);
                return true;
            }});
            way(&dialog);
            if (back.Done() == 1 && dialog.isVisible())
                kept.push_back(dialog.Editor()->toPlainText().toStdString());
        }
        ModalDialogDriver yes({[&](QWidget* box) {
            noteQuestion(box);
            QTest::mouseClick(MailControl<QPushButton>(box, IDYES), Qt::LeftButton);
            return true;
        }});
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(kept, (std::vector<std::string>{"Hello <world> & more", "Hello <world> & more"}));
    EXPECT_EQ(asked, std::vector<std::string>(3, LoadResString(IDS_MAIL_DISCARD_ON_CLOSE)));
}

// A mail server that takes the connection and never answers is told as one that does not
// answer, within the send's wait for an answer; the typed mail stays in the window.
TEST_F(MailWindowsTest, AServerThatNeverAnswersIsToldSoAndTheMailIsKept)
{
    silenttest::SilentServer server;
    ASSERT_NE(server.Port(), 0);
    WriteOption(MailOptions::kServer, "127.0.0.1");
    WriteOption(MailOptions::kPort, server.Port());
    WriteOption(MailOptions::kSecurity, static_cast<int32_t>(kMailStartTls));
    WriteOption(MailOptions::kPasswordNeeded, false);
    WriteOption(MailOptions::kName, std::string("Ann"));
    WriteOption(MailOptions::kEmail, std::string("ann@example.org"));
    const std::string picture = WriteMailPicture(m_folder + "/a.png");
    // Yes to the size, No to opening the preferences.
    m_answers = {IDYES, IDNO};

    std::string kept;
    QElapsedTimer waited;
    const int result = RunComposer({picture}, [&](CMailDlg& dialog) {
        TypeMail(dialog);
        waited.start();
        PressOk(dialog);
        kept = dialog.Editor()->toPlainText().toStdString();
        dialog.done(QDialog::Rejected);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(kept, "Hello <world> & more");
    EXPECT_EQ(server.Connections(), 1);
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[1], LoadResString(IDS_MAILSEND_NO_ANSWER));
    // Only a guard against a send that hangs: the send gives up after its own wait.
    EXPECT_LT(waited.elapsed(), 50000);
}

TEST_F(MailWindowsTest, NoToTheSizeQuestionKeepsTheComposerWithTheTypedMail)
{
    mailtest::SmtpTestServer server(PlainServer());
    ASSERT_TRUE(server.Running()) << server.Error();
    SetServer(server, false);
    const std::string picture = WriteMailPicture(m_folder + "/a.png");
    m_answers = {IDNO, IDYES};

    bool stillOpen = false;
    std::string kept, keptTo, keptSubject;
    const int result = RunComposer({picture}, [&](CMailDlg& dialog) {
        TypeMail(dialog);
        PressOk(dialog);
        stillOpen = dialog.isVisible();
        kept = dialog.Editor()->toPlainText().toStdString();
        keptTo = MailControl<QLineEdit>(&dialog, CMailDlg::IDC_TO)->text().toStdString();
        keptSubject = MailControl<QLineEdit>(&dialog, CMailDlg::IDC_SUBJECT)->text().toStdString();
        // A second Send, answered Yes this time, sends the mail as typed.
        PressOk(dialog);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kept, "Hello <world> & more");
    EXPECT_EQ(keptTo, "bob@example.org");
    EXPECT_EQ(keptSubject, "Pictures");
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].find("Do you want to send it now?") != std::string::npos, true)
        << m_shown[0];
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(server.Messages().size(), 1u) << server.Log();
    const QJsonObject mail = mailtest::ParseMailFile(server.Messages()[0]);
    EXPECT_EQ(mail["headers"].toObject()["Subject"].toString(), "Pictures");
}

TEST_F(MailWindowsTest, NothingIsSentWhenNoPictureCanBeAttachedOrThePreparationIsCancelled)
{
    mailtest::SmtpTestServer server(PlainServer());
    ASSERT_TRUE(server.Running()) << server.Error();
    SetServer(server, false);

    // Neither a missing picture nor an empty file can be attached.
    std::ofstream(m_folder + "/empty.jpg").close();
    std::string kept;
    int result =
        RunComposer({m_folder + "/missing.jpg", m_folder + "/empty.jpg"}, [&](CMailDlg& dialog) {
            TypeMail(dialog);
            PressOk(dialog);
            kept = dialog.Editor()->toPlainText().toStdString();
            dialog.done(QDialog::Rejected);  // closed by the test, past the question
        });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(kept, "Hello <world> & more");
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0], LoadResString(IDS_MAILSEND_NOTHING_ATTACHED));

    // Cancel in the progress window as soon as it shows, while large pictures are resized.
    std::vector<std::string> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(
            WriteMailPicture(m_folder + "/big" + std::to_string(i) + ".jpg", 2400, 1600));
    m_shown.clear();
    QTimer canceller;
    bool cancelled = false;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (cancelled || !window->isVisible() || qobject_cast<CMailDlg*>(window)) continue;
            if (auto* cancel = FindControl<QPushButton>(window, IDCANCEL)) {
                cancelled = true;
                cancel->click();
            }
        }
    });
    canceller.start(5);
    result = RunComposer(pictures, [&](CMailDlg& dialog) {
        TypeMail(dialog);
        PressOk(dialog);
        kept = dialog.Editor()->toPlainText().toStdString();
        dialog.done(QDialog::Rejected);  // closed by the test, past the question
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(kept, "Hello <world> & more");
    // Not even the size was asked, and the server saw nothing.
    EXPECT_TRUE(m_shown.empty());
    EXPECT_TRUE(server.Messages().empty());
}

namespace {

// A fake xdg-email in folder/bin (returned, for PATH) that notes its arguments, one a line, in
// folder/xdg-email.args.
std::string FakeDesktopMailProgram(const std::string& folder)
{
    const std::string bin = folder + "/bin";
    fs::create_directories(bin);
    {
        std::ofstream script(bin + "/xdg-email");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << folder
               << "/xdg-email.args'\nexit 0\n";
    }
    fs::permissions(bin + "/xdg-email", fs::perms::owner_all);
    return bin;
}

}  // namespace

TEST_F(MailWindowsTest, HandsThePicturesToTheDesktopMailProgram)
{
    const std::string bin = FakeDesktopMailProgram(m_folder);
    testsupport::ScopedEnv path("PATH", (bin + ":" + std::getenv("PATH")).c_str());
    const std::string noted = m_folder + "/xdg-email.args";
    WriteOption(MailOptions::kMapiMailer, true);
    WriteOption(MailOptions::kAction, static_cast<int32_t>(kMailConvertToJpeg));
    const std::string picture = WriteMailPicture(m_folder + "/holiday.png");

    bool composing = true;
    const int result = RunComposer({picture}, [&](CMailDlg& dialog) {
        composing = MailControl<QLineEdit>(&dialog, CMailDlg::IDC_TO)->isVisible();
        PressOk(dialog);
    });
    EXPECT_EQ(result, IDOK);
    // Only the picture options show; no recipient or subject is asked for.
    EXPECT_FALSE(composing);
    EXPECT_TRUE(m_shown.empty());
    std::ifstream in(noted);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "--utf8");
    EXPECT_EQ(args[1], "--attach");
    // The converted copy stays for the mail program to read.
    EXPECT_EQ(fs::path(args[2]).filename(), "holiday.jpg");
    EXPECT_TRUE(fs::exists(args[2]));
}

// Portraits stored turned (EXIF Orientation 6 and 8), resized and converted to JPEG for the
// mail, reach the mail program upright: the copies carry no orientation to turn them by.
TEST_F(MailWindowsTest, TurnedPortraitsAreAttachedUpright)
{
    REQUIRE_TOOL("exiftool");
    const std::string bin = FakeDesktopMailProgram(m_folder);
    testsupport::ScopedEnv path("PATH", (bin + ":" + std::getenv("PATH")).c_str());
    const std::string noted = m_folder + "/xdg-email.args";
    WriteOption(MailOptions::kMapiMailer, true);
    WriteOption(MailOptions::kAction, static_cast<int32_t>(kMailResizeToJpeg));
    std::vector<std::string> pictures;
    for (const int orientation : testsupport::kQuarterTurnOrientations)
        pictures.push_back(testsupport::WriteTurnedPortrait(
            m_folder + "/turned" + std::to_string(orientation) + ".jpg", orientation));

    EXPECT_EQ(RunComposer(pictures, [&](CMailDlg& dialog) { PressOk(dialog); }), IDOK);
    std::ifstream in(noted);
    std::vector<std::string> attached;
    for (std::string line; std::getline(in, line);)
        if (line != "--utf8" && line != "--attach") attached.push_back(line);
    ASSERT_EQ(attached.size(), pictures.size());
    for (const std::string& file : attached) EXPECT_TRUE(testsupport::FileStandsUpright(file));
}

TEST_F(MailWindowsTest, MailPageKeepsItsSettingsAndRefusesBadPorts)
{
    {
        CMailPage page;
        MailControl<QLineEdit>(&page, CMailPage::IDC_SERVER)->setText("smtp.example.org");
        QLineEdit* port = MailControl<QLineEdit>(&page, CMailPage::IDC_PORT);
        port->clear();
        QTest::keyClicks(port, "465");
        // A typed port proposes its usual protection.
        EXPECT_EQ(MailControl<QComboBox>(&page, CMailPage::IDC_SECURITY)->currentIndex(),
                  kMailImplicitTls);
        auto* login = MailControl<QCheckBox>(&page, CMailPage::IDC_PASSWORD_NEEDED);
        EXPECT_FALSE(MailControl<QLineEdit>(&page, CMailPage::IDC_USER)->isEnabled());
        login->click();
        EXPECT_TRUE(MailControl<QLineEdit>(&page, CMailPage::IDC_USER)->isEnabled());
        MailControl<QLineEdit>(&page, CMailPage::IDC_USER)->setText("ann");
        QTest::keyClicks(MailControl<QLineEdit>(&page, CMailPage::IDC_PASSWORD), "pw");
        MailControl<QLineEdit>(&page, CMailPage::IDC_NAME)->setText("Ann");
        MailControl<QLineEdit>(&page, CMailPage::IDC_EMAIL)->setText("ann@example.org");
        ASSERT_TRUE(page.Validate());
        page.OnOK();
    }
    WaitForAccountPasswordStores();
    EXPECT_EQ(ReadOption(MailOptions::kServer), "smtp.example.org");
    EXPECT_EQ(ReadOption(MailOptions::kPort), 465);
    EXPECT_EQ(ReadOption(MailOptions::kSecurity), kMailImplicitTls);
    EXPECT_TRUE(ReadOption(MailOptions::kPasswordNeeded));
    EXPECT_EQ(ReadOption(MailOptions::kUser), "ann");
    EXPECT_EQ(ReadOption(MailOptions::kName), "Ann");
    EXPECT_EQ(ReadOption(MailOptions::kEmail), "ann@example.org");
    EXPECT_EQ(m_keyring.secrets[MailSecretAccount("ann", "smtp.example.org")], "pw");

    // A page opened again shows what was kept, the password from the keyring.
    CMailPage again;
    again.WaitForLookups();
    EXPECT_EQ(MailControl<QLineEdit>(&again, CMailPage::IDC_SERVER)->text(), "smtp.example.org");
    EXPECT_EQ(MailControl<QLineEdit>(&again, CMailPage::IDC_PASSWORD)->text(), "pw");
    // The desktop's mail program switches the server's fields off.
    MailControl<QCheckBox>(&again, CMailPage::IDC_MAPI)->click();
    EXPECT_FALSE(MailControl<QLineEdit>(&again, CMailPage::IDC_SERVER)->isEnabled());
    EXPECT_FALSE(MailControl<QPushButton>(&again, CMailPage::IDC_IMPORT)->isEnabled());
    MailControl<QCheckBox>(&again, CMailPage::IDC_MAPI)->click();

    std::vector<std::string> warnings;
    SetExchangeWarningHandler([&](QWidget*, const std::string& text) { warnings.push_back(text); });
    for (const auto& [text, accepted] : std::vector<std::pair<const char*, bool>>{
             {"0", false}, {"1", true}, {"65535", true}, {"65536", false}, {"99999", false}}) {
        MailControl<QLineEdit>(&again, CMailPage::IDC_PORT)->setText(text);
        EXPECT_EQ(again.Validate(), accepted) << text;
    }
    SetExchangeWarningHandler({});
    EXPECT_EQ(warnings.size(), 3u);
}

TEST_F(MailWindowsTest, ImportFillsThePageFromThunderbirdAndEmptiesThePassword)
{
    const std::string home = testsupport::PrivateHome();
    fs::create_directories(home + "/.thunderbird/abc.default");
    std::ofstream(home + "/.thunderbird/abc.default/prefs.js")
        << "user_pref(\"mail.smtp.defaultserver\", \"smtp1\");\n"
           "user_pref(\"mail.smtpservers\", \"smtp1\");\n"
           "user_pref(\"mail.smtpserver.smtp1.hostname\", \"mail.example.net\");\n"
           "user_pref(\"mail.smtpserver.smtp1.port\", 587);\n"
           "user_pref(\"mail.smtpserver.smtp1.try_ssl\", 2);\n"
           "user_pref(\"mail.smtpserver.smtp1.username\", \"carl\");\n"
           "user_pref(\"mail.identity.id1.fullName\", \"Carl \\\"C\\\" Smith\");\n"
           "user_pref(\"mail.identity.id1.useremail\", \"carl@example.net\");\n";

    CMailPage page;
    page.WaitForLookups();
    MailControl<QLineEdit>(&page, CMailPage::IDC_PASSWORD)->setText("old");
    // The chooser lists the account; OK takes it.
    std::string listed;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* chooser = qobject_cast<CAccountsDlg*>(window);
        if (!chooser) return false;
        listed = MailControl<QComboBox>(chooser, CAccountsDlg::IDC_ACCOUNTS)
                     ->currentText()
                     .toStdString();
        QTimer::singleShot(0, chooser,
                           [chooser] { MailControl<QPushButton>(chooser, IDOK)->click(); });
        return true;
    }});
    MailControl<QPushButton>(&page, CMailPage::IDC_IMPORT)->click();
    EXPECT_EQ(listed, "Carl \"C\" Smith <carl@example.net>");
    EXPECT_EQ(MailControl<QLineEdit>(&page, CMailPage::IDC_SERVER)->text(), "mail.example.net");
    EXPECT_EQ(MailControl<QLineEdit>(&page, CMailPage::IDC_PORT)->text(), "587");
    EXPECT_EQ(MailControl<QComboBox>(&page, CMailPage::IDC_SECURITY)->currentIndex(),
              kMailStartTls);
    EXPECT_TRUE(MailControl<QCheckBox>(&page, CMailPage::IDC_PASSWORD_NEEDED)->isChecked());
    EXPECT_EQ(MailControl<QLineEdit>(&page, CMailPage::IDC_USER)->text(), "carl");
    EXPECT_EQ(MailControl<QLineEdit>(&page, CMailPage::IDC_PASSWORD)->text(), "");
    EXPECT_EQ(MailControl<QLineEdit>(&page, CMailPage::IDC_EMAIL)->text(), "carl@example.net");

    // Without any account the user is told so and the page stays as it was.
    fs::remove_all(home + "/.thunderbird");
    MailControl<QPushButton>(&page, CMailPage::IDC_IMPORT)->click();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0], LoadResString(IDS_MAIL_NO_ACCOUNTS));
    EXPECT_EQ(MailControl<QLineEdit>(&page, CMailPage::IDC_SERVER)->text(), "mail.example.net");
}

TEST_F(MailWindowsTest, FormattingFollowsItsButtonsShortcutsAndThePlainTextSwitch)
{
    CMailDlg dialog(nullptr);
    dialog.SetFiles({});
    QTimer::singleShot(0, &dialog, [&] {
        CRichTextEditor* editor = dialog.Editor();
        QTest::keyClicks(editor, "Hi");
        // Ctrl alone right-aligns; with Shift the key is the editor's own.
        QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_FALSE(editor->alignment() & Qt::AlignRight);
        QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(editor->alignment() & Qt::AlignRight);
        EXPECT_TRUE(MailControl<QToolButton>(&dialog, CMailDlg::IDC_RIGHT)->isChecked());
        // The smaller button stops at 2 points.
        editor->selectAll();
        for (int i = 0; i < 12; ++i)
            MailControl<QToolButton>(&dialog, CMailDlg::IDC_SMALLER)->click();
        EXPECT_EQ(editor->currentCharFormat().fontPointSize(), 2);
        MailControl<QToolButton>(&dialog, CMailDlg::IDC_BOLD)->click();
        EXPECT_TRUE(editor->currentCharFormat().font().bold());

        auto* plain = MailControl<QCheckBox>(&dialog, CMailDlg::IDC_PLAIN_TEXT);
        // No keeps the formatting.
        m_answers = {IDNO};
        plain->click();
        EXPECT_FALSE(plain->isChecked());
        EXPECT_TRUE(editor->currentCharFormat().font().bold());
        // Yes drops it, switches the tools off and leaves nothing to undo.
        m_answers = {IDYES};
        plain->click();
        EXPECT_TRUE(plain->isChecked());
        EXPECT_EQ(m_shown.size(), 2u);
        editor->selectAll();
        EXPECT_FALSE(editor->currentCharFormat().font().bold());
        EXPECT_FALSE(editor->alignment() & Qt::AlignRight);
        EXPECT_FALSE(editor->document()->isUndoAvailable());
        EXPECT_FALSE(MailControl<QToolButton>(&dialog, CMailDlg::IDC_BOLD)->isEnabled());
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        EXPECT_FALSE(editor->currentCharFormat().font().bold());
        dialog.reject();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}
