/*
 * Works out, before a request is made, which proxy it goes through and which IP addresses its
 * names stand for. RouteFor splits the address with libcurl's URL parser, asks EnvironmentProxy
 * for a proxy, which first asks NoProxyMatches about exemptions, and then has Resolved look up the
 * proxy, the target or both under one deadline. The results become CURLOPT_RESOLVE entries, so
 * host and port must match what libcurl will connect to. RedirectTarget stands apart and only
 * computes an address. Nothing is kept between calls; the environment is read anew each time.
 */
#include "quotes/FetchRoute.h"

#include "base/StopRequest.h"
#include "net/NetErrors.h"
#include "net/Resolver.h"
#include "quotes/CurlOnDemand.h"
#include "quotes/FetchError.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kursofon {
namespace {

// libcurl's ports for a proxy that names none.
constexpr std::uint16_t DefaultProxyPort = 1080;
constexpr std::uint16_t DefaultHttpsProxyPort = 443;

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlCleanup>;

// One part of a parsed address; nothing when it has none.
std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (LoadedUrlGet()(url, part, &text, flags) != CURLUE_OK || text == nullptr)
        return std::nullopt;
    // The text comes from libcurl's allocator, so it is copied first and then released with
    // curl_free rather than free or delete.
    std::string value = text;
    curl_free(text);
    return value;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char matters: tolower is undefined for a negative char value other than
    // EOF.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::optional<std::string> Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Turns "[::1]" into "::1", the form inet_pton accepts; libcurl's URL parser hands out an IPv6
// host with its brackets on.
std::string WithoutBrackets(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// An IPv4 or IPv6 address as bytes; nothing for a name.
std::optional<std::vector<unsigned char>> AddressBytes(const std::string& text) {
    // No text parses as both families, so the order of the two attempts is free; the length of the
    // result, 16 or 4, tells them apart.
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return std::vector<unsigned char>(v6.s6_addr, v6.s6_addr + 16);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        // s_addr is in network byte order, so the first byte holds the leading bits that a prefix
        // covers.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&v4.s_addr);
        return std::vector<unsigned char>(bytes, bytes + 4);
    }
    return std::nullopt;
}

// Whether the first bits of two addresses of one family agree; all of them for bits 0.
bool PrefixMatches(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                   unsigned bits) {
    if (a.size() != b.size())
        return false;
    const unsigned all = static_cast<unsigned>(a.size()) * 8;
    // For IPv4, where all is 32, bits 0 becomes 32 and bits 33 becomes 0, which is refused below.
    if (bits == 0 || bits > all)
        bits = bits > all ? 0 : all;
    if (bits == 0)
        return false; // a prefix longer than the address matches nothing
    for (unsigned bit = 0; bit < bits; ++bit) {
        // Bits count from the top of each byte: for bits 9, byte 0 is compared whole and then only
        // the 0x80 bit of byte 1.
        const unsigned mask = 0x80u >> (bit % 8);
        if ((a[bit / 8] & mask) != (b[bit / 8] & mask))
            return false;
    }
    return true;
}

// The host's form picks the rule: an IP address is compared with the token bit by bit, anything
// else as a domain name without regard to case.
bool TokenMatches(const std::string& host, std::string_view token) {
    if (const auto address = AddressBytes(host)) {
        std::string check(token);
        unsigned bits = 0;
        if (const auto slash = check.find('/'); slash != std::string::npos) {
            // Without a slash bits stays 0, which PrefixMatches takes as the whole address.
            bits = static_cast<unsigned>(std::atoi(check.c_str() + slash + 1));
            check.resize(slash);
        }
        const auto other = AddressBytes(WithoutBrackets(check));
        return other && PrefixMatches(*address, *other, bits);
    }
    // A name: the token itself or any name below it, dots at either end of the token ignored.
    if (token.ends_with('.'))
        token.remove_suffix(1);
    if (token.starts_with('.'))
        token.remove_prefix(1);
    if (token.empty())
        return false;
    const std::string name = Lower(host.ends_with('.') ? host.substr(0, host.size() - 1) : host);
    const std::string suffix = Lower(token);
    if (name.size() == suffix.size())
        return name == suffix;
    return name.size() > suffix.size() && name.ends_with(suffix) &&
           name[name.size() - suffix.size() - 1] == '.';
}

// The host and port that a proxy's address names, and whether the target's name is looked up
// here rather than by the proxy (SOCKS4 and SOCKS5 without the "a" or "h").
struct ProxyTarget {
    HostAndPort proxy;
    bool resolvesTargetLocally = false;
};

std::optional<ProxyTarget> ParseProxy(const std::string& proxy) {
    const Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(),
                             CURLU_NON_SUPPORT_SCHEME | CURLU_DEFAULT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    const std::string scheme = Lower(Part(url.get(), CURLUPART_SCHEME).value_or("http"));
    const auto host = Part(url.get(), CURLUPART_HOST);
    if (!host)
        return std::nullopt;
    ProxyTarget target;
    target.proxy.host = WithoutBrackets(*host);
    // The port goes into the CURLOPT_RESOLVE entry, which libcurl applies only to that exact host
    // and port; an explicit port in the proxy's address replaces this default.
    target.proxy.port = scheme == "https" ? DefaultHttpsProxyPort : DefaultProxyPort;
    if (const auto port = Part(url.get(), CURLUPART_PORT))
        target.proxy.port = static_cast<std::uint16_t>(std::atoi(port->c_str()));
    target.resolvesTargetLocally = scheme == "socks4" || scheme == "socks5";
    return target;
}

// Colons separate the fields of a CURLOPT_RESOLVE entry, so an IPv6 address needs brackets; a name
// or an IPv4 address holds no colon and stays bare.
std::string Bracketed(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The CURLOPT_RESOLVE entry for where, looked up until deadline; nothing for an address.
std::optional<std::string> Resolved(const HostAndPort& where, const char* what,
                                    const std::string& shownAddress, Deadline deadline) {
    if (AddressBytes(where.host))
        return std::nullopt; // used as it is, by libcurl too
    std::vector<Endpoint> endpoints;
    try {
        endpoints = ResolveAddresses(where.host, where.port, deadline);
    } catch (const EIdSocketError& error) {
        // Only the resolver's socket errors are reworded, and they show shownAddress, which may
        // differ from the address being fetched; other exceptions pass through unchanged.
        throw EFetchError("Cannot open URL " + shownAddress,
                          std::string("Could not resolve ") + what + ": " + where.host);
    }
    std::string entry = Bracketed(where.host) + ":" + std::to_string(where.port) + ":";
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        char text[INET6_ADDRSTRLEN] = {};
        const auto& address = endpoints[i].address;
        // ss_family tells which structure the storage really holds; inet_ntop wants the bare
        // address inside it, not the whole structure.
        const void* bytes =
            address.ss_family == AF_INET6
                ? static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(address).sin_addr);
        inet_ntop(address.ss_family, bytes, text, sizeof text);
        entry += (i > 0 ? "," : "") + Bracketed(text);
    }
    return entry;
}

} // namespace

