#pragma once

#include <chrono>

namespace kursofon {

// The moment a wait must end by; every blocking wait of the network code takes one.
using Deadline = std::chrono::steady_clock::time_point;

inline Deadline DeadlineAfter(std::chrono::milliseconds timeout) {
    return std::chrono::steady_clock::now() + timeout;
}

} // namespace kursofon
