#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace kursofon {

// The poll timer's design period in milliseconds, and the shortest period it ever runs at.
inline constexpr int DesignPollPeriod = 600000;

// The caption of Label3: the interval text exactly as read, then its whole minutes (truncated
// toward zero, so -120000 gives -2 and 599999 gives 9).
inline std::string IntervalCaption(std::string_view text, std::int32_t milliseconds) {
    return std::string(text) + " ms (" + std::to_string(milliseconds / 60000) + " min)";
}

// The period the timer runs at for an interval from the settings file.
inline int PollPeriod(std::int32_t milliseconds) {
    return std::max<int>(milliseconds, DesignPollPeriod);
}

} // namespace kursofon
