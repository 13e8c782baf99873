#include "smtp/TIdSMTP.h"

#include "base/Clock.h"
#include "base/TextLines.h"
#include "smtp/MessageText.h"
#include "smtp/ServerAddress.h"
#include "smtp/SmtpErrors.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace kursofon {
namespace {

constexpr std::size_t MaxLineLength = 16384;

// Three bytes at a time, so that the Base64 of a password is only ever in a SecretText and in a
// few bytes of the stack, zeroed.
SecretText Base64(std::string_view value) {
    SecretText encoded;
    encoded.Reserve(4 * ((value.size() + 2) / 3));
    unsigned char group[5];
    for (std::size_t at = 0; at < value.size(); at += 3) {
        const std::size_t size = std::min<std::size_t>(3, value.size() - at);
        const int length =
            EVP_EncodeBlock(group, reinterpret_cast<const unsigned char*>(value.data() + at),
                            static_cast<int>(size));
        encoded.Append(std::string_view(reinterpret_cast<const char*>(group),
                                        static_cast<std::size_t>(length)));
    }
    explicit_bzero(group, sizeof group);
    return encoded;
}

} // namespace

bool PlainLoginAllowed() {
    const char* setting = std::getenv(EIdPlainLoginRefused::PlainLoginSetting);
    return setting != nullptr && std::string_view(setting) == "1";
}

std::string LocalHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

// A connection that a failed send left open is dropped with the window, without a farewell.
TIdSMTP::~TIdSMTP() = default;

void TIdSMTP::Connect() {
    if (connection_)
        throw Exception("Already connected.");
    mechanisms_.clear();
    authenticated_ = false;
    exchangeEnd_ = DeadlineAfter(std::chrono::milliseconds(ExchangeTimeout));
    sentSinceConnect_ = false;
    const ServerAddress address = SplitServerAddress(Host, Port);
    connection_ = SmtpConnection::Open(address.host, address.port, WaitEnd(ConnectTimeout));
    try {
        if (address.port == ImplicitTlsPort)
            StartTls(address.host);
        const Reply greeting = ReadReply();
        if (greeting.code != 220)
            throw EIdReplyRFCError(greeting.code, greeting.Text());
        Introduce(address.host);
    } catch (const EIdReplyRFCError&) {
        // A server that refused the greeting or the introduction is left politely: nothing can
        // be sent to it.
        QuitAndClose();
        throw;
    } catch (...) {
        Drop(); // a read or write that failed has closed it already; this is for anything else
        throw;
    }
}

// EHLO, or HELO when EHLO is refused; over a plain connection whose server offers STARTTLS,
// TLS first and EHLO again, so that credentials never cross the network in the clear.
void TIdSMTP::Introduce(const std::string& host) {
    mechanisms_.clear();
    const Reply ehlo = Command("EHLO " + LocalHostName());
    if (ehlo.code != 250) {
        Command("HELO " + LocalHostName(), {250});
        return;
    }
    mechanisms_ = AnnouncedMechanisms(ehlo);
    if (!connection_->IsTls() && AnnouncesStartTls(ehlo)) {
        Command("STARTTLS", {220});
        StartTls(host);
        Introduce(host);
    }
}

void TIdSMTP::StartTls(const std::string& host) {
    try {
        connection_->StartTls(host, WaitEnd(ReadTimeout));
    } catch (...) {
        Drop(); // a half-negotiated session is no place for a polite QUIT
        throw;
    }
}

void TIdSMTP::Send(const TIdMessage& message, const PasswordAtLogin& password) {
    // Taken before the exchange and outside its rule: a password that cannot be had ends the send
    // before its first command, the connection left in step for the next one.
    const bool loginDue = !authenticated_ && std::find(mechanisms_.begin(), mechanisms_.end(),
                                                       "LOGIN") != mechanisms_.end();
    if (loginDue && connection_ && !connection_->IsTls() && !connection_->PeerIsLoopback() &&
        !PlainLoginAllowed()) {
        // Asked before the password is: it is not even taken from its source.
        QuitAndClose();
        throw EIdPlainLoginRefused(Host);
    }
    const SecretText taken = loginDue && password ? password() : SecretText();
    // A Send on a connection kept from an earlier one is an exchange of its own.
    if (!exchangeEnd_ || sentSinceConnect_)
        exchangeEnd_ = DeadlineAfter(std::chrono::milliseconds(ExchangeTimeout));
    sentSinceConnect_ = true;
    try {
        Exchange(message, loginDue, taken);
    } catch (const EIdReplyRFCError&) {
        throw; // a refusal leaves the exchange in step: the connection stays for the next send
    } catch (...) {
        // A read or write that failed has closed the connection already; anything else that
        // ended the exchange half-way (out of memory) leaves it out of step all the same.
        Drop();
        throw;
    }
}

