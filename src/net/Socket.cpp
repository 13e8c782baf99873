/*
 * Carries plain TCP traffic: Connect resolves the host and hands the addresses to ConnectFirst,
 * and SendAll and ReceiveSome then work on the descriptor. Both try the system call first and turn
 * to WaitFor only when it would block, so they look at the deadline and at a stop request only
 * then. This needs a non-blocking descriptor.
 */
#include "net/Socket.h"

#include "net/ConnectRace.h"
#include "net/Resolver.h"
#include "net/SocketError.h"

#include "base/StopRequest.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace kursofon {

Socket Socket::Connect(const std::string& host, std::uint16_t port, Deadline deadline) {
    return ConnectFirst(ResolveAddresses(host, port, deadline), deadline);
}

bool Socket::PeerIsLoopback() const noexcept {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd_.Get(), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        // s_addr is in network byte order. After ntohl the first octet is the top one: 0x7F000001
        // shifted right by 24 gives 127.
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        // A mapped address keeps its four IPv4 octets in bytes 12 to 15, so byte 12 is the one to
        // compare.
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

void Socket::WaitFor(short events, Deadline deadline) const {
    pollfd entry{fd_.Get(), events, 0};
    for (;;) {
        ThrowIfStopRequested();
        // A poll of zero milliseconds still reports a byte that has arrived: past the deadline
        // nothing more is waited for, ready or not.
        if (std::chrono::steady_clock::now() >= deadline)
            throw TimedOutError();
        // Zero (the slice ran out) and EINTR both go round again, past the stop and deadline
        // checks.
        const int ready = ::poll(&entry, 1, PollSlice(deadline));
        if (ready > 0)
            return; // errors and hang-ups show in the call that follows
        if (ready < 0 && errno != EINTR)
            throw SocketErrorFromErrno(errno);
    }
}

void Socket::SendAll(std::string_view bytes, Deadline deadline) const {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE. A throw may come after
        // part of bytes has gone out.
        const ssize_t sent = ::send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(POLLOUT, deadline);
        } else if (errno != EINTR) {
            throw SocketErrorFromErrno(errno);
        }
    }
}

std::size_t Socket::ReceiveSome(char* buffer, std::size_t size, Deadline deadline) const {
    for (;;) {
        // size must be above zero: recv with no room also returns 0, which reads as a closed peer.
        const ssize_t received = ::recv(fd_.Get(), buffer, size, 0);
        if (received >= 0)
            return static_cast<std::size_t>(received);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            WaitFor(POLLIN, deadline);
        else if (errno != EINTR)
            throw SocketErrorFromErrno(errno);
    }
}

} // namespace kursofon
