// The fetch of a name whose name server never answers, inside a private network whose
// /etc/resolv.conf points at a loopback port that takes the questions and answers none, with
// the system resolver's own patience set high (three tries of 30 seconds).
#include "quotes/DownloadText.h"

#include "base/Errors.h"
#include "base/FileDescriptor.h"
#include "base/StopRequest.h"
#include "support/PrivateNetwork.h"
#include "support/ScopedEnvironment.h"
#include "support/StopSoon.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kursofon::test {
namespace {

const std::string Address = "http://www.quotes.kursofon.test/dane/KONTRAKTY.TXT";

class SilentNameServer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::string failure = EnterPrivateNetwork(
            "127.0.0.1 localhost\n", "nameserver 127.0.0.1\noptions timeout:30 attempts:3\n");
        whyNot_ = failure;
    }
    void SetUp() override {
        if (!whyNot_.empty())
            GTEST_SKIP() << whyNot_;
        UnsetProxyVariables(environment_);
        nameServer_ = FileDescriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(53);
        ASSERT_EQ(::bind(nameServer_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address),
                  0);
    }

    static inline std::string whyNot_;
    ScopedEnvironment environment_;
    FileDescriptor nameServer_; // takes the questions and answers none
};

} // namespace

TEST_F(SilentNameServer, FetchEndsAtItsConnectLimit) {
    const auto start = std::chrono::steady_clock::now();
    try {
        DownloadText(Address, FetchTimeouts{.connect = std::chrono::milliseconds(300)});
        ADD_FAILURE() << "the fetch did not fail";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot open URL " + Address);
    }
    // The resolver alone would keep it for a minute and a half.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The threads of this process.
std::size_t Threads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A name that does not answer holds one look-up, not one per fetch: the fetches that come while
// it still runs wait for it, whether the name is the server's or the proxy's.
TEST_F(SilentNameServer, FetchesOfOneNameShareOneLookUp) {
    struct Row {
        std::string name;
        std::string address;
        std::string proxy;
    };
    const std::vector<Row> rows = {
        {"the server's name", "http://shared.quotes.kursofon.test/dane/AKCJE.TXT", ""},
        {"the proxy's name", "http://127.0.0.1:1/dane/AKCJE.TXT",
         "http://proxy.kursofon.test:3128"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        environment_.Set("http_proxy", row.proxy);
        const std::size_t before = Threads();
        for (int fetch = 0; fetch < 5; ++fetch) {
            try {
                DownloadText(row.address, FetchTimeouts{.connect = std::chrono::milliseconds(300)});
                ADD_FAILURE() << "the fetch did not fail";
            } catch (const Exception& error) {
                EXPECT_EQ(error.Message(), "Cannot open URL " + row.address);
            }
        }
        EXPECT_LE(Threads(), before + 1);
    }
}

TEST_F(SilentNameServer, StopRequestEndsTheLookUpAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    {
        const StopSoon stop;
        EXPECT_THROW(DownloadText(Address), ECutShort);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace kursofon::test
