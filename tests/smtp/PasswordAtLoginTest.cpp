// The password a send is given: asked for at the moment AUTH LOGIN is due, against the scripted
// server.
#include "cycle/CycleRig.h"

#include <functional>
#include <stdexcept>

namespace kursofon::test {
namespace {

class PasswordAtLogin : public DispatchTest {};

const std::string Taken = "t4ken Pa55", TakenBase64 = "dDRrZW4gUGE1NQ==";

// The message and the client as a cycle's send fills them, but for the password.
void FillForSending(Rig& rig) {
    rig.IdMessage1.From.Address = rig.IdMessage1.Sender.Address = MailAddress;
    rig.IdMessage1.Recipients = {{Recipient}};
    rig.IdMessage1.SetBodyText(Report);
    rig.IdMessage1.Subject = ReportSubject;
    rig.IdSMTP1.Host = SmtpServer;
    rig.IdSMTP1.Username = SmtpUser;
}

// A send through the rig's client with a password that counts how often it is asked for.
struct Send {
    Rig rig;
    int asked = 0;
    std::function<std::string()> give = [] { return Taken; };
    bool taking = true; // whether the send is given a password at all

    Send() { FillForSending(rig); }
    void Run() {
        if (!rig.IdSMTP1.Connected())
            rig.IdSMTP1.Connect();
        if (!taking) {
            rig.IdSMTP1.Send(rig.IdMessage1);
            return;
        }
        rig.IdSMTP1.Send(rig.IdMessage1, [this] {
            ++asked;
            return SecretText(give());
        });
    }
};

TEST_F(PasswordAtLogin, AskedOnlyWhenTheServerTakesALogin) {
    struct Row {
        std::string name;
        std::string ehloReply;
        int asked;
        Lines login;
        bool taking = true; // whether the send is given a password at all
    };
    const std::vector<Row> rows = {
        {"LOGIN announced", "250-fake.test\r\n250 AUTH PLAIN LOGIN", 1,
         Login("dHJhZGVy", TakenBase64)},
        {"no LOGIN", "250-fake.test\r\n250 AUTH PLAIN", 0, {}},
        {"no EHLO", "502 5.5.1 Unrecognized command", 0, {}},
        {"nothing to take it from: an empty line", "250-fake.test\r\n250 AUTH LOGIN", 0,
         Login("dHJhZGVy", ""), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Send send;
        send.rig.server.SetReply("EHLO", {row.ehloReply});
        send.taking = row.taking;
        send.Run();
        send.rig.IdSMTP1.Disconnect();
        EXPECT_EQ(send.asked, row.asked);
        const Lines transcript = send.rig.server.TranscriptOnceClosed();
        const auto rset = std::find(transcript.begin(), transcript.end(), "RSET");
        ASSERT_NE(rset, transcript.end());
        EXPECT_EQ(Lines(rset + 1, rset + 1 + static_cast<std::ptrdiff_t>(row.login.size())),
                  row.login);
    }
}

// What the password's source throws ends the send before its first command, the connection kept in
// step for the next send, which asks again; once logged in, a kept connection asks no more.
TEST_F(PasswordAtLogin, ItsErrorEndsTheSendBeforeTheLoginAndTheNextSendAsksAgain) {
    Send send;
    send.give = []() -> std::string { throw Exception("No SMTP password: none anywhere."); };
    try {
        send.Run();
        ADD_FAILURE() << "the send did not fail";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "No SMTP password: none anywhere.");
    }
    EXPECT_TRUE(send.rig.IdSMTP1.Connected());
    EXPECT_EQ(send.rig.server.Transcript(), Connecting());

    send.give = [] { return Taken; };
    send.Run();
    send.rig.server.QueueReply("MAIL", {"451 4.3.0 Try again"});
    EXPECT_THROW(send.Run(), EIdReplyRFCError);
    send.Run();
    send.rig.IdSMTP1.Disconnect();
    EXPECT_EQ(send.asked, 2);
    const Lines expected = Connecting() + Lines{"RSET"} + Login("dHJhZGVy", TakenBase64) +
                           Envelope() + Data() +
                           Lines{"RSET", "MAIL FROM:<kursofon@example.com>", "RSET"} + Envelope() +
                           Data() + Quitting();
    EXPECT_EQ(send.rig.server.TranscriptOnceClosed(), expected);
}

} // namespace
} // namespace kursofon::test
