/*
 * Stores the upload's settings, builds the gallery's addresses and form texts, and sends requests
 * to its administration page through libcurl. Login, DeleteAlbum and SaveAlbum each hand an
 * address and a form body to Post and turn the HTTP code it brings back into a status; with code 0
 * Post's own status stands. A client keeps one libcurl handle, so Login has to come first for its
 * cookies to go with the later requests. The callbacks work on members that Post resets before a
 * request, so a client can carry only one request at a time.
 */
#include "main/publishing/ZenphotoUpload.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <type_traits>

#include "framework/QvApp.h"
#include "framework/QvSerializer.h"
#include "framework/StringUtils.h"
#include "main/publishing/FtpUploader.h"

// The defaults repeat the member initialisers in the header, so a change to one needs the same
// change in the other. The password is not among the keys bound here.
void ZenphotoOptions::Bind(CqvSerializer& settings)
{
    settings.BindString(kSection, "Album", &album, "");
    settings.BindBool(kSection, "Delete album", &deleteAlbum, false);
    settings.BindString(kSection, "Folder", &folder, "");
    settings.BindBool(kSection, "Auto Folder", &autoFolder, true);
    settings.BindString(kSection, "Description", &description, "");
    settings.BindInt(kSection, "Image Size", &imageSize, 800);
    settings.BindBool(kSection, "Sharpen", &sharpen, true);
    settings.BindString(kSection, "FTP Folder", &ftpFolder, "zenphoto");
    settings.BindString(kSection, "URL", &url, "zenphoto");
    settings.BindString(kSection, "Login", &login, "admin");
    settings.BindBool(kSection, "Image Collapsed", &imageCollapsed, false);
    settings.BindBool(kSection, "Host Collapsed", &hostCollapsed, false);
    jpeg.Bind(settings);
}

// The address is part of the account, so the same user name at two galleries gets two separate
// entries.
std::string ZenphotoSecretAccount(const std::string& user, const std::string& adminAddress)
{
    return user + "@" + adminAddress;
}

std::optional<std::string> ReadOldZenphotoPassword()
{
    const CqvApp* app = CqvApp::Current();
    std::string bytes;
    // Only the presence of the value matters here, the bytes are not used: the "" fallback below
    // could not tell a missing password from an empty one.
    if (!app ||
        !app->GetProfileBinary(ZenphotoOptions::kSection, ZenphotoOptions::kOldPasswordKey, bytes))
        return std::nullopt;
    return app->GetProfilePassword(ZenphotoOptions::kSection, ZenphotoOptions::kOldPasswordKey, "");
}

// Reading leaves the old value in place, so a caller can store the password elsewhere before
// removing it here.
void RemoveOldZenphotoPassword()
{
    if (CqvApp* app = CqvApp::Current())
        app->DeleteProfileValue(ZenphotoOptions::kSection, ZenphotoOptions::kOldPasswordKey);
}

// The parts are joined as they stand, so neither should bring a slash of its own to the joints.
std::string ZenphotoAdminAddress(const std::string& matchingUrl, const std::string& galleryPath)
{
    std::string address = matchingUrl;
    if (address.find("://") == std::string::npos) address = "https://" + address;
    return address + "/" + galleryPath + "/zen/admin.php";
}

// "Summer 2020" becomes "summer2020". Only the blank is dropped: a slash or a tab stays, and a
// title of blanks gives an empty name, so the result still has to pass IsValidZenphotoFolder.
std::string ZenphotoFolderFromTitle(const std::string& title)
{
    std::string folder;
    for (const char c : ToLowerCopy(title))
        if (c != ' ') folder += c;
    return folder;
}

bool IsValidZenphotoFolder(const std::string& folder)
{
    return !folder.empty() && folder != "." && folder != ".." &&
           std::none_of(folder.begin(), folder.end(), [](char c) {
               // Backslashes and control characters are refused too. The cast keeps bytes from
               // 0x80 up, as in UTF-8 names, from comparing as negative where char is signed.
               return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
           });
}

