// Running one libcurl transfer so that a cancel takes effect at once: the publishing clients
// (FTP, SMTP) drive their transfers through this loop rather than curl_easy_perform, whose
// waits last up to a second.
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

// Starts libcurl once for the process: its global start is not safe to race with another
// thread's first use.
void StartCurlOnce();

// The sockets libcurl opens for one handle, so that a cancel can cut them at once. Once a
// transfer has been aborted, libcurl still waits for the server's word on the control
// connection in steps of a second (the end of an FTP transfer), and such a wait blocks inside
// libcurl, out of reach of its callbacks; a busy server would hold a cancel that long. Cutting
// the sockets ends every such wait at once. Install it on the handle before its first transfer
// and keep it as long as the handle keeps its connections.
class CCurlSocketCutter
{
public:
    void Install(CURL* curl);
    // Shuts every socket of the handle down for reading and writing; libcurl then meets their
    // end at its next turn and gives up the connection.
    void CutAll();

private:
    static curl_socket_t Open(void* self, curlsocktype purpose, struct curl_sockaddr* address);
    static int Close(void* self, curl_socket_t socket);

    std::mutex m_lock;
    std::set<curl_socket_t> m_open;
};

// Reads cancelled on a thread of its own, ten times a second or more, while a wait blocks inside
// libcurl out of reach of any callback (the end of an FTP transfer, the answer to the goodbye
// when a connection is closed), and cuts the sockets of the cutter once it says true, which ends
// such a wait at once. It stops when destroyed. cancelled must be safe to call from that thread.
class CCurlCancelWatch
{
public:
    CCurlCancelWatch(std::function<bool()> cancelled, CCurlSocketCutter& cutter);
    ~CCurlCancelWatch();
    CCurlCancelWatch(const CCurlCancelWatch&) = delete;
    CCurlCancelWatch& operator=(const CCurlCancelWatch&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_over = false;
    std::thread m_thread;
};

// Runs the transfer of curl, already added to multi, until it ends, reading cancelled at least
// ten times a second (also while the server keeps the socket full or says nothing). Once it
// says true, raiseCancel runs, after which the transfer's own callbacks must abort it: libcurl
// gets a few more turns for that, so the transfer ends as aborted and the connection is dropped
// at once, where a transfer merely taken away would be closed politely, waiting for the
// server's answer to QUIT. The result is then CURLE_ABORTED_BY_CALLBACK at the latest. curl is
// removed from multi before the return.
// Some of libcurl's waits block inside a turn (the end of an FTP transfer waits for the
// server's word in steps of a second): with a cutter, a watcher thread reads cancelled as well
// and cuts the handle's sockets, which ends such a wait at once. cancelled must then be safe to
// call from another thread.
CURLcode PerformCancellable(CURLM* multi, CURL* curl, const std::function<bool()>& cancelled,
                            const std::function<void()>& raiseCancel,
                            CCurlSocketCutter* cutter = nullptr);
