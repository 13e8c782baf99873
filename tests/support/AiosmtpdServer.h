#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kursofon::test {

// A real SMTP server (Debian's python3-aiosmtpd, run by mail_server.py) on loopback that
// requires AUTH LOGIN with the given user and password and stores every message it accepts.
class AiosmtpdServer {
public:
    enum class Tls { None, StartTls, Implicit };

    // Listening when constructed. certificates are needed for Tls::StartTls and Tls::Implicit.
    AiosmtpdServer(const std::string& user, const std::string& password, Tls tls = Tls::None,
                   const CertificateFiles* certificates = nullptr);

    std::uint16_t Port() const { return port_; }

    // The number-th message accepted (from 1): its text as received, dot-stuffing undone.
    std::optional<std::string> Message(int number) const;
    // Its envelope: the sender, then each recipient, each followed by LF.
    std::optional<std::string> Envelope(int number) const;

private:
    TempDir store_;
    ChildProcess process_;
    std::uint16_t port_ = 0;
};

} // namespace kursofon::test
