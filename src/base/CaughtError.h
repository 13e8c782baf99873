#pragma once

#include <exception>
#include <string>

namespace kursofon {

// The message of the error being handled, for use inside a catch block: Exception's message, a
// standard exception's what(), or "Unknown error" for anything else. This is the text the error
// box shows (before its "." rule) and the text the logs write.
std::string CaughtErrorMessage() noexcept;

// An error that ended a piece of work, sorted once where it was caught, for whoever reports it.
struct CaughtError {
    std::string message;          // as CaughtErrorMessage gives it
    std::exception_ptr exception; // the error itself
    // ECutShort: the work ended because the program is stopping, which is no failure.
    bool cutShort = false;
};

// The error being handled, for use inside a catch block.
CaughtError CurrentError() noexcept;

} // namespace kursofon
