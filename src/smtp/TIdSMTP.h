#pragma once

#include "base/SecretText.h"
#include "smtp/SmtpConnection.h"
#include "smtp/SmtpReply.h"
#include "smtp/TIdMessage.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kursofon {

enum class SmtpLineDirection { Sent, Received };

// Gives a send the password it logs in with, when it does.
using PasswordAtLogin = std::function<SecretText()>;

// The port a server line without one names, and the port that speaks TLS from the first byte, as
// mail clients expect on 465.
inline constexpr std::uint16_t DefaultSmtpPort = 25;
inline constexpr std::uint16_t DefaultImplicitTlsPort = 465;

// Whether the environment allows a login without TLS to a server on another machine:
// KURSOFON_ALLOW_PLAIN_LOGIN=1.
bool PlainLoginAllowed();

// The name this machine gives in EHLO and HELO.
std::string LocalHostName();

// The SMTP client. It authenticates with AUTH LOGIN when the server announces LOGIN, and keeps
// the connection and its authenticated mark from one send to the next until it disconnects or
// finds the connection broken. Errors: EIdReplyRFCError for a reply a step does not accept,
// EIdSocketError, EIdConnClosedGracefully, EIdReadLnMaxLineLengthExceeded, EIdReplyTooLong,
// EIdTlsError. No error
// message ever carries the password.
//
// A refused reply leaves the connection as it is. Every failure to write or read (a socket error,
// a time-out, the server's close, a TLS failure) closes it at once: the exchange can no longer be
// kept in step. An over-long reply line or reply closes it too, after QUIT, since the rest of
// that reply would be read as the answer to the next command. Time-outs: ConnectTimeout for the
// name's look-up and the connection request together (all addresses of the name, raced),
// ReadTimeout for each whole reply, each write and each TLS handshake, and ExchangeTimeout for a
// Connect, the Send after it and QUIT together (or a Send on a connection kept from before): every
// wait ends at the nearer of its own deadline and that one, so that a server answering each step
// just in time still cannot hold a send for longer. A stop request ends any wait at once with
// ECutShort and drops the connection without QUIT.
class TIdSMTP {
public:
    // Host may carry its own port: "mail.example.com:587", "[2001:db8::1]:587".
    std::string Host;
    std::uint16_t Port = DefaultSmtpPort;
    std::string Username;
    int ConnectTimeout = 30000; // ms
    int ReadTimeout = 60000;    // ms, for each reply as a whole, from the command to its last line
    int ExchangeTimeout = 180000; // ms, for one Connect and the Send after it, QUIT included
    std::size_t MaxReplyLength = kursofon::MaxReplyLength; // bytes of one reply
    std::uint16_t ImplicitTlsPort = DefaultImplicitTlsPort;
    // When set, sees each line the client sends and each reply line it reads, as they pass,
    // without their line ends; the user name and password lines of AUTH LOGIN come as "***".
    std::function<void(SmtpLineDirection, std::string_view)> LineObserver;

    TIdSMTP() = default;
    ~TIdSMTP();
    TIdSMTP(const TIdSMTP&) = delete;
    TIdSMTP& operator=(const TIdSMTP&) = delete;

    // True from a successful Connect until Disconnect or until a read or write finds the
    // connection broken. Makes no network traffic.
    bool Connected() const { return connection_.has_value(); }

    // Opens the connection, reads the greeting and introduces the client (EHLO, else HELO),
    // with STARTTLS first when the server offers it. On failure the connection is closed.
    void Connect();

    // RSET, AUTH LOGIN when due, the envelope, DATA, the message text and its end. On a refused
    // reply the connection stays open. The password is taken from password only when the send
    // will log in (the server announced LOGIN and this connection has not logged in yet): so a
    // store is asked only by a send that needs it, and only then; none gives the empty password.
    // What it throws ends the send before its first command, the connection left as it was.
    // The password crosses the network only under TLS: a login due over a plain connection to a
    // server that is not on a loopback address is EIdPlainLoginRefused, after QUIT, unless
    // PlainLoginAllowed(); a server on loopback (a local relay) logs in as it always did.
    void Send(const TIdMessage& message, const PasswordAtLogin& password = {});

    // Sends QUIT without waiting for its reply, closes the connection and clears the mark.
    void Disconnect();

private:
    void Exchange(const TIdMessage& message, bool loginDue, const SecretText& password);
    void Introduce(const std::string& host);
    void StartTls(const std::string& host);
    // A credential's line is shown to the observer as "***".
    enum class Shown { AsIs, Masked };

    void Write(std::string_view bytes, Shown shown = Shown::AsIs);
    void WriteLine(std::string_view line, Shown shown = Shown::AsIs);
    Reply ReadReply();
    Reply Command(std::string_view line);
    Reply Command(std::string_view line, std::initializer_list<int> accepted,
                  Shown shown = Shown::AsIs);
    void Observe(SmtpLineDirection direction, std::string_view bytes) const;
    // Disconnect, whatever it meets: for a failure after which the server should still hear QUIT.
    void QuitAndClose() noexcept;
    // Closes the connection without a word, where a read or write failed.
    void Drop() noexcept;

    // The nearer of timeout from now and the end of the exchange under way.
    Deadline WaitEnd(int timeout) const;

    std::optional<SmtpConnection> connection_;
    // Set by Connect for it, the next Send and the QUIT after it; set anew by a Send on a
    // connection that has sent before.
    std::optional<Deadline> exchangeEnd_;
    bool sentSinceConnect_ = false;
    std::vector<std::string> mechanisms_;
    bool authenticated_ = false;
};

} // namespace kursofon
