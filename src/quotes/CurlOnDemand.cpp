// libcurl, loaded by the first fetch rather than at the program's start. Every libcurl function
// the program calls is forwarded here; a new one needs its line, or the link fails.
#include "base/LibraryOnDemand.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {

kursofon::LibraryOnDemand libcurl("libcurl.so.4");

} // namespace

KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLcode, curl_global_init, (long flags), (flags))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURL*, curl_easy_init, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libcurl, void, curl_easy_cleanup, (CURL * handle), (handle))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLcode, curl_easy_perform, (CURL * handle), (handle))
KURSOFON_FORWARD_ON_DEMAND(libcurl, const char*, curl_easy_strerror, (CURLcode code), (code))
KURSOFON_FORWARD_ON_DEMAND(libcurl, curl_slist*, curl_slist_append,
                           (curl_slist * list, const char* text), (list, text))
KURSOFON_FORWARD_ON_DEMAND(libcurl, void, curl_slist_free_all, (curl_slist * list), (list))

// The two with a variable argument take exactly one, whose type libcurl's own rule gives: by the
// option's number for curl_easy_setopt, always a pointer for curl_easy_getinfo.
extern "C" __attribute__((visibility("hidden"))) CURLcode curl_easy_setopt(CURL* handle,
                                                                           CURLoption option, ...) {
    using Function = CURLcode (*)(CURL*, CURLoption, ...);
    static const auto function = libcurl.Get<Function>("curl_easy_setopt");
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = function(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = function(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = function(handle, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = function(handle, option, va_arg(arguments, curl_off_t));
    else
        result = function(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

extern "C" __attribute__((visibility("hidden"))) CURLcode curl_easy_getinfo(CURL* handle,
                                                                            CURLINFO info, ...) {
    using Function = CURLcode (*)(CURL*, CURLINFO, ...);
    static const auto function = libcurl.Get<Function>("curl_easy_getinfo");
    va_list arguments;
    va_start(arguments, info);
    void* target = va_arg(arguments, void*);
    va_end(arguments);
    return function(handle, info, target);
}
