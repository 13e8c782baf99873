#pragma once

#include <curl/curl.h>

namespace kursofon {

// libcurl is loaded by the first fetch: CurlOnDemand.cpp forwards its functions under their own
// names. curl_easy_setopt and curl_easy_getinfo take a variable argument after an enum, which C++
// cannot forward, so the program calls them through EasySetopt and EasyGetinfo instead, with the
// argument in its own type. Each throws Exception when libcurl cannot be loaded.
using EasySetoptFunction = CURLcode (*)(CURL*, CURLoption, ...);
using EasyGetinfoFunction = CURLcode (*)(CURL*, CURLINFO, ...);
EasySetoptFunction LoadedEasySetopt();
EasyGetinfoFunction LoadedEasyGetinfo();

template <typename Value> CURLcode EasySetopt(CURL* handle, CURLoption option, Value value) {
    return LoadedEasySetopt()(handle, option, value);
}

template <typename Target> CURLcode EasyGetinfo(CURL* handle, CURLINFO info, Target* target) {
    return LoadedEasyGetinfo()(handle, info, target);
}

} // namespace kursofon
