/*
 * Runs SplitServerAddress over a table of server lines, each with the host and port it must yield,
 * 25 being the fallback handed in. What follows a colon is taken as a port only if it is a number
 * from 1 to 65535 and an IPv6 address before it stands in brackets; otherwise the fallback
 * applies.
 */
#include "smtp/ServerAddress.h"

#include <gtest/gtest.h>

namespace kursofon {

TEST(SplitServerAddress, TakesAPortOnlyWhereOneIsWritten) {
    struct Row {
        std::string server;
        std::string host;
        std::uint16_t port;
    };
    const std::vector<Row> rows = {
        {"mail.example.com", "mail.example.com", 25},
        {"mail.example.com:587", "mail.example.com", 587},
        {"192.0.2.7", "192.0.2.7", 25},
        {"192.0.2.7:465", "192.0.2.7", 465},
        {"[2001:db8::1]:587", "2001:db8::1", 587},
        {"[2001:db8::1]", "2001:db8::1", 25},
        {"2001:db8::1", "2001:db8::1", 25}, // no brackets: all of it is the address
        {"::1", "::1", 25},
        {"mail.example.com:65535", "mail.example.com", 65535},
        // not a port: the whole line stays the host, which then does not resolve
        {"mail.example.com:", "mail.example.com:", 25},
        {"mail.example.com:0", "mail.example.com:0", 25},
        {"mail.example.com:65536", "mail.example.com:65536", 25},
        {"mail.example.com:smtp", "mail.example.com:smtp", 25},
        {"[2001:db8::1]:x", "[2001:db8::1]:x", 25},
        {"[2001:db8::1", "[2001:db8::1", 25},
        {"", "", 25},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.server);
        // From "[2001:db8::1]:587" the brackets go and 587 replaces the 25; "[2001:db8::1]:x"
        // keeps its brackets and gets 25.
        const ServerAddress address = SplitServerAddress(row.server, 25);
        EXPECT_EQ(address.host, row.host);
        EXPECT_EQ(address.port, row.port);
    }
}

} // namespace kursofon
