#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kursofon {

// Fetches address with an HTTP GET and returns the whole body, byte for byte, whatever the
// status. Throws Exception when no answer can be had or the transfer breaks off.
std::string DownloadText(const std::string& address);

// The same, with the body appended straight onto the end of target, so that a second file joins
// the first without a copy of either. When it throws, target holds what it held before.
void DownloadTextInto(const std::string& address, std::string& target);

// How long a fetch waits, and how much it takes in: no server can make it grow or block without
// end. A body, or an announced length, above maxBodyBytes breaks the transfer, and so does a
// transfer that lasts longer than whole, however steadily bytes arrive.
struct FetchTimeouts {
    std::chrono::milliseconds connect{30'000};
    // Not one byte received for this long, once the request has gone out.
    std::chrono::milliseconds silence{60'000};
    // The whole fetch: connecting, redirects, the head and the body. Two files in one cycle then
    // take at most ten minutes, the shortest poll period, while the window waits for them.
    std::chrono::milliseconds whole{5 * 60'000};
    // Ten times the largest trading day the benchmarks assume (100 MB), yet two such bodies still
    // fit in a desktop's memory: a runaway or endless body stops here instead of filling it.
    std::size_t maxBodyBytes = std::size_t{1} << 30;
};

// DownloadText and DownloadTextInto with other limits than the program's own; for tests that
// cannot wait a minute or send a gigabyte.
std::string DownloadText(const std::string& address, const FetchTimeouts& timeouts);
void DownloadTextInto(const std::string& address, std::string& target,
                      const FetchTimeouts& timeouts);

} // namespace kursofon
