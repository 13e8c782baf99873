// A server named by a name with several addresses, and a name server that never answers, inside
// a private network whose /etc/hosts and /etc/resolv.conf the tests write.
#include "cycle/CycleRig.h"

#include "base/FileDescriptor.h"
#include "net/Resolver.h"
#include "support/LoopbackPorts.h"
#include "support/PrivateNetwork.h"
#include "support/ScopedEnvironment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kursofon::test {
namespace {

using Kind = LoopbackPort::Kind;

const std::string Hosts = "127.0.0.1 localhost\n"
                          "127.0.0.1 mail.kursofon.test\n"
                          "127.0.0.2 mail.kursofon.test\n"
                          "192.0.2.1 refused.kursofon.test\n"
                          "127.0.0.3 refused.kursofon.test\n"
                          "192.0.2.1 silent.kursofon.test\n"
                          "127.0.0.4 silent.kursofon.test\n"
                          "192.0.2.1 unreachable.kursofon.test\n";
// Any name not in Hosts goes to a name server on loopback, which a test may keep silent.
const std::string ResolvConf = "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";

std::string IPv4Text(const Endpoint& endpoint) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&endpoint.address)->sin_addr, text,
              sizeof text);
    return text;
}

class NamedServer : public DispatchTest {
protected:
    static void SetUpTestSuite() {
        static const std::string failure = EnterPrivateNetwork(Hosts, ResolvConf);
        whyNot_ = failure;
    }
    void SetUp() override {
        if (!whyNot_.empty())
            GTEST_SKIP() << whyNot_;
        DispatchTest::SetUp();
    }

    // Runs a sending cycle to SmtpServer on port and returns its error's message, if any.
    static std::string CycleError(TIdSMTP& IdSMTP1, std::uint16_t port) {
        TradingDayData data;
        TIdMessage IdMessage1;
        IdSMTP1.Port = port;
        try {
            RunCycle(data, IdMessage1, IdSMTP1);
        } catch (const Exception& error) {
            return error.Message();
        }
        return {};
    }

    static inline std::string whyNot_;
};

} // namespace

TEST_F(NamedServer, SilentFirstAddressDoesNotKeepTheMessageBack) {
    const LookUpResult addresses = SystemLookUp("mail.kursofon.test", 25);
    ASSERT_EQ(addresses.endpoints.size(), 2u);
    // The live server on the address tried second; on the first, the same port never answers.
    ScriptedSmtpServer server(IPv4Text(addresses.endpoints[1]));
    const LoopbackPort silent(Kind::Silent, IPv4Text(addresses.endpoints[0]), server.Port());
    SmtpServer = "mail.kursofon.test";
    TIdSMTP IdSMTP1;
    IdSMTP1.ReadTimeout = 10000;
    EXPECT_EQ(CycleError(IdSMTP1, server.Port()), "");
    EXPECT_EQ(server.TranscriptOnceClosed(), SuccessfulCycle());
}

TEST_F(NamedServer, WhenEveryAddressFailsTheMostTellingErrorIsShown) {
    const LoopbackPort refusing(Kind::Refusing, "127.0.0.3");
    const LoopbackPort silent(Kind::Silent, "127.0.0.4");
    struct Row {
        std::string server;
        std::uint16_t port;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"refused.kursofon.test", refusing.Port(), "Socket Error # 10061\nConnection refused."},
        {"silent.kursofon.test", silent.Port(), "Socket Error # 10060\nConnection timed out."},
        {"unreachable.kursofon.test", 25, "Socket Error # 10051\nNetwork is unreachable."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.server);
        SmtpServer = row.server;
        TIdSMTP IdSMTP1;
        IdSMTP1.ConnectTimeout = 300;
        EXPECT_EQ(CycleError(IdSMTP1, row.port), row.error);
        EXPECT_FALSE(IdSMTP1.Connected());
    }
}

TEST_F(NamedServer, NameServerThatNeverAnswersEndsAtTheConnectTimeout) {
    // Takes the questions and answers none.
    const FileDescriptor nameServer(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    ASSERT_EQ(::bind(nameServer.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    SmtpServer = "nowhere.kursofon.test";
    TIdSMTP IdSMTP1;
    IdSMTP1.ConnectTimeout = 300;
    EXPECT_EQ(CycleError(IdSMTP1, 25), "Socket Error # 11001\nHost not found.");
    EXPECT_FALSE(IdSMTP1.Connected());
}

// A server on another machine (an address of the private network that is not loopback) that
// offers no STARTTLS gets no login: the password would cross the network in the clear. The cycle
// ends before AUTH with a message that says so and how to allow it; allowed, it logs in as ever.
TEST_F(NamedServer, NoLoginInTheClearToAServerOnAnotherMachine) {
    static const std::string added = AddAddressToPrivateNetwork("10.77.0.1");
    ASSERT_EQ(added, "");
    const std::string refusal =
        "No login to 10.77.0.1: the server offers no TLS (STARTTLS), so the password would cross "
        "the network in the clear. Use a server or port that offers TLS, or allow this by setting "
        "KURSOFON_ALLOW_PLAIN_LOGIN=1 in the program's environment.";
    struct Row {
        std::string name;
        std::optional<std::string> setting;
        std::string error;
        Lines transcript;
    };
    const std::vector<Row> rows = {
        {"not allowed", std::nullopt, refusal, Connecting() + Quitting()},
        {"allowed by another value than 1", "yes", refusal, Connecting() + Quitting()},
        {"allowed", "1", "", SuccessfulCycle()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnvironment environment;
        if (row.setting)
            environment.Set("KURSOFON_ALLOW_PLAIN_LOGIN", *row.setting);
        else
            environment.Unset("KURSOFON_ALLOW_PLAIN_LOGIN");
        ScriptedSmtpServer server("10.77.0.1");
        SmtpServer = "10.77.0.1";
        TIdSMTP IdSMTP1;
        IdSMTP1.ReadTimeout = 10000;
        EXPECT_EQ(CycleError(IdSMTP1, server.Port()), row.error);
        EXPECT_FALSE(IdSMTP1.Connected());
        EXPECT_EQ(server.TranscriptOnceClosed(), row.transcript);
    }
}

} // namespace kursofon::test
