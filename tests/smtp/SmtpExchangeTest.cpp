// Whole exchanges with a scripted server, driven through the sending step of the poll cycle.
#include "cycle/DispatchRig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kursofon::test {
namespace {

using Reply = ScriptedSmtpServer::Reply;

const QString Caption = "Last SMS at 09:45:00";

class SmtpExchange : public DispatchTest {};

// A loopback socket bound to a port but not listening, so that connections to it are refused.
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

} // namespace

TEST_F(SmtpExchange, TwoCyclesInARowEachConnectAuthenticateSendAndClose) {
    Rig rig;
    EXPECT_EQ(rig.Cycle(), Caption);
    EXPECT_FALSE(rig.IdSMTP1.Connected());
    EXPECT_EQ(rig.Cycle(), Caption);
    EXPECT_FALSE(rig.IdSMTP1.Connected());
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), SuccessfulCycle() + SuccessfulCycle());
    EXPECT_TRUE(rig.IdMessage1.Recipients.empty());
    EXPECT_TRUE(rig.IdMessage1.Body.empty());
    EXPECT_EQ(rig.IdMessage1.From.Address, "");
    EXPECT_EQ(rig.IdMessage1.Subject, "");
}

TEST_F(SmtpExchange, AuthenticatesOnlyWhereLoginIsAnnounced) {
    struct Row {
        std::string name;
        std::string ehloReply;
        std::string mailReply;
        Lines transcript;
        std::string error; // empty: the cycle succeeds
    };
    const std::vector<Row> rows = {
        {"PLAIN and LOGIN", "250-fake.test\r\n250-AUTH PLAIN LOGIN\r\n250 HELP", "250 OK",
         SuccessfulCycle(), ""},
        {"the old AUTH= form", "250-fake.test\r\n250-AUTH=LOGIN\r\n250 HELP", "250 OK",
         SuccessfulCycle(), ""},
        {"PLAIN only", "250-fake.test\r\n250 AUTH PLAIN", "530 5.7.0 Authentication required",
         Connecting() + Lines{"RSET", "MAIL FROM:<kursofon@example.com>"},
         "5.7.0 Authentication required\n"},
        {"EHLO refused", "500 5.5.1 Unrecognized command", "250 OK",
         Connecting() + Lines{"HELO " + LocalHostName(), "RSET"} + Envelope() + Data() + Quitting(),
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.server.SetReply("EHLO", {row.ehloReply});
        rig.server.SetReply("MAIL", {row.mailReply});
        if (row.error.empty()) {
            EXPECT_EQ(rig.Cycle(), Caption);
            EXPECT_EQ(rig.server.TranscriptOnceClosed(), row.transcript);
        } else {
            EXPECT_EQ(rig.FailingCycle(), row.error);
            EXPECT_TRUE(rig.IdSMTP1.Connected());
            EXPECT_EQ(rig.server.Transcript(), row.transcript);
        }
    }
}

TEST_F(SmtpExchange, RefusedRecipientKeepsTheConnectionForTheNextCycle) {
    Rig rig;
    rig.server.QueueReply("RCPT", {"550 5.1.1 <486011002003@text.plusgsm.pl>: no such user"});
    try {
        rig.Cycle();
        FAIL() << "the cycle did not fail";
    } catch (const EIdReplyRFCError& error) {
        EXPECT_EQ(error.ErrorCode(), 550);
        EXPECT_EQ(error.Message(), "5.1.1 <486011002003@text.plusgsm.pl>: no such user\n");
    }
    EXPECT_TRUE(rig.IdSMTP1.Connected());

    EXPECT_EQ(rig.Cycle(), Caption); // RSET over the same connection, no AUTH, one RCPT
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), Connecting() + Lines{"RSET"} + Login() +
                                                     Envelope() + Lines{"RSET"} + Envelope() +
                                                     Data() + Quitting());
}

TEST_F(SmtpExchange, ConnectionLeftOpenIsDroppedWithoutQuitWhenTheClientGoes) {
    ScriptedSmtpServer server;
    server.QueueReply("RCPT", {"550 no such user"});
    {
        TIdMessage IdMessage1;
        TIdSMTP IdSMTP1; // as the window's, destroyed with it at the end of the program
        IdSMTP1.Port = server.Port();
        EXPECT_THROW(SendReportIfDue(true, Report, Recipient, IdMessage1, IdSMTP1),
                     EIdReplyRFCError);
        EXPECT_TRUE(IdSMTP1.Connected());
    }
    EXPECT_EQ(server.TranscriptOnceClosed(),
              Connecting() + Lines{"RSET"} + Login() + Envelope() + Lines{"<close>"});
}

