#include "smtp/SmtpConnection.h"

#include "net/SocketError.h"
#include "smtp/SmtpErrors.h"

#include "base/StopRequest.h"

namespace kursofon {

SmtpConnection SmtpConnection::Open(const std::string& host, std::uint16_t port,
                                    Deadline deadline) {
    return SmtpConnection(Socket::Connect(host, port, deadline));
}

void SmtpConnection::StartTls(const std::string& host, Deadline deadline) {
    // nothing read in the clear may pass for part of the protected stream
    received_.clear();
    lineStart_ = 0;
    tls_ = TlsSession::Start(socket_, host, deadline);
}

void SmtpConnection::Write(std::string_view bytes, Deadline deadline) {
    if (tls_)
        tls_->SendAll(socket_, bytes, deadline);
    else
        socket_.SendAll(bytes, deadline);
}

std::size_t SmtpConnection::ReceiveSome(char* buffer, std::size_t size, Deadline deadline) {
    return tls_ ? tls_->ReceiveSome(socket_, buffer, size, deadline)
                : socket_.ReceiveSome(buffer, size, deadline);
}

std::string SmtpConnection::ReadLine(std::size_t maxLength, Deadline deadline) {
    std::size_t searched = lineStart_;
    for (;;) {
        // Looked at before every line and every read, not only when the socket runs dry: a
        // server that keeps it full must meet the deadline, and the stop, all the same.
        ThrowIfStopRequested();
        if (std::chrono::steady_clock::now() >= deadline)
            throw TimedOutError();
        const auto end = received_.find('\n', searched);
        if (end != std::string::npos) {
            std::size_t length = end - lineStart_;
            if (length > 0 && received_[end - 1] == '\r')
                --length;
            if (length > maxLength)
                throw EIdReadLnMaxLineLengthExceeded();
            std::string line = received_.substr(lineStart_, length);
            lineStart_ = end + 1;
            return line;
        }
        // Room for the longest line and its CR: anything beyond is too long, however it ends.
        if (received_.size() - lineStart_ > maxLength + 1)
            throw EIdReadLnMaxLineLengthExceeded();
        received_.erase(0, lineStart_); // once per read, not once per line
        lineStart_ = 0;
        searched = received_.size();
        char chunk[4096];
        const std::size_t count = ReceiveSome(chunk, sizeof chunk, deadline);
        if (count == 0)
            throw EIdConnClosedGracefully();
        received_.append(chunk, count);
    }
}

void SmtpConnection::ShutdownTls() noexcept {
    if (tls_)
        tls_->Shutdown();
}

} // namespace kursofon
