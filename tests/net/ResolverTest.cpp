// Looking up the server's addresses within the connect time-out, through a stand-in resolver.
#include "net/Resolver.h"

#include "smtp/SmtpErrors.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace kursofon {
namespace {

Endpoint Address4(const char* text, std::uint16_t port) {
    Endpoint endpoint;
    auto* address = reinterpret_cast<sockaddr_in*>(&endpoint.address);
    address->sin_family = AF_INET;
    inet_pton(AF_INET, text, &address->sin_addr);
    address->sin_port = htons(port);
    endpoint.length = sizeof(sockaddr_in);
    return endpoint;
}

std::string Text(const Endpoint& endpoint) {
    char text[INET6_ADDRSTRLEN] = {};
    std::uint16_t port = 0;
    if (endpoint.address.ss_family == AF_INET6) {
        const auto* address = reinterpret_cast<const sockaddr_in6*>(&endpoint.address);
        inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
        port = ntohs(address->sin6_port);
    } else {
        const auto* address = reinterpret_cast<const sockaddr_in*>(&endpoint.address);
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        port = ntohs(address->sin_port);
    }
    return std::string(text) + " " + std::to_string(port);
}

std::vector<std::string> Texts(const std::vector<Endpoint>& endpoints) {
    std::vector<std::string> texts;
    for (const auto& endpoint : endpoints)
        texts.push_back(Text(endpoint));
    return texts;
}

Deadline Soon() {
    return DeadlineAfter(std::chrono::milliseconds(300));
}

} // namespace

TEST(ResolveAddresses, LookUpThatNeverAnswersEndsAtTheDeadline) {
    // The stand-in hangs until the test is over, as a dead name server keeps getaddrinfo waiting.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> lookUpFinished = finished->get_future();
    const LookUp hanging = [released, finished](const std::string&, std::uint16_t) {
        released.wait();
        finished->set_value();
        return LookUpResult{0, 0, {Address4("192.0.2.1", 25)}};
    };
    try {
        ResolveAddresses("hanging.example.test", 25, Soon(), hanging);
        ADD_FAILURE() << "the look-up did not end";
    } catch (const EIdSocketError& error) {
        EXPECT_EQ(error.Message(), "Socket Error # 11001\nHost not found.");
    }
    release->set_value(); // the abandoned look-up finishes on its own, harming nothing
    lookUpFinished.wait();
}

TEST(ResolveAddresses, LooksANameUpOnceAtATime) {
    // A stuck name service: each cycle that gives up on the look-up leaves it running.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto lookUps = std::make_shared<std::atomic<int>>(0);
    const LookUp stuck = [released, lookUps](const std::string&, std::uint16_t port) {
        ++*lookUps;
        released.wait();
        return LookUpResult{0, 0, {Address4("192.0.2.1", port)}};
    };
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_THROW(ResolveAddresses("stuck.example.test", 25, Soon(), stuck), EIdSocketError);
    }
    EXPECT_EQ(*lookUps, 1);

    // A wait that outlasts the running look-up takes its answer, with its own port.
    std::thread([release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release->set_value();
    }).detach();
    const auto tenSeconds = std::chrono::seconds(10);
    EXPECT_EQ(Texts(ResolveAddresses("stuck.example.test", 587, DeadlineAfter(tenSeconds), stuck)),
              std::vector<std::string>{"192.0.2.1 587"});
    EXPECT_EQ(*lookUps, 1);

    // Once it has ended, the name is looked up anew.
    EXPECT_EQ(Texts(ResolveAddresses("stuck.example.test", 25, DeadlineAfter(tenSeconds), stuck)),
              std::vector<std::string>{"192.0.2.1 25"});
    EXPECT_EQ(*lookUps, 2);
}

