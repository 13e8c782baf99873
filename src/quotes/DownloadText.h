#pragma once

#include <string>

namespace kursofon {

// Fetches address with an HTTP GET and returns the whole body, byte for byte, whatever the
// status. Throws Exception when no answer can be had or the transfer breaks off.
std::string DownloadText(const std::string& address);

} // namespace kursofon
