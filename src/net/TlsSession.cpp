/*
 * Runs the client side of TLS over a non-blocking Socket. Start sets up the certificate checks
 * before the handshake; the handshake, the writes and the reads then go through Drive, which
 * repeats an OpenSSL call until it completes, fails or runs out of time. The session keeps only
 * the SSL object, so later calls must be given the same Socket: OpenSSL uses its descriptor, and
 * Drive waits on it.
 */
#include "net/TlsSession.h"

#include "net/NetErrors.h"
#include "net/SocketError.h"

#include "base/LibraryHandle.h"
#include "base/StopRequest.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>

namespace kursofon {
namespace {

std::string OpenSslReason() {
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return "unknown error";
    if (const char* reason = ERR_reason_error_string(code))
        return reason;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The buffer fits the longer form, IPv6 with 16 bytes. Brackets are not accepted: [::1] counts as
// a name.
bool IsIpAddress(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Runs one OpenSSL call until it completes, waiting on the socket as it asks. Returns the call's
// positive result, or 0 when the peer has closed the connection.
template <typename Call>
int Drive(SSL* ssl, const Socket& socket, Deadline deadline, const char* failure, Call call) {
    for (;;) {
        ThrowIfStopRequested();
        // OpenSSL may answer from what it has buffered without ever waiting on the socket.
        if (std::chrono::steady_clock::now() >= deadline)
            throw TimedOutError();
        // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier
        // call could turn a plain wait into a failure. errno is zeroed because 0 after
        // SSL_ERROR_SYSCALL is read below as a closed connection.
        ERR_clear_error();
        errno = 0;
        const int result = call();
        if (result > 0)
            return result;
        const int systemError = errno;
        switch (SSL_get_error(ssl, result)) {
        case SSL_ERROR_WANT_READ:
            socket.WaitFor(POLLIN, deadline);
            break;
        case SSL_ERROR_WANT_WRITE:
            socket.WaitFor(POLLOUT, deadline);
            break;
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_SYSCALL:
            if (systemError == 0)
                return 0;
            throw SocketErrorFromErrno(systemError);
        default: {
            // A rejected certificate has its own reason, such as having expired, which says more
            // than the queue's general verification failure.
            const long verdict = SSL_get_verify_result(ssl);
            const std::string detail =
                verdict != X509_V_OK ? X509_verify_cert_error_string(verdict) : OpenSslReason();
            throw EIdTlsError(std::string(failure) + "\n" + detail);
        }
        }
    }
}

} // namespace

void TlsSession::FreeSsl(SSL* ssl) noexcept {
    SSL_free(ssl);
}

TlsSession TlsSession::Start(const Socket& socket, const std::string& host, Deadline deadline) {
    constexpr const char* failure = "TLS negotiation failed.";
    const LibraryHandle<SSL_CTX, SSL_CTX_free> context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        throw EIdTlsError(std::string(failure) + "\n" + OpenSslReason());
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(context.get()) != 1)
        throw EIdTlsError(std::string(failure) + "\n" + OpenSslReason());

    SslHandle ssl(SSL_new(context.get())); // holds its own context reference
    if (!ssl || SSL_set_fd(ssl.get(), socket.Fd()) != 1)
        throw EIdTlsError(std::string(failure) + "\n" + OpenSslReason());
    // The name or address must be set before the handshake, which checks the certificate against
    // it. An IP address is not sent as the server name, since that extension carries only DNS
    // names.
    bool named = true;
    if (IsIpAddress(host))
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.c_str()) == 1;
    else
        named = SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1 &&
                SSL_set1_host(ssl.get(), host.c_str()) == 1;
    if (!named)
        throw EIdTlsError(std::string(failure) + "\n" + OpenSslReason());
    // A certificate for *.example.com still matches, one for w*.example.com does not.
    SSL_set_hostflags(ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);

    SSL* raw = ssl.get();
    if (Drive(raw, socket, deadline, failure, [raw] { return SSL_connect(raw); }) == 0)
        throw EIdConnClosedGracefully();
    return TlsSession(std::move(ssl));
}

void TlsSession::SendAll(const Socket& socket, std::string_view bytes, Deadline deadline) {
    SSL* raw = ssl_.get();
    while (!bytes.empty()) {
        // An SSL_write that had to wait must be repeated with the same data and length, so bytes
        // moves on only after Drive returns. 150000 bytes go out as 65536, 65536 and 18928.
        const int size = bytes.size() > 65536 ? 65536 : static_cast<int>(bytes.size());
        const int sent = Drive(raw, socket, deadline, "TLS write failed.",
                               [&] { return SSL_write(raw, bytes.data(), size); });
        // The peer closed with bytes still to send: EPIPE gives the same 10058 as on a plain
        // socket.
        if (sent == 0)
            throw SocketErrorFromErrno(EPIPE);
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::size_t TlsSession::ReceiveSome(const Socket& socket, char* buffer, std::size_t size,
                                    Deadline deadline) {
    SSL* raw = ssl_.get();
    // Capped so that the size fits OpenSSL's int; a larger buffer is simply not filled by one
    // call.
    const int wanted = size > 65536 ? 65536 : static_cast<int>(size);
    return static_cast<std::size_t>(Drive(raw, socket, deadline, "TLS read failed.",
                                          [&] { return SSL_read(raw, buffer, wanted); }));
}

void TlsSession::Shutdown() noexcept {
    ERR_clear_error();
    SSL_shutdown(ssl_.get());
    // Leaves nothing on the thread's queue for OpenSslReason to report about another session.
    ERR_clear_error();
}

} // namespace kursofon
