// The one FTP client of the program: copies a list of local files to an FTP server below a
// folder there (the server root), recreating their folders relative to a local base folder.
// It speaks FTP through libcurl, encrypted with explicit TLS (AUTH TLS) and the server's
// certificate checked; plain FTP only when the caller allows it and the server offers nothing
// better. It knows nothing of settings or windows: the caller gives every value, and follows
// the upload (and may cancel it) through IFtpUploadProgress. Its calls block on the network:
// run them on a worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What Connect and Upload return.
enum FtpResult : int
{
    kFtpDone = 0,
    // The listed files that can be measured hold no bytes (Upload only).
    kFtpNothingToUpload = 1,
    kFtpCancelled = 2,
    // No session could be made (a proxy mode other than 0, 1 or 2, or libcurl failed).
    kFtpNoSession = 3,
    // The server could not be reached.
    kFtpConnectFailed = 4,
    kFtpLoginRefused = 5,
    // The server root, or the folder of a file, can be neither entered nor created.
    kFtpFolderFailed = 6,
    kFtpLocalReadFailed = 8,
    // A remote file could not be created or written (a full server included).
    kFtpRemoteWriteFailed = 9,
    // The server offers no encryption (and plain FTP is not allowed), or its certificate was
    // refused.
    kFtpNotSecure = 10,
    // The server took the connection and said nothing within the wait.
    kFtpNoAnswer = 11,
    // The server answered at first, then said nothing more (or took no more data) within the
    // wait.
    kFtpStoppedAnswering = 12,
    // The server ended the connection before it said anything.
    kFtpClosedAtOnce = 13,
};

// The text id of the message that tells the user what a result of Connect, Upload or Rename
// means (IDS_FTP_UPLOAD_FAILED for a failure without words of its own).
uint32_t FtpResultTextId(int result);

// How files are sent: 0 by extension (texts in ASCII, the rest binary), 1 all in ASCII, any
// other value all binary.
enum FtpTransferMode : int
{
    kFtpTransferByExtension = 0,
    kFtpTransferAscii = 1,
    kFtpTransferBinary = 2,
};

// Follows an upload from the uploader's thread.
class CCurlSocketCutter;

class IFtpUploadProgress
{
public:
    virtual ~IFtpUploadProgress() = default;
    // Before connecting: the bytes the upload will send.
    virtual void Begin(uint64_t totalBytes) = 0;
    // The file that goes now (its local path).
    virtual void File(const std::string& path) = 0;
    // The bytes sent so far, of all files.
    virtual void Sent(uint64_t bytes) = 0;
    // Read often (at least every second, also while waiting for the server): true ends the
    // upload with kFtpCancelled. Once Closing has been called it only ends the wait.
    virtual bool Cancelled() = 0;
    // Every file is on the server under its own name; the connection is being closed, and the
    // server's answer to the goodbye may be slow to come or never come. The upload is complete
    // whatever follows: a cancel, or the server's silence until the wait runs out, ends that
    // wait and the upload still counts as done.
    virtual void Closing() {}
};

class CFtpUploader
{
public:
    // A certificate authority the uploads trust besides the system's: the tests' loopback
    // server signs its own certificate. Read from this environment variable, which only tests
    // set.
    static constexpr const char* kExtraCaVariable = "LUMBRA_FTP_CA_FILE";

    CFtpUploader();
    ~CFtpUploader();
    CFtpUploader(const CFtpUploader&) = delete;
    CFtpUploader& operator=(const CFtpUploader&) = delete;

    // Proxy mode: 0 the desktop's proxy settings (the proxy environment variables), 1 the
    // named proxy, 2 direct.
    void SetProxy(int mode, const std::string& proxy);
    // An empty user logs in anonymously; the password is used only with a user.
    void SetServer(const std::string& server, int port, const std::string& user,
                   const std::string& password, const std::string& serverRoot);
    void SetPassive(bool passive);
    // Whether a server without encryption may be used in plain FTP.
    void SetAllowPlain(bool allow);
    // Bounds every wait for the server (connecting, each answer, a stalled transfer).
    void SetTimeout(int milliseconds);
    // The files to send (local paths as the file system gave them), the local folder whose
    // structure is reproduced below the server root, and the transfer mode. The server root
    // is made to end with "/" (an empty one becomes "/").
    void SetFiles(const std::vector<std::string>& files, const std::string& localBase,
                  int transferMode);

