// The fetch of a name whose name server never answers, inside a private network whose
// /etc/resolv.conf points at a loopback port that takes the questions and answers none, with
// the system resolver's own patience set high (three tries of 30 seconds).
#include "web/DownloadText.h"

#include "base/Errors.h"
#include "base/FileDescriptor.h"
#include "base/StopRequest.h"
#include "support/HttpServer.h"
#include "support/PrivateNetwork.h"
#include "support/ScopedEnvironment.h"
#include "support/StopSoon.h"
#include "web/FetchError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kursofon::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string Address = "http://www.quotes.kursofon.test/dane/KONTRAKTY.TXT";

// Limits under which only a look-up can hold a fetch up.
constexpr FetchTimeouts kQuickConnect{.connect = std::chrono::milliseconds(300)};

// The threads of this process.
std::size_t Threads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The message of the Exception the fetch throws, with its cause where it has one.
std::string Failure(const std::string& address, const FetchTimeouts& timeouts) {
    try {
        DownloadText(address, timeouts);
        return "no error";
    } catch (const EFetchError& error) {
        return error.Message() + " / " + error.Cause();
    } catch (const Exception& error) {
        return error.Message();
    }
}

class SilentNameServer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::string failure = EnterPrivateNetwork(
            "127.0.0.1 localhost\n", "nameserver 127.0.0.1\noptions timeout:30 attempts:3\n");
        whyNot_ = failure;
        // As the program runs (Qt takes the locale from the environment): libcurl converts a name
        // with non-ASCII letters only from a UTF-8 locale.
        std::setlocale(LC_ALL, "C.UTF-8");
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
        threadsBefore_ = Threads();
    }
    void TearDown() override {
        if (nameServer_)
            EndLookUps(threadsBefore_);
    }

    // Answers every question asked so far, and those that follow, with "no such name" until the
    // process has no more threads than it had (at most five seconds), so that the next test or
    // row starts without the look-ups that the fetches left behind.
    void EndLookUps(std::size_t threads) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (Threads() > threads && Clock::now() < end) {
            pollfd question{nameServer_.Get(), POLLIN, 0};
            if (::poll(&question, 1, 50) != 1)
                continue;
            unsigned char message[512];
            sockaddr_in asker{};
            socklen_t askerLength = sizeof asker;
            const auto length = ::recvfrom(nameServer_.Get(), message, sizeof message, 0,
                                           reinterpret_cast<sockaddr*>(&asker), &askerLength);
            if (length < 12)
                continue;
            message[2] |= 0x80;                                // a response
            message[3] = static_cast<unsigned char>(0x80 | 3); // NXDOMAIN
            ::sendto(nameServer_.Get(), message, static_cast<std::size_t>(length), 0,
                     reinterpret_cast<sockaddr*>(&asker), askerLength);
        }
    }

    static inline std::string whyNot_;
    ScopedEnvironment environment_;
    FileDescriptor nameServer_; // takes the questions and answers none
    std::size_t threadsBefore_ = 0;
};

} // namespace

TEST_F(SilentNameServer, FetchEndsAtItsConnectLimit) {
    const auto start = Clock::now();
    try {
        DownloadText(Address, kQuickConnect);
        ADD_FAILURE() << "the fetch did not fail";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot open URL " + Address);
    }
    // The resolver alone would keep it for a minute and a half.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(SilentNameServer, WholeLimitCoversTheLookUp) {
    const auto start = Clock::now();
    const FetchTimeouts limits{.connect = std::chrono::seconds(20),
                               .whole = std::chrono::milliseconds(500)};
    EXPECT_THAT(Failure(Address, limits), testing::StartsWith("Cannot open URL " + Address));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

// However libcurl comes to look a name up (the address's own, a redirect's, a proxy's), a stop
// ends the fetch within a second and never waits for the look-up.
TEST_F(SilentNameServer, StopEndsTheFetchWithinASecondWhateverItLooksUp) {
    HttpServer server;
    // In a UTF-8 locale, as the program runs, libcurl looks this name up as xn--bcher-kva.test.
    server.Route("/to-letters", Response::Redirect("http://b\xC3\xBC"
                                                   "cher.test/dane/A.TXT"));
    server.Route("/dane/A.TXT", Response{.body = "not through the proxy"});
    const std::string dashed = "http://-quotes.kursofon.test/dane/A.TXT";
    struct Row {
        std::string name;
        std::string address;
        std::string proxy;
        std::string ending;
    };
    const std::string stopped = ECutShort().Message();
    const std::vector<Row> rows = {
        {"the address's name", Address, "", stopped},
        {"a redirect to a name with non-ASCII letters", server.Url("/to-letters"), "", stopped},
        // libcurl takes it as http://proxy.test:1080.
        {"a proxy named without scheme or port", server.Url("/dane/A.TXT"), "proxy.test", stopped},
        // The system's resolver refuses such a name without asking the name server.
        {"a name beginning with a dash", dashed, "",
         "Cannot open URL " + dashed + " / Could not resolve host: -quotes.kursofon.test"},
    };
    const auto stopAfter = std::chrono::milliseconds(300);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        environment_.Set("http_proxy", row.proxy);
        const std::size_t threads = Threads();
        const auto stop = Clock::now() + stopAfter;
        auto ended = stop;
        {
            const StopSoon stopSoon(stopAfter);
            EXPECT_EQ(Failure(row.address, {}), row.ending);
            ended = Clock::now();
        }
        // Negative where the fetch failed before the stop came.
        const auto sinceStop = std::chrono::duration_cast<std::chrono::milliseconds>(ended - stop);
        RecordProperty(row.name, std::to_string(sinceStop.count()) + " ms after the stop");
        EXPECT_LT(sinceStop, std::chrono::seconds(1));
        EndLookUps(threads);
    }
}

// A name service that never answers holds at most one look-up thread, however many fetches
// come and whatever names they look up: the number of threads does not grow from cycle to cycle.
TEST_F(SilentNameServer, TwentyFetchesLeaveAtMostOneLookUpBehind) {
    struct Row {
        std::string name;
        std::string proxy;
        bool newNameEachTime;
    };
    const std::vector<Row> rows = {
        {"the server's name", "", false},
        {"a new name each time", "", true},
        {"the proxy's name", "http://proxy.kursofon.test:3128", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        environment_.Set("http_proxy", row.proxy);
        const std::size_t before = Threads();
        for (int fetch = 0; fetch < 20; ++fetch) {
            const std::string address =
                row.proxy.empty() ? "http://" +
                                        (row.newNameEachTime ? "n" + std::to_string(fetch) + "."
                                                             : std::string()) +
                                        "quotes.kursofon.test/dane/AKCJE.TXT"
                                  : "http://127.0.0.1:1/dane/AKCJE.TXT";
            EXPECT_THAT(Failure(address, kQuickConnect),
                        testing::StartsWith("Cannot open URL " + address));
        }
        const std::size_t after = Threads();
        RecordProperty(row.name, std::to_string(after - before) + " threads more");
        EXPECT_LE(after, before + 1);
        EndLookUps(before);
    }
}

} // namespace kursofon::test
