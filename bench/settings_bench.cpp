// Reading a settings file whose interval line is very long, as a damaged or hostile data.dat may
// have it: the time and memory to skip such a line and to read it, and the size of the message
// that the box then shows.
//
//   settings_bench [megabytes]     (default 256)

#include "base/Errors.h"
#include "base/SettingsFile.h"
#include "base/StrToInt.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace kursofon {
namespace {

using SteadyClock = std::chrono::steady_clock;

rusage Usage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double MegabytesOfPeakMemory() {
    return static_cast<double>(Usage().ru_maxrss) / 1024.0;
}

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Wall-clock and processor seconds: on a busy machine the first says little without the second.
struct Stopwatch {
    SteadyClock::time_point wall = SteadyClock::now();
    rusage start = Usage();

    std::string Elapsed() const {
        const rusage now = Usage();
        const double processor = Seconds(now.ru_utime) - Seconds(start.ru_utime) +
                                 Seconds(now.ru_stime) - Seconds(start.ru_stime);
        char text[64];
        std::snprintf(text, sizeof text, "%.2f s (processor %.2f s)",
                      std::chrono::duration<double>(SteadyClock::now() - wall).count(), processor);
        return text;
    }
};

// Lines 1 to 6, then a line 7 of the given size that is no number.
void WriteFile(const std::filesystem::path& path, std::size_t megabytes) {
    std::ofstream file(path, std::ios::binary);
    file << "1\r\n2\r\n3\r\n+48601234567\r\n5\r\n6\r\n";
    const std::string chunk(1 << 20, '7');
    for (std::size_t i = 0; i < megabytes; ++i)
        file << chunk;
    file << "x\r\n";
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.string());
}

int Run(std::size_t megabytes) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("settings_bench_" + std::to_string(getpid()) + ".dat");
    WriteFile(path, megabytes);
    std::printf("interval line of %zu MiB\n", megabytes);

    const double startMemory = MegabytesOfPeakMemory();
    Stopwatch skipping;
    {
        SettingsFile file(path.c_str());
        file.SkipLines(7);
    }
    std::printf("  skipped unread: %s, peak memory %.0f MB (from %.0f MB)\n",
                skipping.Elapsed().c_str(), MegabytesOfPeakMemory(), startMemory);

    Stopwatch reading;
    SettingsFile file(path.c_str());
    file.SkipLines(6);
    const std::string line = file.ReadLine();
    std::printf("  read whole:     %s, peak memory %.0f MB, string capacity %.0f MiB\n",
                reading.Elapsed().c_str(), MegabytesOfPeakMemory(),
                static_cast<double>(line.capacity()) / (1 << 20));

    Stopwatch converting;
    try {
        StrToInt(line);
    } catch (const Exception& error) {
        std::printf("  converted:      %s, message of %zu bytes, peak memory %.0f MB\n",
                    converting.Elapsed().c_str(), error.Message().size(), MegabytesOfPeakMemory());
    }
    std::filesystem::remove(path);
    return 0;
}

} // namespace
} // namespace kursofon

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 256;
    if (megabytes <= 0) {
        std::fprintf(stderr, "usage: settings_bench [megabytes]\n");
        return 2;
    }
    return kursofon::Run(static_cast<std::size_t>(megabytes));
}
