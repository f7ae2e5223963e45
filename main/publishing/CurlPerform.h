// Running one libcurl transfer so that a cancel takes effect at once: the publishing clients
// (FTP, SMTP) drive their transfers through this loop rather than curl_easy_perform, whose
// waits last up to a second.
#pragma once

#include <curl/curl.h>

#include <functional>

// Starts libcurl once for the process: its global start is not safe to race with another
// thread's first use.
void StartCurlOnce();

// Runs the transfer of curl, already added to multi, until it ends, reading cancelled at least
// ten times a second (also while the server keeps the socket full or says nothing). Once it
// says true, raiseCancel runs, after which the transfer's own callbacks must abort it: libcurl
// gets a few more turns for that, so the transfer ends as aborted and the connection is dropped
// at once, where a transfer merely taken away would be closed politely, waiting for the
// server's answer to QUIT. The result is then CURLE_ABORTED_BY_CALLBACK at the latest. curl is
// removed from multi before the return.
CURLcode PerformCancellable(CURLM* multi, CURL* curl, const std::function<bool()>& cancelled,
                            const std::function<void()>& raiseCancel);
