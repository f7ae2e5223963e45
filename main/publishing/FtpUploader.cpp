#include "main/publishing/FtpUploader.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "main/publishing/CurlPerform.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

namespace {

CURL* Handle(void* curl) { return static_cast<CURL*>(curl); }

// Bytes of a URL path: everything but the unreserved characters and the folder separators is
// percent-encoded, so that any file name (UTF-8 or not) reaches the server byte for byte.
std::string EncodePath(std::string_view path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string CollapseSlashes(std::string path)
{
    for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
    return path;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a file has on the server while it is being sent: hidden, and with an ending no web
// server serves as a page or a picture.
std::string PartName(const std::string& name) { return "." + name + ".lumbra-part"; }

// The size of a file that can be measured.
bool FileSize(const std::string& path, uint64_t& size)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Notes in *answered that the server said something, plain or inside TLS.
int NoteAnswer(CURL*, curl_infotype type, char*, size_t, void* answered)
{
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN || type == CURLINFO_SSL_DATA_IN)
        *static_cast<bool*>(answered) = true;
    return 0;
}

}  // namespace

struct CFtpUploader::Transfer
{
    IFtpUploadProgress* progress = nullptr;
    std::FILE* file = nullptr;
    uint64_t sentBefore = 0;
    bool readFailed = false;
    std::atomic<bool> cancelled{false};
    CCurlSocketCutter* cutter = nullptr;

    // Marks the transfer cancelled and cuts its sockets: libcurl's abort alone would still wait
    // for the server's answer on the control connection.
    void Cancel()
    {
        cancelled = true;
        if (cutter) cutter->CutAll();
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const size_t got = std::fread(buffer, 1, size * count, t->file);
        if (got == 0 && std::ferror(t->file)) {
            t->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return got;
    }

    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto* t = static_cast<Transfer*>(self);
        if (!t || !t->progress) return 0;
        t->progress->Sent(t->sentBefore + static_cast<uint64_t>(std::max<curl_off_t>(uploaded, 0)));
        if (t->progress->Cancelled() && !t->cancelled) t->Cancel();
        return t->cancelled ? 1 : 0;
    }
};

CFtpUploader::CFtpUploader() : m_cutter(std::make_unique<CCurlSocketCutter>()) { StartCurlOnce(); }

CFtpUploader::~CFtpUploader() { Close(); }

void CFtpUploader::SetProxy(int mode, const std::string& proxy)
{
    m_proxyMode = mode;
    m_proxy = proxy;
}

void CFtpUploader::SetServer(const std::string& server, int port, const std::string& user,
                             const std::string& password, const std::string& serverRoot)
{
    m_server = server;
    m_port = port;
    m_user = user;
    m_password = password;
    m_serverRoot = serverRoot;
}

void CFtpUploader::SetPassive(bool passive) { m_passive = passive; }

void CFtpUploader::SetAllowPlain(bool allow) { m_allowPlain = allow; }

void CFtpUploader::SetTimeout(int milliseconds) { m_timeout = std::max(milliseconds, 1000); }

void CFtpUploader::SetFiles(const std::vector<std::string>& files, const std::string& localBase,
                            int transferMode)
{
    m_files = files;
    m_localBase = localBase;
    m_transferMode = transferMode;
    if (m_serverRoot.empty() || m_serverRoot.back() != '/') m_serverRoot += '/';
}

std::string CFtpUploader::RemotePath(const std::string& file) const
{
    std::string base = m_localBase;
    if (!base.empty() && base.back() != '/') base += '/';
    // File names are compared byte for byte: two names that differ in letter case are two
    // folders here.
    if (!m_localBase.empty() && file.size() > base.size() &&
        file.compare(0, base.size(), base) == 0)
        return CollapseSlashes(m_serverRoot + file.substr(base.size()));
    return CollapseSlashes(m_serverRoot + FileNameOf(file));
}

bool CFtpUploader::IsAsciiFile(const std::string& path)
{
    static constexpr std::array<std::string_view, 31> kTextTypes = {
        ".asp",   ".bat",   ".c",   ".cfm",   ".cgi", ".conf",  ".cpp", ".css",
        ".dhtml", ".diz",   ".h",   ".hpp",   ".htm", ".html",  ".inc", ".js",
        ".mak",   ".nfo",   ".pas", ".patch", ".php", ".phtml", ".pl",  ".qmail",
        ".sh",    ".shtml", ".sql", ".tcl",   ".tpl", ".txt",   ".vbs"};
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kTextTypes.begin(), kTextTypes.end(), extension) != kTextTypes.end();
}

std::string CFtpUploader::UrlFor(const std::string& remotePath) const
{
    std::string host = m_server;
    if (host.rfind("ftp://", 0) == 0) host.erase(0, 6);
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    // A path that begins with "/" is absolute on the server; the URL says so with an encoded
    // first slash. Otherwise it is taken from the folder the login lands in.
    std::string path = EncodePath(remotePath);
    if (!remotePath.empty() && remotePath.front() == '/') path = "%2F" + path.substr(1);
    return "ftp://" + host + ":" + std::to_string(m_port) + "/" + path;
}