std::string ZenphotoFormValue(const std::string& text)
{
    std::string encoded;
    for (const unsigned char c : text) {
        // isalnum depends on the locale; the second test keeps only ASCII letters and digits, so
        // each byte of a UTF-8 character is escaped: "é 1" becomes "%c3%a9+1".
        if (std::isalnum(c) && c < 0x80) {
            encoded += static_cast<char>(c);
        } else if (c == ' ') {
            encoded += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", c);
            encoded += hex;
        }
    }
    return encoded;
}

namespace {

CURL* Curl(void* handle) { return static_cast<CURL*>(handle); }

// Only the HTTP code of an answer is used. Any other return value would make libcurl end the
// transfer with a write error.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// The header declares WatchRequest with int64_t to do without curl.h; libcurl calls it with
// curl_off_t, so the two must be the same type.
static_assert(std::is_same_v<curl_off_t, int64_t>, "the progress callback's counts");

// A steady clock, so that setting the system time neither triggers nor delays the silence limit.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Notes in *answered that the server said something, plain or inside TLS.
int NoteAnswer(CURL*, curl_infotype type, char*, size_t, void* answered)
{
    // The TLS type makes handshake bytes count, so a server that stalls halfway through the
    // handshake is told apart from one that never spoke.
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN || type == CURLINFO_SSL_DATA_IN)
        *static_cast<bool*>(answered) = true;
    return 0;
}

bool IsRedirect(long code) { return code >= 300 && code < 400; }
bool IsSuccess(long code) { return code >= 200 && code < 400; }

// What an answer to an administration request means.
ZenphotoStatus AdminStatus(long code)
{
    if (IsSuccess(code)) return ZenphotoStatus::Done;
    if (code == 401 || code == 403) return ZenphotoStatus::LoginRefused;
    if (code == 404) return ZenphotoStatus::AlbumMissing;
    return ZenphotoStatus::ServerError;
}

}  // namespace

CZenphotoClient::CZenphotoClient(std::string adminAddress) : m_admin(std::move(adminAddress))
{
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* curl = curl_easy_init();
    m_curl = curl;
    if (!curl) return;
    // Keeps libcurl from using signals for its timeouts, which matters when requests run on a
    // worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // The cookie engine in memory: the login's cookies go with the later requests and are
    // neither read from nor written to any file.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Login has to see the redirect itself: followed, a 302 would end as the 200 of the next page,
    // which Login reads as a refusal.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv(CFtpUploader::kExtraCaVariable); ca && *ca)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    // Every wait is bounded like the other waits for a server: the connection (TLS included)
    // by libcurl, then each stretch without a byte either way by the progress callback
    // (libcurl's own speed limit averages over seconds and would give up late).
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kZenphotoWaitSeconds);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &NoteAnswer);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &m_answered);
    // libcurl calls the debug function only while verbose is on; without it m_answered would stay
    // false.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CZenphotoClient::WatchRequest);
    // The callbacks keep the addresses of m_watch and m_answered, so Post may change their
    // contents but the object must not move; the header deletes copying.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_watch);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

CZenphotoClient::~CZenphotoClient()
{
    if (m_curl) curl_easy_cleanup(Curl(m_curl));
}

