#pragma once

#include "base/Errors.h"

#include <string>

namespace kursofon {

// A fetch that failed. Message() is what the error box shows ("Cannot open URL ...", "Cannot read
// URL ..."); Cause() says why, in libcurl's words (no such host, refused, timed out, ...) or the
// fetch's own, for a person at a terminal.
class EFetchError : public Exception {
public:
    EFetchError(std::string message, std::string cause)
        : Exception(std::move(message)), cause_(std::move(cause)) {}
    const std::string& Cause() const noexcept { return cause_; }

private:
    std::string cause_;
};

// For use inside a catch block: the cause of the EFetchError being handled, empty for any other
// error.
std::string CaughtFetchCause() noexcept;

} // namespace kursofon
