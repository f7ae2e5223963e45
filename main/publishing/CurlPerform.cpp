#include "main/publishing/CurlPerform.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
            if (++turnsAfterCancel > 3) {
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            continue;
        }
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
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool over = false;
    std::thread watcher;
    if (cutter)
        watcher = std::thread([&] {
            std::unique_lock lock(watchLock);
            while (!watchWake.wait_for(lock, std::chrono::milliseconds(50), [&] { return over; }))
                if (cancelled()) {
                    cutter->CutAll();
                    return;
                }
        });
    const CURLcode code = PerformTurns(multi, curl, cancelled, raiseCancel);
    if (watcher.joinable()) {
        {
            std::lock_guard lock(watchLock);
            over = true;
        }
        watchWake.notify_all();
        watcher.join();
    }
    return code;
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
        std::lock_guard lock(cutter->m_lock);
        cutter->m_open.erase(socket);
    }
    return ::close(socket);
}
