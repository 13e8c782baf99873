// Connecting to a name's several addresses: real loopback ports that accept, refuse or stay silent.
#include "net/ConnectRace.h"

#include "smtp/SmtpErrors.h"
#include "support/LoopbackPorts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace kursofon::test {
namespace {

using Kind = LoopbackPort::Kind;

// An IPv6 endpoint told apart by its port only; never connected to.
Endpoint Version6(std::uint16_t port) {
    Endpoint endpoint;
    // The generic address storage is filled through its IPv6 layout; the port goes in network byte
    // order, which PortOf turns back.
    auto* address = reinterpret_cast<sockaddr_in6*>(&endpoint.address);
    address->sin6_family = AF_INET6;
    address->sin6_addr = in6addr_loopback;
    address->sin6_port = htons(port);
    endpoint.length = sizeof(sockaddr_in6);
    return endpoint;
}

std::uint16_t PortOf(const Endpoint& endpoint) {
    // The family field decides which layout the bytes are read in, since the port must be taken
    // from the structure that was written.
    return endpoint.address.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6*>(&endpoint.address)->sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in*>(&endpoint.address)->sin_port);
}

std::uint16_t PeerPort(const Socket& socket) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Zero stands for a socket without a peer. It can't equal the port of a listening address, so
    // the comparison in the test then fails.
    if (::getpeername(socket.Fd(), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return 0;
    return ntohs(peer.sin_port);
}

std::string Describe(const std::vector<Kind>& kinds) {
    // The kinds keep their order, so {Silent, Refusing} gives "silent refusing " and an empty row
    // gives an empty text.
    std::string text;
    for (const Kind kind : kinds)
        text += kind == Kind::Listening  ? "listening "
                : kind == Kind::Refusing ? "refusing "
                                         : "silent ";
    return text;
}

} // namespace

TEST(ConnectFirst, SilentAddressesDoNotStarveALiveOne) {
    // The live address stands first, in the middle of failures or last; each row has exactly one,
    // so the port reached tells which attempt won. In the last row a silent address after the live
    // one must not spoil the result.
    const std::vector<std::vector<Kind>> rows = {
        {Kind::Listening},
        {Kind::Silent, Kind::Listening},
        {Kind::Silent, Kind::Silent, Kind::Listening},
        {Kind::Refusing, Kind::Silent, Kind::Listening},
        {Kind::Listening, Kind::Silent},
    };
    for (const auto& kinds : rows) {
        SCOPED_TRACE(Describe(kinds));
        // The ports are owned here until the row ends, so each goes on listening, refusing or
        // staying silent while the attempts run.
        std::vector<std::unique_ptr<LoopbackPort>> ports;
        std::vector<Endpoint> endpoints;
        std::uint16_t live = 0;
        for (const Kind kind : kinds) {
            ports.push_back(std::make_unique<LoopbackPort>(kind));
            endpoints.push_back(LoopbackEndpoint(ports.back()->Port()));
            if (kind == Kind::Listening)
                live = ports.back()->Port();
        }
        // Tried one after the other, the first silent address would take all of this.
        const Socket socket = ConnectFirst(endpoints, DeadlineAfter(std::chrono::seconds(20)));
        EXPECT_EQ(PeerPort(socket), live);
    }
}

TEST(ConnectFirst, WhenAllFailTheMostTellingErrorIsReported) {
    const std::string refused = "Socket Error # 10061\nConnection refused.";
    const std::string timedOut = "Socket Error # 10060\nConnection timed out.";
    struct Row {
        std::vector<Kind> kinds;
        std::string error;
    };
    // A refusal wins over a time-out whichever address comes first. An empty list has nothing to
    // try and is reported as a host not found.
    const std::vector<Row> rows = {
        {{Kind::Refusing}, refused},
        {{Kind::Silent}, timedOut},
        {{Kind::Silent, Kind::Refusing}, refused},
        {{Kind::Refusing, Kind::Silent}, refused},
        {{Kind::Silent, Kind::Silent}, timedOut},
        {{}, "Socket Error # 11001\nHost not found."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Describe(row.kinds));
        std::vector<std::unique_ptr<LoopbackPort>> ports;
        std::vector<Endpoint> endpoints;
        for (const Kind kind : row.kinds) {
            ports.push_back(std::make_unique<LoopbackPort>(kind));
            endpoints.push_back(LoopbackEndpoint(ports.back()->Port()));
        }
        try {
            // The short deadline makes rows of silent addresses end quickly. For {Silent,
            // Refusing} the second address must be tried before the 300 ms run out, or the
            // time-out would be reported in place of the refusal.
            ConnectFirst(endpoints, DeadlineAfter(std::chrono::milliseconds(300)),
                         std::chrono::milliseconds(50));
            // Without this a connection that succeeds would throw nothing and the row would pass
            // unnoticed.
            ADD_FAILURE() << "connected";
        } catch (const EIdSocketError& error) {
            EXPECT_EQ(error.Message(), row.error);
        }
    }
}

TEST(MoreTellingError, RefusalOverTimeOutOverOthersOverUnreachable) {
    struct Row {
        int first;
        int second;
        int telling;
    };
    // The more telling error stands now first, now second, so position decides only between
    // equals. For example, EACCES loses to ETIMEDOUT but wins over ENETUNREACH. Zero means no
    // error and gives way to a real one from either side.
    const std::vector<Row> rows = {
        {ETIMEDOUT, ECONNREFUSED, ECONNREFUSED}, {ECONNREFUSED, ENETUNREACH, ECONNREFUSED},
        {ENETUNREACH, ETIMEDOUT, ETIMEDOUT},     {EHOSTUNREACH, ETIMEDOUT, ETIMEDOUT},
        {ETIMEDOUT, EACCES, ETIMEDOUT},          {ENETUNREACH, EACCES, EACCES},
        {EHOSTDOWN, ENETDOWN, EHOSTDOWN}, // of equals, the one met first
        {0, ENETUNREACH, ENETUNREACH},           {EHOSTUNREACH, 0, EHOSTUNREACH},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + " " + std::to_string(row.second));
        EXPECT_EQ(MoreTellingError(row.first, row.second), row.telling);
    }
}

TEST(FamiliesInTurn, AlternatesFamiliesKeepingEachOnesOrder) {
    struct Row {
        std::vector<Endpoint> given;
        std::vector<std::uint16_t> ports;
    };
    // The family of the first endpoint given leads, and what is left of the longer family follows
    // at the end. With 1, 2, 3 in IPv6 and 4, 5 in IPv4 the turns are 1, 4, 2, 5 and then 3 alone.
    // In the last row IPv4 leads, so 3 moves between 1 and 2.
    const std::vector<Row> rows = {
        {{}, {}},
        {{Version6(1), Version6(2), Version6(3), LoopbackEndpoint(4), LoopbackEndpoint(5)},
         {1, 4, 2, 5, 3}},
        {{LoopbackEndpoint(1), Version6(2), Version6(3), Version6(4)}, {1, 2, 3, 4}},
        {{LoopbackEndpoint(1), LoopbackEndpoint(2), Version6(3)}, {1, 3, 2}},
    };
    for (const auto& row : rows) {
        // Ports stand for the endpoints in the comparison, so they must differ within a row for a
        // wrong order to show.
        std::vector<std::uint16_t> ports;
        for (const auto& endpoint : FamiliesInTurn(row.given))
            ports.push_back(PortOf(endpoint));
        EXPECT_EQ(ports, row.ports);
    }
}

} // namespace kursofon::test
