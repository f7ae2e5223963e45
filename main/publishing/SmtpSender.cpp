#include "main/publishing/SmtpSender.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "main/publishing/CurlPerform.h"
#include "main/publishing/FtpUploader.h"
#include "main/publishing/MailOptions.h"
#include "resources/TextIds.h"

namespace {

using SendClock = std::chrono::steady_clock;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               SendClock::now().time_since_epoch())
        .count();
}

// The state of one send, for libcurl's callbacks and the watcher of its waits. Up to the end of
// the mail every wait for the server is bounded by stepMs here (libcurl's own bound is the long
// one of the wait for the confirmation): each command waits that long for its answer, the mail's
// text that long for the server to take more of it.
struct Transfer
{
    const std::string* text = nullptr;
    size_t offset = 0;
    ISmtpSendProgress* progress = nullptr;
    int64_t stepMs = 10000;
    std::atomic<bool> cancelled{false};
    // The wait for the server ran out before the end of the mail.
    std::atomic<bool> stalled{false};
    // The server has said something (its greeting, or the start of TLS).
    std::atomic<bool> answered{false};
    // The whole mail has gone to the server; the server has answered since.
    std::atomic<bool> mailComplete{false};
    std::atomic<bool> answeredAfterMail{false};
    // The last sign of life of the conversation (a command out, an answer or mail in or out).
    std::atomic<int64_t> lastActivityMs{0};
    // The verb of the last command the client sent ("MAIL", "RCPT", "DATA", "AUTH" ...), so a
    // failure can be told apart by the step that failed.
    std::string lastCommand;

    void Touch() { lastActivityMs = NowMs(); }

    // Whether the send must end: the user cancelled, or the server let a wait before the end of
    // the mail run out. Safe to call from any thread.
    bool MustEnd()
    {
        if (cancelled || stalled) return true;
        if (progress->Cancelled()) {
            cancelled = true;
            return true;
        }
        if (!mailComplete && NowMs() - lastActivityMs > stepMs) stalled = true;
        return stalled;
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* data)
    {
        auto* self = static_cast<Transfer*>(data);
        if (self->MustEnd()) return CURL_READFUNC_ABORT;
        const size_t room = size * count;
        const size_t left = self->text->size() - self->offset;
        const size_t n = std::min(room, left);
        std::memcpy(buffer, self->text->data() + self->offset, n);
        self->offset += n;
        self->Touch();
        if (self->offset == self->text->size() && !self->mailComplete) {
            self->mailComplete = true;
            self->progress->Confirming();
        }
        return n;
    }

    static int Progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto* self = static_cast<Transfer*>(data);
        if (self->MustEnd()) return 1;
        self->progress->Sent(static_cast<uint64_t>(std::max<curl_off_t>(0, uploaded)),
                             self->text->size());
        return 0;
    }

    static int Debug(CURL*, curl_infotype type, char* text, size_t size, void* data)
    {
        auto* self = static_cast<Transfer*>(data);
        if (type == CURLINFO_TEXT) return 0;
        self->Touch();
        if (type == CURLINFO_HEADER_IN || type == CURLINFO_SSL_DATA_IN) {
            self->answered = true;
            if (self->mailComplete) self->answeredAfterMail = true;
        }
        if (type != CURLINFO_HEADER_OUT) return 0;
        const std::string line(text, std::min<size_t>(size, 16));
        const size_t end = line.find_first_of(" \r\n");
        std::string verb = line.substr(0, end);
        std::transform(verb.begin(), verb.end(), verb.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The answers of a login exchange (Base64 lines) are not commands, and the QUIT after a
        // refusal must not hide the command that was refused.
        if (verb == "EHLO" || verb == "HELO" || verb == "STARTTLS" || verb == "AUTH" ||
            verb == "MAIL" || verb == "RCPT" || verb == "DATA")
            self->lastCommand = verb;
        return 0;
    }
};

// The server setting as the host of a URL; empty when it holds anything but a host name or an
// address (a path, a query, a user or blanks would change what the URL means).
std::string HostForUrl(std::string host)
{
    for (const char* scheme : {"smtp://", "smtps://"})
        if (host.rfind(scheme, 0) == 0) host.erase(0, std::strlen(scheme));
    while (!host.empty() && host.back() == '/') host.pop_back();
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':' && c != '[' &&
            c != ']')
            return {};
    // An IPv6 address goes in brackets.
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return host;
}

