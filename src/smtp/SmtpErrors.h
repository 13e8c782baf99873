#pragma once

#include "base/Errors.h"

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

// A failure of the network itself: "Socket Error # N", a line break and the error's text.
class EIdSocketError : public Exception {
public:
    EIdSocketError(int number, const std::string& text)
        : Exception("Socket Error # " + std::to_string(number) + "\n" + text), number_(number) {}
    int LastError() const noexcept { return number_; }

private:
    int number_;
};

// The server closed the connection while a reply was awaited.
class EIdConnClosedGracefully : public Exception {
public:
    EIdConnClosedGracefully() : Exception("Connection Closed Gracefully.") {}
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

// TLS could not be set up or broke down: the handshake, the certificate or the host name.
class EIdTlsError : public Exception {
public:
    using Exception::Exception;
};

} // namespace kursofon
