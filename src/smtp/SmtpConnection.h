#pragma once

#include "net/Socket.h"
#include "net/TlsSession.h"

#include <optional>
#include <string>

namespace kursofon {

// One connection to a mail server: the socket, TLS once it has been started, and the bytes read
// but not yet taken as lines. Every failure is thrown; after any of them the connection is not fit
// for further use, except EIdReadLnMaxLineLengthExceeded, after which it may still be written to.
class SmtpConnection {
public:
    static SmtpConnection Open(const std::string& host, std::uint16_t port, Deadline deadline);

    // Starts TLS on the open connection (at once, or after the server agreed to STARTTLS).
    void StartTls(const std::string& host, Deadline deadline);
    bool IsTls() const { return tls_.has_value(); }
    bool PeerIsLoopback() const noexcept { return socket_.PeerIsLoopback(); }

    void Write(std::string_view bytes, Deadline deadline);

    // The next line, up to LF, without the LF and a CR before it. A line longer than maxLength is
    // EIdReadLnMaxLineLengthExceeded; a peer that closed is EIdConnClosedGracefully; a deadline
    // that has passed is the time-out, even with bytes waiting.
    std::string ReadLine(std::size_t maxLength, Deadline deadline);

    // Ends TLS politely, if it runs; the socket closes when the connection is destroyed.
    void ShutdownTls() noexcept;

private:
    explicit SmtpConnection(Socket socket) : socket_(std::move(socket)) {}
    std::size_t ReceiveSome(char* buffer, std::size_t size, Deadline deadline);

    Socket socket_;
    std::optional<TlsSession> tls_; // destroyed before the socket it runs on
    std::string received_;
    std::size_t lineStart_ = 0; // where the first line not yet taken begins in received_
};

} // namespace kursofon