Deadline TIdSMTP::WaitEnd(int timeout) const {
    const Deadline own = DeadlineAfter(std::chrono::milliseconds(timeout));
    return exchangeEnd_ ? std::min(own, *exchangeEnd_) : own;
}

void TIdSMTP::Exchange(const TIdMessage& message, bool loginDue, const SecretText& password) {
    Command("RSET");
    if (loginDue) {
        Command("AUTH LOGIN", {334});
        Command(Base64(Username).View(), {334}, Shown::Masked);
        Command(Base64(password.View()).View(), {235}, Shown::Masked);
        authenticated_ = true;
    }
    Command("MAIL FROM:<" + message.From.Address + ">", {250});
    for (const auto& recipient : message.Recipients)
        Command("RCPT TO:<" + recipient.Address + ">", {250, 251});
    Command("DATA", {354});
    // The text and its end in one write: written apart, the end would wait under Nagle's
    // algorithm for the server to acknowledge the text, which it may delay by some 40 ms.
    std::string text = MessageText(message, Clock::Now());
    text += ".\r\n";
    Write(text);
    const Reply accepted = ReadReply();
    if (accepted.code != 250)
        throw EIdReplyRFCError(accepted.code, accepted.Text());
}

void TIdSMTP::Disconnect() {
    try {
        if (connection_) {
            WriteLine("QUIT");
            connection_->ShutdownTls();
        }
    } catch (...) {
        Drop();
        throw;
    }
    Drop();
}

void TIdSMTP::QuitAndClose() noexcept {
    try {
        Disconnect();
    } catch (...) {
    }
}

void TIdSMTP::Drop() noexcept {
    connection_.reset();
    exchangeEnd_.reset();
    sentSinceConnect_ = false;
    authenticated_ = false;
}

// Each line of bytes (ended by CR LF, or the rest) to the observer, if there is one.
void TIdSMTP::Observe(SmtpLineDirection direction, std::string_view bytes) const {
    if (!LineObserver)
        return;
    for (const std::string_view line : TextLines(bytes, LineEnds::CrLfOnly))
        LineObserver(direction, line);
}

void TIdSMTP::Write(std::string_view bytes, Shown shown) {
    if (!connection_)
        throw Exception("Not connected.");
    try {
        if (shown == Shown::Masked && LineObserver)
            LineObserver(SmtpLineDirection::Sent, "***");
        else
            Observe(SmtpLineDirection::Sent, bytes);
        connection_->Write(bytes, WaitEnd(ReadTimeout));
    } catch (...) {
        Drop(); // a socket error, a time-out, the stop: nothing more can be exchanged in step
        throw;
    }
}

void TIdSMTP::WriteLine(std::string_view line, Shown shown) {
    // It may be a credential's line: made in one piece of storage, zeroed when it goes.
    SecretText bytes;
    bytes.Reserve(line.size() + 2);
    bytes.Append(line);
    bytes.Append("\r\n");
    Write(bytes.View(), shown);
}

Reply TIdSMTP::ReadReply() {
    if (!connection_)
        throw Exception("Not connected.");
    const Deadline deadline = WaitEnd(ReadTimeout);
    try {
        return kursofon::ReadReply(
            [&] {
                std::string line = connection_->ReadLine(MaxLineLength, deadline);
                if (LineObserver)
                    LineObserver(SmtpLineDirection::Received, line);
                return line;
            },
            MaxReplyLength);
    } catch (const EIdReadLnMaxLineLengthExceeded&) {
        // The rest of that reply is still on its way and would be taken for the answer to the
        // next command; the connection can still carry QUIT.
        QuitAndClose();
        throw;
    } catch (const EIdReplyTooLong&) {
        QuitAndClose(); // as above
        throw;
    } catch (...) {
        // A socket error, a time-out, the server's close, a TLS failure, the stop.
        Drop();
        throw;
    }
}

Reply TIdSMTP::Command(std::string_view line) {
    WriteLine(line);
    return ReadReply();
}

Reply TIdSMTP::Command(std::string_view line, std::initializer_list<int> accepted, Shown shown) {
    WriteLine(line, shown);
    Reply reply = ReadReply();
    if (std::find(accepted.begin(), accepted.end(), reply.code) == accepted.end())
        throw EIdReplyRFCError(reply.code, reply.Text());
    return reply;
}

} // namespace kursofon
