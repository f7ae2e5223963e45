/*
 * Drives one transfer in short turns on the calling thread, reading the cancel between them. When
 * a cutter is given, a second thread reads the same cancel and shuts down the sockets the cutter
 * has recorded, which frees a turn that blocks inside libcurl. The cutter learns of the sockets
 * through libcurl's open and close callbacks, and its lock guards the set that both threads use.
 */
#include "main/publishing/CurlPerform.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

namespace {

CURLcode PerformTurns(CURLM* multi, CURL* curl, const std::function<bool()>& cancelled,
                      const std::function<void()>& raiseCancel)
{
    CURLcode code = CURLE_OK;
    int turnsAfterCancel = 0;
    for (bool finished = false; !finished;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) break;
        if (cancelled()) {
            raiseCancel();
            // The first cancel makes the counter 1 and allows another turn; at 4 the loop gives
            // up, so libcurl gets at most three turns to abort by itself. raiseCancel runs at each
            // pass and must bear being repeated.
            if (++turnsAfterCancel > 3) {
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            continue;
        }
        // Sleeps until a socket is ready or 100 ms have passed, which bounds the time between two
        // reads of cancelled.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, curl);
    return code;
}

}  // namespace

void StartCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLcode PerformCancellable(CURLM* multi, CURL* curl, const std::function<bool()>& cancelled,
                            const std::function<void()>& raiseCancel, CCurlSocketCutter* cutter)
{
    // The watcher for the waits that block inside a turn: it ends with the transfer.
    std::optional<CCurlCancelWatch> watch;
    if (cutter) watch.emplace(cancelled, *cutter);
    return PerformTurns(multi, curl, cancelled, raiseCancel);
}

CCurlCancelWatch::CCurlCancelWatch(std::function<bool()> cancelled, CCurlSocketCutter& cutter)
{
    m_thread = std::thread([this, cancelled = std::move(cancelled), &cutter] {
        std::unique_lock lock(m_lock);
        // A timeout returns false and leads to a read of cancelled; m_over returns true and ends
        // the loop. The lock is held during cancelled and CutAll, so the destructor waits for
        // them.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_over; }))
            if (cancelled()) {
                cutter.CutAll();
                return;
            }
    });
}

CCurlCancelWatch::~CCurlCancelWatch()
{
    {
        // Set under the lock, or the thread could miss the wake-up between testing m_over and
        // going to sleep.
        std::lock_guard lock(m_lock);
        m_over = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CCurlSocketCutter::Install(CURL* curl)
{
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &CCurlSocketCutter::Open);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &CCurlSocketCutter::Close);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
}

void CCurlSocketCutter::CutAll()
{
    std::lock_guard lock(m_lock);
    // Shut down but not closed: libcurl still owns the descriptors and closes them through Close.
    for (curl_socket_t socket : m_open) ::shutdown(socket, SHUT_RDWR);
}

curl_socket_t CCurlSocketCutter::Open(void* self, curlsocktype, struct curl_sockaddr* address)
{
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket == CURL_SOCKET_BAD) return socket;
    auto* cutter = static_cast<CCurlSocketCutter*>(self);
    std::lock_guard lock(cutter->m_lock);
    cutter->m_open.insert(socket);
    return socket;
}

int CCurlSocketCutter::Close(void* self, curl_socket_t socket)
{
    auto* cutter = static_cast<CCurlSocketCutter*>(self);
    {
        // Forgotten before it is closed, since the system may reuse the number at once and CutAll
        // would then hit a foreign socket.
        std::lock_guard lock(cutter->m_lock);
        cutter->m_open.erase(socket);
    }
    return ::close(socket);
}
