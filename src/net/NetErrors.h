#pragma once

#include "base/Errors.h"

#include <string>

namespace kursofon {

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

// TLS could not be set up or broke down: the handshake, the certificate or the host name.
class EIdTlsError : public Exception {
public:
    using Exception::Exception;
};

} // namespace kursofon
