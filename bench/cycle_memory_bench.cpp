// The poll cycle's peak memory: two files of 10 MiB and of 100 MiB each, served by the tests'
// HTTP server standing as the proxy for the newspaper's address. Prints the rise of the peak
// resident size (VmHWM) over the size just before the cycle, as a multiple of the raw data the
// cycle keeps, for the program's cycle (the shares file fetched straight onto the end of the raw
// data) and, for comparison, for the former way (the shares file fetched apart, then appended).
//
// Also measured: a large contracts file with a small shares file, and both files sent chunked,
// without an announced length.
//
// Each figure is taken in a fresh process of its own, so that what the allocator kept from an
// earlier measurement cannot hide or add a peak. The first cycle starts with empty raw data; the
// next one starts holding the first one's, as every later cycle of the program does.
//
// Target: the program's first cycle at most 1.15 x the data kept.
//
//   cycle_memory_bench

#include "ProcessMemory.h"
#include "quotes/DataAddresses.h"
#include "quotes/DateStamp.h"
#include "quotes/FetchQuoteReport.h"
#include "quotes/QuoteReport.h"
#include "quotes/RawData.h"
#include "support/HttpServer.h"
#include "web/DownloadText.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

using kursofon::bench::ResetPeak;
using kursofon::bench::StatusBytes;

namespace {

using kursofon::RawData;
using Tickers6 = std::array<std::string, 6>;

constexpr std::size_t kMiB = 1024 * 1024;
const Tickers6 kTickers = {"FW20Z26", "KGHM", "PKOBP", "PKNORLEN", "CDPROJEKT", "ALLEGRO"};

// A trading day's worth of quote lines, cycling through the symbols, of about `bytes` bytes.
std::string MakeFile(std::size_t bytes, std::string_view stamp) {
    std::string text;
    text.reserve(bytes + 64);
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        text += kTickers[line % kTickers.size()];
        text += ",1,";
        text += stamp;
        text += "," + std::to_string(90000 + line % 80000) + "," + std::to_string(100 + line % 97) +
                "." + std::to_string(line % 10) + "," + std::to_string(line % 5000) + "\r\n";
    }
    return text;
}

// The rise of the peak resident size over the size before cycle, as a multiple of the data kept.
double PeakOverKept(const std::function<void()>& cycle, const RawData& raw) {
    if (!ResetPeak())
        throw std::runtime_error("cannot reset the peak through /proc/self/clear_refs");
    const std::size_t idle = StatusBytes("VmRSS");
    cycle();
    const std::size_t peak = StatusBytes("VmHWM");
    return static_cast<double>(peak - idle) / static_cast<double>(raw.Text().size());
}

// How the cycles used to join the two files: the shares file's body apart, then appended.
void FormerCycle(RawData& raw) {
    raw.SetText(kursofon::DownloadText(kursofon::ContractsFileAddress(kursofon::DateStamp())));
    raw.Append(kursofon::DownloadText(kursofon::SharesFileAddress(kursofon::DateStamp())));
    kursofon::CleanReport(kursofon::BuildReport(raw, kTickers), kursofon::DateStamp());
}

// The files of one measurement.
struct Day {
    std::size_t contractsMiB;
    std::size_t sharesMiB;
    bool chunked; // no announced length: the data grows as it comes
};

// One measurement, in this process: two cycles, printed as one line.
int Measure(const Day& day, bool former) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        unsetenv(name);
    const std::string stamp = kursofon::DateStamp();
    kursofon::test::HttpServer server;
    server.Route(kursofon::ContractsFileAddress(stamp),
                 kursofon::test::Response{.body = MakeFile(day.contractsMiB * kMiB, stamp),
                                          .chunked = day.chunked});
    server.Route(kursofon::SharesFileAddress(stamp),
                 kursofon::test::Response{.body = MakeFile(day.sharesMiB * kMiB, stamp),
                                          .chunked = day.chunked});
    server.Route("/warm-up", kursofon::test::Response{.body = "x"});
    // The library's one-time set-up and the server's first thread before any figure.
    kursofon::DownloadText(server.Url("/warm-up"));
    setenv("http_proxy", server.Url("").c_str(), 1);

    RawData raw;
    const auto cycle = [&] {
        if (former)
            FormerCycle(raw);
        else
            kursofon::FetchQuoteReport(raw, kTickers);
    };
    const double first = PeakOverKept(cycle, raw);
    const double next = PeakOverKept(cycle, raw);
    if (kursofon::DateStamp() != stamp)
        throw std::runtime_error("the day changed during the measurement; run it again");
    const std::string files = std::to_string(day.contractsMiB) + " + " +
                              std::to_string(day.sharesMiB) + " MiB" +
                              (day.chunked ? ", chunked" : "");
    std::printf("%-22s %-30s first cycle %.2f x kept, next cycle %.2f x kept\n", files.c_str(),
                former ? "former (apart, then appended)" : "program (appended in place)", first,
                next);
    return 0;
}

void RunMeasurement(const std::string& self, const Day& day, bool former) {
    std::vector<std::string> arguments = {
        self, std::to_string(day.contractsMiB), std::to_string(day.sharesMiB),
        day.chunked ? "chunked" : "announced", former ? "former" : "program"};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start a measurement");
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a measurement failed");
}

} // namespace

int main(int argc, char** argv) try {
    if (argc == 5)
        return Measure(
            {std::stoul(argv[1]), std::stoul(argv[2]), std::string(argv[3]) == "chunked"},
            std::string(argv[4]) == "former");
    std::printf("peak resident size over the size before the cycle, per byte of raw data kept\n");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::vector<Day> days = {
        {10, 10, false},
        {100, 100, false},
        {180, 20, false}, // a large first file: its room must grow for the second
        {100, 100, true},
    };
    for (const Day& day : days)
        for (const bool former : {false, true})
            RunMeasurement(self, day, former);
    std::printf("target: the program's first cycle at most 1.15 x kept\n");
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "cycle_memory_bench: %s\n", error.what());
    return 1;
}