TEST_F(SmtpExchange, ServerDroppingAKeptConnectionIsFoundByTheNextCycle) {
    Rig rig;
    rig.server.QueueReply("RCPT", {"550 5.1.1 no such user", true}); // and hangs up
    EXPECT_EQ(rig.FailingCycle(), "5.1.1 no such user\n");
    EXPECT_TRUE(rig.IdSMTP1.Connected()); // not known yet

    EXPECT_EQ(rig.FailingCycle(), "Connection Closed Gracefully.");
    EXPECT_FALSE(rig.IdSMTP1.Connected());

    EXPECT_EQ(rig.Cycle(), Caption); // connects and authenticates anew
    const Lines expected = Connecting() + Lines{"RSET"} + Login() + Envelope() +
                           Lines{"RSET", "<close>"} + SuccessfulCycle();
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), expected);
}

TEST_F(SmtpExchange, FailedConnectClosesAndTheNextCycleConnectsAnew) {
    struct Row {
        std::string name;
        std::string step;
        std::string reply;
        Lines transcript;
        std::string error;
    };
    const std::string tooLong = "220 " + std::string(16381, 'x');
    const std::vector<Row> rows = {
        {"greeting 554",
         "greeting",
         "554 5.7.1 No SMTP service here",
         {"<connect>", "QUIT", "<close>"},
         "5.7.1 No SMTP service here\n"},
        {"greeting of several lines",
         "greeting",
         "421-busy\r\n421 try later",
         {"<connect>", "QUIT", "<close>"},
         "busy\ntry later\n"},
        {"greeting too long",
         "greeting",
         tooLong,
         {"<connect>", "QUIT", "<close>"},
         "Max line length exceeded."},
        {"STARTTLS offered, then refused", "STARTTLS", "454 4.7.0 TLS not available",
         Connecting() + Lines{"STARTTLS"} + Quitting(), "4.7.0 TLS not available\n"},
        {"EHLO and HELO refused", "HELO", "550 go away",
         Connecting() + Lines{"HELO " + LocalHostName()} + Quitting(), "go away\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        if (row.step == "HELO")
            rig.server.QueueReply("EHLO", {"502 not here"});
        if (row.step == "STARTTLS")
            rig.server.QueueReply("EHLO", {"250-fake.test\r\n250-STARTTLS\r\n250 AUTH LOGIN"});
        rig.server.QueueReply(row.step, {row.reply});
        EXPECT_EQ(rig.FailingCycle(), row.error);
        EXPECT_FALSE(rig.IdSMTP1.Connected());
        EXPECT_EQ(rig.Cycle(), Caption);
        EXPECT_EQ(rig.server.TranscriptOnceClosed(), row.transcript + SuccessfulCycle());
    }
}

TEST_F(SmtpExchange, ReplyLinesUpToTheLimitAreRead) {
    Rig rig;
    rig.server.QueueReply("greeting", {"220 " + std::string(16380, 'x')}); // 16384 characters
    rig.server.QueueReply("MAIL", {"250-" + std::string(16380, 'y') + "\r\n250 OK"});
    EXPECT_EQ(rig.Cycle(), Caption);
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), SuccessfulCycle());
}

TEST_F(SmtpExchange, OverLongReplyLineEndsTheConnection) {
    Rig rig;
    rig.server.QueueReply("RCPT", {"250 " + std::string(20000, 'x')});
    EXPECT_EQ(rig.FailingCycle(), "Max line length exceeded.");
    // the rest of that reply would be taken for the answer to the next command
    EXPECT_FALSE(rig.IdSMTP1.Connected());
    EXPECT_EQ(rig.Cycle(), Caption);
    EXPECT_EQ(rig.server.TranscriptOnceClosed(),
              Connecting() + Lines{"RSET"} + Login() + Envelope() + Quitting() + SuccessfulCycle());
}

