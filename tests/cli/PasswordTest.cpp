// The mail password kept out of data.dat, as a user keeps it: kursofon --set-password and
// --forget-password, and where --check and --send-test take the password from. The built program
// runs as a process on a private session bus (this test program runs under dbus-run-session) on
// which each test starts GNOME Keyring itself; the newspaper's files come from a local HTTP server
// standing as the proxy, and aiosmtpd is the mail server. No password, nor its Base64, may appear
// in anything a run prints.
#include "RunKursofon.h"
#include "TradingDayEnvironment.h"
#include "support/AiosmtpdServer.h"
#include "support/GnomeKeyring.h"
#include "support/HttpServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kursofon {
namespace {

using test::GnomeKeyring;
using test::HttpServer;
using test::Response;

// The date in both addresses, in the rows the fixture serves and in the clock that Run sets
// (2026-12-15) is the same day, so a change to one has to be made in all of them.
const std::string ContractsAddress = "http://www.parkiet.com/dane/intra/txt/KONTRAKTY_20261215.TXT";
const std::string SharesAddress = "http://www.parkiet.com/dane/intra/txt/AKCJE_20261215.TXT";

// The one the mail server takes, and those it refuses.
const std::string Right = "r1ght Pa55:w0rd";
// Each wrong password has its own text, so the search in Run can find any of them in the output,
// whichever source it was put in.
const std::string WrongInFile = "wr0ng in line 19";
const std::string WrongInCredential = "wr0ng credential";
const std::string WrongInStore = "wr0ng in the store";

std::string SettingsText(const std::string& server, const std::string& password) {
    const std::map<int, std::string> values = {
        {4, "486011002003"}, {7, "600000"},  {10, "kursofon@example.com"},
        {13, server},        {16, "trader"}, {19, password},
        {22, "FW20Z26"},     {23, "KGHM"},
    };
    std::string text;
    for (int line = 1; line <= 27; ++line)
        text += (values.contains(line) ? values.at(line) : line >= 22 ? "" : "note") + "\r\n";
    return text;
}

// AUTH LOGIN carries the password in Base64, so a printed SMTP dialogue could give it away in this
// form as well as in plain text.
std::string Base64(const std::string& text) {
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// What the store holds for the server and user, asked with another client (libsecret's tool).
std::string SecretToolLookUp(const std::string& server) {
    QProcess tool;
    tool.start(KURSOFON_SECRET_TOOL, {"lookup", "xdg:schema", "pl.kursofon.Kursofon", "server",
                                      QString::fromStdString(server), "user", "trader"});
    tool.waitForFinished(20000);
    // Only standard output is returned, so a lookup that finds no password gives an empty string.
    return tool.readAllStandardOutput().toStdString();
}

class PasswordTest : public testing::Test {
protected:
    PasswordTest() {
        data.Route(ContractsAddress, Response{200, "FW20Z26,1,20261215,100000,2455,130\r\n"});
        data.Route(SharesAddress, Response{200, "KGHM,1,20261215,095900,150.5,1000\r\n"});
    }

    // Runs the program in the folder with data.dat naming server and holding line19, at eight in
    // the evening of a trading day, with input as its standard input and the environment changed
    // by adjust.
    test::Finished Run(const QString& option, const std::string& server, const std::string& line19,
                       const std::string& input = {},
                       const std::function<void(QProcessEnvironment&)>& adjust = {}) {
        folder.Write("data.dat", SettingsText(server, line19));
        QProcessEnvironment environment =
            test::TradingDayEnvironment(data.Url(""), QStringLiteral("@2026-12-15 20:00:00"));
        // The variable may be inherited from the environment of the tests themselves. It is
        // removed before adjust is called, so that only a test that asks for a credential has one;
        // in the other order the value set by WithCredential would be lost.
        environment.remove("CREDENTIALS_DIRECTORY");
        if (adjust)
            adjust(environment);
        test::Finished run = test::RunKursofon(
            {option}, environment, QString::fromStdString(folder.Path().string()), input);
        // Checked here so that every run of every test is covered, on both streams and for all
        // four passwords, whichever of them the run was given. EXPECT rather than ASSERT lets the
        // function still return its result.
        for (const std::string* output : {&run.out, &run.err})
            for (const std::string& password :
                 {Right, WrongInFile, WrongInCredential, WrongInStore}) {
                EXPECT_EQ(output->find(password), std::string::npos) << *output;
                EXPECT_EQ(output->find(Base64(password)), std::string::npos) << *output;
            }
        return run;
    }

    // The environment of a unit that passes the credential smtp-password holding contents.
    std::function<void(QProcessEnvironment&)> WithCredential(const std::string& contents) {
        // The file is written at once, but the variable is set only when Run calls the returned
        // function. That function captures this, so it must not outlive the fixture.
        credentials.Write("smtp-password", contents);
        return [this](QProcessEnvironment& environment) {
            environment.insert("CREDENTIALS_DIRECTORY",
                               QString::fromStdString(credentials.Path().string()));
        };
    }

    test::TempDir folder;
    test::TempDir credentials;
    HttpServer data;
};

TEST_F(PasswordTest, StoredOnceThenSendsLogInWithItUntilItIsForgotten) {
    const GnomeKeyring keyring;
    const test::AiosmtpdServer smtp("trader", Right);
    const std::string server = "127.0.0.1:" + std::to_string(smtp.Port());
    const std::string named = "\"trader\" on \"" + server + "\"";

    // The input ends with a newline, yet the lookup below has to give exactly Right: the line end
    // is not stored as part of the password.
    test::Finished run = Run("--set-password", server, "", Right + "\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "The SMTP password for " + named +
                           " is now in the secret store.\nLine 19 of data.dat is empty, so every "
                           "send takes it from there.\n");
    // With the exact match on standard output above, this also shows that no prompt is printed
    // here, unlike when the password is typed at a terminal.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(SecretToolLookUp(server), Right);

    run = Run("--check", server, "");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The text starts at a line break and runs up to the next heading, so nothing extra can stand
    // on the line or after it unnoticed.
    EXPECT_NE(run.out.find("\nSMTP password:   the secret store, for " + named + "\nSymbols:"),
              std::string::npos)
        << run.out;

    run = Run("--send-test", server, "");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Both of the client's answers, the user name and the password, have to appear as *** in the
    // printed dialogue, while the server's replies are shown in full.
    EXPECT_NE(
        run.out.find("C: AUTH LOGIN\nS: 334 VXNlciBOYW1lAA==\nC: ***\nS: 334 UGFzc3dvcmQA\nC: "
                     "***\nS: 235 2.7.0 Authentication successful\n"),
        std::string::npos)
        << run.out;
    EXPECT_TRUE(smtp.Message(1).has_value());

    run = Run("--forget-password", server, "");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "The SMTP password for " + named + " is no longer in the secret store.\n");
    EXPECT_EQ(SecretToolLookUp(server), "");

    // Nothing but the store has changed since the send that worked, so this failure shows that the
    // password really came from there.
    run = Run("--send-test", server, "");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kursofon: No SMTP password: line 19 of data.dat is empty, there is no "
                       "systemd credential smtp-password, and the secret store holds none for " +
                           named + " (store it with: kursofon --set-password).\n");
    EXPECT_TRUE(run.out.ends_with("S: 250 HELP\nThe server did not accept the message.\n"))
        << run.out; // nothing sent after the greeting
    EXPECT_FALSE(smtp.Message(2).has_value());

