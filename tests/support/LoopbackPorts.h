#pragma once

#include "base/FileDescriptor.h"
#include "net/Resolver.h"

#include <cstdint>
#include <string>

namespace kursofon::test {

// A port on a loopback address (127.0.0.1 unless told) that answers connection requests in one
// of three ways; a free one unless told.
class LoopbackPort {
public:
    enum class Kind {
        Listening, // accepts the connection (into its queue; nothing is read)
        Refusing,  // bound but not listening: the request is refused at once
        Silent,    // listening with a full queue: requests go unanswered
    };
    explicit LoopbackPort(Kind kind, const std::string& address = "127.0.0.1",
                          std::uint16_t port = 0);
    std::uint16_t Port() const { return port_; }

private:
    FileDescriptor socket_;
    FileDescriptor filler_; // the connection that fills a silent port's queue
    std::uint16_t port_ = 0;
};

// The endpoint of port on 127.0.0.1, as the look-up gives it.
Endpoint LoopbackEndpoint(std::uint16_t port);

} // namespace kursofon::test