SmtpResult Classify(CURLcode code, long response, const Transfer& transfer)
{
    if (code == CURLE_OK) return SmtpResult::Sent;
    // Once the server has the whole mail, only its answer tells whether the mail went out: a
    // cancel or the end of the wait before it came leaves the mail perhaps sent, which the user
    // must hear before sending again. (A server that ends the connection instead of answering
    // has not taken the mail.)
    if (transfer.mailComplete && !transfer.answeredAfterMail) {
        if (transfer.cancelled) return SmtpResult::CancelledUnconfirmed;
        if (code == CURLE_OPERATION_TIMEDOUT) return SmtpResult::Unconfirmed;
    }
    if (transfer.cancelled) return SmtpResult::Cancelled;
    // A wait that ran out: a server that never said a word, or one that stopped answering.
    if (transfer.stalled || code == CURLE_OPERATION_TIMEDOUT)
        return transfer.answered ? SmtpResult::StoppedAnswering : SmtpResult::NoAnswer;
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return SmtpResult::NoConnection;
        default:
            break;
    }
    // A connection ended before the server said anything.
    if (!transfer.answered &&
        (code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
         code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_SSL_CONNECT_ERROR))
        return SmtpResult::ClosedAtOnce;
    switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_READ_ERROR:
            return SmtpResult::ConnectionDropped;
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return SmtpResult::NotSecure;
        case CURLE_LOGIN_DENIED:
        case CURLE_AUTH_ERROR:
            return SmtpResult::LoginRefused;
        default:
            break;
    }
    // Refusals of a command come back as send errors carrying the server's code; the command
    // that was refused tells which.
    if (transfer.lastCommand != "DATA") {
        if (response == 530 || response == 535 || transfer.lastCommand == "AUTH")
            return SmtpResult::LoginRefused;
        if (transfer.lastCommand == "RCPT") return SmtpResult::RecipientRefused;
        if (transfer.lastCommand == "MAIL") return SmtpResult::SenderRefused;
        // A connection that ends after the greeting, before the server said anything useful.
        if (transfer.lastCommand.empty() || transfer.lastCommand == "EHLO" ||
            transfer.lastCommand == "HELO")
            return code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR ||
                           code == CURLE_WEIRD_SERVER_REPLY
                       ? SmtpResult::NoConnection
                       : SmtpResult::ConnectionDropped;
        if (transfer.lastCommand == "STARTTLS") return SmtpResult::NotSecure;
    }
    return SmtpResult::ConnectionDropped;
}

class CJobSendProgress : public ISmtpSendProgress
{
public:
    explicit CJobSendProgress(CWorker::CJobContext& context) : m_context(context) {}
    void Sent(uint64_t bytes, uint64_t total) override
    {
        if (total > 0) m_context.ReportProgress(static_cast<int>(bytes * 1000 / total), 1000);
    }
    bool Cancelled() override { return m_context.IsCancelled(); }

private:
    CWorker::CJobContext& m_context;
};

}  // namespace

SmtpServerAccount SmtpServerAccount::From(const MailOptions& options)
{
    SmtpServerAccount account;
    account.server = options.server;
    account.port = options.port;
    account.security = options.security;
    account.login = options.passwordNeeded;
    account.user = options.user;
    return account;
}

SmtpSendResult SendMail(const SmtpServerAccount& account, const std::string& password,
                        const MailMessage& message, ISmtpSendProgress& progress)
{
    std::vector<std::string> recipients;
    for (const auto* list : {&message.to, &message.cc})
        for (const std::string& address : *list)
            if (std::string clean = CleanMailAddress(address); !clean.empty())
                recipients.push_back(std::move(clean));
    std::string error;
    const std::string text = BuildMimeMessage(message, &error);
    if (text.empty()) return {SmtpResult::BadMessage, "cannot read " + error};
    return SendMimeText(account, password, message.from.address, recipients, text, progress);
}

SmtpSendResult SendMail(CWorker::CJobContext& context, const SmtpServerAccount& account,
                        const std::string& password, const MailMessage& message)
{
    CJobSendProgress progress(context);
    return SendMail(account, password, message, progress);
}

