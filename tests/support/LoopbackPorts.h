#pragma once

#include "support/UniqueFd.h"

#include <cstdint>

namespace kursofon::test {

// A port on 127.0.0.1 that answers connection requests in one of three ways.
class LoopbackPort {
public:
    enum class Kind {
        Listening, // accepts the connection (into its queue; nothing is read)
        Refusing,  // bound but not listening: the request is refused at once
        Silent,    // listening with a full queue: requests go unanswered
    };
    explicit LoopbackPort(Kind kind);
    std::uint16_t Port() const { return port_; }

private:
    UniqueFd socket_;
    UniqueFd filler_; // the connection that fills a silent port's queue
    std::uint16_t port_ = 0;
};

} // namespace kursofon::test
