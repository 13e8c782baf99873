// Where the cycle's send takes the password from, as the window and the service run it: line 19,
// else the systemd credential, else the secret store (GNOME Keyring on the private session bus
// this test program runs on), asked when the server asks for the login.
#include "cycle/CycleRig.h"
#include "secret/SecretStore.h"
#include "support/GnomeKeyring.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <memory>
#include <optional>

namespace kursofon::test {
namespace {

const QString Caption = "Last SMS at 09:45:00";

// The passwords as the scripted server receives them: in line 19, the credential, the store.
const std::string InFile = "s3cret!", InFileBase64 = "czNjcmV0IQ==";
const std::string InCredential = "cr3dential", InCredentialBase64 = "Y3IzZGVudGlhbA==";
const std::string InStore = "st0re", InStoreBase64 = "c3QwcmU=";

const std::string NothingAnywhere =
    "No SMTP password: line 19 of data.dat is empty, there is no systemd credential "
    "smtp-password, and the secret store holds none for \"trader\" on \"127.0.0.1\" (store it "
    "with: kursofon --set-password).";

class SendingPassword : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        environment.Set("CREDENTIALS_DIRECTORY", credentials.Path().string());
    }

    TempDir credentials;
    ScopedEnvironment environment;
};

TEST_F(SendingPassword, LineNineteenThenCredentialThenStore) {
    struct Row {
        std::string name;
        std::string line19;
        std::optional<std::string> credential;
        bool keyringRunning;
        std::optional<std::string> stored;
        std::string ehloReply;
        Lines login; // after RSET
        std::string error;
    };
    const std::string login = "250-fake.test\r\n250 AUTH PLAIN LOGIN";
    const std::vector<Row> rows = {
        {"line 19", InFile, InCredential, true, InStore, login, Login("dHJhZGVy", InFileBase64),
         ""},
        {"the credential", "", InCredential + "\n", true, InStore, login,
         Login("dHJhZGVy", InCredentialBase64), ""},
        {"the store", "", std::nullopt, true, InStore, login, Login("dHJhZGVy", InStoreBase64), ""},
        {"none: the send ends before its first command",
         "",
         std::nullopt,
         true,
         std::nullopt,
         login,
         {},
         NothingAnywhere},
        // A server that takes no login needs no password: none is looked for, none is missed.
        {"no login, nothing anywhere, no store",
         "",
         std::nullopt,
         false,
         std::nullopt,
         "250-fake.test\r\n250 AUTH PLAIN",
         {},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(credentials.Path() / "smtp-password");
        if (row.credential)
            credentials.Write("smtp-password", *row.credential);
        std::unique_ptr<GnomeKeyring> keyring;
        if (row.keyringRunning)
            keyring = std::make_unique<GnomeKeyring>();
        if (row.stored)
            StoreInSecretStore({"127.0.0.1", "trader"}, *row.stored);
        SmtpPassword = row.line19;
        Rig rig;
        rig.server.SetReply("EHLO", {row.ehloReply});
        if (row.error.empty()) {
            EXPECT_EQ(rig.Cycle(), Caption);
        } else {
            EXPECT_EQ(rig.FailingCycle(), row.error);
            EXPECT_TRUE(rig.IdSMTP1.Connected());
            rig.IdSMTP1.Disconnect();
        }
        // After the greeting: the send with its login, or, when there is no password, nothing
        // but the farewell.
        const Lines transcript = rig.server.TranscriptOnceClosed();
        const Lines start = row.error.empty() ? Lines{"RSET"} + row.login : Quitting();
        ASSERT_GE(transcript.size(), 2 + start.size());
        EXPECT_EQ(Lines(transcript.begin() + 2,
                        transcript.begin() + 2 + static_cast<std::ptrdiff_t>(start.size())),
                  start);
    }
}

// The store is asked at sending time: a password stored after a cycle found none is found by the
// next, over the connection the failed cycle kept.
TEST_F(SendingPassword, StoredAfterAFailedCycleTheNextFindsIt) {
    const GnomeKeyring keyring;
    SmtpPassword.Clear();
    Rig rig;
    EXPECT_EQ(rig.FailingCycle(), NothingAnywhere);
    StoreInSecretStore({"127.0.0.1", "trader"}, InStore);
    EXPECT_EQ(rig.Cycle(), Caption);
    const Lines expected = Connecting() + Lines{"RSET"} + Login("dHJhZGVy", InStoreBase64) +
                           Envelope() + Data() + Quitting();
    EXPECT_EQ(rig.server.TranscriptOnceClosed(), expected);
}

} // namespace
} // namespace kursofon::test
