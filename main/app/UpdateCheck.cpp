#include "main/app/UpdateCheck.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/QvRegistryHelper.h"
#include "main/publishing/FtpUploader.h"

namespace {

constexpr char kMagic[] = "LUMBRA";
constexpr size_t kMagicLength = 6;
constexpr long kTimeoutSeconds = 5;
// What of the release notes is shown: lines and the whole cut at these lengths.
constexpr size_t kNoteLineLimit = 1000;
constexpr size_t kNotesLimit = 64 * 1024;
// A version page is a few lines; anything far larger is not one.
constexpr size_t kMaxPageBytes = 1 << 20;

struct Fetch
{
    std::string body;
    std::function<bool()> cancelled;
    bool tooLarge = false;
};

size_t Append(char* data, size_t size, size_t count, void* user)
{
    auto* fetch = static_cast<Fetch*>(user);
    const size_t bytes = size * count;
    if (fetch->body.size() + bytes > kMaxPageBytes) {
        fetch->tooLarge = true;
        return 0;
    }
    fetch->body.append(data, bytes);
    return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* fetch = static_cast<Fetch*>(user);
    return fetch->cancelled && fetch->cancelled() ? 1 : 0;
}

bool IsNewer(const ProgramVersion& page, const ProgramVersion& own)
{
    if (page.major != own.major) return page.major > own.major;
    if (page.minor != own.minor) return page.minor > own.minor;
    return page.third > own.third;
}

// Whether a failed secure handshake ended because the server closed or reset the connection
// (the TLS library's words for an end of the stream), not because it answered something else.
bool ClosedByPeer(const char* reason)
{
    const std::string text = reason;
    for (const char* words : {"SSL_ERROR_SYSCALL", "unexpected eof", "Connection reset",
                              "connection closed", "Connection closed"})
        if (text.find(words) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string VersionPageUrl(const std::string& server) { return server + "/lumbra/version.html"; }

std::string DownloadPageUrl(const std::string& server)
{
    return server + "/download.php?soft=lumbra";
}

UpdateAnswer ParseVersionPage(const std::string& page, const ProgramVersion& own)
{
    UpdateAnswer answer;
    const size_t end = page.find('\n');
    std::string first = page.substr(0, end);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (first.size() < kMagicLength || first.compare(0, kMagicLength, kMagic) != 0) {
        answer.status = UpdateStatus::Malformed;
        return answer;
    }
    // The character after the magic is a separator, whatever it is. Then up to three numbers,
    // apart by blanks or dots ("4 7 0" as written so far, "4.7.0" as people write them); a
    // line without any is no answer, which is said rather than read as 0.0.0.
    int* const parts[] = {&answer.version.major, &answer.version.minor, &answer.version.third};
    size_t read = 0;
    size_t at = kMagicLength + 1;
    while (read < 3 && at < first.size()) {
        while (at < first.size() && (first[at] == ' ' || first[at] == '.')) ++at;
        size_t digits = at;
        long value = 0;
        while (digits < first.size() && first[digits] >= '0' && first[digits] <= '9' &&
               value < 1000000) {
            value = value * 10 + (first[digits] - '0');
            ++digits;
        }
        if (digits == at) break;
        *parts[read++] = static_cast<int>(value);
        at = digits;
    }
    if (read == 0) {
        answer = UpdateAnswer{};
        answer.status = UpdateStatus::Malformed;
        return answer;
    }
    if (!IsNewer(answer.version, own)) {
        answer.status = UpdateStatus::NotNewer;
        return answer;
    }
    answer.status = UpdateStatus::Newer;
    size_t start = end == std::string::npos ? page.size() : end + 1;
    while (start < page.size()) {
        size_t stop = page.find('\n', start);
        if (stop == std::string::npos) stop = page.size();
        std::string line = page.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Release notes are a few short lines: a page of endless lines would only stall the
        // window that lays them out.
        if (line.size() > kNoteLineLimit) line = line.substr(0, kNoteLineLimit) + "...";
        if (answer.notes.size() + line.size() + 2 > kNotesLimit) {
            answer.notes += "...\r\n";
            break;
        }
        answer.notes += line + "\r\n";
        start = stop + 1;
    }
    return answer;
}

UpdateAnswer FetchUpdateAnswer(const std::string& server, const ProgramVersion& own,
                               std::function<bool()> cancelled)
{
    UpdateAnswer unreachable;
    CURL* curl = curl_easy_init();
    if (!curl) return unreachable;
    Fetch fetch;
    fetch.cancelled = std::move(cancelled);
    const std::string url = VersionPageUrl(server);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "lumbra");
    // Only the secure address is asked, and redirects may not leave it.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
    // A server that stops sending ends the check as well as one that never answers.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Not kept by any cache: the answer must be the server's current one.
    struct curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &fetch);
    // The tests' loopback server has a certificate of its own, trusted the way the uploads
    // trust theirs.
    if (const char* ca = std::getenv(CFtpUploader::kExtraCaVariable); ca && *ca)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    const CURLcode result = curl_easy_perform(curl);
    // Whether the server had begun to answer: the connection worked, so a failure after that is
    // the server's, not the user's connection.
    long headerBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &headerBytes);
    // Whether the server took the connection at all: one that took it and then said nothing
    // (not even the secure handshake) is there but does not answer.
    char* peer = nullptr;
    curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &peer);
    const bool connected = peer && *peer;
    const bool answerBegun = headerBytes > 0 || !fetch.body.empty();
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK && !fetch.tooLarge) {
        // A certificate that could not be trusted is no missing connection.
        if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE ||
            result == CURLE_SSL_CERTPROBLEM || result == CURLE_SSL_ISSUER_ERROR ||
            result == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
            unreachable.status = UpdateStatus::CertificateRefused;
        // An answer cut short: the connection closed before the announced end, broke, or
        // went silent for the time-out.
        else if (answerBegun &&
                 (result == CURLE_PARTIAL_FILE || result == CURLE_RECV_ERROR ||
                  result == CURLE_OPERATION_TIMEDOUT || result == CURLE_HTTP2 ||
                  result == CURLE_HTTP2_STREAM || result == CURLE_SSL_SHUTDOWN_FAILED))
            unreachable.status = UpdateStatus::Interrupted;
        else if (!answerBegun && connected && result == CURLE_OPERATION_TIMEDOUT)
            unreachable.status = UpdateStatus::NoAnswer;
        // A server that took the connection and closed it (or reset it) before any answer was
        // reached: the user's connection is not to blame. A secure handshake that failed for
        // another reason (the server spoke something else) is not a closed connection.
        else if (!answerBegun && connected &&
                 (result == CURLE_GOT_NOTHING || result == CURLE_RECV_ERROR ||
                  result == CURLE_SEND_ERROR ||
                  (result == CURLE_SSL_CONNECT_ERROR && ClosedByPeer(reason))))
            unreachable.status = UpdateStatus::Closed;
        return unreachable;
    }
    // An oversized answer is no version page.
    if (fetch.tooLarge) {
        UpdateAnswer malformed;
        malformed.status = UpdateStatus::Malformed;
        return malformed;
    }
    return ParseVersionPage(fetch.body, own);
}

ProgramVersion OwnProgramVersion()
{
    uint16_t major = 0, minor = 0, third = 0;
    ProgramVersion own;
    if (GetAppVersion(major, minor, third)) own = {major, minor, third};
    return own;
}