uint32_t FtpResultTextId(int result)
{
    switch (result) {
        case kFtpDone:
            return IDS_FTP_TEST_DONE;
        case kFtpNothingToUpload:
            return IDS_FTP_NOTHING_TO_UPLOAD;
        case kFtpCancelled:
            return IDS_FTP_UPLOAD_CANCELLED;
        case kFtpNoSession:
            return IDS_FTP_NO_SESSION;
        case kFtpConnectFailed:
            return IDS_FTP_CONNECT_FAILED;
        case kFtpLoginRefused:
            return IDS_FTP_LOGIN_REFUSED;
        case kFtpFolderFailed:
            return IDS_FTP_FOLDER_FAILED;
        case kFtpNotSecure:
            return IDS_FTP_NOT_SECURE;
        case kFtpNoAnswer:
            return IDS_FTP_NO_ANSWER;
        case kFtpStoppedAnswering:
            return IDS_FTP_STOPPED_ANSWERING;
        case kFtpClosedAtOnce:
            return IDS_FTP_CLOSED_AT_ONCE;
        default:
            return IDS_FTP_UPLOAD_FAILED;
    }
}

void CFtpUploader::ApplyConnection()
{
    CURL* curl = Handle(m_curl);
    m_answered = false;
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &NoteAnswer);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &m_answered);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    m_cutter->Install(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    if (!m_user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    }
    // Explicit TLS whenever the server offers it; refused servers only pass in plain FTP when
    // the user allowed it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, m_allowPlain ? CURLUSESSL_TRY : CURLUSESSL_ALL);
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca = std::getenv(kExtraCaVariable); ca && *ca)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    // Every wait is bounded: connecting, each answer of the server, a transfer that stalls.
    const long seconds = std::max(1, m_timeout / 1000);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeout));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(m_timeout));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    if (m_proxyMode == 1) {
        curl_easy_setopt(curl, CURLOPT_PROXY, m_proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    } else if (m_proxyMode == 2) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }
    // Active transfers unless passive ones are asked for: "-" lets the server connect back to
    // the address of the control connection.
    if (!m_passive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

int CFtpUploader::Perform(int failureCode)
{
    m_errorBuffer[0] = '\0';
    // The multi interface rather than curl_easy_perform, whose waits last up to a second: the
    // cancel is read at least ten times a second, also while the server keeps the socket full.
    // The multi handle lives with the connection, which keeps the login for the next file.
    if (!m_multi) m_multi = curl_multi_init();
    CURLM* multi = static_cast<CURLM*>(m_multi);
    CURL* curl = Handle(m_curl);
    if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK) return kFtpNoSession;
    const CURLcode code = PerformCancellable(
        multi, curl,
        [this] { return m_transfer && m_transfer->progress && m_transfer->progress->Cancelled(); },
        [this] { m_transfer->Cancel(); }, m_cutter.get());
    if (code == CURLE_OK) return kFtpDone;
    // A cancelled transfer may end in any error once its sockets are cut.
    if (m_transfer &&
        (m_transfer->cancelled || (m_transfer->progress && m_transfer->progress->Cancelled())))
        return kFtpCancelled;
    m_lastError = m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code);
    // Only a local file that could not be read is blamed on this side.
    if (m_transfer && m_transfer->readFailed) return kFtpLocalReadFailed;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return m_answered ? kFtpStoppedAnswering : kFtpNoAnswer;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_SSL_CONNECT_ERROR:
            if (!m_answered) return kFtpClosedAtOnce;
            break;
        default:
            break;
    }
    switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_READ_ERROR:
            return failureCode;
        case CURLE_LOGIN_DENIED:
            return kFtpLoginRefused;
        case CURLE_REMOTE_ACCESS_DENIED:
            return kFtpFolderFailed;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
            return kFtpConnectFailed;
        case CURLE_USE_SSL_FAILED:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
            return kFtpNotSecure;
        default:
            return failureCode;
    }
}

int CFtpUploader::OpenAtRoot()
{
    Close();
    if (m_proxyMode < 0 || m_proxyMode > 2) return kFtpNoSession;
    m_curl = curl_easy_init();
    if (!m_curl) return kFtpNoSession;
    ApplyConnection();
    CURL* curl = Handle(m_curl);
    // Only the folder: libcurl logs in and enters it, and sends no file.
    const std::string url = UrlFor(CollapseSlashes(RootFolder()));
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return kFtpDone;
}

std::string CFtpUploader::RootFolder() const
{
    std::string root = m_serverRoot;
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}

int CFtpUploader::Connect(bool close, IFtpUploadProgress* progress)
{
    Transfer check;
    check.progress = progress;
    check.cutter = m_cutter.get();
    Transfer* const previous = m_transfer;
    if (progress) m_transfer = &check;
    struct Restore
    {
        CFtpUploader* self;
        Transfer* previous;
        ~Restore() { self->m_transfer = previous; }
    } restore{this, previous};
    if (const int opened = OpenAtRoot(); opened != kFtpDone) return opened;
    curl_easy_setopt(Handle(m_curl), CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(close ? CURLFTP_CREATE_DIR_NONE : CURLFTP_CREATE_DIR_RETRY));
    const int result = Perform(kFtpConnectFailed);
    if (result != kFtpDone || close) Drop();
    return result;
}

