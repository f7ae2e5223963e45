// Sending one mail over SMTP through libcurl: TLS from the start (smtps) or switched on with
// STARTTLS before the login, the server's certificate checked, the login by whatever mechanism
// the server offers, the message uploaded in one piece. A plain connection only when the
// account says so. Blocks on the network: call it from a worker job.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Worker.h"
#include "main/publishing/MailMessage.h"

struct MailOptions;

// Where and how to reach the server.
struct SmtpServerAccount
{
    std::string server;
    int32_t port = 25;
    int32_t security = 1;  // MailSecurity
    // Log in with user and the password given to SendMail.
    bool login = false;
    std::string user;
    // Bounds every wait for the server up to the end of the mail (connecting, each answer, a
    // stalled transfer): a server that has not answered in that time is not going to, and the
    // user hears so.
    int32_t timeoutMs = 10000;
    // Bounds the wait for the server's answer to the end of the mail, which a server may
    // delay while it examines the mail (the mail standard gives it ten minutes). Cancel stays
    // live meanwhile.
    int32_t endOfMailTimeoutMs = 600000;

    static SmtpServerAccount From(const MailOptions& options);
};

enum class SmtpResult
{
    Sent,
    Cancelled,
    // The server could not be reached (no such host, nothing listening).
    NoConnection,
    // The server took the connection and said nothing in time.
    NoAnswer,
    // The server answered at first (its greeting, or more), then said nothing more, or took no
    // more of the mail, in time. Nothing was sent.
    StoppedAnswering,
    // The server ended the connection before it said anything.
    ClosedAtOnce,
    // The server offers no TLS while the account asks for it, or its certificate was refused.
    NotSecure,
    LoginRefused,
    // The server refused the sender's address.
    SenderRefused,
    // The server refused one of the recipients: nothing was sent.
    RecipientRefused,
    // The connection broke or the server gave up while the mail went out.
    ConnectionDropped,
    // The message has no recipient, or its text could not be built (an attachment unreadable).
    BadMessage,
    // The server had the whole mail but its answer did not come in time: it may have been
    // sent.
    Unconfirmed,
    // The user cancelled while the server had the whole mail and had not confirmed it yet: it
    // may have been sent.
    CancelledUnconfirmed,
};

struct SmtpSendResult
{
    SmtpResult result = SmtpResult::Sent;
    // libcurl's description of the failure (for the log and the message's details).
    std::string detail;
};

// Follows a send from its thread.
class ISmtpSendProgress
{
public:
    virtual ~ISmtpSendProgress() = default;
    // bytes of the message text sent so far, of total.
    virtual void Sent(uint64_t bytes, uint64_t total) = 0;
    // Read at least ten times a second, also while waiting for the server: true aborts. Read
    // from a watcher thread as well, so it must be safe to call from any thread.
    virtual bool Cancelled() = 0;
    // The server has the whole mail; what follows is the wait for its confirmation.
    virtual void Confirming() {}
};

// Builds the message's text and sends it to every To and Cc address. Never sends the same mail
// twice: a failure is reported, not retried.
SmtpSendResult SendMail(const SmtpServerAccount& account, const std::string& password,
                        const MailMessage& message, ISmtpSendProgress& progress);
// The same inside a worker job: progress goes out through the context's ReportProgress (in
// thousandths of the message), and the job's cancel aborts the send.
SmtpSendResult SendMail(CWorker::CJobContext& context, const SmtpServerAccount& account,
                        const std::string& password, const MailMessage& message);
// The same with a message text already built (BuildMimeMessage); recipients are the envelope's.
SmtpSendResult SendMimeText(const SmtpServerAccount& account, const std::string& password,
                            const std::string& from, const std::vector<std::string>& recipients,
                            const std::string& mimeText, ISmtpSendProgress& progress);

// The text id of the message that tells the user of a failed send, and whether that message
// offers to open the mail page of the preferences (the server, the login or the protection
// needs changing). Sent and Cancelled have no message (0); CancelledUnconfirmed has one, as
// the mail may have gone out.
int SmtpFailureTextId(SmtpResult result);
bool SmtpFailureOffersSettings(SmtpResult result);
