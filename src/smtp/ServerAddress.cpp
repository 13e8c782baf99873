/*
 * Splits a server line into host and port without resolving anything. SplitServerAddress handles
 * bracketed hosts first, then counts colons in the rest, and PortNumber judges the port part.
 * Whatever does not fit comes back whole with the default port.
 */
#include "smtp/ServerAddress.h"

#include <algorithm>
#include <optional>

namespace kursofon {
namespace {

std::optional<std::uint16_t> PortNumber(const std::string& text) {
    // Five digits at most keep std::stoi from overflowing; 65536 still gets through here and is
    // stopped by the range test.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = std::stoi(text);
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

ServerAddress SplitServerAddress(const std::string& server, std::uint16_t defaultPort) {
    if (server.size() > 1 && server.front() == '[') {
        const auto close = server.find(']');
        if (close != std::string::npos) {
            // The brackets are dropped: in "[::1]:587" close is 4, so host is "::1" and rest
            // ":587".
            const std::string host = server.substr(1, close - 1);
            const std::string rest = server.substr(close + 1);
            if (rest.empty())
                return {host, defaultPort};
            if (rest.front() == ':')
                if (const auto port = PortNumber(rest.substr(1)))
                    return {host, *port};
        }
        return {server, defaultPort};
    }
    const auto colon = server.find(':');
    if (colon == std::string::npos || server.find(':', colon + 1) != std::string::npos)
        return {server, defaultPort}; // no port, or an IPv6 address without brackets
    // "name:587" gives "name" and 587; "name:" has an empty port part and falls through to the
    // whole line.
    if (const auto port = PortNumber(server.substr(colon + 1)))
        return {server.substr(0, colon), *port};
    return {server, defaultPort};
}

} // namespace kursofon