int CFtpUploader::Rename(const std::string& from, const std::string& to)
{
    if (const int opened = OpenAtRoot(); opened != kFtpDone) return opened;
    const std::string root = RootFolder();
    curl_slist* commands =
        curl_slist_append(nullptr, ("RNFR " + CollapseSlashes(root + from)).c_str());
    commands = curl_slist_append(commands, ("RNTO " + CollapseSlashes(root + to)).c_str());
    curl_easy_setopt(Handle(m_curl), CURLOPT_QUOTE, commands);
    const int result = Perform(kFtpRemoteWriteFailed);
    Close();
    curl_slist_free_all(commands);
    return result;
}

int CFtpUploader::Upload(IFtpUploadProgress& progress)
{
    // Sizes are summed in 64 bits: a gallery may well hold more than 4 GB.
    uint64_t total = 0;
    for (const std::string& file : m_files) {
        uint64_t size = 0;
        if (FileSize(file, size)) total += size;
    }
    m_unfinishedPart.clear();
    m_filesSent = 0;
    if (total == 0) return kFtpNothingToUpload;
    progress.Begin(total);

    Transfer transfer;
    transfer.progress = &progress;
    transfer.cutter = m_cutter.get();
    m_transfer = &transfer;
    struct Reset
    {
        CFtpUploader* self;
        ~Reset()
        {
            // Closed while the transfer is still known, so that a cancel ends the goodbye.
            self->Close();
            self->m_transfer = nullptr;
        }
    } reset{this};

    if (progress.Cancelled()) return kFtpCancelled;
    const int connected = Connect(false);
    if (connected != kFtpDone) return connected;
    // The files go over a connection of their own: after the folder check libcurl's state of
    // a TLS connection does not carry on to a transfer (it reads the answer to PROT as the one
    // to PASV).
    Drop();
    m_curl = curl_easy_init();
    if (!m_curl) return kFtpNoSession;
    ApplyConnection();
    CURL* curl = Handle(m_curl);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Transfer::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    // libcurl enters each folder of the path, so that the rename after a transfer names the
    // files within the folder they lie in.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    struct QuoteList
    {
        curl_slist* list = nullptr;
        ~QuoteList() { curl_slist_free_all(list); }
    };

    for (const std::string& file : m_files) {
        if (progress.Cancelled()) return kFtpCancelled;
        progress.File(file);
        uint64_t size = 0;
        std::FILE* local = FileSize(file, size) ? platform::OpenRegularFile(file) : nullptr;
        if (!local) {
            m_lastError = "cannot read " + file;
            return kFtpLocalReadFailed;
        }
        transfer.file = local;
        transfer.readFailed = false;
        const bool ascii = m_transferMode == kFtpTransferAscii ||
                           (m_transferMode == kFtpTransferByExtension && IsAsciiFile(file));
        // Each file is sent under a temporary name beside its own and renamed once the server
        // has all of it: an upload that is cancelled or breaks off never leaves part of a file
        // under the name a web page links to.
        const std::string remote = RemotePath(file);
        const std::string name = FileNameOf(remote);
        if (name.find_first_of("\r\n") != std::string::npos) {
            std::fclose(local);
            transfer.file = nullptr;
            m_lastError = "a line break in the file name " + file;
            return kFtpRemoteWriteFailed;
        }
        const std::string part = PartName(name);
        const std::string url = UrlFor(remote.substr(0, remote.size() - name.size()) + part);
        QuoteList rename;
        rename.list = curl_slist_append(rename.list, ("RNFR " + part).c_str());
        rename.list = curl_slist_append(rename.list, ("RNTO " + name).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, rename.list);
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        m_unfinishedPart = remote.substr(0, remote.size() - name.size()) + part;
        int result = Perform(kFtpRemoteWriteFailed);
        curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
        std::fclose(local);
        transfer.file = nullptr;
        if (transfer.readFailed) result = kFtpLocalReadFailed;
        if (result != kFtpDone) return result;
        m_unfinishedPart.clear();
        transfer.sentBefore += size;
        ++m_filesSent;
        progress.Sent(transfer.sentBefore);
    }
    // The files are all there: what is left is the goodbye, and the upload is done whatever
    // becomes of it.
    progress.Closing();
    Close();
    return kFtpDone;
}

void CFtpUploader::Drop()
{
    m_cutter->CutAll();
    Close();
}

void CFtpUploader::Close()
{
    // libcurl says goodbye and waits for the answer inside the clean-up, where no callback of
    // ours runs: the progress's cancel is read beside it and cuts the connection. A goodbye
    // that fails is no error to libcurl.
    std::optional<CCurlCancelWatch> watch;
    if ((m_curl || m_multi) && m_transfer && m_transfer->progress) {
        IFtpUploadProgress* progress = m_transfer->progress;
        watch.emplace([progress] { return progress->Cancelled(); }, *m_cutter);
    }
    if (m_curl) curl_easy_cleanup(Handle(m_curl));
    m_curl = nullptr;
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    m_multi = nullptr;
}