TEST(ResolveAddresses, TakesTheResolversAnswerOrReportsHostNotFound) {
    struct Row {
        std::string name;
        LookUpResult answer;
        std::vector<std::string> addresses; // empty: Host not found
    };
    const std::vector<Row> rows = {
        {"two addresses, in order",
         {0, 0, {Address4("192.0.2.7", 25), Address4("192.0.2.3", 25)}},
         {"192.0.2.7 25", "192.0.2.3 25"}},
        {"no such name", {EAI_NONAME, 0, {}}, {}},
        {"temporary failure", {EAI_AGAIN, 0, {}}, {}},
        {"a name without addresses", {0, 0, {}}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LookUp lookUp = [answer = row.answer](const std::string&, std::uint16_t) {
            return answer;
        };
        try {
            EXPECT_EQ(Texts(ResolveAddresses("mail.example.test", 25, Soon(), lookUp)),
                      row.addresses);
        } catch (const EIdSocketError& error) {
            EXPECT_TRUE(row.addresses.empty());
            EXPECT_EQ(error.Message(), "Socket Error # 11001\nHost not found.");
        }
    }
}

TEST(ResolveAddresses, NumericAddressesAreUsedWithoutALookUp) {
    auto lookUps = std::make_shared<std::atomic<int>>(0); // shared with the look-up's thread
    const LookUp counting = [lookUps](const std::string& host, std::uint16_t port) {
        ++*lookUps;
        return SystemLookUp(host, port);
    };
    EXPECT_EQ(Texts(ResolveAddresses("127.0.0.1", 2525, Soon(), counting)),
              std::vector<std::string>{"127.0.0.1 2525"});
    EXPECT_EQ(Texts(ResolveAddresses("::1", 25, Soon(), counting)),
              std::vector<std::string>{"::1 25"});
    EXPECT_EQ(*lookUps, 0);
    const auto local =
        ResolveAddresses("localhost", 25, DeadlineAfter(std::chrono::seconds(10)), counting);
    EXPECT_FALSE(local.empty());
    EXPECT_EQ(*lookUps, 1);
}

// Names are the same in any case: a name written otherwise joins the look-up already running.
TEST(ResolveAddresses, NamesDifferingOnlyInCaseShareOneLookUp) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto lookUps = std::make_shared<std::atomic<int>>(0);
    const LookUp stuck = [released, lookUps](const std::string&, std::uint16_t port) {
        ++*lookUps;
        released.wait();
        return LookUpResult{0, 0, {Address4("192.0.2.1", port)}};
    };
    for (const char* host : {"Case.Example.TEST", "case.example.test", "CASE.EXAMPLE.TEST"}) {
        SCOPED_TRACE(host);
        EXPECT_THROW(ResolveAddresses(host, 25, Soon(), stuck), EIdSocketError);
    }
    EXPECT_EQ(*lookUps, 1);
    release->set_value();
}

// A look-up that never returns is given up once it has run for the give-up time: the next wait
// for that name starts a look-up of its own instead of waiting on it for good.
TEST(ResolveAddresses, LookUpThatNeverReturnsIsGivenUpAndTheNameLookedUpAgain) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto lookUps = std::make_shared<std::atomic<int>>(0);
    const LookUp stuck = [released, lookUps](const std::string&, std::uint16_t port) {
        if (++*lookUps == 1)
            released.wait(); // only the first one hangs
        return LookUpResult{0, 0, {Address4("192.0.2.1", port)}};
    };
    const auto giveUp = std::chrono::milliseconds(500);
    EXPECT_THROW(ResolveAddresses("given-up.example.test", 25, Soon(), stuck, giveUp),
                 EIdSocketError);
    EXPECT_EQ(*lookUps, 1);
    std::this_thread::sleep_for(giveUp);
    EXPECT_EQ(Texts(ResolveAddresses("given-up.example.test", 25, Soon(), stuck, giveUp)),
              std::vector<std::string>{"192.0.2.1 25"});
    EXPECT_EQ(*lookUps, 2);
    release->set_value();
}

} // namespace kursofon
