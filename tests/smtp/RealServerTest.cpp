// The sending step against a real SMTP server (aiosmtpd), in the clear and over TLS.
#include "cycle/CycleRig.h"

#include "support/AiosmtpdServer.h"
#include "support/TestCertificates.h"

#include <cstdlib>

namespace kursofon::test {
namespace {

// The second line starts with a dot, which an SMTP client doubles on the wire and the server
// strips again. ExpectedMessage holds it with one dot, so a lost or extra dot would show there.
const std::string ReportWithDots = "FW20H26,1,2310\r\n.5,1,151.5\r\n";

// The message exactly as the server must have received it.
const std::string ExpectedMessage = "From: kursofon@example.com\r\n"
                                    "Subject: DIV20IR\r\n"
                                    "To: 486011002003@text.plusgsm.pl\r\n"
                                    "Sender: kursofon@example.com\r\n"
                                    "Date: Tue, 3 Feb 2026 09:45:00 +0100\r\n"
                                    "\r\n"
                                    "FW20H26,1,2310\r\n"
                                    ".5,1,151.5\r\n";
// The sender comes first, then the recipient, each ended by a newline, so a missing or second
// recipient would change the text.
const std::string ExpectedEnvelope = "kursofon@example.com\n486011002003@text.plusgsm.pl\n";

class RealServer : public DispatchTest {
protected:
    // The variable belongs to the whole process and would outlast the test, so it is removed here,
    // where a failed assertion cannot skip it. Unsetting it after a test that never set it does no
    // harm.
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        DispatchTest::TearDown();
    }

    // With the default 465 the two ports differ and TLS can come only through STARTTLS; giving the
    // server's port as both makes the client start TLS at once. Errors pass through to the test as
    // exceptions.
    std::optional<QString> Cycle(std::uint16_t port, std::uint16_t implicitTlsPort = 465) {
        IdSMTP1.Port = port;
        IdSMTP1.ImplicitTlsPort = implicitTlsPort;
        IdSMTP1.ReadTimeout = 10000;
        return RunCycle(data, IdMessage1, IdSMTP1, ReportWithDots);
    }

    // One set of objects serves a whole test, so the tests that loop over rows run them all
    // through the same client.
    TradingDayData data;
    TIdMessage IdMessage1;
    TIdSMTP IdSMTP1;
};

} // namespace

TEST_F(RealServer, AcceptsOurMessageWithExactlyOurHeadersAndBody) {
    const AiosmtpdServer server("trader", "s3cret!");
    EXPECT_EQ(Cycle(server.Port()), "Last SMS at 09:45:00");
    EXPECT_EQ(server.Message(1), ExpectedMessage);
    EXPECT_EQ(server.Envelope(1), ExpectedEnvelope);
    EXPECT_FALSE(IdSMTP1.Connected());
}

TEST_F(RealServer, RefusesAWrongPasswordWithItsOwnText) {
    const AiosmtpdServer server("trader", "another password");
    try {
        Cycle(server.Port());
        FAIL() << "the cycle did not fail";
    } catch (const EIdReplyRFCError& error) {
        // The reply code is held apart from the text: 535 is not in the message, which keeps the
        // 5.7.8 and ends with a newline.
        EXPECT_EQ(error.ErrorCode(), 535);
        EXPECT_EQ(error.Message(), "5.7.8 Authentication credentials invalid\n");
    }
    EXPECT_TRUE(IdSMTP1.Connected()); // a refused step leaves the connection open
    EXPECT_EQ(server.Message(1), std::nullopt);
}

TEST_F(RealServer, UpgradesToTlsBeforeAuthenticating) {
    const TempDir dir;
    const CertificateFiles trusted = MakeTestCertificates(dir, "trusted");
    const CertificateFiles stranger = MakeTestCertificates(dir, "stranger");
    struct Row {
        std::string name;
        std::string host;
        AiosmtpdServer::Tls tls;
        // Points at one of the two locals above, which outlive the rows and the servers; a row
        // owns no certificates.
        const CertificateFiles* serverCertificates;
        std::string error; // empty: the message goes through
    };
    const std::vector<Row> rows = {
        {"STARTTLS to a name", "localhost", AiosmtpdServer::Tls::StartTls, &trusted, ""},
        {"STARTTLS to an address", "127.0.0.1", AiosmtpdServer::Tls::StartTls, &trusted, ""},
        {"implicit TLS", "localhost", AiosmtpdServer::Tls::Implicit, &trusted, ""},
        {"STARTTLS, unknown authority", "localhost", AiosmtpdServer::Tls::StartTls, &stranger,
         "TLS negotiation failed.\nunable to get local issuer certificate"},
        {"implicit TLS, unknown authority", "127.0.0.1", AiosmtpdServer::Tls::Implicit, &stranger,
         "TLS negotiation failed.\nunable to get local issuer certificate"},
    };
    // Set once for all rows: the client knows this authority alone, so the certificates of the
    // other one must be refused whichever way TLS starts.
    setenv("SSL_CERT_FILE", trusted.authority.c_str(), 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own server, so Message(1) can only be that row's message, and is
        // nothing where the row fails.
        const AiosmtpdServer server("trader", "s3cret!", row.tls, row.serverCertificates);
        SmtpServer = row.host;
        const std::uint16_t implicitPort =
            row.tls == AiosmtpdServer::Tls::Implicit ? server.Port() : 465;
        if (row.error.empty()) {
            EXPECT_EQ(Cycle(server.Port(), implicitPort), "Last SMS at 09:45:00");
            EXPECT_EQ(server.Message(1), ExpectedMessage);
            EXPECT_EQ(server.Envelope(1), ExpectedEnvelope);
        } else {
            try {
                Cycle(server.Port(), implicitPort);
                ADD_FAILURE() << "the cycle did not fail";
            } catch (const EIdTlsError& error) {
                EXPECT_EQ(error.Message(), row.error);
            }
            EXPECT_EQ(server.Message(1), std::nullopt);
        }
        // Unlike a refused login, a failed negotiation closes the connection. The next row relies
        // on it, as the same client then goes to another server.
        EXPECT_FALSE(IdSMTP1.Connected());
    }
}

TEST_F(RealServer, CertificateMustNameTheHost) {
    const TempDir dir;
    const CertificateFiles elsewhere =
        MakeTestCertificates(dir, "elsewhere", "DNS:mail.example.com");
    // The authority is trusted here, so the chain is accepted and only the check of the name is
    // left to fail.
    setenv("SSL_CERT_FILE", elsewhere.authority.c_str(), 1);
    struct Row {
        std::string host;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"localhost", "TLS negotiation failed.\nhostname mismatch"},
        {"127.0.0.1", "TLS negotiation failed.\nIP address mismatch"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        const AiosmtpdServer server("trader", "s3cret!", AiosmtpdServer::Tls::StartTls, &elsewhere);
        SmtpServer = row.host;
        try {
            Cycle(server.Port());
            ADD_FAILURE() << "the cycle did not fail";
        } catch (const EIdTlsError& error) {
            EXPECT_EQ(error.Message(), row.error);
        }
        EXPECT_FALSE(IdSMTP1.Connected());
        EXPECT_EQ(server.Message(1), std::nullopt);
    }
}

} // namespace kursofon::test
