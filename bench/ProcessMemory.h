#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace kursofon::bench {

// A figure of /proc/self/status, such as VmRSS or VmHWM, in bytes; 0 when it is missing.
inline std::size_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Lowers the peak (VmHWM) to the present size, so that the next peak is the next step's own.
// False where the kernel does not allow it.
inline bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace kursofon::bench
