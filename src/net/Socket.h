#pragma once

#include "base/FileDescriptor.h"
#include "net/Deadline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kursofon {

// A non-blocking TCP socket that owns its descriptor and closes it when destroyed; move-only.
// Every wait ends at a deadline, or with ECutShort as soon as the program is asked to stop; every
// failure is an EIdSocketError.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) noexcept : fd_(fd) {}

    // Connects to host (a name, or a numeric IPv4 or IPv6 address, used unchanged) and port: the
    // look-up and the connection attempts to all its addresses end by the one deadline.
    static Socket Connect(const std::string& host, std::uint16_t port, Deadline deadline);

    int Fd() const noexcept { return fd_.Get(); }

    // Whether the connected peer is on a loopback address (127.0.0.0/8, ::1, or 127.x mapped
    // into IPv6): a server on this machine, which nothing sent to it leaves.
    bool PeerIsLoopback() const noexcept;

    // Waits until poll() reports one of events (POLLIN, POLLOUT) on the socket.
    void WaitFor(short events, Deadline deadline) const;

    void SendAll(std::string_view bytes, Deadline deadline) const;

    // Reads what has arrived, waiting for at least one byte; 0 when the peer has closed.
    std::size_t ReceiveSome(char* buffer, std::size_t size, Deadline deadline) const;

private:
    FileDescriptor fd_;
};

} // namespace kursofon
