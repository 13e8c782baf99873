#pragma once

#include <chrono>
#include <string>

namespace kursofon {

// Fetches address with an HTTP GET and returns the whole body, byte for byte, whatever the
// status. Throws Exception when no answer can be had or the transfer breaks off.
std::string DownloadText(const std::string& address);

// How long a fetch waits: for a connection, and for the next byte once the answer has begun.
struct FetchTimeouts {
    std::chrono::milliseconds connect{30'000};
    std::chrono::seconds silence{60};
};

// DownloadText with other waits than the program's own; for tests that cannot wait a minute.
std::string DownloadText(const std::string& address, const FetchTimeouts& timeouts);

} // namespace kursofon
