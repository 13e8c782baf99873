/*
 * Checks the errors of the socket layer by their exact message, a number and a text on two lines.
 * A table covers the errno values, then single checks cover the bare number and the two errors
 * made without an errno, host not found and timed out.
 */
#include "net/SocketError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kursofon {

TEST(SocketErrorFromErrno, KnownConditionsKeepTheirNumbersAndTexts) {
    struct Row {
        int errorCode;
        std::string message;
    };
    // The EMFILE row shows a code without a number of its own: it keeps the errno value and takes
    // strerror's text, so its expected message is put together at run time.
    const std::vector<Row> rows = {
        {ECONNREFUSED, "Socket Error # 10061\nConnection refused."},
        {ETIMEDOUT, "Socket Error # 10060\nConnection timed out."},
        {EHOSTUNREACH, "Socket Error # 10065\nNo route to host."},
        {EHOSTDOWN, "Socket Error # 10064\nHost is down."},
        {ENETUNREACH, "Socket Error # 10051\nNetwork is unreachable."},
        {ENETDOWN, "Socket Error # 10050\nNetwork is down."},
        {ECONNABORTED, "Socket Error # 10053\nSoftware caused connection abort."},
        {ECONNRESET, "Socket Error # 10054\nConnection reset by peer."},
        {EPIPE, "Socket Error # 10058\nCannot send or receive after socket is closed."},
        {EMFILE, "Socket Error # " + std::to_string(EMFILE) + "\n" + std::strerror(EMFILE)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.errorCode);
        EXPECT_EQ(SocketErrorFromErrno(row.errorCode).Message(), row.message);
    }
    // LastError() is the number the message shows, not the errno passed in.
    EXPECT_EQ(SocketErrorFromErrno(ECONNREFUSED).LastError(), 10061);
    EXPECT_EQ(HostNotFoundError().Message(), "Socket Error # 11001\nHost not found.");
    EXPECT_EQ(TimedOutError().LastError(), 10060);
}

} // namespace kursofon
