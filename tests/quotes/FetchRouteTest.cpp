// Which proxy of the environment a request goes through, read as libcurl reads the variables, and
// where a redirect leads.
#include "quotes/FetchRoute.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kursofon {
namespace {

TEST(FetchRoute, NoProxyExemptsNamesTheirSubdomainsAndAddresses) {
    struct Row {
        std::string host;
        std::string noProxy;
        bool exempt;
    };
    const std::vector<Row> rows = {
        {"www.parkiet.com", "", false},
        {"www.parkiet.com", "*", true},
        {"www.parkiet.com", "parkiet.com", true},
        {"www.parkiet.com", ".parkiet.com", true},
        {"WWW.Parkiet.COM", "parkiet.com.", true},
        {"www.parkiet.com.", "www.parkiet.com", true},
        {"notparkiet.com", "parkiet.com", false},
        {"parkiet.com", "www.parkiet.com", false},
        {"www.parkiet.com", "example.com, parkiet.com", true},
        {"www.parkiet.com", "example.com parkiet.com", true},
        {"www.parkiet.com", "example.com,,*", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"11.1.2.3", "10.0.0.0/8", false},
        {"10.1.2.3", "10.1.2.4", false},
        {"[::1]", "::1", true},
        {"[2001:db8::5]", "2001:db8::/32", true},
        {"[2001:db9::5]", "2001:db8::/32", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host + " / " + row.noProxy);
        EXPECT_EQ(NoProxyMatches(row.host, row.noProxy), row.exempt);
    }
}

TEST(FetchRoute, TheProxyOfTheEnvironmentForEachScheme) {
    struct Row {
        std::string name;
        std::vector<std::pair<std::string, std::string>> variables;
        std::string scheme;
        std::string proxy;
    };
    // For http only the lower-case http_proxy counts; for https both spellings do, the lower-case
    // one first. all_proxy serves either scheme in both spellings, and an empty result means no
    // proxy.
    const std::vector<Row> rows = {
        {"none", {}, "http", ""},
        {"http_proxy", {{"http_proxy", "http://p:1"}}, "http", "http://p:1"},
        {"never HTTP_PROXY", {{"HTTP_PROXY", "http://p:1"}}, "http", ""},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", "http://p:2"}}, "https", "http://p:2"},
        {"https_proxy first",
         {{"https_proxy", "http://a"}, {"HTTPS_PROXY", "http://b"}},
         "https",
         "http://a"},
        {"http_proxy is not for https", {{"http_proxy", "http://p:1"}}, "https", ""},
        {"all_proxy", {{"all_proxy", "socks5h://s"}}, "https", "socks5h://s"},
        {"ALL_PROXY", {{"ALL_PROXY", "socks5h://s"}}, "http", "socks5h://s"},
        {"no_proxy", {{"http_proxy", "http://p:1"}, {"no_proxy", "parkiet.com"}}, "http", ""},
        {"NO_PROXY", {{"http_proxy", "http://p:1"}, {"NO_PROXY", "parkiet.com"}}, "http", ""},
        {"no_proxy elsewhere",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "example.com"}},
         "http",
         "http://p:1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScopedEnvironment environment;
        // Proxy variables of the machine that runs the tests would otherwise leak into the rows,
        // and "none" would fail wherever a proxy is set.
        test::UnsetProxyVariables(environment);
        for (const auto& [name, value] : row.variables)
            environment.Set(name, value);
        // The host stays the same in every row, so no_proxy=parkiet.com exempts it as a subdomain,
        // while example.com leaves the proxy in use.
        EXPECT_EQ(EnvironmentProxy(row.scheme, "www.parkiet.com"), row.proxy);
    }
}

TEST(FetchRoute, ARedirectLeadsWhereItsLocationSays) {
    // The four targets replace ever more of this address: a bare name only the last segment A.TXT,
    // a leading slash the whole path, two slashes the host as well, keeping the scheme, and a full
    // address everything.
    const std::string from = "http://www.parkiet.com/dane/intra/txt/A.TXT";
    EXPECT_EQ(RedirectTarget(from, "B.TXT"), "http://www.parkiet.com/dane/intra/txt/B.TXT");
    EXPECT_EQ(RedirectTarget(from, "/x.txt"), "http://www.parkiet.com/x.txt");
    EXPECT_EQ(RedirectTarget(from, "https://parkiet.com/y"), "https://parkiet.com/y");
    EXPECT_EQ(RedirectTarget(from, "//cdn.parkiet.com/z"), "http://cdn.parkiet.com/z");
}

} // namespace
} // namespace kursofon
