// DownloadText against the curl command-line tool: both fetch the same 100 MB body from the same
// loopback server, in alternating order over several rounds. Prints the median time ratio and
// DownloadText's peak memory as a multiple of the body's size.

#include "ProcessMemory.h"
#include "support/HttpServer.h"
#include "web/DownloadText.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Handed to posix_spawnp, so curl inherits this process's environment, including the proxy
// variables that main removes.
extern char** environ;

using kursofon::bench::ResetPeak;
using kursofon::bench::StatusBytes;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodyBytes = 100 * 1024 * 1024;
constexpr int kRounds = 7;

// Fills the body with characters from '0' to 'z' by a fixed formula, so every run sends the same
// bytes. The i / 4093 term shifts the 75-byte pattern: byte 0 is '0', byte 4093 is (28651 + 1) %
// 75 = 2, so '2'. A piece lost or misplaced in transit is thus likely to show in the comparison.
std::string MakeBody() {
    std::string body(kBodyBytes, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('0' + (i * 7 + i / 4093) % 75);
    return body;
}

double Seconds(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void RunCurlTool(const std::string& url) {
    std::vector<std::string> arguments = {"curl", "-s", "-o", "/dev/null", url};
    std::vector<char*> argv;
    // argv points into the strings of arguments, which must stay unchanged until the spawn; the
    // null pointer marks the end of the list.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start curl (Debian package curl)");
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("curl failed");
}

// Takes a copy, so sorting leaves the caller's round order alone. The list must not be empty; with
// 7 rounds the result is element 3 of the sorted values.
double Median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main() try {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);

    const std::string body = MakeBody();
    kursofon::test::HttpServer server;
    server.Route("/body", kursofon::test::Response{.body = body});
    const std::string url = server.Url("/body");

    // Peak memory: the rise of this process's peak resident size over its size before the call.
    const bool peakReset = ResetPeak();
    // Read after the reset and with body already built, so the body's own 100 MiB belongs to the
    // baseline and not to the rise.
    const std::size_t residentBefore = StatusBytes("VmRSS");
    {
        const std::string text = kursofon::DownloadText(url);
        if (text != body) {
            std::fprintf(stderr, "DownloadText returned %zu bytes, not the body\n", text.size());
            return 1;
        }
    }
    // The text is already freed here, but VmHWM keeps the highest size reached, so the download
    // still counts.
    const std::size_t peakRise = StatusBytes("VmHWM") - residentBefore;

    std::vector<double> ours, tool;
    for (int round = 0; round < kRounds; ++round) {
        // text outlives the timed call, so neither freeing it nor checking its size adds to the
        // time.
        const auto timeOurs = [&] {
            std::string text;
            ours.push_back(Seconds([&] { text = kursofon::DownloadText(url); }));
            if (text.size() != body.size())
                throw std::runtime_error("short body");
        };
        // Curl's figure includes starting the process and waiting for its exit.
        const auto timeTool = [&] { tool.push_back(Seconds([&] { RunCurlTool(url); })); };
        // DownloadText goes first in rounds 0, 2, 4 and 6, curl in the other three, so neither
        // always gains from running second.
        if (round % 2 == 0)
            timeOurs(), timeTool();
        else
            timeTool(), timeOurs();
        std::printf("round %d: DownloadText %.1f ms, curl %.1f ms\n", round + 1, ours.back() * 1000,
                    tool.back() * 1000);
    }

    // A ratio of two medians, not a median of per-round ratios: 55 ms against 50 ms gives 1.10.
    const double ratio = Median(ours) / Median(tool);
    const double peak = static_cast<double>(peakRise) / static_cast<double>(body.size());
    std::printf("body: %zu bytes, %d rounds\n", body.size(), kRounds);
    std::printf("median time: DownloadText %.1f ms, curl %.1f ms\n", Median(ours) * 1000,
                Median(tool) * 1000);
    std::printf("time ratio DownloadText/curl: %.2f (target at most 1.10)\n", ratio);
    std::printf("peak memory of DownloadText: %.2f x body (target at most 1.30)%s\n", peak,
                peakReset ? "" : " [peak could not be reset: figure is an upper bound]");
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "download_bench: %s\n", error.what());
    return 1;
}
