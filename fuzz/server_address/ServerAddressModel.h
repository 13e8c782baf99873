#pragma once

// The host and port of a server line, by the forms the settings allow: "name", "address",
// "[IPv6]" and a bare IPv6 address take the default port; "name:port", "address:port" and
// "[IPv6]:port" name their own. Any line that is none of these is the host, whole.

#include <cstdint>
#include <string>
#include <string_view>

namespace model {

struct HostAndPort {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const HostAndPort&) const = default;
};

// A port is written as one to five decimal digits and lies from 1 to 65535; 0 stands for none.
inline std::uint16_t Port(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return 0;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

inline HostAndPort SplitServer(const std::string& line, std::uint16_t defaultPort) {
    const HostAndPort whole{line, defaultPort};
    // "[IPv6]" or "[IPv6]:port"
    if (line.size() >= 2 && line[0] == '[') {
        const std::size_t close = line.find(']');
        if (close == std::string::npos)
            return whole;
        const std::string inside = line.substr(1, close - 1);
        const std::string_view after = std::string_view(line).substr(close + 1);
        if (after.empty())
            return {inside, defaultPort};
        if (after[0] == ':' && Port(after.substr(1)) != 0)
            return {inside, Port(after.substr(1))};
        return whole;
    }
    std::size_t colons = 0;
    for (char c : line)
        colons += c == ':';
    if (colons != 1) // none: no port; more: a bare IPv6 address
        return whole;
    const std::size_t colon = line.find(':');
    const std::uint16_t port = Port(std::string_view(line).substr(colon + 1));
    if (port == 0)
        return whole;
    return {line.substr(0, colon), port};
}

} // namespace model
