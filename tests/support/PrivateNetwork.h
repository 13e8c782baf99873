#pragma once

#include <string>

namespace kursofon::test {

// Moves this process into network and mount namespaces of its own: only loopback, up, and
// /etc/hosts and /etc/resolv.conf with the texts given, so names resolve as a test says and
// nothing leaves the machine. Call it before any thread starts. Returns why it could not (the
// test then skips), or an empty text.
std::string EnterPrivateNetwork(const std::string& hosts, const std::string& resolvConf);

// Gives the private network's loopback device one more IPv4 address, one that is not a loopback
// address (10.x, say), for a server that must look like another machine's. Call it only after
// EnterPrivateNetwork succeeded. Returns why it could not, or an empty text.
std::string AddAddressToPrivateNetwork(const std::string& ipv4);

} // namespace kursofon::test
