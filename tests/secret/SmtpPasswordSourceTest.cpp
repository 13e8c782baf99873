// Where a send takes the SMTP password from: line 19 first, then the systemd credential, then
// the secret store (GNOME Keyring on the test's private session bus).
#include "secret/SmtpPasswordSource.h"
#include "base/Errors.h"
#include "secret/SystemdCredential.h"
#include "support/GnomeKeyring.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kursofon {
namespace {

using test::GnomeKeyring;
using test::ScopedEnvironment;
using test::TempDir;

// The tests store and look up under this one key. Its user and server also appear word for word in
// the refusal expected when nothing is found, so a change here must be made there too.
const SecretStoreKey Key{"smtp.example.pl:587", "trader"};
// Three different values, so that the password found shows which source it came from, and so that
// a search of a refusal for each of them can tell a leak.
const std::string InFile = "from-line-19", InCredential = "from-credential",
                  InStore = "from-the-store";

TEST(SmtpPasswordSource, LineNineteenThenCredentialThenStore) {
    struct Row {
        std::string name;
        std::string line19;
        std::optional<std::string> credential; // the file's contents; none: no such file
        // Must be true in a row that has a stored password, since storing needs a running secret
        // service.
        bool keyringRunning;
        std::optional<std::string> stored;
        PasswordOrigin origin;
        std::string password;
        // The expected explanation, empty when a password is found. The mark <folder> stands for
        // the temporary folder, whose path is known only once the row runs.
        std::string whyNone;
    };
    const std::string missing = "No SMTP password: line 19 of data.dat is empty";
    // The rows go down the order of precedence, each source tried with and without the ones below
    // it. A credential written as "from-credential\n" is found as "from-credential", because one
    // line end is dropped. In the last row the same rule leaves "\n" with nothing, and that ends
    // the search with a refusal although the running store holds a password.
    const std::vector<Row> rows = {
        {"line 19 wins over both", InFile, InCredential + "\n", true, InStore,
         PasswordOrigin::SettingsFile, InFile, ""},
        {"line 19 without any store", InFile, std::nullopt, false, std::nullopt,
         PasswordOrigin::SettingsFile, InFile, ""},
        {"the credential wins over the store", "", InCredential + "\n", true, InStore,
         PasswordOrigin::SystemdCredential, InCredential, ""},
        {"the credential without any store", "", InCredential, false, std::nullopt,
         PasswordOrigin::SystemdCredential, InCredential, ""},
        {"the store", "", std::nullopt, true, InStore, PasswordOrigin::SecretStore, InStore, ""},
        {"nothing anywhere", "", std::nullopt, true, std::nullopt, PasswordOrigin::None, "",
         missing + ", there is no systemd credential smtp-password, and the secret store holds "
                   "none for \"trader\" on \"smtp.example.pl:587\" (store it with: kursofon "
                   "--set-password)."},
        {"no store running", "", std::nullopt, false, std::nullopt, PasswordOrigin::None, "",
         missing + ", there is no systemd credential smtp-password, and the secret store cannot "
                   "be asked. No secret service is running (such as GNOME Keyring, KWallet or "
                   "KeePassXC)."},
        {"an empty credential is not passed over", "", "\n", true, InStore, PasswordOrigin::None,
         "", missing + ". The systemd credential <folder>/smtp-password is empty."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so that a row without a credential cannot find the file of an
        // earlier one.
        const TempDir credentials;
        ScopedEnvironment environment;
        environment.Set("CREDENTIALS_DIRECTORY", credentials.Path().string());
        if (row.credential)
            credentials.Write("smtp-password", *row.credential);
        // Held by pointer because only some rows start a keyring, yet a started one must live
        // until the end of the row, past both calls that ask it.
        std::unique_ptr<GnomeKeyring> keyring;
        if (row.keyringRunning)
            keyring = std::make_unique<GnomeKeyring>();
        if (row.stored)
            StoreInSecretStore(Key, *row.stored);

        // This call reports a missing password in its result, with origin None and the reason in
        // whyNone, and does not throw.
        const FoundPassword found = FindSmtpPassword(SecretText(row.line19), Key);
        EXPECT_EQ(found.origin, row.origin);
        EXPECT_EQ(found.password, row.password);
        std::string whyNone = row.whyNone;
        if (const auto at = whyNone.find("<folder>"); at != std::string::npos)
            whyNone.replace(at, 8, credentials.Path().string());
        EXPECT_EQ(found.whyNone, whyNone);
        // No explanation may quote a password. The last row puts this to the test: it is refused
        // while the store holds one.
        for (const std::string& password : {InFile, InCredential, InStore})
            EXPECT_EQ(found.whyNone.find(password), std::string::npos);

        // The same input goes through the call that a send uses. It returns the same password, or
        // throws an error whose message is the very text of whyNone.
        if (row.origin == PasswordOrigin::None) {
            try {
                SmtpPasswordForSending(SecretText(row.line19), Key);
                ADD_FAILURE() << "no error";
            } catch (const Exception& error) {
                EXPECT_EQ(error.Message(), whyNone);
            }
        } else {
            EXPECT_EQ(SmtpPasswordForSending(SecretText(row.line19), Key), row.password);
        }
    }
}

// The store is asked on every call, not once: a password stored, or a store started, after the
// first call is found by the next.
TEST(SmtpPasswordSource, TheStoreIsAskedAnewEachTime) {
    ScopedEnvironment environment;
    environment.Unset("CREDENTIALS_DIRECTORY");
    EXPECT_EQ(FindSmtpPassword(SecretText(), Key).origin, PasswordOrigin::None);
    const GnomeKeyring keyring;
    // The service now runs but holds nothing for the key, so the origin is still None, as it was
    // with no service at all.
    EXPECT_EQ(FindSmtpPassword(SecretText(), Key).origin, PasswordOrigin::None);
    StoreInSecretStore(Key, InStore);
    const FoundPassword found = FindSmtpPassword(SecretText(), Key);
    EXPECT_EQ(found.origin, PasswordOrigin::SecretStore);
    EXPECT_EQ(found.password, InStore);
}

} // namespace
} // namespace kursofon