ZenphotoAnswer CZenphotoClient::Post(const std::string& address, const std::string& body)
{
    ZenphotoAnswer answer;
    CURL* curl = Curl(m_curl);
    if (!curl) {
        answer.error = "libcurl could not be started";
        return answer;
    }
    // Testing m_cancelled first matters, since calling an empty std::function throws.
    if (m_cancelled && m_cancelled()) {
        answer.status = ZenphotoStatus::Cancelled;
        return answer;
    }
    m_errorBuffer[0] = '\0';
    m_answered = false;
    // The -1 makes the first progress call count as a change even at 0 bytes, so the silence is
    // measured from there.
    m_watch = Watch{&m_cancelled, -1, NowMs(), false};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // libcurl does not copy the body; it stays valid because curl_easy_perform returns before Post
    // does.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    CURLcode result = curl_easy_perform(curl);
    // WatchRequest aborts for two reasons; its silent flag turns the one for silence into a
    // timeout, which leaves the other to mean a cancel.
    if (result == CURLE_ABORTED_BY_CALLBACK && m_watch.silent) result = CURLE_OPERATION_TIMEDOUT;
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        answer.status = ZenphotoStatus::Cancelled;
        return answer;
    }
    if (result != CURLE_OK) {
        // Failures that match neither case below, such as an unknown host, keep the ConnectFailed
        // that a new answer starts with.
        answer.error = m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(result);
        if (result == CURLE_OPERATION_TIMEDOUT)
            answer.status =
                m_answered ? ZenphotoStatus::StoppedAnswering : ZenphotoStatus::NoAnswer;
        else if (!m_answered && (result == CURLE_GOT_NOTHING || result == CURLE_RECV_ERROR ||
                                 result == CURLE_SEND_ERROR || result == CURLE_SSL_CONNECT_ERROR))
            answer.status = ZenphotoStatus::ClosedAtOnce;
        return answer;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.code);
    // Provisional: the calling method replaces it once it has judged the code.
    answer.status = ZenphotoStatus::ServerError;
    return answer;
}

int CZenphotoClient::WatchRequest(void* data, int64_t downloaded, int64_t, int64_t uploaded,
                                  int64_t)
{
    auto* watch = static_cast<Watch*>(data);
    if (*watch->cancelled && (*watch->cancelled)()) return 1;
    const int64_t now = NowMs();
    // Bytes either way count as life, so a long upload is not cut off. With a wait of 10 seconds,
    // an unchanged sum passes at 10000 ms and ends the request at 10001.
    if (downloaded + uploaded != watch->lastBytes) {
        watch->lastBytes = downloaded + uploaded;
        watch->lastChangeMs = now;
    } else if (now - watch->lastChangeMs > kZenphotoWaitSeconds * 1000) {
        watch->silent = true;
        return 1;
    }
    return 0;
}

ZenphotoAnswer CZenphotoClient::Login(const std::string& user, const std::string& password)
{
    ZenphotoAnswer answer =
        Post(m_admin, "login=1&redirect=/zen/admin.php&user=" + ZenphotoFormValue(user) +
                          "&pass=" + ZenphotoFormValue(password));
    if (answer.code == 0) return answer;
    // A taken login leads on to the administration page; a refused one shows the login form
    // again (or is refused outright).
    if (IsRedirect(answer.code)) {
        answer.status = ZenphotoStatus::Done;
    } else if ((answer.code >= 200 && answer.code < 300) || answer.code == 401 ||
               answer.code == 403) {
        answer.status = ZenphotoStatus::LoginRefused;
    } else {
        answer.status = ZenphotoStatus::ServerError;
    }
    return answer;
}

ZenphotoAnswer CZenphotoClient::DeleteAlbum(const std::string& folder)
{
    // The whole request is in the query; the empty body still goes out as a POST.
    ZenphotoAnswer answer =
        Post(m_admin + "?page=edit&action=deletealbum&album=" + ZenphotoFormValue(folder), "");
    if (answer.code == 0) return answer;
    answer.status = AdminStatus(answer.code);
    // A 404 means the album is already gone, so a repeated delete succeeds; answer.code still
    // holds the 404.
    if (answer.status == ZenphotoStatus::AlbumMissing) answer.status = ZenphotoStatus::Done;
    return answer;
}

// Unlike in DeleteAlbum, a 404 stays AlbumMissing here, so the caller learns that the title and
// description were not stored.
ZenphotoAnswer CZenphotoClient::SaveAlbum(const std::string& folder, const std::string& title,
                                          const std::string& description)
{
    ZenphotoAnswer answer =
        Post(m_admin + "?page=edit&action=save",
             "album=" + ZenphotoFormValue(folder) + "&albumtitle=" + ZenphotoFormValue(title) +
                 "&albumdesc=" + ZenphotoFormValue(description) + "&albumplace=&totalimages=-1");
    if (answer.code == 0) return answer;
    answer.status = AdminStatus(answer.code);
    return answer;
}
