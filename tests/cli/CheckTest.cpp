// kursofon --check and --send-test as a user runs them: the built program as a process with no
// display, its clock set by libfaketime, the newspaper's files from a local HTTP server standing
// as its proxy, and a mail server on loopback: the scripted one, or aiosmtpd as a real one. This
// test program runs on a private session bus with no secret service, so that no run reaches the
// desktop's own keyring.
#include "RunKursofon.h"
#include "TradingDayEnvironment.h"
#include "support/AiosmtpdServer.h"
#include "support/HttpServer.h"
#include "support/ScriptedSmtpServer.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kursofon {
namespace {

using test::HttpServer;
using test::Response;
using test::ScriptedSmtpServer;

// The server stands as a proxy, and a client asks an HTTP proxy for the whole address, so the
// routes are keyed by it. The day in both names must be the one Run sets the clock to.
const std::string ContractsAddress = "http://www.parkiet.com/dane/intra/txt/KONTRAKTY_20261215.TXT";
const std::string SharesAddress = "http://www.parkiet.com/dane/intra/txt/AKCJE_20261215.TXT";
// 36 bytes with the CR LF, and 35 for the shares below; the report test expects both counts. From
// each of these lines the expected report keeps the first, fourth and fifth fields.
const std::string Contracts = "FW20Z26,1,20261215,100000,2455,130\r\n";
const std::string Shares = "KGHM,1,20261215,095900,150.5,1000\r\n";
const std::string Password = "s3cret!";
// AUTH LOGIN sends the password in Base64, so a leak could take this form too. It has to be
// changed together with Password, or the searches for it would prove nothing.
const std::string PasswordBase64 = "czNjcmV0IQ==";

std::string SettingsText(std::uint16_t smtpPort, std::map<int, std::string> changes = {}) {
    std::map<int, std::string> values = {
        {4, "486011002003"},
        {7, "600000"},
        {10, "kursofon@example.com"},
        {13, "127.0.0.1:" + std::to_string(smtpPort)},
        {16, "trader"},
        {19, Password},
        {22, "FW20Z26"},
        {23, "KGHM"},
        {24, "ABSENT"},
    };
    // A change replaces the value of its line. An empty one, such as {19, ""}, makes the line
    // empty and does not bring back the filler.
    for (auto& [line, value] : changes)
        values[line] = value;
    std::string text;
    // Lines without a value get "note", but from 22 on they stay empty, because any text there
    // would be taken as a symbol. All 27 lines are written.
    for (int line = 1; line <= 27; ++line)
        text += (values.contains(line) ? values[line] : line >= 22 ? "" : "note") + "\r\n";
    return text;
}

// The files of 15 December 2026 served behind the proxy, and the program run in a folder with the
// given settings (none: no data.dat) at the given local time of that day in Warsaw.
class CheckTest : public testing::Test {
protected:
    // Each test gets a fresh fixture, but the rows of a table share one, so a table whose rows
    // alter a route has to set it again itself.
    CheckTest() {
        data.Route(ContractsAddress, Response{200, Contracts});
        data.Route(SharesAddress, Response{200, Shares});
    }

    // proxy: the data server unless given.
    test::Finished Run(const QString& option, const std::optional<std::string>& settings,
                       const std::string& time = "10:00:00", const std::string& proxy = {}) {
        // Without settings the folder is left as it is; nothing is deleted. A caller that wants no
        // data.dat has to remove it first, and one that has put something else at that path finds
        // it untouched.
        if (settings)
            folder.Write("data.dat", *settings);
        // With the @ libfaketime starts the clock at this moment and lets it run on, so expected
        // texts cannot rely on the exact second.
        const QProcessEnvironment environment = test::TradingDayEnvironment(
            proxy.empty() ? data.Url("") : proxy, QString::fromStdString("@2026-12-15 " + time));
        test::Finished run = test::RunKursofon({option}, environment,
                                               QString::fromStdString(folder.Path().string()));
        // Both streams of each run made through here are searched for the password, plain and in
        // Base64, whatever else the test looks at.
        for (const std::string* output : {&run.out, &run.err}) {
            EXPECT_EQ(output->find(Password), std::string::npos) << *output;
            EXPECT_EQ(output->find(PasswordBase64), std::string::npos) << *output;
        }
        return run;
    }

    std::string Folder() const { return folder.Path().string(); }

