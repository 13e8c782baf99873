#pragma once

#include "base/StopRequest.h"

#include <algorithm>
#include <chrono>

namespace kursofon {

// The moment a wait must end by; every blocking wait of the network code takes one.
using Deadline = std::chrono::steady_clock::time_point;

inline Deadline DeadlineAfter(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

// The time left until deadline in whole milliseconds, as poll() takes it: rounded up, so that a
// wait never ends before its deadline; 0 once it has passed; at most a billion.
inline int MillisecondsLeft(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000'000));
}

// How long one poll() on the way to deadline may wait: MillisecondsLeft, but never longer than
// StopCheckInterval, so that the wait looks at the stop request in time.
inline int PollSlice(Deadline deadline) {
    return std::min(MillisecondsLeft(deadline), static_cast<int>(StopCheckInterval.count()));
}

} // namespace kursofon