    // Forgetting a password that is not there is an error with exit code 1, not a silent success.
    run = Run("--forget-password", server, "");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kursofon: The secret store holds no SMTP password for " + named + ".\n");
}

// Line 19 wins over both other sources, a credential over the store: only the right password
// gets the message through, and --check names the source it comes from.
TEST_F(PasswordTest, LineNineteenThenCredentialThenStore) {
    // A source left as nullopt is not set up at all for the row. checkSays may hold the marks
    // <server> and <credentials>, whose values are known only when the test runs.
    struct Row {
        std::string name;
        std::string line19;
        std::optional<std::string> credential;
        std::optional<std::string> stored;
        std::string checkSays;
    };
    // In each row Right stands only in the source that should win, and any lower source that is
    // set holds a wrong password. A changed order would therefore make the login fail. The
    // credential ends with a newline, which must not count as part of the password.
    const std::vector<Row> rows = {
        {"line 19 over both", Right, WrongInCredential, WrongInStore,
         "line 19 of data.dat, in plain text\n                 to move it: run kursofon "
         "--set-password, then empty line 19\n"},
        {"the credential over the store", "", Right + "\n", WrongInStore,
         "the systemd credential smtp-password (<credentials>/smtp-password)\n"},
        {"the store", "", std::nullopt, Right,
         "the secret store, for \"trader\" on \"<server>\"\n"},
    };
    // Counts over all rows, because they share one mail server: the rows expect messages 1, 2 and
    // 3.
    int sent = 0;
    const test::AiosmtpdServer smtp("trader", Right);
    const std::string server = "127.0.0.1:" + std::to_string(smtp.Port());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GnomeKeyring keyring;
        // Left empty when the row has no credential, so Run sets no CREDENTIALS_DIRECTORY. The
        // file written for the second row is still in the folder during the third, but the program
        // is not told of it.
        std::function<void(QProcessEnvironment&)> adjust;
        if (row.credential)
            adjust = WithCredential(*row.credential);
        if (row.stored) {
            const test::Finished stored = Run("--set-password", server, "", *row.stored + "\n");
            ASSERT_EQ(stored.exitCode, 0) << stored.err;
        }
        std::string checkSays = row.checkSays;
        // The first pair spells out its type because the type of the list is deduced from it; bare
        // braces alone would not compile.
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<server>", server},
                                          {"<credentials>", credentials.Path().string()}})
            if (const auto at = checkSays.find(mark); at != std::string::npos)
                checkSays.replace(at, mark.size(), value);

        const test::Finished check = Run("--check", server, row.line19, {}, adjust);
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_NE(check.out.find("\nSMTP password:   " + checkSays + "Symbols:"), std::string::npos)
            << check.out;
        const test::Finished send = Run("--send-test", server, row.line19, {}, adjust);
        EXPECT_EQ(send.exitCode, 0) << send.err;
        EXPECT_TRUE(smtp.Message(++sent).has_value());
    }
}

