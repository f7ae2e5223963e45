#include "main/publishing/CurlPerform.h"

#include <mutex>

void StartCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLcode PerformCancellable(CURLM* multi, CURL* curl, const std::function<bool()>& cancelled,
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
