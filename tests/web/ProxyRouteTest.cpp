// The route a fetch takes (which proxy, or none, and which host it connects to) is libcurl's own:
// for each setting of the proxy variables, the fetch and the curl command-line tool, given the
// same environment, reach the same server the same way. In a private network whose /etc/hosts
// puts the origin and two proxies on loopback addresses of their own, at the ports libcurl
// assumes when the address names none (80, 443, and 1080 for a proxy).
#include "web/DownloadText.h"

#include "base/Errors.h"
#include "support/ChildProcess.h"
#include "support/HttpServer.h"
#include "support/PrivateNetwork.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kursofon::test {
namespace {

// Short limits: a TLS handshake with the plain origin on port 443 only ends by them.
constexpr FetchTimeouts kShortLimits{.connect = std::chrono::seconds(2),
                                     .silence = std::chrono::seconds(1),
                                     .whole = std::chrono::seconds(2)};

// A server standing for one host of the table, and what reached it.
struct Station {
    std::string name; // "proxy.test:1080"
    std::unique_ptr<HttpServer> server;
    std::size_t connectionsSeen = 0;
};

class ProxyRoute : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::string failure =
            EnterPrivateNetwork("127.0.0.1 localhost\n"
                                "127.0.0.2 origin.test www.origin.test\n"
                                "127.0.0.3 proxy.test\n"
                                "127.0.0.4 other-proxy.test\n",
                                // Nothing answers there: any other name fails at once.
                                "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
        whyNot_ = failure;
    }
    void SetUp() override {
        if (!whyNot_.empty())
            GTEST_SKIP() << whyNot_;
        // Without the tool every row would tell only that nothing went anywhere.
        ASSERT_EQ(std::system("command -v curl > /dev/null"), 0)
            << "the curl command-line tool is missing (Debian: curl)";
        UnsetProxyVariables(environment_);
        for (const auto& [name, address, port] :
             std::vector<std::tuple<std::string, std::string, std::uint16_t>>{
                 {"origin.test:80", "127.0.0.2", 80},
                 {"origin.test:443", "127.0.0.2", 443},
                 {"proxy.test:1080", "127.0.0.3", 1080},
                 {"other-proxy.test:3128", "127.0.0.4", 3128}})
            stations_.push_back({name, std::make_unique<HttpServer>(address, port)});
    }

    // What reached the servers since the last call: "<server> <request line>" for each request,
    // "<server> a connection" for one that sent none it could read (a TLS handshake).
    std::vector<std::string> Arrivals() {
        std::vector<std::string> arrivals;
        for (auto& station : stations_) {
            const auto requests = station.server->TakeRequests();
            for (const auto& request : requests)
                arrivals.push_back(station.name + " " + request.Line());
            const std::size_t connections = station.server->Connections();
            for (std::size_t i = station.connectionsSeen + requests.size(); i < connections; ++i)
                arrivals.push_back(station.name + " a connection");
            station.connectionsSeen = connections;
        }
        return arrivals;
    }

    static inline std::string whyNot_;
    ScopedEnvironment environment_;
    std::vector<Station> stations_;
};

void FetchWithTheProgram(const std::string& address) {
    try {
        DownloadText(address, kShortLimits);
    } catch (const Exception&) {
        // the servers answer 404, or nothing: only the route counts here
    }
}

void FetchWithTheCurlTool(const std::string& address) {
    RunProgram({"sh", "-c", "curl --silent --output /dev/null --max-time 2 \"$1\" || true", "sh",
                address});
}

} // namespace