TEST_F(SmtpExchange, EndlessReplyEndsTheConnection) {
    const std::string timedOut = "Socket Error # 10060\nConnection timed out.";
    struct Row {
        std::string name;
        std::string step;
        Reply reply;
        std::size_t maxReplyLength;
        int readTimeout;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"continuation lines without end",
         "EHLO",
         {"250-fake.test", false, "250-x\r\n"},
         MaxReplyLength,
         10000,
         "Max reply length exceeded."},
        {"empty lines without end",
         "MAIL",
         {"", false, "\r\n"},
         MaxReplyLength,
         10000,
         "Max reply length exceeded."},
        // Without the cap the time-out still ends a reply whose bytes never stop coming.
        {"empty lines, no cap", "MAIL", {"", false, "\r\n"}, SIZE_MAX, 300, timedOut},
        {"blank lines, no cap", "RSET", {"", false, " \t \r\n"}, SIZE_MAX, 300, timedOut},
        {"continuation lines after the first, no cap",
         "EHLO",
         {"250-fake.test", false, "\r\n"},
         SIZE_MAX,
         300,
         timedOut},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.IdSMTP1.ReadTimeout = row.readTimeout;
        rig.IdSMTP1.MaxReplyLength = row.maxReplyLength;
        rig.server.QueueReply(row.step, row.reply);
        EXPECT_EQ(rig.FailingCycle(), row.error);
        EXPECT_FALSE(rig.IdSMTP1.Connected());
        rig.IdSMTP1.ReadTimeout = 10000;
        EXPECT_EQ(rig.Cycle(), Caption); // connects anew
        const Lines transcript = rig.server.TranscriptOnceClosed();
        const Lines cycle = SuccessfulCycle();
        ASSERT_GE(transcript.size(), cycle.size());
        EXPECT_EQ(
            Lines(transcript.end() - static_cast<std::ptrdiff_t>(cycle.size()), transcript.end()),
            cycle);
    }
}

// The client itself, given nothing to take a password from: a cycle with an empty line 19 takes
// one from a credential or the secret store instead (SendingPasswordTest).
TEST_F(SmtpExchange, EmptyUserAndPasswordGoAsEmptyLines) {
    Rig rig;
    PrepareSending(Report, Recipient, rig.IdMessage1, rig.IdSMTP1);
    rig.IdSMTP1.Username.clear();
    rig.IdSMTP1.Password.clear();
    rig.IdSMTP1.TakePassword = nullptr;
    rig.IdSMTP1.Connect();
    rig.IdSMTP1.Send(rig.IdMessage1);
    rig.IdSMTP1.Disconnect();
    EXPECT_EQ(rig.server.TranscriptOnceClosed(),
              Connecting() + Lines{"RSET"} + Login("", "") + Envelope() + Data() + Quitting());
}

TEST_F(SmtpExchange, BodyIsSplitIntoLinesAndLeadingDotsAreDoubled) {
    struct Row {
        std::string report;
        Lines body;
    };
    const std::vector<Row> rows = {
        {".5,1,2310\r\n..\r\n.\r\nA.\r\n", {"..5,1,2310", "...", "..", "A."}},
        {"\r\n", {""}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.report));
        Rig rig;
        EXPECT_EQ(rig.Cycle(row.report), Caption);
        EXPECT_EQ(rig.server.TranscriptOnceClosed(), Connecting() + Lines{"RSET"} + Login() +
                                                         Envelope() + Data(row.body) + Quitting());
    }
}

TEST_F(SmtpExchange, RsetReplyIsNotExaminedAndRecipientMayBeForwarded) {
    Rig rig;
    rig.server.SetReply("RSET", {"502 5.5.1 RSET not implemented"});
    rig.server.SetReply("RCPT", {"251 User not local; will forward"});
    EXPECT_EQ(rig.Cycle(), Caption);
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), SuccessfulCycle());
}

TEST_F(SmtpExchange, ServerLineMayNameItsOwnPort) {
    Rig rig;
    rig.IdSMTP1.Port = 25; // as the program leaves it
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        SmtpServer = host + ":" + std::to_string(rig.server.Port());
        EXPECT_EQ(rig.Cycle(), Caption);
    }
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), SuccessfulCycle() + SuccessfulCycle());
}

