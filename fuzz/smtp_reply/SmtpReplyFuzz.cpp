// The reply reader against the plain rules, fed as a server feeds it: the input is everything the
// server sends before it closes, written into a loopback connection and read back through the
// client's own line reader with its 16384-character limit. Compares the reply (code, text, lines
// taken) or the error, and the mechanisms and STARTTLS that the reply announces.

#include "smtp/SmtpConnection.h"
#include "smtp/SmtpErrors.h"
#include "smtp/SmtpReply.h"

#include "FuzzCheck.h"
#include "SmtpReplyModel.h"

#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t MaxInput = 64 * 1024; // fits the socket buffers, so one write never waits

// The server's end: a listener on a free loopback port, and each accepted connection in turn.
class LoopbackServer {
public:
    LoopbackServer() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackServer() { close(listener_); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t Port() const { return port_; }

    // Takes the waiting connection, sends bytes on it and closes its sending side.
    int AcceptAndSend(std::string_view bytes) const {
        const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int room = 4 * MaxInput;
        if (peer < 0 || setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &room, sizeof room) != 0 ||
            write(peer, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            shutdown(peer, SHUT_WR) != 0)
            std::abort();
        return peer;
    }

    // Closes with a reset, so that no connection lingers in TIME_WAIT and ports last.
    static void Reset(int peer) {
        const linger now{1, 0};
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(peer);
    }

private:
    int listener_;
    std::uint16_t port_ = 0;
};

model::ReplyOutcome ProgramOutcome(kursofon::SmtpConnection& connection) {
    model::ReplyOutcome outcome;
    const auto deadline = kursofon::DeadlineAfter(std::chrono::seconds(10));
    try {
        const kursofon::Reply reply = kursofon::ReadReply([&] {
            std::string line = connection.ReadLine(model::MaxLineLength, deadline);
            ++outcome.linesTaken;
            return line;
        });
        outcome.code = reply.code;
        outcome.text = reply.lines;
        outcome.mechanisms = kursofon::AnnouncedMechanisms(reply);
        outcome.startTls = kursofon::AnnouncesStartTls(reply);
    } catch (const kursofon::EIdReadLnMaxLineLengthExceeded& error) {
        outcome.error = error.Message();
    } catch (const kursofon::EIdConnClosedGracefully& error) {
        outcome.error = error.Message();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const LoopbackServer server;
    if (size > MaxInput)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto connection = kursofon::SmtpConnection::Open(
        "127.0.0.1", server.Port(), kursofon::DeadlineAfter(std::chrono::seconds(10)));
    const int peer = server.AcceptAndSend(bytes);
    const model::ReplyOutcome program = ProgramOutcome(connection);
    LoopbackServer::Reset(peer);

    const model::ReplyOutcome expected = model::ReadReply(bytes);
    if (!program.error.empty() || !expected.error.empty()) {
        if (expected.alsoAcceptable.empty() || program.error != expected.alsoAcceptable)
            fuzzcheck::ExpectSame("ReadReply's error", program.error, expected.error);
        return 0;
    }
    fuzzcheck::ExpectSame("ReadReply's lines taken", program.linesTaken, expected.linesTaken);
    fuzzcheck::ExpectSame("ReadReply's code", program.code, expected.code);
    fuzzcheck::ExpectSame("ReadReply's text", program.text, expected.text);
    fuzzcheck::ExpectSame("AnnouncedMechanisms", program.mechanisms, expected.mechanisms);
    fuzzcheck::ExpectSame("AnnouncesStartTls", program.startTls, expected.startTls);
    return 0;
}