// Each command that cannot do its work says why on one line and exits with 1.
TEST_F(PasswordTest, ClearOneLineReasons) {
    // NotRunning leaves the session bus reachable with no keyring started by the test;
    // NoSessionBus takes the bus itself away. The program has a different message for each.
    enum class Store { Running, Locked, NotRunning, NoSessionBus };
    struct Row {
        std::string name;
        Store store;
        QString option;
        std::string server;
        std::string input;
        std::string err;
    };
    const test::AiosmtpdServer smtp("trader", Right);
    const std::string server = "127.0.0.1:" + std::to_string(smtp.Port());
    const std::string noService =
        "No secret service is running (such as GNOME Keyring, KWallet or KeePassXC).";
    // An input of "\n" is an empty line and "" is the end of input at once; both have to be
    // refused with the same message.
    const std::vector<Row> rows = {
        {"no secret service: storing", Store::NotRunning, "--set-password", server, Right + "\n",
         noService},
        {"no secret service: forgetting", Store::NotRunning, "--forget-password", server, "",
         noService},
        {"no secret service: sending", Store::NotRunning, "--send-test", server, "",
         "No SMTP password: line 19 of data.dat is empty, there is no systemd credential "
         "smtp-password, and the secret store cannot be asked. " +
             noService},
        {"no session bus", Store::NoSessionBus, "--set-password", server, Right + "\n",
         "No secret service can be reached: there is no D-Bus session bus."},
        {"locked: storing", Store::Locked, "--set-password", server, Right + "\n",
         "The secret store is locked, and unlocking it was refused."},
        {"locked: forgetting", Store::Locked, "--forget-password", server, "",
         "The secret store is locked, and unlocking it was refused."},
        {"nothing typed", Store::Running, "--set-password", server, "\n",
         "No password given; nothing was stored."},
        {"no input at all", Store::Running, "--set-password", server, "",
         "No password given; nothing was stored."},
        {"no server", Store::Running, "--set-password", "", Right + "\n",
         "Line 13 of data.dat names no SMTP server, and the password is kept for a server and a "
         "user."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Held by pointer because only some rows need a keyring. It is destroyed at the end of its
        // row, so the next one does not find it running.
        std::unique_ptr<GnomeKeyring> keyring;
        if (row.store == Store::Running || row.store == Store::Locked)
            keyring = std::make_unique<GnomeKeyring>();
        if (row.store == Store::Locked) {
            // The password has to be stored before the keyring is locked, since storing is refused
            // afterwards. The input here has no newline at its end and is still accepted.
            ASSERT_EQ(Run("--set-password", server, "", WrongInStore).exitCode, 0);
            keyring->Lock();
        }
        const test::TempDir noBus;
        const test::Finished run =
            Run(row.option, row.server, "", row.input, [&](QProcessEnvironment& environment) {
                if (row.store != Store::NoSessionBus)
                    return;
                // Removing the address is not enough: D-Bus clients fall back to the socket named
                // bus in XDG_RUNTIME_DIR, so that is pointed at an empty folder too.
                environment.remove("DBUS_SESSION_BUS_ADDRESS");
                environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(noBus.Path()));
            });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "kursofon: " + row.err + "\n");
        // A send prints its dialogue with the mail server before it fails for want of a password,
        // so its standard output is not empty.
        if (row.option != "--send-test") {
            EXPECT_EQ(run.out, "");
        }
    }
}