TEST_F(SmtpExchange, NetworkFailuresAreSocketErrors) {
    const RefusingPort refusing;
    struct Row {
        std::string server;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"127.0.0.1:" + std::to_string(refusing.Port()),
         "Socket Error # 10061\nConnection refused."},
        {"kursofon-test.invalid", "Socket Error # 11001\nHost not found."},
        {"", "Socket Error # 11001\nHost not found."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.server);
        Rig rig;
        SmtpServer = row.server;
        try {
            rig.Cycle();
            ADD_FAILURE() << "the cycle did not fail";
        } catch (const EIdSocketError& error) {
            EXPECT_EQ(error.Message(), row.error);
        }
        EXPECT_FALSE(rig.IdSMTP1.Connected());
        EXPECT_EQ(rig.server.TranscriptOnceClosed(), Lines{});
    }
}

TEST_F(SmtpExchange, SilentServerTimesOut) {
    Rig rig;
    rig.IdSMTP1.ReadTimeout = 200;
    rig.server.QueueReply("greeting", {""});
    EXPECT_EQ(rig.FailingCycle(), "Socket Error # 10060\nConnection timed out.");
    EXPECT_FALSE(rig.IdSMTP1.Connected());
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), (Lines{"<connect>", "<close>"}));
}

TEST_F(SmtpExchange, UnansweredConnectionRequestTimesOut) {
    // A listener whose queue is full drops further connection requests unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), length), 0);

    TIdMessage IdMessage1;
    TIdSMTP IdSMTP1;
    IdSMTP1.Port = ntohs(address.sin_port);
    IdSMTP1.ConnectTimeout = 200;
    try {
        SendReportIfDue(true, Report, Recipient, IdMessage1, IdSMTP1);
        ADD_FAILURE() << "the cycle did not fail";
    } catch (const EIdSocketError& error) {
        EXPECT_EQ(error.Message(), "Socket Error # 10060\nConnection timed out.");
    }
    EXPECT_FALSE(IdSMTP1.Connected());
    ::close(filler);
    ::close(listener);
}

TEST_F(SmtpExchange, PasswordAppearsInNoErrorMessage) {
    SmtpPassword = "Pa55-word:secret";
    const std::string encoded = "UGE1NS13b3JkOnNlY3JldA==";
    struct Row {
        std::string name;
        std::string step;
        Reply reply;
    };
    const std::vector<Row> rows = {
        {"password refused", "password", {"535 5.7.8 Authentication credentials invalid"}},
        {"hang-up after the password", "password", {"", true}},
        {"no answer to the password", "password", {""}},
        {"sender refused", "MAIL", {"550 5.7.1 Sender rejected"}},
        {"user refused", "user", {"501 5.5.2 Cannot decode"}},
        {"message refused", ".", {"554 5.6.0 Message rejected"}},
        {"greeting refused", "greeting", {"554 No"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.IdSMTP1.ReadTimeout = 300;
        rig.server.QueueReply(row.step, row.reply);
        const std::string error = rig.FailingCycle();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find(SmtpPassword), std::string::npos) << error;
        EXPECT_EQ(error.find(encoded), std::string::npos) << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST_F(SmtpExchange, ObserverSeesEveryLineWithTheCredentialsMasked) {
    Rig rig;
    Lines sent, received;
    rig.IdSMTP1.LineObserver = [&](SmtpLineDirection direction, std::string_view line) {
        (direction == SmtpLineDirection::Sent ? sent : received).emplace_back(line);
    };
    EXPECT_EQ(rig.Cycle("FW20H26,1,2310,2315\r\n.hidden\r\n"), Caption);

    // What the server received, in order, but for the credentials.
    Lines expectedSent = Lines{"EHLO " + LocalHostName(), "RSET"} + Login("***", "***") +
                         Envelope() + Data({"FW20H26,1,2310,2315", "..hidden"}) + Lines{"QUIT"};
    EXPECT_EQ(sent, expectedSent);
    EXPECT_EQ(received,
              (Lines{"220 fake.test ESMTP ready", "250-fake.test greets you",
                     "250-AUTH PLAIN LOGIN", "250 8BITMIME", "250 Reset OK", "334 VXNlcm5hbWU6",
                     "334 UGFzc3dvcmQ6", "235 Authentication succeeded", "250 Sender OK",
                     "250 Recipient OK", "354 Enter message, ending with \".\" on a line by itself",
                     "250 Message accepted"}));
    EXPECT_EQ(rig.server.TranscriptOnceClosed(),
              Connecting() + Lines{"RSET"} + Login() + Envelope() +
                  Data({"FW20H26,1,2310,2315", "..hidden"}) + Quitting());
}

} // namespace kursofon::test
