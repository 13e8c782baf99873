// The client's TakePassword: the password asked for at the moment AUTH LOGIN is due, against the
// scripted server.
#include "cycle/DispatchRig.h"

#include <functional>
#include <stdexcept>

namespace kursofon::test {
namespace {

class PasswordAtLogin : public DispatchTest {};

const std::string Taken = "t4ken Pa55", TakenBase64 = "dDRrZW4gUGE1NQ==";

// A send through the rig's client with Password empty and TakePassword counting its calls.
struct Send {
    Rig rig;
    int asked = 0;
    std::function<std::string()> give = [] { return Taken; };

    Send() {
        PrepareSending(Report, Recipient, rig.IdMessage1, rig.IdSMTP1);
        rig.IdSMTP1.Password.clear();
        rig.IdSMTP1.TakePassword = [this] {
            ++asked;
            return give();
        };
    }
    void Run() {
        if (!rig.IdSMTP1.Connected())
            rig.IdSMTP1.Connect();
        rig.IdSMTP1.Send(rig.IdMessage1);
    }
};

TEST_F(PasswordAtLogin, AskedOnlyWhenTheServerTakesALoginAndPasswordIsEmpty) {
    struct Row {
        std::string name;
        std::string ehloReply;
        std::string password; // IdSMTP1.Password
        int asked;
        Lines login;
    };
    const std::vector<Row> rows = {
        {"LOGIN announced", "250-fake.test\r\n250 AUTH PLAIN LOGIN", "", 1,
         Login("dHJhZGVy", TakenBase64)},
        {"Password set", "250-fake.test\r\n250 AUTH LOGIN", "s3cret!", 0, Login()},
        {"no LOGIN", "250-fake.test\r\n250 AUTH PLAIN", "", 0, {}},
        {"no EHLO", "502 5.5.1 Unrecognized command", "", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Send send;
        send.rig.server.SetReply("EHLO", {row.ehloReply});
        send.rig.IdSMTP1.Password = row.password;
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

// What TakePassword throws ends the send before AUTH LOGIN, the connection kept for the next
// cycle, which asks again; once logged in, a kept connection asks no more.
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
    EXPECT_EQ(send.rig.server.Transcript(), Connecting() + Lines{"RSET"});

    send.give = [] { return Taken; };
    send.Run();
    send.rig.server.QueueReply("MAIL", {"451 4.3.0 Try again"});
    EXPECT_THROW(send.Run(), EIdReplyRFCError);
    send.Run();
    send.rig.IdSMTP1.Disconnect();
    EXPECT_EQ(send.asked, 2);
    const Lines expected = Connecting() + Lines{"RSET", "RSET"} + Login("dHJhZGVy", TakenBase64) +
                           Envelope() + Data() +
                           Lines{"RSET", "MAIL FROM:<kursofon@example.com>", "RSET"} + Envelope() +
                           Data() + Quitting();
    EXPECT_EQ(send.rig.server.TranscriptOnceClosed(), expected);
}

} // namespace
} // namespace kursofon::test