// What the commands print about the stored password reaches a terminal escaped: a server line
// holding a C1 control (CSI, which clears the screen), an overlong one and an escape byte shows
// them as text, never acts on them.
TEST_F(PasswordTest, ControlCharactersReachTheTerminalEscaped) {
    const GnomeKeyring keyring;
    // The literal is split because a hex escape takes in every hex digit that follows: without the
    // break, the 2 of "2J" would become part of \x9b.
    const std::string server = "mail\xc2\x9b"
                               "2J\xe0\x82\x9d\x1b[0m.example";
    // The bytes c2 9b are valid UTF-8 for U+009B and are shown as one code point. The bytes e0 82
    // 9d would spell U+009D in three bytes where two suffice, which is not valid UTF-8, so each
    // byte is shown by itself.
    const std::string shown = "mail\\u009b2J\\xe0\\x82\\x9d\\x1b[0m.example";
    const std::string named = "\"trader\" on \"" + shown + "\"";

    const test::Finished forget = Run("--forget-password", server, "");
    EXPECT_EQ(forget.exitCode, 1);
    EXPECT_EQ(forget.err, "kursofon: The secret store holds no SMTP password for " + named + ".\n");

    const test::Finished check = Run("--check", server, "");
    // The server line names no port, and the program then shows 25.
    EXPECT_NE(check.out.find("\nSMTP server:     host \"" + shown + "\", port 25\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("the secret store holds none for " + named), std::string::npos)
        << check.out;

    const test::Finished store = Run("--set-password", server, "", Right + "\n");
    EXPECT_EQ(store.exitCode, 0) << store.err;
    EXPECT_TRUE(store.out.starts_with("The SMTP password for " + named +
                                      " is now in the secret "
                                      "store.\n"))
        << store.out;
    // The single byte 9d is enough to find the overlong sequence, whole or in part.
    for (const std::string* output : {&forget.out, &forget.err, &check.out, &check.err, &store.out})
        for (const char* raw : {"\xc2\x9b", "\x9d", "\x1b"})
            EXPECT_EQ(output->find(raw), std::string::npos) << *output;
}

} // namespace
} // namespace kursofon
