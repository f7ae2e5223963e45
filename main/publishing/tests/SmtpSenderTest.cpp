// Sending mail to a real SMTP server on loopback (aiosmtpd) with STARTTLS or TLS from the start,
// a certificate made at test time and a login: what arrives is read back with Python's email
// package and compared part by part with what the preparation made; every failure is told with
// its own message and nothing arrives twice.
#include "main/publishing/SmtpSender.h"

#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <chrono>
#include <filesystem>

#include "main/publishing/MailAttachments.h"
#include "main/publishing/MailComposition.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/tests/MailTestSupport.h"
#include "main/publishing/tests/SilentServer.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/TestEnvironment.h"

namespace {

using mailtest::SmtpServerOptions;
using mailtest::SmtpTestServer;

class CProgress : public ISmtpSendProgress
{
public:
    void Sent(uint64_t bytes, uint64_t of) override
    {
        sent = bytes;
        total = of;
        if (cancelAfter > 0 && bytes >= cancelAfter && !cancelled) {
            cancelled = true;
            cancelledAt = std::chrono::steady_clock::now();
        }
    }
    bool Cancelled() override { return cancelled; }

    uint64_t sent = 0;
    uint64_t total = 0;
    uint64_t cancelAfter = 0;
    std::atomic<bool> cancelled{false};
    std::chrono::steady_clock::time_point cancelledAt;
};

SmtpServerAccount AccountFor(const SmtpTestServer& server, int32_t security = kMailStartTls)
{
    SmtpServerAccount account;
    account.server = "127.0.0.1";
    account.port = server.Port();
    account.security = security;
    account.login = true;
    account.user = "ann";
    account.timeoutMs = 10000;
    return account;
}

MailMessage SimpleMessage()
{
    MailMessage message;
    message.from = {"Ann", "ann@example.org"};
    message.to = {"bob@example.com"};
    message.subject = "Test";
    message.textBody = "Hello";
    return message;
}

#define START_SERVER(server) ASSERT_TRUE(server.Running()) << server.Error()

TEST(SmtpSenderTest, PicturesArriveAsPreparedWithTheirHtmlAndNames)
{
    // The login's answers go Base64-encoded whichever mechanism the server offers alone; a
    // password with blanks, colons and non-ASCII letters shows they are encoded right.
    for (const char* mechanism : {"PLAIN", "LOGIN"}) {
        SCOPED_TRACE(mechanism);
        SmtpServerOptions options;
        options.mechanisms = mechanism;
        options.password = "pä ss:wörd=";
        SmtpTestServer server(options);
        START_SERVER(server);

        // Three pictures, two of them of the same name in different folders.
        const std::string scratch = server.Scratch();
        std::vector<std::string> pictures;
        for (const auto& [fixture, copy] :
             std::vector<std::pair<std::string, std::string>>{{"Canon.jpg", "a/Fähre.jpg"},
                                                              {"Nikon.jpg", "b/Fähre.jpg"},
                                                              {"PNG.png", "a/Straße.png"}}) {
            pictures.push_back(scratch + "/" + copy);
            ftptest::WriteFile(pictures.back(),
                               ftptest::ReadFile(testsupport::FixturePath(fixture)));
        }
        struct : IMailPrepareProgress
        {
            void Step(size_t, size_t) override {}
            bool Cancelled() override { return false; }
        } quiet;
        MailAttachments prepared = PrepareMailAttachments(pictures, {kMailResizeToJpeg, 640, 70},
                                                          MailPrepareMode::Send, quiet);
        ASSERT_EQ(prepared.pictures.size(), 3u);

        MailOptions settings;
        settings.name = "Zoë";
        settings.email = "ann@example.org";
        settings.to = "bob@example.com";
        settings.cc = "carol@example.com";
        const MailMessage message =
            ComposeSmtpMail(settings, "Grüße – 写真", "Bilder anbei",
                            std::string("<p>Bilder <i>anbei</i></p>\n"), pictures, prepared);
        std::vector<std::string> ids;
        for (const MailAttachment& attachment : message.attachments)
            ids.push_back(attachment.contentId);

        CProgress progress;
        const SmtpSendResult result =
            SendMail(AccountFor(server), options.password, message, progress);
        ASSERT_EQ(result.result, SmtpResult::Sent) << result.detail << "\n" << server.Log();
        EXPECT_GT(progress.total, 0u);
        EXPECT_EQ(progress.sent, progress.total);
        EXPECT_EQ(server.Logins(), std::string(mechanism) + " ann accepted\n");

        const std::vector<std::string> arrived = server.Messages();
        ASSERT_EQ(arrived.size(), 1u);
        const QJsonObject mail = mailtest::ParseMailFile(arrived[0]);
        EXPECT_EQ(mail["headers"]["Subject"].toString().toStdString(), message.subject);
        EXPECT_EQ(mail["structure"].toString(),
                  "multipart/alternative(text/plain,multipart/related(text/html,image/jpeg,"
                  "image/jpeg,image/jpeg))");
        std::string html;
        for (const QJsonValue& part : mail["parts"].toArray())
            if (part["type"] == "text/html") html = part["text"].toString().toStdString();
        EXPECT_EQ(html, *message.htmlBody);
        const auto files = mailtest::FileParts(mail);
        ASSERT_EQ(files.size(), 3u);
        const std::vector<std::string> names = {"Fähre.jpg", "Fähre-2.jpg", "Straße.jpg"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(files[i]["filename"].toString().toStdString(), names[i]);
            EXPECT_EQ(mailtest::PartBytes(files[i]), ftptest::ReadFile(prepared.pictures[i].path));
            // Each picture the HTML refers to is the part of that Content-ID.
            EXPECT_EQ(files[i]["cid"].toString().toStdString(), "<" + ids[i] + ">");
            EXPECT_NE(html.find("src=\"cid:" + ids[i] + "\""), std::string::npos);
        }
        prepared.RemoveFolder();
    }
}

TEST(SmtpSenderTest, TlsFromTheFirstByte)
{
    SmtpServerOptions options;
    options.startTls = false;
    options.implicitTls = true;
    SmtpTestServer server(options);
    START_SERVER(server);
    // As the composer sends: a job of a worker, its progress in thousandths.
    QObject receiver;
    CWorker worker;
    SmtpSendResult result;
    int position = 0;
    int range = 0;
    worker.Schedule(
        &receiver,
        [&](CWorker::CJobContext& context) {
            result = SendMail(context, AccountFor(server, kMailImplicitTls), options.password,
                              SimpleMessage());
        },
        [&](int at, int of) {
            position = at;
            range = of;
        });
    ASSERT_TRUE(worker.Wait(30000));
    EXPECT_EQ(result.result, SmtpResult::Sent) << result.detail;
    EXPECT_EQ(position, 1000);
    EXPECT_EQ(range, 1000);
    EXPECT_EQ(server.Messages().size(), 1u);
}

// What each failing send reports, and that nothing arrived.
struct FailureCase
{
    const char* label;
    SmtpServerOptions server;
    std::function<void(SmtpServerAccount&, std::string& password, MailMessage&)> change;
    SmtpResult result;
    int textId;
    bool offersSettings;
};

TEST(SmtpSenderTest, FailuresAreToldAndNothingArrives)
{
    SmtpServerOptions plainServer;
    plainServer.startTls = false;
    plainServer.user.clear();
    SmtpServerOptions dropping;
    dropping.dropInData = 20000;
    SmtpServerOptions refusing;
    refusing.refuseRecipient = "nobody@example.com";

    const std::vector<FailureCase> cases = {
        {"wrong password",
         {},
         [](auto&, auto& password, auto&) { password = "wrong"; },
         SmtpResult::LoginRefused,
         IDS_MAILSEND_NO_CONNECTION,
         true},
        {"no login where the server wants one",
         {},
         [](auto& account, auto&, auto&) { account.login = false; },
         SmtpResult::LoginRefused,
         IDS_MAILSEND_NO_CONNECTION,
         true},
        {"a server without TLS", plainServer, [](auto&, auto&, auto&) {}, SmtpResult::NotSecure,
         IDS_MAILSEND_NOT_SECURE, true},
        {"an untrusted certificate",
         {},
         [](auto&, auto&, auto&) {
             // Only the system's authorities: the test certificate is not among them.
             unsetenv(CFtpUploader::kExtraCaVariable);
         },
         SmtpResult::NotSecure,
         IDS_MAILSEND_NOT_SECURE,
         true},
        {"nothing listening",
         {},
         [](auto& account, auto&, auto&) { account.port = 1; },
         SmtpResult::NoConnection,
         IDS_MAILSEND_NO_CONNECTION,
         true},
        {"a server name that is no host name",
         {},
         [](auto& account, auto&, auto&) { account.server = "127.0.0.1/x?y=1"; },
         SmtpResult::NoConnection,
         IDS_MAILSEND_NO_CONNECTION,
         true},
        {"a refused recipient", refusing,
         [](auto&, auto&, auto& message) { message.cc = {"nobody@example.com"}; },
         SmtpResult::RecipientRefused, IDS_MAILSEND_RECIPIENT_REFUSED, false},
        {"a connection dropped in the middle of the mail", dropping,
         [](auto&, auto&, auto& message) { message.textBody = std::string(200000, 'x'); },
         SmtpResult::ConnectionDropped, IDS_MAILSEND_FAILED, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        SmtpTestServer server(c.server);
        START_SERVER(server);
        // The certificate authority as it was, whatever the case does to it.
        const char* env = std::getenv(CFtpUploader::kExtraCaVariable);
        const std::string ca = env ? env : "";
        testsupport::ScopedEnv keepCa(CFtpUploader::kExtraCaVariable, env ? ca.c_str() : nullptr);
        SmtpServerAccount account = AccountFor(server);
        std::string password = c.server.password;
        MailMessage message = SimpleMessage();
        c.change(account, password, message);
        CProgress progress;
        const SmtpSendResult result = SendMail(account, password, message, progress);
        EXPECT_EQ(result.result, c.result) << result.detail;
        EXPECT_EQ(SmtpFailureTextId(result.result), c.textId);
        EXPECT_EQ(SmtpFailureOffersSettings(result.result), c.offersSettings);
        EXPECT_TRUE(server.Messages().empty());
    }
}

// A server that takes the connection and then says nothing is told as one that does not answer,
// one that says hello and nothing more as one that stopped answering, and one that closes the
// connection at once as such: never as one that cannot be reached or refused the login,
// whatever protection the account asks for. Nothing is sent.
TEST(SmtpSenderTest, AServerThatSaysNothingIsToldSoAsItHappened)
{
    struct Case
    {
        const char* label;
        const char* greeting;
        bool closeAtOnce;
        int32_t security;
        SmtpResult result;
        int textId;
    };
    for (const Case& c : {
             Case{"silent, TLS from the start", "", false, kMailImplicitTls, SmtpResult::NoAnswer,
                  IDS_MAILSEND_NO_ANSWER},
             Case{"silent, plain", "", false, kMailPlain, SmtpResult::NoAnswer,
                  IDS_MAILSEND_NO_ANSWER},
             Case{"hello only, STARTTLS", "220 mail ready", false, kMailStartTls,
                  SmtpResult::StoppedAnswering, IDS_MAILSEND_STOPPED_ANSWERING},
             Case{"closed at once, STARTTLS", "", true, kMailStartTls, SmtpResult::ClosedAtOnce,
                  IDS_MAILSEND_CLOSED_AT_ONCE},
             Case{"closed at once, TLS from the start", "", true, kMailImplicitTls,
                  SmtpResult::ClosedAtOnce, IDS_MAILSEND_CLOSED_AT_ONCE},
         }) {
        SCOPED_TRACE(c.label);
        silenttest::SilentServer server(c.greeting, c.closeAtOnce);
        ASSERT_NE(server.Port(), 0);
        SmtpServerAccount account;
        account.server = "127.0.0.1";
        account.port = server.Port();
        account.security = c.security;
        account.login = true;
        account.user = "ann";
        account.timeoutMs = 1000;
        CProgress progress;
        const SmtpSendResult result = SendMail(account, "secret", SimpleMessage(), progress);
        EXPECT_EQ(result.result, c.result) << result.detail;
        EXPECT_EQ(SmtpFailureTextId(result.result), c.textId);
        EXPECT_TRUE(SmtpFailureOffersSettings(result.result));
        EXPECT_EQ(server.Connections(), 1);
    }
    // Unless told otherwise a send waits about ten seconds for each answer, not a minute; only
    // the answer to the end of the mail may take the ten minutes the mail standard allows.
    EXPECT_EQ(SmtpServerAccount{}.timeoutMs, 10000);
    EXPECT_EQ(SmtpServerAccount{}.endOfMailTimeoutMs, 600000);
}

// The answer to the end of the mail has a bound of its own, longer than every other wait: a
// server that keeps silent past the short one is still waited for, and one that keeps silent
// past the long one leaves a mail that may have been sent, which is what the user is told.
TEST(SmtpSenderTest, AMailTheServerNeverConfirmsIsToldAsPerhapsSent)
{
    SmtpServerOptions options;
    options.startTls = false;
    options.user.clear();
    options.delayEndAnswer = 600;
    SmtpTestServer server(options);
    START_SERVER(server);
    SmtpServerAccount account = AccountFor(server, kMailPlain);
    account.login = false;
    account.timeoutMs = 1000;
    account.endOfMailTimeoutMs = 3000;
    CProgress progress;
    const SmtpSendResult result = SendMail(account, "", SimpleMessage(), progress);
    EXPECT_EQ(result.result, SmtpResult::Unconfirmed) << result.detail;
    EXPECT_EQ(SmtpFailureTextId(result.result), IDS_MAILSEND_UNCONFIRMED);
    EXPECT_FALSE(SmtpFailureOffersSettings(result.result));
    EXPECT_EQ(server.MailsReceived(), 1);
}

TEST(SmtpSenderTest, PlainSmtpOnlyWhenTheSettingSaysSo)
{
    SmtpServerOptions options;
    options.startTls = false;
    SmtpTestServer server(options);
    START_SERVER(server);
    CProgress progress;
    // With the login in the clear: the user chose it.
    const SmtpSendResult result =
        SendMail(AccountFor(server, kMailPlain), options.password, SimpleMessage(), progress);
    EXPECT_EQ(result.result, SmtpResult::Sent) << result.detail;
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(SmtpSenderTest, CancelStopsALargeSendWithinASecond)
{
    SmtpServerOptions options;
    options.slowBytesPerSecond = 200000;
    SmtpTestServer server(options);
    START_SERVER(server);
    const std::string big = server.Scratch() + "/big.bin";
    std::string bytes(6 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    ftptest::WriteFile(big, bytes);
    MailMessage message = SimpleMessage();
    message.attachments.push_back({"big.bin", big, "big@lumbra", false});

    CProgress progress;
    progress.cancelAfter = 100000;
    const SmtpSendResult result = SendMail(AccountFor(server), options.password, message, progress);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(progress.cancelled);
    EXPECT_EQ(result.result, SmtpResult::Cancelled) << result.detail;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(stopped - progress.cancelledAt)
                  .count(),
              testsupport::kAtOnceCeilingMs);
    EXPECT_LT(progress.sent, progress.total);
    EXPECT_EQ(SmtpFailureTextId(result.result), 0);
    EXPECT_TRUE(server.Messages().empty());
}

}  // namespace
