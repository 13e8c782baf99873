#pragma once

#include "net/Deadline.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kursofon {

// How one request of a fetch reaches its server: straight, or through the proxy that the
// environment names for it (http_proxy, HTTPS_PROXY, all_proxy, no_proxy and their kin, read as
// libcurl reads them). Every name the request connects to is looked up here, through the
// program's own resolver, so that at most one look-up of a name is ever outstanding and none
// outlasts the connect limit; libcurl is handed the addresses and never looks a name up itself.
struct FetchRoute {
    // The proxy to use, as the environment wrote it; empty for none.
    std::string proxy;
    // The looked-up names as libcurl's CURLOPT_RESOLVE takes them: "host:port:address,...".
    std::vector<std::string> resolved;
};

// The proxy that the environment names for a request of scheme to host; empty when none applies.
std::string EnvironmentProxy(std::string_view scheme, std::string_view host);

// Whether host is exempt from the proxy by noProxy (no_proxy's list: names, which also match
// their subdomains, "*", and IP addresses with or without a prefix length).
bool NoProxyMatches(std::string_view host, std::string_view noProxy);

// The address a redirect from address to location (its Location header, perhaps relative) leads
// to, as libcurl would make it; nothing when none can be made.
std::optional<std::string> RedirectTarget(const std::string& address, const std::string& location);

// A host and port to connect to, out of an address or a proxy's.
struct HostAndPort {
    std::string host; // without the brackets of an IPv6 address
    std::uint16_t port = 0;
};

// The route for a request of address: the proxy, and the addresses of the names it connects to,
// looked up until deadline. Nothing to look up (and no proxy) for an address that is not HTTP or
// HTTPS or cannot be read: libcurl refuses it by itself. Throws EFetchError "Cannot open URL"
// with the original address shown for a name that gives no address, and ECutShort on a stop.
FetchRoute RouteFor(const std::string& address, const std::string& shownAddress, Deadline deadline);

} // namespace kursofon
