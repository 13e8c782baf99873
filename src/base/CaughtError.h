#pragma once

#include <string>

namespace kursofon {

// The message of the error being handled, for use inside a catch block: Exception's message, a
// standard exception's what(), or "Unknown error" for anything else. This is the text the error
// box shows (before its "." rule) and the text the logs write.
std::string CaughtErrorMessage() noexcept;

} // namespace kursofon