bool NoProxyMatches(std::string_view host, std::string_view noProxy) {
    if (host.empty() || noProxy.empty())
        return false;
    // The star counts only when it is the whole list, not as one token among others.
    if (noProxy == "*")
        return true;
    const std::string name = WithoutBrackets(std::string(host));
    std::size_t at = 0;
    while (at < noProxy.size()) {
        // Separators in a row give empty tokens, which are skipped: "a, b" yields "a", then an
        // empty token between comma and space, then "b".
        const std::size_t end = noProxy.find_first_of(", \t", at);
        const std::string_view token =
            noProxy.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!token.empty() && TokenMatches(name, token))
            return true;
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return false;
}

std::optional<std::string> RedirectTarget(const std::string& address, const std::string& location) {
    const Url url(curl_url());
    constexpr unsigned flags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;
    // The order matters: setting a URL on a handle that already holds one resolves the second
    // against the first, which is how a relative location gets its scheme and host.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), flags) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), flags | CURLU_URLENCODE) !=
            CURLUE_OK)
        return std::nullopt;
    return Part(url.get(), CURLUPART_URL);
}

std::string EnvironmentProxy(std::string_view scheme, std::string_view host) {
    // The exemption is settled before any proxy variable is read, and NO_PROXY counts only when
    // no_proxy is unset.
    const auto noProxy = Environment("no_proxy");
    if (NoProxyMatches(host, noProxy.value_or(Environment("NO_PROXY").value_or(""))))
        return {};
    // libcurl reads the upper-case HTTP_PROXY never: a CGI program's environment sets it from a
    // request's "Proxy:" header.
    const std::string variable = Lower(scheme) + "_proxy";
    // For https the order is https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY; the first one that is
    // set wins.
    std::optional<std::string> proxy = Environment(variable);
    if (!proxy && variable != "http_proxy")
        proxy = Environment(Upper(variable));
    if (!proxy)
        proxy = Environment("all_proxy");
    if (!proxy)
        proxy = Environment("ALL_PROXY");
    return proxy.value_or("");
}

FetchRoute RouteFor(const std::string& address, const std::string& shownAddress,
                    Deadline deadline) {
    FetchRoute route;
    const Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                             CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return route;
    const std::string scheme = Lower(Part(url.get(), CURLUPART_SCHEME).value_or(""));
    const auto host = Part(url.get(), CURLUPART_HOST);
    // CURLU_DEFAULT_PORT fills in the scheme's port when the address names none, so an https
    // address without a port still gives an entry for 443.
    const auto port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if ((scheme != "http" && scheme != "https") || !host || !port)
        return route;
    const HostAndPort target{WithoutBrackets(*host),
                             static_cast<std::uint16_t>(std::atoi(port->c_str()))};

    route.proxy = EnvironmentProxy(scheme, target.host);
    const std::optional<ProxyTarget> proxy =
        route.proxy.empty() ? std::nullopt : ParseProxy(route.proxy);
    if (proxy) {
        if (auto entry = Resolved(proxy->proxy, "proxy", shownAddress, deadline))
            route.resolved.push_back(std::move(*entry));
    }
    // A proxy that looks names up itself is sent the target's name, so the target is resolved here
    // only for a direct connection or a plain socks4 or socks5 proxy.
    if (!proxy || proxy->resolvesTargetLocally) {
        if (auto entry = Resolved(target, "host", shownAddress, deadline))
            route.resolved.push_back(std::move(*entry));
    }
    return route;
}

} // namespace kursofon
