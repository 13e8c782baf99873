// The cycle's processing after the downloads (scan, report, clean-up) on a generated trading day
// of 10 MB and 100 MB, against `LC_ALL=C grep -F -c` with the same six symbols on the same file.
//
//   scan_bench [rounds]
//
// Targets: (a) six symbols that trade until the close: at most 0.01 of grep's time at 100 MB,
// and no slower at 100 MB than at 10 MB; (b) one of the six absent, which costs a full pass:
// at least 8 GB/s and at most 0.15 of grep's time.

#include "quotes/QuoteReport.h"
#include "quotes/RawData.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kursofon {
namespace {

using Tickers6 = std::array<std::string, 6>;
using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view stamp = "20261215";

// The six most active shares, which trade until the close.
const Tickers6 busiest = {"KGHM", "PKOBP", "PZU", "PKNORLEN", "CDPROJEKT", "ALLEGRO"};
// Not traded on the generated day.
constexpr std::string_view absent = "BOGDANKA";

struct Day {
    std::string contracts, shares;
    std::size_t lines = 0;
};

// Lines of the form "KGHM,1,20261215,093015,123.45,1000" in time order from 09:00 to 17:00,
// symbols drawn with Zipf weights so that a few trade often and most seldom.
std::string TradingDay(const std::vector<std::string>& symbols, std::size_t bytes,
                       std::mt19937& random, std::size_t& lines) {
    std::vector<double> weights;
    for (std::size_t rank = 1; rank <= symbols.size(); ++rank)
        weights.push_back(1.0 / static_cast<double>(rank));
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<int> cents(100, 99999);
    std::uniform_int_distribution<int> volume(1, 5000);

    constexpr std::size_t typicalLine = 38;
    const std::size_t expectedLines = bytes / typicalLine;
    constexpr int open = 9 * 3600;
    constexpr int session = 8 * 3600;
    std::string text;
    text.reserve(bytes + 64);
    char line[128];
    for (std::size_t n = 0; text.size() < bytes; ++n) {
        const int second =
            open + static_cast<int>(std::min<std::size_t>(n * session / expectedLines, session));
        const int price = cents(random);
        const int length =
            std::snprintf(line, sizeof line, "%s,1,%s,%02d%02d%02d,%d.%02d,%d\r\n",
                          symbols[pick(random)].c_str(), std::string(stamp).c_str(), second / 3600,
                          second / 60 % 60, second % 60, price / 100, price % 100, volume(random));
        text.append(line, static_cast<std::size_t>(length));
        ++lines;
    }
    return text;
}

Day GenerateDay(std::size_t bytes) {
    std::mt19937 random(static_cast<unsigned>(bytes));
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::uniform_int_distribution<int> nameLength(3, 7);

    std::vector<std::string> shares(busiest.begin(), busiest.end());
    while (shares.size() < 300) {
        std::string name;
        for (int i = nameLength(random); i > 0; --i)
            name += static_cast<char>(letter(random));
        if (std::find(shares.begin(), shares.end(), name) == shares.end())
            shares.push_back(name);
    }
    std::vector<std::string> contracts;
    for (const char* underlying : {"FW20", "FKGH", "FPKO", "FPZU", "FPKN", "FCDR", "FALE"})
        for (const char* expiry : {"H27", "M27", "U27", "Z26"})
            contracts.push_back(std::string(underlying) + expiry + "20");

    Day day;
    day.contracts = TradingDay(contracts, bytes / 10, random, day.lines);
    day.shares = TradingDay(shares, bytes - day.contracts.size(), random, day.lines);
    return day;
}

// A file in the temporary folder, removed at the end.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
        : path_(std::filesystem::temp_directory_path() /
                ("scan_bench_" + std::to_string(getpid()) + ".txt")) {
        std::ofstream out(path_, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + path_.string());
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs LC_ALL=C grep -F -c with the six symbols on file and returns its count. Its output goes
// through a pipe: grep notices an output of /dev/null and stops at the first match.
long RunGrep(const std::filesystem::path& file, const Tickers6& tickers) {
    std::vector<std::string> arguments = {"grep", "-F", "-c"};
    for (const std::string& ticker : tickers)
        arguments.insert(arguments.end(), {"-e", ticker});
    arguments.push_back(file.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment = {"LC_ALL=C"};
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string_view(*entry).substr(0, 7) != "LC_ALL=")
            environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int output[2];
    if (pipe(output) != 0)
        throw std::runtime_error("cannot make a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, "grep", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string count;
    char buffer[64];
    for (ssize_t got; failed == 0 && (got = read(output[0], buffer, sizeof buffer)) > 0;)
        count.append(buffer, static_cast<std::size_t>(got));
    close(output[0]);
    if (failed != 0)
        throw std::runtime_error("cannot start grep");
    int status = 0;
    waitpid(child, &status, 0);
    // 0: lines found, 1: none
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        throw std::runtime_error("grep failed");
    return std::atol(count.c_str());
}

// Median seconds of one call of work over the rounds; each round times `repeats` calls.
double MedianSeconds(int rounds, int repeats, const std::function<void()>& work) {
    work(); // warm-up
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = SteadyClock::now();
        for (int i = 0; i < repeats; ++i)
            work();
        times.push_back(std::chrono::duration<double>(SteadyClock::now() - start).count() /
                        repeats);
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[rounds / 2];
}

struct Case {
    const char* name;
    Tickers6 tickers;
    int repeats; // calls per timed round, so that a round lasts long enough to time
};

struct Result {
    double seconds, grepSeconds;
};

std::string Milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f ms", seconds * 1e3);
    return text;
}

std::vector<Result> MeasureSize(std::size_t bytes, const std::vector<Case>& cases, int rounds) {
    Day day = GenerateDay(bytes);
    RawData raw;
    raw.SetText(std::move(day.contracts));
    raw.Append(day.shares);
    day.shares = {};
    if (raw.Text().find(absent) != std::string::npos)
        throw std::runtime_error("the absent symbol occurs in the generated data");
    const TempFile file(raw.Text());
    std::printf("%zu MB: %zu bytes, %zu lines\n", bytes / 1000000, raw.Text().size(), day.lines);

    std::vector<Result> results;
    for (const Case& testCase : cases) {
        std::size_t reportBytes = 0;
        const double seconds = MedianSeconds(rounds, testCase.repeats, [&] {
            reportBytes = CleanReport(BuildReport(raw, testCase.tickers), stamp).size();
        });
        long grepCount = 0;
        const double grepSeconds =
            MedianSeconds(rounds, 1, [&] { grepCount = RunGrep(file.Path(), testCase.tickers); });
        std::printf("  %-30s %s  grep %s  ratio %.5f  (report %zu bytes, grep counted %ld)\n",
                    testCase.name, Milliseconds(seconds).c_str(), Milliseconds(grepSeconds).c_str(),
                    seconds / grepSeconds, reportBytes, grepCount);
        results.push_back({seconds, grepSeconds});
    }
    return results;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

} // namespace
} // namespace kursofon

int main(int argc, char** argv) {
    using namespace kursofon;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    Tickers6 withAbsent = busiest;
    withAbsent[3] = std::string(absent);
    const std::vector<Case> cases = {
        {"(a) six trading at the close", busiest, 1000},
        {"(b) one absent: full pass", withAbsent, 1},
    };
    try {
        std::printf("median of %d rounds; grep is LC_ALL=C grep -F -c on the same cached file\n",
                    rounds);
        const auto small = MeasureSize(10'000'000, cases, rounds);
        const auto large = MeasureSize(100'000'000, cases, rounds);
        const Result& found = large[0];
        const Result& fullPass = large[1];
        const double fullPassSpeed = 100e6 / fullPass.seconds / 1e9;
        std::printf("(a) at 100 MB: %.5f of grep's time (target <= 0.01): %s\n",
                    found.seconds / found.grepSeconds,
                    Verdict(found.seconds <= 0.01 * found.grepSeconds));
        std::printf("(a) 100 MB against 10 MB: %.2f times the time (target: not slower): %s\n",
                    found.seconds / small[0].seconds, Verdict(found.seconds <= small[0].seconds));
        std::printf("(b) at 100 MB: %.2f GB/s (target >= 8): %s; %.3f of grep's time "
                    "(target <= 0.15): %s\n",
                    fullPassSpeed, Verdict(fullPassSpeed >= 8),
                    fullPass.seconds / fullPass.grepSeconds,
                    Verdict(fullPass.seconds <= 0.15 * fullPass.grepSeconds));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scan_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
