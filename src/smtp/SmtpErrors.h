#pragma once

#include "base/Errors.h"
#include "net/NetErrors.h"

#include <string>

namespace kursofon {

// The server answered a command with a code the step does not accept. The message is the reply's
// text, each line followed by a line break.
class EIdReplyRFCError : public Exception {
public:
    EIdReplyRFCError(int code, std::string text) : Exception(std::move(text)), code_(code) {}
    int ErrorCode() const noexcept { return code_; }

private:
    int code_;
};

// A reply line longer than the client accepts.
class EIdReadLnMaxLineLengthExceeded : public Exception {
public:
    EIdReadLnMaxLineLengthExceeded() : Exception("Max line length exceeded.") {}
};

// A reply longer in all than the client accepts, however its lines are cut.
class EIdReplyTooLong : public Exception {
public:
    EIdReplyTooLong() : Exception("Max reply length exceeded.") {}
};

} // namespace kursofon