SmtpSendResult SendMimeText(const SmtpServerAccount& account, const std::string& password,
                            const std::string& from, const std::vector<std::string>& recipients,
                            const std::string& mimeText, ISmtpSendProgress& progress)
{
    if (recipients.empty()) return {SmtpResult::BadMessage, "no recipient"};
    const std::string host = HostForUrl(account.server);
    if (host.empty()) return {SmtpResult::NoConnection, "no valid server name"};
    StartCurlOnce();
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!curl || !multi) {
        if (curl) curl_easy_cleanup(curl);
        if (multi) curl_multi_cleanup(multi);
        return {SmtpResult::NoConnection, "libcurl could not start"};
    }

    Transfer transfer;
    transfer.text = &mimeText;
    transfer.progress = &progress;
    transfer.stepMs = std::max(1000, static_cast<int>(account.timeoutMs));
    transfer.Touch();
    char errorBuffer[CURL_ERROR_SIZE] = {};

    const bool implicitTls = account.security == kMailImplicitTls;
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + host + ":" +
                            std::to_string(account.port);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // TLS before anything else is said, unless the user chose a plain connection; the
    // server's certificate is always checked.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     account.security == kMailPlain ? CURLUSESSL_NONE : CURLUSESSL_ALL);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv(CFtpUploader::kExtraCaVariable); ca && *ca)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    if (account.login) {
        // libcurl picks the best mechanism the server offers (PLAIN, LOGIN, CRAM-MD5 ...).
        curl_easy_setopt(curl, CURLOPT_USERNAME, account.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    const std::string sender = "<" + CleanMailAddress(from) + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.c_str());
    curl_slist* rcpt = nullptr;
    for (const std::string& address : recipients)
        rcpt = curl_slist_append(rcpt, ("<" + CleanMailAddress(address) + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mimeText.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Transfer::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Transfer::Debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    // Every wait is bounded. Connecting, each answer and the mail's text: the short bound,
    // kept by the transfer's own watch (libcurl knows only one bound for every answer). The
    // answer to the end of the mail: the long bound, libcurl's, with Cancel live meanwhile.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer.stepMs));
    const long confirmSeconds =
        std::max<long>(transfer.stepMs / 1000, account.endOfMailTimeoutMs / 1000);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, confirmSeconds);
    // The server's silence after the end of the mail would look like a stalled transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 0L);

    // The cutter ends at once the wait for the confirmation, which blocks inside libcurl.
    CCurlSocketCutter cutter;
    cutter.Install(curl);
    CURLcode code = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, curl) == CURLM_OK)
        code = PerformCancellable(
            multi, curl, [&transfer] { return transfer.MustEnd(); },
            [] {
                // MustEnd has marked the transfer, which its callbacks abort.
            },
            &cutter);
    long response = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    // The conversation is over (the mail taken or not): the connection is dropped rather than
    // closed with QUIT, whose answer libcurl would await under the long bound of the end of
    // the mail, with no Cancel to end it.
    cutter.CutAll();
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);
    curl_slist_free_all(rcpt);

    SmtpSendResult result;
    result.result = Classify(code, response, transfer);
    if (code != CURLE_OK) result.detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    return result;
}

int SmtpFailureTextId(SmtpResult result)
{
    switch (result) {
        case SmtpResult::Sent:
        case SmtpResult::Cancelled:
            return 0;
        case SmtpResult::NoConnection:
        case SmtpResult::LoginRefused:
            return IDS_MAILSEND_NO_CONNECTION;
        case SmtpResult::NoAnswer:
            return IDS_MAILSEND_NO_ANSWER;
        case SmtpResult::StoppedAnswering:
            return IDS_MAILSEND_STOPPED_ANSWERING;
        case SmtpResult::ClosedAtOnce:
            return IDS_MAILSEND_CLOSED_AT_ONCE;
        case SmtpResult::Unconfirmed:
            return IDS_MAILSEND_UNCONFIRMED;
        case SmtpResult::CancelledUnconfirmed:
            return IDS_MAILSEND_UNCONFIRMED_CANCELLED;
        case SmtpResult::NotSecure:
            return IDS_MAILSEND_NOT_SECURE;
        case SmtpResult::SenderRefused:
            return IDS_MAILSEND_SENDER_REFUSED;
        case SmtpResult::RecipientRefused:
            return IDS_MAILSEND_RECIPIENT_REFUSED;
        case SmtpResult::ConnectionDropped:
        case SmtpResult::BadMessage:
            break;
    }
    return IDS_MAILSEND_FAILED;
}

bool SmtpFailureOffersSettings(SmtpResult result)
{
    return result == SmtpResult::NoConnection || result == SmtpResult::NoAnswer ||
           result == SmtpResult::StoppedAnswering || result == SmtpResult::ClosedAtOnce ||
           result == SmtpResult::LoginRefused || result == SmtpResult::NotSecure ||
           result == SmtpResult::SenderRefused;
}
