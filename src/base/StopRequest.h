#pragma once

#include "base/Errors.h"

#include <chrono>

namespace kursofon {

// A request to stop the whole program, made from outside (SIGTERM, SIGINT) while a poll cycle may
// be blocked in the network. Every blocking wait of the fetch and of the SMTP client looks at it
// at least once per StopCheckInterval and then ends with ECutShort, so that a stop is never
// later than that, however long the wait would have lasted.

// The longest a blocking wait goes without looking at the request.
constexpr std::chrono::milliseconds StopCheckInterval{100};

// Makes the request. Async-signal-safe: a signal handler may call it.
void RequestStop() noexcept;

// Whether the request has been made.
bool StopRequested() noexcept;

// Takes the request back, for a process that goes on after asking (a test).
void WithdrawStopRequest() noexcept;

// A cycle's wait ended because the program is stopping: not a failure of the cycle, so it is
// logged as cut short and shown in no box.
class ECutShort : public Exception {
public:
    ECutShort() : Exception("Cut short: the program is stopping.") {}
};

// Throws ECutShort when the request has been made.
void ThrowIfStopRequested();

} // namespace kursofon
