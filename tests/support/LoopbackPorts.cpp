#include "support/LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace kursofon::test {

LoopbackPort::LoopbackPort(Kind kind, const std::string& host, std::uint16_t port)
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    // Port 0 lets the kernel pick a free port during bind, so getsockname has to follow to learn
    // it. It also overwrites address, which the silent kind connects to below.
    if (!socket_ || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        ::bind(socket_.Get(), raw, length) != 0 || ::getsockname(socket_.Get(), raw, &length) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    port_ = ntohs(address.sin_port);
    if (kind == Kind::Refusing)
        return;
    // A queue of one: a single connection nobody accepts fills it, and the kernel then drops
    // further requests without an answer.
    if (::listen(socket_.Get(), kind == Kind::Silent ? 0 : 8) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    if (kind == Kind::Silent) {
        // The kernel completes this connection without an accept. It must stay open as long as the
        // port, or the queue would have room again.
        filler_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!filler_ || ::connect(filler_.Get(), raw, length) != 0)
            throw std::runtime_error("cannot fill the queue of a loopback port");
    }
}

Endpoint LoopbackEndpoint(std::uint16_t port) {
    Endpoint endpoint;
    auto* address = reinterpret_cast<sockaddr_in*>(&endpoint.address);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address->sin_port = htons(port);
    endpoint.length = sizeof(sockaddr_in);
    return endpoint;
}

} // namespace kursofon::test
