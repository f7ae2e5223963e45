// Publishing pictures as an album of a Zenphoto gallery that runs on the web space of the FTP
// account: the settings of the upload, the address of the gallery's administration page, and a
// client that talks to that page over HTTPS (plain HTTP only when the user typed an http
// address) and examines every answer. The client's calls block on the network: run them on a
// worker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "main/core/JpegOptions.h"

class CqvSerializer;

struct ZenphotoOptions
{
    static constexpr const char* kSection = "Zenphoto";
    // An earlier version kept the password here, scrambled; it is moved to the keyring once.
    static constexpr const char* kOldPasswordKey = "Password";

    std::string album;
    bool deleteAlbum = false;
    std::string folder;
    bool autoFolder = true;
    std::string description;
    int32_t imageSize = 800;
    bool sharpen = true;
    // The gallery's installation below the FTP account's root, and its path below the
    // account's web address.
    std::string ftpFolder = "zenphoto";
    std::string url = "zenphoto";
    std::string login = "admin";
    bool imageCollapsed = false;
    bool hostCollapsed = false;
    JpegOptions jpeg;

    void Bind(CqvSerializer& settings);
};

// The keyring's name for the gallery passwords, and the account of a user at a gallery.
inline constexpr const char* kZenphotoSecretService = "zenphoto";
std::string ZenphotoSecretAccount(const std::string& user, const std::string& adminAddress);
// The password an earlier version left in the settings, when there is one; and its removal.
std::optional<std::string> ReadOldZenphotoPassword();
void RemoveOldZenphotoPassword();

// The administration page: the account's web address (https:// added unless it names its own
// scheme), "/", the gallery's path and "/zen/admin.php".
std::string ZenphotoAdminAddress(const std::string& matchingUrl, const std::string& galleryPath);
// The folder name the gallery gets from an album title: lower case, blanks left out.
std::string ZenphotoFolderFromTitle(const std::string& title);
// A folder name the server can take as one folder below its albums: not empty, no "/", not
// "." or "..".
bool IsValidZenphotoFolder(const std::string& folder);
// A form value: letters and digits kept, a blank as "+", every other byte as "%" and two
// lower-case hex digits.
std::string ZenphotoFormValue(const std::string& text);

enum class ZenphotoStatus
{
    Done,
    // The gallery did not take the user name and password (or forgot the login).
    LoginRefused,
    // The album the request names does not exist on the gallery.
    AlbumMissing,
    // Any other error answer of the server.
    ServerError,
    // No connection (nothing listens, no such host) or a refused certificate.
    ConnectFailed,
    // The server took the connection and said nothing in time.
    NoAnswer,
    // The server answered at first (the start of TLS), then said nothing more in time.
    StoppedAnswering,
    // The server ended the connection before it said anything.
    ClosedAtOnce,
    Cancelled,
};

// How long a request waits for the gallery: for the connection, and for each sign of life of
// the server after it.
inline constexpr long kZenphotoWaitSeconds = 10;

struct ZenphotoAnswer
{
    ZenphotoStatus status = ZenphotoStatus::ConnectFailed;
    // The HTTP status, 0 without an answer.
    long code = 0;
    // libcurl's words for a failure without an answer.
    std::string error;
};

class CZenphotoClient
{
public:
    explicit CZenphotoClient(std::string adminAddress);
    ~CZenphotoClient();
    CZenphotoClient(const CZenphotoClient&) = delete;
    CZenphotoClient& operator=(const CZenphotoClient&) = delete;

    // Read while a request waits; true ends it as Cancelled within a moment.
    void SetCancel(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // Logs in; the gallery's cookies are kept (in memory only) for the later requests. A
    // login is taken when the gallery redirects to its administration page.
    ZenphotoAnswer Login(const std::string& user, const std::string& password);
    // Deletes the album of the folder; an album that is not there counts as deleted.
    ZenphotoAnswer DeleteAlbum(const std::string& folder);
    // Gives the album of the folder its title and description.
    ZenphotoAnswer SaveAlbum(const std::string& folder, const std::string& title,
                             const std::string& description);

private:
    ZenphotoAnswer Post(const std::string& address, const std::string& body);
    // libcurl's progress callback (its curl_off_t counts are 64-bit).
    static int WatchRequest(void* data, int64_t downloaded, int64_t, int64_t uploaded, int64_t);

    std::string m_admin;
    void* m_curl = nullptr;
    std::function<bool()> m_cancelled;
    char m_errorBuffer[256] = {};
    // The server said something during the request in hand.
    bool m_answered = false;
    // The request in hand, for libcurl's progress callback: the cancel, and when a byte last
    // went either way, so that a server that stops answering is given up after the one wait.
    struct Watch
    {
        const std::function<bool()>* cancelled = nullptr;
        int64_t lastBytes = -1;
        int64_t lastChangeMs = 0;
        bool silent = false;
    };
    Watch m_watch;
};
