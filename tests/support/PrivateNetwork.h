#pragma once

#include <string>

namespace kursofon::test {

// Moves this process into network and mount namespaces of its own: only loopback, up, and
// /etc/hosts and /etc/resolv.conf with the texts given, so names resolve as a test says and
// nothing leaves the machine. Call it before any thread starts. Returns why it could not (the
// test then skips), or an empty text.
std::string EnterPrivateNetwork(const std::string& hosts, const std::string& resolvConf);

} // namespace kursofon::test
