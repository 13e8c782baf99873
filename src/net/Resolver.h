#pragma once

#include "net/Socket.h"

#include <sys/socket.h>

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

// The addresses of host (a name, or a numeric IPv4 or IPv6 address, used unchanged). A name is
// looked up by lookUp on a thread of its own, waited for until deadline; one that has not answered
// by then is left to finish alone, and a later call for the same name, while it still runs, waits
// for it instead of starting another: at most one look-up of a name is outstanding, whatever
// lookUp runs. No address, a failed look-up and one past the deadline are all HostNotFoundError,
// except a system error, which keeps its own number. A stop request ends the wait with ECutShort.
std::vector<Endpoint> ResolveAddresses(const std::string& host, std::uint16_t port,
                                       Deadline deadline, const LookUp& lookUp = SystemLookUp);

} // namespace kursofon