    // Connects, logs in and enters the server root. Without the close flag a missing server
    // root is created and the connection stays open for the files; with it, nothing is created
    // and the connection is dropped after the check, as after a failure: the check is over, and
    // a server's slow goodbye has no say in it.
    // A cancel read from progress (when given) ends the attempt within a second.
    int Connect(bool close, IFtpUploadProgress* progress = nullptr);
    // Connects and sends every file in list order, creating the folders they need. Each file
    // goes under a temporary hidden name (".<name>.lumbra-part") in its folder and is renamed
    // to its own name only once the server has all of it: after a cancel or a failure no
    // file is left cut short under its name (what was there before stays). Once every file is
    // there, progress hears Closing and the upload is done (see there).
    int Upload(IFtpUploadProgress& progress);
    // Renames a file or folder below the server root (both paths relative to it), then closes
    // the connection.
    int Rename(const std::string& from, const std::string& to);
    // Closes the connection with the goodbye (QUIT), whose answer libcurl waits for, at most
    // as long as any other answer. While a progress follows the connection (Upload, and Connect
    // given one), its cancel ends that wait at once.
    void Close();

    // The server path of the temporary file of the transfer that Upload left unfinished (a
    // cancel or a failure while a file was being sent): what had arrived of that file may
    // stay there under this name until the file is sent again. Empty when no transfer was cut.
    const std::string& UnfinishedPart() const { return m_unfinishedPart; }

    // How many files the last Upload sent whole.
    size_t FilesSent() const { return m_filesSent; }

    // libcurl's description of the last failure, for the log.
    const std::string& LastError() const { return m_lastError; }

    // Where a local file goes: its path below the local base appended to the server root (a
    // file outside the base goes into the root under its own name), doubled "/" made one.
    std::string RemotePath(const std::string& file) const;
    // Whether the file goes in ASCII in mode kFtpTransferByExtension: its lower-cased
    // extension is one of the text types of the web (".html", ".css", ".js", ".txt", ...).
    static bool IsAsciiFile(const std::string& path);

private:
    void ApplyConnection();
    // A new session set up for the account, aimed at the server root without a transfer.
    int OpenAtRoot();
    // The server root ending with "/".
    std::string RootFolder() const;
    int Perform(int failureCode);
    // Ends a connection whose last answer is in without the goodbye: a server that leaves the
    // goodbye unanswered cannot hold a check that is over.
    void Drop();
    std::string UrlFor(const std::string& remotePath) const;

    std::string m_server = "ftp";
    int m_port = 21;
    std::string m_user;
    std::string m_password;
    int m_proxyMode = 0;
    int m_timeout = 10000;
    std::string m_proxy;
    bool m_passive = false;
    bool m_allowPlain = false;
    std::string m_serverRoot = "/";
    std::string m_localBase;
    std::string m_unfinishedPart;
    size_t m_filesSent = 0;
    std::vector<std::string> m_files;
    int m_transferMode = kFtpTransferByExtension;

    void* m_curl = nullptr;
    void* m_multi = nullptr;
    char m_errorBuffer[256] = {};
    // The server has said something on the connection in hand: a wait that runs out after that
    // is a server that stopped answering, not one that never did.
    bool m_answered = false;
    std::string m_lastError;
    // The transfer in hand, for libcurl's callbacks.
    struct Transfer;
    Transfer* m_transfer = nullptr;
    // Cuts the connection's sockets on a cancel, so that no wait for the server outlasts it.
    std::unique_ptr<CCurlSocketCutter> m_cutter;
};
