#pragma once

#include "net/Socket.h"

#include "base/LibraryHandle.h"

#include <openssl/types.h>

#include <memory>
#include <string>

namespace kursofon {

// The client side of TLS over a connected Socket, which stays owned by the caller. Failures of TLS
// itself are EIdTlsError; failures of the socket beneath are EIdSocketError. OpenSSL writes with
// write(), so the process must ignore SIGPIPE (the program does from its start) for a peer that
// has gone to be an error here rather than the end of the process.
class TlsSession {
public:
    // Runs the handshake, sending host as the server name (names only) and verifying the
    // server's certificate against OpenSSL's default trust store (SSL_CERT_FILE, SSL_CERT_DIR
    // or the system's) and against host, as a name or as an IP address.
    static TlsSession Start(const Socket& socket, const std::string& host, Deadline deadline);

    void SendAll(const Socket& socket, std::string_view bytes, Deadline deadline);

    // Reads what has arrived, waiting for at least one byte; 0 when the peer has closed.
    std::size_t ReceiveSome(const Socket& socket, char* buffer, std::size_t size,
                            Deadline deadline);

    // Sends the closing alert, without waiting for the peer's; errors are ignored.
    void Shutdown() noexcept;

private:
    static void FreeSsl(SSL* ssl) noexcept; // here, so that only the .cpp includes ssl.h
    using SslHandle = LibraryHandle<SSL, FreeSsl>;
    explicit TlsSession(SslHandle ssl) : ssl_(std::move(ssl)) {}

    SslHandle ssl_;
};

} // namespace kursofon
