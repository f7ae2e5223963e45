// The network transfer library's functions that uploads, mail and web requests call.
// The header's type-checking wrappers of the variadic functions are for callers; here the
// functions themselves are defined.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "platform/ondemand/OnDemandEntry.h"

LUMBRA_ON_DEMAND(TransferLibrary, CURLcode, curl_global_init, (long flags), (flags),
                 CURLE_FAILED_INIT)
LUMBRA_ON_DEMAND(TransferLibrary, CURL*, curl_easy_init, (void), (), nullptr)
LUMBRA_ON_DEMAND(TransferLibrary, void, curl_easy_cleanup, (CURL * curl), (curl), )
LUMBRA_ON_DEMAND(TransferLibrary, CURLcode, curl_easy_perform, (CURL * curl), (curl),
                 CURLE_FAILED_INIT)
LUMBRA_ON_DEMAND(TransferLibrary, const char*, curl_easy_strerror, (CURLcode code), (code),
                 "the transfer library cannot be loaded")
LUMBRA_ON_DEMAND(TransferLibrary, CURLM*, curl_multi_init, (void), (), nullptr)
LUMBRA_ON_DEMAND(TransferLibrary, CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi),
                 CURLM_BAD_HANDLE)
LUMBRA_ON_DEMAND(TransferLibrary, CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* curl),
                 (multi, curl), CURLM_BAD_HANDLE)
LUMBRA_ON_DEMAND(TransferLibrary, CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* curl),
                 (multi, curl), CURLM_BAD_HANDLE)
LUMBRA_ON_DEMAND(TransferLibrary, CURLMcode, curl_multi_perform, (CURLM * multi, int* running),
                 (multi, running), CURLM_BAD_HANDLE)
LUMBRA_ON_DEMAND(TransferLibrary, CURLMcode, curl_multi_poll,
                 (CURLM * multi, struct curl_waitfd extra[], unsigned int count, int timeout,
                  int* found),
                 (multi, extra, count, timeout, found), CURLM_BAD_HANDLE)
LUMBRA_ON_DEMAND(TransferLibrary, CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left),
                 (multi, left), nullptr)
LUMBRA_ON_DEMAND(TransferLibrary, struct curl_slist*, curl_slist_append,
                 (struct curl_slist * list, const char* text), (list, text), nullptr)
LUMBRA_ON_DEMAND(TransferLibrary, void, curl_slist_free_all, (struct curl_slist * list), (list), )

// The option's number says the type of its one value, as the library reads it: a long below
// the object options, a pointer (data, text, list or callback data) up to the function options,
// a function, a file offset, and a blob's address above.
extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    using Entry = CURLcode (*)(CURL*, CURLoption, ...);
    static const auto entry =
        reinterpret_cast<Entry>(platform::TransferLibrary().Find("curl_easy_setopt"));
    if (!entry) return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, option);
    CURLcode result = CURLE_FAILED_INIT;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = entry(curl, option, va_arg(values, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = entry(curl, option, va_arg(values, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = entry(curl, option, va_arg(values, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = entry(curl, option, va_arg(values, curl_off_t));
    } else {
        result = entry(curl, option, va_arg(values, void*));
    }
    va_end(values);
    return result;
}

// Every item is answered into the one variable whose address follows.
extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    using Entry = CURLcode (*)(CURL*, CURLINFO, ...);
    static const auto entry =
        reinterpret_cast<Entry>(platform::TransferLibrary().Find("curl_easy_getinfo"));
    if (!entry) return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, info);
    void* answer = va_arg(values, void*);
    va_end(values);
    return entry(curl, info, answer);
}