    test::TempDir folder;
    HttpServer data;
    ScriptedSmtpServer smtp;
};

TEST_F(CheckTest, PrintsWhatItUnderstoodAndTheReport) {
    const test::Finished run = Run("--check", SettingsText(smtp.Port()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The whole output is compared, with the folder, the port and the two addresses filled in.
    // ABSENT is in neither file and is named as having no line, while the three empty symbols are
    // not mentioned there.
    EXPECT_EQ(run.out,
              "Settings file:   " + Folder() +
                  "/data.dat\n"
                  "Telephone:       \"486\" \"011\" \"002003\"\n"
                  "Recipient:       486011002003@text.plusgsm.pl\n"
                  "Poll period:     600000 ms (line 7: 600000 ms (10 min))\n"
                  "Sender:          \"kursofon@example.com\"\n"
                  "SMTP server:     host \"127.0.0.1\", port " +
                  std::to_string(smtp.Port()) +
                  "\n"
                  "SMTP user:       \"trader\"\n"
                  "SMTP password:   line 19 of data.dat, in plain text\n"
                  "                 to move it: run kursofon --set-password, then empty line 19\n"
                  "Symbols:         \"FW20Z26\" \"KGHM\" \"ABSENT\" \"\" \"\" \"\"\n"
                  "Contracts file:  " +
                  ContractsAddress +
                  "\n"
                  "Shares file:     " +
                  SharesAddress +
                  "\n"
                  "Fetched:         36 + 35 bytes\n"
                  "Report:          2 lines:\n"
                  "    FW20Z26,100000,2455\n"
                  "    KGHM,095900,150.5\n"
                  "No line for:     \"ABSENT\"\n"
                  "Sending:         a cycle now would send the report (inside the sending window; "
                  "the sending window is 09:30:14.400 to 16:59:57.119 local time)\n");
    EXPECT_EQ(smtp.Transcript(), std::vector<std::string>{}); // no mail server touched
}

TEST_F(CheckTest, ChecksAndFailuresTable) {
    // An empty arrange leaves the servers as they are, and settings of nullopt mean that there is
    // no data.dat. An empty outContains demands that nothing at all is printed to standard output.
    struct Row {
        std::string name;
        std::optional<std::string> settings;
        std::string time;
        std::function<void(HttpServer&)> arrange;
        int exitCode;
        std::string outContains;
        std::string err; // exactly
    };
    const std::uint16_t port = smtp.Port();
    // The morning row starts the clock 0.4 seconds before the window opens at 09:30:14.400. A
    // closed window or an empty report still gives exit code 0: --check fails when it cannot read
    // or fetch, not when nothing would be sent.
    const std::vector<Row> rows = {
        {"evening",
         SettingsText(port),
         "20:00:00",
         {},
         0,
         "Sending:         a cycle now would not send: outside the sending window",
         ""},
        {"morning", SettingsText(port), "09:30:14", {}, 0, "outside the sending window", ""},
        {"nothing found",
         SettingsText(port, {{22, "X"}, {23, "Y"}}),
         "10:00:00",
         {},
         0,
         "Report:          0 lines\nNo line for:     \"X\" \"Y\" \"ABSENT\"\nSending:         a "
         "cycle now would not send: the report is empty",
         ""},
        {"server with its own port and no password",
         SettingsText(port, {{13, "mail.example.pl:587"}, {19, ""}}),
         "10:00:00",
         {},
         0,
         "SMTP server:     host \"mail.example.pl\", port 587\nSMTP user:       \"trader\"\n"
         "SMTP password:   none\n                 No SMTP password: line 19 of data.dat is empty, "
         "there is no systemd credential smtp-password, and the secret store cannot be asked. No "
         "secret service is running (such as GNOME Keyring, KWallet or KeePassXC).\n",
         ""},
        {"contracts file missing", SettingsText(port), "10:00:00",
         [](HttpServer& server) {
             // The failure comes after the settings and both addresses have been printed, so the
             // output still holds them; the reason goes to standard error.
             server.Route(ContractsAddress, Response{.ending = test::Ending::NoAnswer});
         },
         1, "Shares file:     " + SharesAddress + "\n",
         "kursofon: Cannot open URL " + ContractsAddress +
             ".\nkursofon: cause: Empty reply from server\n"},
        {"no settings file", std::nullopt, "10:00:00", {}, 1, "", "kursofon: File not found.\n"},
        {"interval in words",
         SettingsText(port, {{7, "ten minutes"}}),
         "10:00:00",
         {},
         1,
         "",
         "kursofon: 'ten minutes' is not a valid integer value.\n"},
        {"control characters in the data", SettingsText(port), "10:00:00",
         [](HttpServer& server) {
             // On a terminal the first sequence sets the window title and the second clears the
             // screen. The bytes 1B and 07 must therefore be printed as the characters \x1b and
             // \x07. This line has five fields and is expected whole in the report.
             server.Route(ContractsAddress,
                          Response{200, "FW20Z26,\x1b]0;owned\x07,20261215,100000,\x1b[2J\r\n"});
         },
         0, "Report:          2 lines:\n    FW20Z26,\\x1b]0;owned\\x07,20261215,100000,\\x1b[2J\n",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Needed for the row without settings, which would otherwise find the file of the row
        // before it.
        std::filesystem::remove(folder.Path() / "data.dat");
        // Undoes what an earlier row's arrange did to this address. No row of this table changes
        // the shares file, so its route can stay.
        data.Route(ContractsAddress, Response{200, Contracts});
        if (row.arrange)
            row.arrange(data);
        const test::Finished run = Run("--check", row.settings, row.time);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_NE(run.out.find(row.outContains), std::string::npos) << run.out;
        // Every string contains the empty one, so the search above says nothing for such rows, and
        // the output is compared here.
        if (row.outContains.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, row.err);
    }
    EXPECT_EQ(smtp.Transcript(), std::vector<std::string>{});
}

// The box's text stays as it is; a person at a terminal is told libcurl's reason on the next line.
TEST_F(CheckTest, AFailedFetchNamesItsCauseOnTheNextLine) {
    struct Row {
        std::string name;
        std::function<void(HttpServer&)> arrange;
        std::string proxy; // the data server when empty
        std::string boxText;
        testing::Matcher<std::string> cause; // the second line, after "kursofon: cause: "
    };
    using testing::HasSubstr;
    using testing::StartsWith;
    // Where no answer comes at all the box says "Cannot open"; where one has begun and breaks off
    // it says "Cannot read". The first row uses a proxy address on which nothing listens, so its
    // request never reaches the data server.
    const std::vector<Row> rows = {
        {"nothing listens",
         {},
         "http://127.0.0.1:1",
         "Cannot open URL " + ContractsAddress + ".",
         StartsWith("Failed to connect to 127.0.0.1 port 1 after ")},
        {"closed without an answer",
         [](HttpServer& server) {
             server.Route(ContractsAddress, Response{.ending = test::Ending::NoAnswer});
         },
         "", "Cannot open URL " + ContractsAddress + ".", StartsWith("Empty reply from server")},
        {"cut off in the body",
         [](HttpServer& server) {
             // Shares has 35 bytes and the connection closes after 10 of them, which leaves the 25
             // that the cause must mention.
             server.Route(SharesAddress, Response{.status = 200,
                                                  .body = Shares,
                                                  .ending = test::Ending::Close,
                                                  .cutAfter = 10});
         },
         // libcurl's own words, which differ between its versions, name the bytes missing
         "", "Cannot read URL " + SharesAddress + ".", HasSubstr(" 25 bytes ")},
        {"head cut off",
         [](HttpServer& server) {
             server.Route(ContractsAddress, Response{.status = 200,
                                                     .body = Contracts,
                                                     .ending = test::Ending::HeadCut,
                                                     .cutAfter = 20});
         },
         "", "Cannot read URL " + ContractsAddress + ".",
         StartsWith("the answer's head broke off")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both routes are set again, since the rows break now one file and now the other.
        data.Route(ContractsAddress, Response{200, Contracts});
        data.Route(SharesAddress, Response{200, Shares});
        if (row.arrange)
            row.arrange(data);
        const test::Finished run = Run("--check", SettingsText(smtp.Port()), "10:00:00", row.proxy);
        EXPECT_EQ(run.exitCode, 1);
        const std::string first = "kursofon: " + row.boxText + "\n";
        const std::string causeLabel = "kursofon: cause: ";
        // The error is taken apart by length: the box's text with its line break, then the label,
        // then the cause up to the end. The last part still holds its own line break, so the
        // matchers look at its start or its middle.
        EXPECT_EQ(run.err.substr(0, first.size()), first) << run.err;
        EXPECT_EQ(run.err.substr(first.size(), causeLabel.size()), causeLabel) << run.err;
        EXPECT_THAT(run.err.substr(first.size() + causeLabel.size()), row.cause);
        EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
        // Two line breaks in all, so the cause may not spread over several lines.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
}

TEST_F(CheckTest, SendTestShowsTheExchangeAndTheServerTakesTheMessage) {
    // At eight in the evening, long after the sending window has closed.
    const test::Finished run = Run("--send-test", SettingsText(smtp.Port()), "20:00:00");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Everything before this point is left out, so that the pieces below are found in the exchange
    // itself.
    const std::string exchange = run.out.substr(run.out.find("Sending a test message"));
    // Lines within one piece must follow each other directly; between two pieces other text may
    // stand. The gaps fall where the text is not fixed here: the name after EHLO, the wording
    // after 354 and the seconds of the date. User name and password both appear as ***.
    const std::vector<std::string> expectedInOrder = {
        "Sending a test message now to 486011002003@text.plusgsm.pl:\n",
        "S: 220 fake.test ESMTP ready\n",
        "C: EHLO ",
        "S: 250-AUTH PLAIN LOGIN\n",
        "C: RSET\nS: 250 Reset OK\n",
        "C: AUTH LOGIN\nS: 334 VXNlcm5hbWU6\nC: ***\nS: 334 UGFzc3dvcmQ6\nC: ***\n"
        "S: 235 Authentication succeeded\n",
        "C: MAIL FROM:<kursofon@example.com>\nS: 250 Sender OK\n",
        "C: RCPT TO:<486011002003@text.plusgsm.pl>\nS: 250 Recipient OK\n",
        "C: DATA\nS: 354 ",
        "C: From: kursofon@example.com\nC: Subject: DIV20IR\nC: To: 486011002003@text.plusgsm.pl\n"
        "C: Sender: kursofon@example.com\nC: Date: Tue, 15 Dec 2026 20:00:",
        "C: \nC: FW20Z26,100000,2455\nC: KGHM,095900,150.5\nC: .\nS: 250 Message accepted\n"
        "C: QUIT\nThe server accepted the message.\n",
    };
    std::size_t at = 0;
    for (const std::string& piece : expectedInOrder) {
        const std::size_t found = exchange.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\nin:\n" << exchange;
        // The next search starts behind this piece, so the pieces must come in this order and
        // cannot overlap.
        at = found + piece.size();
    }
    EXPECT_TRUE(run.out.ends_with("C: QUIT\nThe server accepted the message.\n"));
    const auto transcript = smtp.TranscriptOnceClosed();
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "Subject: DIV20IR"),
              transcript.end());
    // The server did receive the password, so the *** in the output hides a real one and does not
    // stand for an empty answer.
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), PasswordBase64), transcript.end());
}

TEST_F(CheckTest, SendTestFailuresTable) {
    // Here outContains has to be the end of the output, and an empty one fits any output. connects
    // tells whether the scripted server should see a connection in that row.
    struct Row {
        std::string name;
        std::optional<std::string> settings;
        std::function<void(HttpServer&, ScriptedSmtpServer&)> arrange;
        std::string outContains;
        std::string errContains;
        bool connects;
    };
    const std::uint16_t port = smtp.Port();
    // Standard output shows the server's reply with its three-digit code, while the error message
    // leaves the code off. When the data files cannot be fetched, a fixed test line is sent in
    // place of the report, and the run still ends with exit code 1 although the server took the
    // message.
    const std::vector<Row> rows = {
        {"password refused", SettingsText(port),
         [](HttpServer&, ScriptedSmtpServer& mail) {
             mail.SetReply("password", {"535 5.7.8 Authentication credentials invalid"});
         },
         "C: ***\nS: 535 5.7.8 Authentication credentials invalid\n"
         "The server did not accept the message.\n",
         "kursofon: 5.7.8 Authentication credentials invalid\n", true},
        {"end of the message refused", SettingsText(port),
         [](HttpServer&, ScriptedSmtpServer& mail) {
             mail.SetReply(".", {"554 5.6.0 Message rejected"});
         },
         "C: .\nS: 554 5.6.0 Message rejected\nThe server did not accept the message.\n",
         "kursofon: 5.6.0 Message rejected\n", true},
        {"settings error",
         SettingsText(port, {{7, "x"}}),
         {},
         "",
         "kursofon: 'x' is not a valid integer value.\n",
         false},
        {"files missing: the test line is sent, the run still fails", SettingsText(port),
         [](HttpServer& server, ScriptedSmtpServer&) {
             server.Route(ContractsAddress, Response{.ending = test::Ending::NoAnswer});
         },
         "C: \nC: This is a test message from Kursofon.\nC: .\nS: 250 Message accepted\n"
         "C: QUIT\nThe server accepted the message.\n",
         "kursofon: Cannot open URL " + ContractsAddress +
             ".\nkursofon: cause: Empty reply from server\n",
         true},
        {"nothing listens",
         SettingsText(port, {{13, "127.0.0.1:1"}}),
         {},
         "The server did not accept the message.\n",
         "kursofon: Socket Error # 10061\nConnection refused.\n",
         false},
        {"server text with control characters", SettingsText(port),
         [](HttpServer&, ScriptedSmtpServer& mail) {
             // A raw CR would send the cursor back to the start of the line and let the server's
             // text overwrite the "S: " before it, so it is shown as \r.
             mail.SetReply("MAIL", {"553 \x1b]0;owned\x07\x1b[2J bad\rsender"});
         },
         "S: 553 \\x1b]0;owned\\x07\\x1b[2J bad\\rsender\nThe server did not accept the message.\n",
         "kursofon: \\x1b]0;owned\\x07\\x1b[2J bad\\rsender\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        data.Route(ContractsAddress, Response{200, Contracts});
        // These two replies are put back for each row, but the one for MAIL is not. The row that
        // changes it is the last; a row added after it would need that reply restored as well.
        smtp.SetReply("password", {"235 Authentication succeeded"});
        smtp.SetReply(".", {"250 Message accepted"});
        if (row.arrange)
            row.arrange(data, smtp);
        // The transcript grows from row to row, so a connection is recognised by its having become
        // longer than before the run.
        const std::size_t before = smtp.Transcript().size();
        const test::Finished run = Run("--send-test", row.settings);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.ends_with(row.outContains)) << run.out;
        EXPECT_NE(run.err.find(row.errContains), std::string::npos) << run.err;
        EXPECT_EQ(smtp.TranscriptOnceClosed().size() > before, row.connects);
    }
}

TEST_F(CheckTest, SendTestThroughARealServer) {
    struct Row {
        std::string serverPassword;
        int exitCode;
        std::string outEnds;
        std::string err;
    };
    const std::vector<Row> rows = {
        {Password, 0,
         "C: .\nS: 250 Message accepted for delivery\nC: QUIT\nThe server accepted the message.\n",
         ""},
        {"another password", 1,
         "S: 535 5.7.8 Authentication credentials invalid\nThe server did not accept the "
         "message.\n",
         "kursofon: 5.7.8 Authentication credentials invalid\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exitCode == 0 ? "the right password" : "a wrong password");
        // A new server for each row, so that message number 1 can only come from this run. The
        // settings take its port and not that of the scripted server.
        const test::AiosmtpdServer server("trader", row.serverPassword);
        const test::Finished run = Run("--send-test", SettingsText(server.Port()), "20:00:00");
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_TRUE(run.out.ends_with(row.outEnds)) << run.out;
        EXPECT_EQ(run.err, row.err);
        const auto message = server.Message(1);
        // A refused login must leave no message behind, not even part of one.
        EXPECT_EQ(message.has_value(), row.exitCode == 0);
        if (message) {
            EXPECT_NE(message->find("Subject: DIV20IR"), std::string::npos);
            EXPECT_NE(message->find("FW20Z26,100000,2455"), std::string::npos);
            // The envelope is what MAIL FROM and RCPT TO named, which SMTP keeps apart from the
            // From and To lines inside the message.
            EXPECT_EQ(server.Envelope(1), "kursofon@example.com\n486011002003@text.plusgsm.pl\n");
        }
    }
}

// A data.dat that is no regular file is refused at once, on one line that names it: a FIFO with
// a writer (which would block the read until it wrote), a device, a folder.
TEST_F(CheckTest, SettingsThatAreNoRegularFileAreRefusedAtOnce) {
    const std::string path = Folder() + "/data.dat";
    struct Row {
        std::string name;
        // An ASSERT inside such a function leaves just that function, not the test; the row would
        // then go on without its FIFO.
        std::function<void()> make;
        std::string kind;
    };
    // Each kind would trouble a plain read in its own way: the FIFO has no data and no end while
    // its writer is open, /dev/zero never ends, and a folder cannot be read as a file.
    const std::vector<Row> rows = {
        {"a FIFO with a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a FIFO"},
        {"a device", [&] { std::filesystem::create_symlink("/dev/zero", path); },
         "a character device"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, "a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes a folder as well as a file. For the device it takes away the link and not
        // /dev/zero itself.
        std::filesystem::remove_all(path);
        row.make();
        // Opened for reading and writing, a FIFO does not wait on Linux for another side. The
        // descriptor stays open during the run, so the program would get no end of file, and
        // O_CLOEXEC keeps it out of the child. A folder cannot be opened this way, which gives -1
        // and is why close is conditional.
        const int writer = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        const auto start = std::chrono::steady_clock::now();
        // No settings are passed, so that Run leaves the object just made in place.
        const test::Finished run = Run("--check", std::nullopt);
        // Ten seconds leave room for a slow start of the program, yet a read that blocked or never
        // ended would exceed them.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        if (writer >= 0)
            close(writer);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kursofon: data.dat is " + row.kind +
                               ", not a regular file; only a regular file is read as settings.\n");
    }
    std::filesystem::remove_all(path);
}

// The working folder's path comes from outside: --check shows it escaped.
TEST_F(CheckTest, SettingsFolderIsShownEscaped) {
    // The name holds a sequence that sets the terminal's title and, in its last three bytes, the
    // UTF-8 form of U+202E, which reverses the direction of the text after it.
    const std::filesystem::path odd = folder.Path() / "x\x1b]0;owned\x07\xe2\x80\xae";
    std::filesystem::create_directory(odd);
    // Write returns the path of the file it made, which is then copied into the oddly named
    // folder.
    std::filesystem::copy_file(folder.Write("data.dat", SettingsText(smtp.Port())),
                               odd / "data.dat");
    const QProcessEnvironment environment =
        test::TradingDayEnvironment(data.Url(""), QStringLiteral("@2026-12-15 10:00:00"));
    // Started directly, because Run always uses the fixture's own folder. Its search for the
    // password is therefore not made here.
    const test::Finished run =
        test::RunKursofon({"--check"}, environment, QString::fromLocal8Bit(odd.c_str()));
    EXPECT_NE(
        run.out.find("Settings file:   " + Folder() + "/x\\x1b]0;owned\\x07\\u202e/data.dat\n"),
        std::string::npos)
        << run.out;
    // The first check finds the escaped path; this one makes sure that no raw escape byte is
    // printed anywhere else either.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

// A refusal of many lines, one of which reads as the program's own: on the terminal every line of
// it stays recognisable as the server's (after "S: " or indented), and the error is a few
// kilobytes at the most, cut with a mark.
TEST_F(CheckTest, ServerRefusalCannotPrintLinesOfItsOwn) {
    // In SMTP a hyphen after the code means that more lines follow and a space marks the last one,
    // so all of this is a single reply. With its 5000 filler lines it is over 100000 bytes long.
    std::string refusal = "550-first\r\n550-The server accepted the message.\r\n";
    for (int line = 0; line < 5000; ++line)
        refusal += "550-filler line " + std::to_string(line) + "\r\n";
    refusal += "550 last";
    smtp.SetReply("MAIL", {refusal});
    const test::Finished run = Run("--send-test", SettingsText(smtp.Port()), "20:00:00");
    EXPECT_EQ(run.exitCode, 1);
    int claims = 0;
    for (const std::string* output : {&run.out, &run.err})
        for (std::size_t at = 0; at < output->size();) {
            // A last line without a line break gives npos; substr then takes the rest and the next
            // step ends the loop.
            const std::size_t end = output->find('\n', at);
            // Only a line that equals the sentence exactly counts. With "S: " or spaces in front
            // it is recognisable as the server's and adds nothing.
            claims += output->substr(at, end - at) == "The server accepted the message.";
            at = end == std::string::npos ? output->size() : end + 1;
        }
    EXPECT_EQ(claims, 0) << run.err;
    // The codes are gone and the second line is indented by four spaces, so it cannot be taken for
    // the program's own.
    EXPECT_TRUE(run.err.starts_with("kursofon: first\n    The server accepted the message.\n"))
        << run.err.substr(0, 200);
    // Under 5000 bytes of a reply more than twenty times as long; the mark checked below tells the
    // reader that something was left out.
    EXPECT_LT(run.err.size(), 5000u);
    EXPECT_NE(run.err.find("[the server's reply is cut here]"), std::string::npos);
}

} // namespace
} // namespace kursofon
