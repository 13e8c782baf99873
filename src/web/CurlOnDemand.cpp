// libcurl, loaded by the first fetch rather than at the program's start. Every libcurl function
// the program calls is forwarded here; a new one needs its line, or the link fails.
#include "web/CurlOnDemand.h"

#include "base/LibraryOnDemand.h"

namespace {

// Shared by the forwards and both lookups below, so they all resolve against one library. The 4 in
// the name is libcurl's ABI number, which the curl.h compiled against must match.
kursofon::LibraryOnDemand libcurl("libcurl.so.4");

} // namespace

// The parentheses keep a parameter list with commas as one macro argument; the second list passes
// the same names on, in the same order.
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLcode, curl_global_init, (long flags), (flags))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURL*, curl_easy_init, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libcurl, void, curl_easy_cleanup, (CURL * handle), (handle))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLcode, curl_easy_perform, (CURL * handle), (handle))
KURSOFON_FORWARD_ON_DEMAND(libcurl, const char*, curl_easy_strerror, (CURLcode code), (code))
KURSOFON_FORWARD_ON_DEMAND(libcurl, curl_slist*, curl_slist_append,
                           (curl_slist * list, const char* text), (list, text))
KURSOFON_FORWARD_ON_DEMAND(libcurl, void, curl_slist_free_all, (curl_slist * list), (list))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLM*, curl_multi_init, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* handle),
                           (multi, handle))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLMcode, curl_multi_remove_handle,
                           (CURLM * multi, CURL* handle), (multi, handle))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLMcode, curl_multi_perform, (CURLM * multi, int* running),
                           (multi, running))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLMcode, curl_multi_poll,
                           (CURLM * multi, curl_waitfd* extra, unsigned int count, int timeout,
                            int* ready),
                           (multi, extra, count, timeout, ready))
KURSOFON_FORWARD_ON_DEMAND(libcurl, CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left),
                           (multi, left))

namespace kursofon {

// Hands out the pointer rather than forwarding the call, so EasySetopt makes the variadic call
// itself and the value keeps its type: 1L arrives as the long that libcurl reads, where a plain 1
// would arrive as an int.
EasySetoptFunction LoadedEasySetopt() {
    // Looked up once, on the first call; if Get throws, the static stays unset and the next call
    // tries again.
    static const auto function = libcurl.Get<EasySetoptFunction>("curl_easy_setopt");
    return function;
}

EasyGetinfoFunction LoadedEasyGetinfo() {
    // The name is only a string, so the compiler cannot check it against the pointer type beside
    // it.
    static const auto function = libcurl.Get<EasyGetinfoFunction>("curl_easy_getinfo");
    return function;
}

} // namespace kursofon