TEST_F(ProxyRoute, IsTheRouteTheCurlToolTakes) {
    struct Row {
        std::string name;
        std::vector<std::pair<std::string, std::string>> variables;
        std::string address;
        // Where the request went; none where libcurl's versions may differ, as long as both agree.
        std::optional<std::string> expected;
    };
    const std::string http = "http://origin.test/a";
    const std::string https = "https://origin.test/a";
    const std::string viaProxy = "proxy.test:1080 GET " + http + " HTTP/1.1";
    const std::string direct = "origin.test:80 GET /a HTTP/1.1";
    const std::string tunnel = "proxy.test:1080 CONNECT origin.test:443 HTTP/1.1";
    const std::string proxy = "http://proxy.test:1080";
    const std::vector<Row> rows = {
        {"no proxy", {}, http, direct},
        {"http_proxy", {{"http_proxy", proxy}}, http, viaProxy},
        {"http_proxy without scheme or port", {{"http_proxy", "proxy.test"}}, http, viaProxy},
        {"http_proxy without scheme",
         {{"http_proxy", "other-proxy.test:3128"}},
         http,
         "other-proxy.test:3128 GET " + http + " HTTP/1.1"},
        {"HTTP_PROXY in capitals is not read", {{"HTTP_PROXY", proxy}}, http, direct},
        {"https_proxy for https", {{"https_proxy", proxy}}, https, tunnel},
        {"HTTPS_PROXY for https", {{"HTTPS_PROXY", proxy}}, https, tunnel},
        {"https_proxy not for http", {{"https_proxy", proxy}}, http, direct},
        {"http_proxy not for https",
         {{"http_proxy", proxy}},
         https,
         "origin.test:443 a connection"},
        {"all_proxy",
         {{"all_proxy", "http://other-proxy.test:3128"}},
         http,
         "other-proxy.test:3128 GET " + http + " HTTP/1.1"},
        {"ALL_PROXY for https", {{"ALL_PROXY", proxy}}, https, tunnel},
        {"http_proxy before all_proxy",
         {{"http_proxy", proxy}, {"all_proxy", "http://other-proxy.test:3128"}},
         http,
         viaProxy},
        {"no_proxy names the host",
         {{"http_proxy", proxy}, {"no_proxy", "origin.test"}},
         http,
         direct},
        {"NO_PROXY in capitals",
         {{"http_proxy", proxy}, {"NO_PROXY", "origin.test"}},
         http,
         direct},
        {"no_proxy names its domain",
         {{"http_proxy", proxy}, {"no_proxy", "origin.test"}},
         "http://www.origin.test/a",
         "origin.test:80 GET /a HTTP/1.1"},
        {"no_proxy names a subdomain",
         {{"http_proxy", proxy}, {"no_proxy", "www.origin.test"}},
         http,
         viaProxy},
        {"no_proxy with a leading dot",
         {{"http_proxy", proxy}, {"no_proxy", ".origin.test"}},
         http,
         std::nullopt},
        {"no_proxy a suffix that is no domain",
         {{"http_proxy", proxy}, {"no_proxy", "rigin.test"}},
         http,
         viaProxy},
        {"no_proxy *", {{"http_proxy", proxy}, {"no_proxy", "*"}}, http, direct},
        {"no_proxy a list with spaces",
         {{"http_proxy", proxy}, {"no_proxy", "elsewhere.test, origin.test"}},
         http,
         direct},
        {"no_proxy with a port",
         {{"http_proxy", proxy}, {"no_proxy", "origin.test:80"}},
         http,
         std::nullopt},
        {"no_proxy for https",
         {{"https_proxy", proxy}, {"no_proxy", "origin.test"}},
         https,
         "origin.test:443 a connection"},
        {"no_proxy an IP address",
         {{"http_proxy", proxy}, {"no_proxy", "127.0.0.2"}},
         "http://127.0.0.2/a",
         direct},
        {"no_proxy another IP address",
         {{"http_proxy", proxy}, {"no_proxy", "127.0.0.3"}},
         "http://127.0.0.2/a",
         "proxy.test:1080 GET http://127.0.0.2/a HTTP/1.1"},
        {"no_proxy an address prefix",
         {{"http_proxy", proxy}, {"no_proxy", "127.0.0.0/8"}},
         "http://127.0.0.2/a",
         direct},
        {"no_proxy a prefix the address is not in",
         {{"http_proxy", proxy}, {"no_proxy", "10.0.0.0/8"}},
         "http://127.0.0.2/a",
         "proxy.test:1080 GET http://127.0.0.2/a HTTP/1.1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnvironment variables;
        for (const auto& [name, value] : row.variables)
            variables.Set(name, value);

        Arrivals();
        FetchWithTheProgram(row.address);
        const auto program = Arrivals();
        FetchWithTheCurlTool(row.address);
        const auto tool = Arrivals();

        EXPECT_EQ(program, tool);
        if (row.expected) {
            EXPECT_EQ(program, std::vector<std::string>{*row.expected});
        }
    }
}

} // namespace kursofon::test
