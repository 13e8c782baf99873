#pragma once

#include "net/Socket.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kursofon {

// One address to connect to, port included.
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// What one look-up found: getaddrinfo's status (0 on success, with errno for EAI_SYSTEM) and the
// addresses in the resolver's order of preference.
struct LookUpResult {
    int status = 0;
    int systemError = 0;
    std::vector<Endpoint> endpoints;
};

using LookUp = std::function<LookUpResult(const std::string& host, std::uint16_t port)>;

// The system's resolver: /etc/hosts, DNS, whatever nsswitch.conf names. It may block for as long
// as its name servers keep it waiting.
LookUpResult SystemLookUp(const std::string& host, std::uint16_t port);

// How long a look-up may run before a later wait for its name gives it up and starts another.
inline constexpr std::chrono::milliseconds LookUpGiveUpTime{60000};
// The most look-up threads at once, those given up and still stuck included: past it, a name
// that needs a new look-up is HostNotFoundError at once. So a name service that never answers
// holds at most this many threads, however long the program runs.
inline constexpr int MaxLookUpThreads = 8;

// The addresses of host (a name, or a numeric IPv4 or IPv6 address, used unchanged). A name is
// looked up by lookUp on a thread of its own, waited for until deadline; one that has not answered
// by then is left to finish alone, and a later call for the same name (in any case: names are
// compared without regard to it), while it still runs, waits for it instead of starting another,
// until it has run for giveUpAfter: then it is given up and the name looked up anew. So at most
// one look-up of a name is waited on, and at most MaxLookUpThreads run in all, whatever lookUp
// does. No address, a failed look-up and one past the deadline are all HostNotFoundError, except a
// system error, which keeps its own number. A stop request ends the wait with ECutShort.
std::vector<Endpoint> ResolveAddresses(const std::string& host, std::uint16_t port,
                                       Deadline deadline, const LookUp& lookUp = SystemLookUp,
                                       std::chrono::milliseconds giveUpAfter = LookUpGiveUpTime);

} // namespace kursofon
