#pragma once

#include <cstdint>
#include <string>

namespace kursofon {

struct ServerAddress {
    std::string host;
    std::uint16_t port = 0;
};

// The host and port of a server line: "name", "1.2.3.4", "[2001:db8::1]" or "::1" take
// defaultPort; "name:587", "1.2.3.4:587" and "[2001:db8::1]:587" name their own. A line whose
// port part is no number from 1 to 65535 is taken whole as the host (and will not resolve).
ServerAddress SplitServerAddress(const std::string& server, std::uint16_t defaultPort);

} // namespace kursofon
