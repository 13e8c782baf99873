#pragma once

#include "net/Resolver.h"
#include "net/Socket.h"

#include <chrono>
#include <vector>

namespace kursofon {

// The pause before the next address is tried while earlier attempts still wait: RFC 8305's
// recommended connection attempt delay.
constexpr std::chrono::milliseconds AttemptStagger{250};

// Connects to whichever of endpoints answers first. The attempts start in turn, the address
// families alternating (RFC 8305), each one stagger after the one before or at once when an
// attempt fails; every attempt runs until deadline, so an address that never answers cannot
// starve the others. When none connects, the most telling of their failures.
Socket ConnectFirst(const std::vector<Endpoint>& endpoints, Deadline deadline,
                    std::chrono::milliseconds stagger = AttemptStagger);

// The endpoints with the address families taking turns, the first endpoint's family first and
// each family in its own order: a broken IPv6 path then costs one stagger, not one per address.
std::vector<Endpoint> FamiliesInTurn(const std::vector<Endpoint>& endpoints);

// Of two failures to connect (errno values, 0 for none), the one that tells the user more: a
// refusal names the server's host, a time-out a silent one, an unreachable network only the way.
int MoreTellingError(int first, int second);

} // namespace kursofon
