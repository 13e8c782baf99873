#pragma once

// How an error message quotes a value from data.dat, from the rule: a value of at most 256 bytes
// is quoted whole; a longer one is cut after 256 bytes and marked with "...", except that a UTF-8
// character the cut would split (a lead byte 11xxxxxx at most three bytes before the cut, and
// only continuation bytes 10xxxxxx from it across the cut) is left out whole.

#include <cstddef>
#include <string>
#include <string_view>

namespace model {

inline std::string QuotedValue(std::string_view value) {
    constexpr std::size_t limit = 256;
    if (value.size() <= limit)
        return std::string(value);
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(value[at]); };
    const auto continuation = [&](std::size_t at) { return (byte(at) & 0xC0) == 0x80; };
    std::size_t keep = limit;
    if (continuation(limit)) {
        for (std::size_t start = limit - 1; start + 3 >= limit; --start) {
            if (byte(start) >= 0xC0) {
                keep = start;
                break;
            }
            if (!continuation(start))
                break;
        }
    }
    return std::string(value.substr(0, keep)) + "...";
}

} // namespace model
