// A stop request ends every blocking wait of the socket layer at once, however long its own
// deadline: the look-up, the connection request, a read, the TLS handshake.
#include "base/StopRequest.h"
#include "net/ConnectRace.h"
#include "net/Resolver.h"
#include "net/TlsSession.h"
#include "support/LoopbackPorts.h"
#include "support/StopSoon.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace kursofon::test {
namespace {

using Kind = LoopbackPort::Kind;

Deadline AMinuteAway() {
    return DeadlineAfter(std::chrono::minutes(1));
}

TEST(StopRequest, EndsEveryWaitOfTheSocketLayerAtOnce) {
    // A look-up that hangs until the test is over, as a dead name server keeps getaddrinfo waiting.
    auto release = std::make_shared<std::promise<void>>();
    const std::shared_future<void> released = release->get_future().share();
    const LookUp hanging = [released](const std::string&, std::uint16_t port) {
        released.wait();
        return LookUpResult{0, 0, {LoopbackEndpoint(port)}};
    };
    const LoopbackPort silent(Kind::Silent);
    const LoopbackPort listening(Kind::Listening); // takes the connection, never says a word

    struct Row {
        std::string name;
        std::function<void()> wait;
    };
    const std::vector<Row> rows = {
        {"the look-up",
         [&] { ResolveAddresses("stopped.example.test", 25, AMinuteAway(), hanging); }},
        {"the connection request",
         [&] { ConnectFirst({LoopbackEndpoint(silent.Port())}, AMinuteAway()); }},
        {"a reply",
         [&] {
             const Socket socket = Socket::Connect("127.0.0.1", listening.Port(), AMinuteAway());
             char byte = 0;
             socket.ReceiveSome(&byte, 1, AMinuteAway());
         }},
        {"the TLS handshake",
         [&] {
             const Socket socket = Socket::Connect("127.0.0.1", listening.Port(), AMinuteAway());
             TlsSession::Start(socket, "localhost", AMinuteAway());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto start = std::chrono::steady_clock::now();
        {
            const StopSoon stop;
            EXPECT_THROW(row.wait(), ECutShort);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    release->set_value();
}

} // namespace
} // namespace kursofon::test
