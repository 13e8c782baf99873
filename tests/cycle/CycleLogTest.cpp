// The line that every poll cycle writes to the log, for each kind of cycle, from the real window
// with its files from a local HTTP server (as the newspaper's proxy) and a scripted SMTP server.
#include "cycle/CycleLog.h"
#include "Version.h"
#include "base/Clock.h"
#include "base/Settings.h"
#include "support/CycleEnd.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedSmtpServer.h"
#include "support/StopSoon.h"
#include "support/TempDir.h"
#include "support/TradingDayServer.h"
#include "window/ErrorBoxRecorder.h"
#include "window/StartUp.h"
#include "window/TForm1.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

namespace kursofon {
namespace {

using test::ContractsAddress;
using test::Response;
using test::SharesAddress;
using test::TradingDayServer;

const std::string Shares = "KGHM,1,20261215,095900,150.5,1000\r\nPKOBP,1,x\r\n"; // 46 bytes
const std::string Password = "s3cret!";
// AUTH LOGIN sends the password in this form, so a log line quoting the SMTP exchange would give
// it away just as the plain text would.
const std::string PasswordBase64 = "czNjcmV0IQ==";

struct LoggedMessage {
    QtMsgType type;
    std::string category;
    std::string text;
};

// Every message of the program's own categories ("kursofon.*") logged while it lives; Qt's own
// (the offscreen platform's notes about the error box) are let through to the previous handler.
class LogCapture {
public:
    LogCapture() {
        // The pointer is set before the handler goes in, so that Handle finds its capture from the
        // first message on. There is one pointer, so only one capture may live at a time.
        Current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture() {
        // The old handler is put back before the pointer is cleared; the other way round, a
        // message arriving in between would be dropped, as Handle does nothing without a capture.
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    // The messages so far, and forgets them.
    std::vector<LoggedMessage> Take() { return std::exchange(messages_, {}); }

private:
    // Qt takes a plain function as its message handler, with no room for an object, so Handle
    // reaches the living capture through this static pointer.
    static LogCapture*& Current() {
        static LogCapture* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // The category may be null, and a std::string must not be built from a null pointer. An
        // empty category lacks the prefix, so such a message goes on to the previous handler.
        const std::string category = context.category ? context.category : "";
        if (Current() && category.starts_with("kursofon."))
            Current()->messages_.push_back({type, category, text.toStdString()});
        else if (Current() && Current()->previous_)
            Current()->previous_(type, context, text);
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<LoggedMessage> messages_;
};

TEST(CycleLog, OneLinePerCycleSaysWhatItDid) {
    const QDateTime tenOClock(QDate(2026, 12, 15), QTime(10, 0, 5), QTimeZone(3600));
    const std::string recipient = "486011002003@text.plusgsm.pl";
    // 36 is the size of the contracts file and 46 that of Shares. The three report lines match the
    // three tickers set for each row below.
    const std::string fetched = "fetched 36 + 46 bytes, 3 report lines";
    struct Row {
        std::string name;
        // Changes the ordinary trading day into the row's case; an empty function leaves it as it
        // is.
        std::function<void(TForm1&, TradingDayServer&, test::ScriptedSmtpServer&)> arrange;
        QTime time;
        QtMsgType type;
        std::string expected; // after the time
        bool stopped = false; // the program is asked to stop while the cycle waits
    };
    const std::vector<Row> rows = {
        {"sent", {}, QTime(10, 0, 5), QtInfoMsg, fetched + "; sent to " + recipient},
        {"box unticked",
         [](TForm1& form, TradingDayServer&, test::ScriptedSmtpServer&) {
             // An unticked box turns off the fetch as well as the sending, so this line has no
             // byte counts.
             form.CheckBox1->setChecked(false);
         },
         QTime(10, 0, 5), QtInfoMsg, "fetching off; not sent: box unticked"},
        {"before the window",
         {},
         QTime(9, 30, 14, 399),
         QtInfoMsg,
         fetched + "; not sent: outside the sending window"},
        {"after the window",
         {},
         QTime(16, 59, 57, 120),
         QtInfoMsg,
         fetched + "; not sent: outside the sending window"},
        {"empty report",
         [](TForm1&, TradingDayServer& data, test::ScriptedSmtpServer&) {
             // "closed" with its CR LF makes the 8 bytes, and the empty shares file the 0. Neither
             // names a ticker, so the report is empty and nothing is sent, although the time is
             // inside the sending window.
             data.Route(ContractsAddress, Response{200, "closed\r\n"});
             data.Route(SharesAddress, Response{200, ""});
         },
         QTime(10, 0, 5), QtInfoMsg, "fetched 8 + 0 bytes, 0 report lines; not sent: empty report"},
        {"contracts file missing",
         [](TForm1&, TradingDayServer& data, test::ScriptedSmtpServer&) {
             data.Route(ContractsAddress, Response{.ending = test::Ending::NoAnswer});
         },
         QTime(10, 0, 5), QtWarningMsg, "error: Cannot open URL " + ContractsAddress + "."},
        {"shares file cut short",
         [](TForm1&, TradingDayServer& data, test::ScriptedSmtpServer&) {
             // The contracts file is served as usual here, yet the line gives only the error: a
             // failed fetch leaves out the byte counts and the recipient.
             data.Route(SharesAddress, Response{200, Shares, {}, false, test::Ending::Close, 10});
         },
         QTime(10, 0, 5), QtWarningMsg, "error: Cannot read URL " + SharesAddress + "."},
        {"password refused",
         [](TForm1&, TradingDayServer&, test::ScriptedSmtpServer& smtp) {
             // The log keeps the server's text but not the reply code: "535 5.7.8
             // Authentication..." becomes "5.7.8 Authentication...".
             smtp.SetReply("password", {"535 5.7.8 Authentication credentials invalid"});
         },
         QTime(10, 0, 5), QtWarningMsg,
         fetched + "; not sent to " + recipient +
             ": error: 5.7.8 Authentication credentials invalid"},
        {"recipient refused over two reply lines",
         [](TForm1&, TradingDayServer&, test::ScriptedSmtpServer& smtp) {
             // Each line of the reply loses its code and the "-" or space after it, and the rest
             // is joined by a space, so that the log entry stays on one line.
             smtp.SetReply("RCPT", {"550-5.1.1 No such user\r\n550 5.1.1 Try another"});
         },
         QTime(10, 0, 5), QtWarningMsg,
         fetched + "; not sent to " + recipient + ": error: 5.1.1 No such user 5.1.1 Try another"},
        {"server text with control characters",
         [](TForm1&, TradingDayServer&, test::ScriptedSmtpServer& smtp) {
             // Written raw, these bytes could retitle or clear the terminal showing the log, and
             // the lone CR could overwrite the line. Each must come out as visible text, ESC as
             // \x1b and CR as \r.
             smtp.SetReply("MAIL", {"553 \x1b]0;owned\x07\x1b[2J bad\rsender\x9b"});
         },
         QTime(10, 0, 5), QtWarningMsg,
         fetched + "; not sent to " + recipient +
             ": error: \\x1b]0;owned\\x07\\x1b[2J bad\\rsender\\x9b"},
        {"stopped while fetching",
         [](TForm1&, TradingDayServer& data, test::ScriptedSmtpServer&) {
             // This body never ends by itself, so only the stop can end the cycle. Being stopped
             // is no error: the line is logged as information and no error box appears.
             data.Route(ContractsAddress, Response{.body = "x",
                                                   .ending = test::Ending::Endless,
                                                   .pause = std::chrono::milliseconds(100)});
         },
         QTime(10, 0, 5), QtInfoMsg, "cut short: the program is stopping", true},
        {"stopped while sending",
         [](TForm1&, TradingDayServer&, test::ScriptedSmtpServer& smtp) {
             // By now both files have been fetched, so the line keeps the byte counts and the
             // recipient, unlike the row stopped while fetching.
             smtp.SetReply("RCPT", {""}); // no answer
         },
         QTime(10, 0, 5), QtInfoMsg,
         fetched + "; not sent to " + recipient + ": cut short: the program is stopping", true},
        {"nothing listens",
         [](TForm1& form, TradingDayServer&, test::ScriptedSmtpServer&) {
             // Taking a port from a server that then goes away gives a number that was free a
             // moment ago, where a connection is refused at once.
             test::ScriptedSmtpServer gone;
             form.IdSMTP1.Port = gone.Port(); // closed again when this returns
         },
         QTime(10, 0, 5), QtWarningMsg,
         fetched + "; not sent to " + recipient +
             ": error: Socket Error # 10061 Connection refused."},
    };

    LogCapture log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TradingDayProxy data;
        data.ServeTheDay(test::OneContract, Shares);
        test::ScriptedSmtpServer smtp;
        // Made before the form and so destroyed after it, the recorder is in place for the form's
        // whole life.
        test::ErrorBoxRecorder boxes;
        TForm1 form;
        Tickers = {"FW20Z26", "KGHM", "PKOBP", "", "", ""};
        MailAddress = "kursofon@example.com";
        SmtpServer = "127.0.0.1";
        SmtpUser = "trader";
        SmtpPassword = Password;
        // The recipient's number is read from the labels in the order 6, 4, 5: "486", "011" and
        // "002003" give 486011002003.
        form.Label6->SetCaption("486");
        form.Label4->SetCaption("011");
        form.Label5->SetCaption("002003");
        form.IdSMTP1.Port = smtp.Port();
        // This runs after the ordinary values are set, because a row may replace them, as "nothing
        // listens" does with the port.
        if (row.arrange)
            row.arrange(form, data, smtp);
        // The fixed offset of 3600 seconds makes the log say +01:00 whatever the machine's time
        // zone. The time is captured by value, so the clock does not depend on the row.
        Clock::Replace(
            [time = QDateTime(QDate(2026, 12, 15), row.time, QTimeZone(3600))] { return time; });
        // Drops whatever was logged while the form and servers were being set up, so that the
        // count below covers the cycle alone.
        log.Take();

        {
            // Lives until the cycle has ended, and is created only for the rows that are to be
            // stopped.
            std::optional<test::StopSoon> stop;
            if (row.stopped)
                stop.emplace();
            form.Button1->click();
            test::WaitForCycleEnd(form);
        }

        const auto messages = log.Take();
        // An assertion, not an expectation, because the lines below read messages[0], which an
        // empty list does not have.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].category, "kursofon.cycle");
        EXPECT_EQ(messages[0].type, row.type);
        // The log drops the milliseconds: the row at 09:30:14.399 expects
        // "2026-12-15T09:30:14+01:00" before its text.
        EXPECT_EQ(messages[0].text, "2026-12-15T" + row.time.toString("HH:mm:ss").toStdString() +
                                        "+01:00 " + row.expected);
        EXPECT_EQ(messages[0].text.find(Password), std::string::npos);
        EXPECT_EQ(messages[0].text.find(PasswordBase64), std::string::npos);
        // The window behaves as before: an error still shows its box.
        EXPECT_EQ(boxes.Boxes().size(), row.type == QtWarningMsg ? 1u : 0u);
    }
    // The clock and the settings belong to the whole process, so they are emptied here for the
    // tests that run after this one.
    Clock::Replace({});
    Tickers = {};
    MailAddress = SmtpServer = SmtpUser = {};
    SmtpPassword.Clear();
}

// A settings file of 27 lines with the given values on their lines.
std::string SettingsText(const std::map<int, std::string>& values) {
    std::string text;
    for (int line = 1; line <= 27; ++line)
        text += (values.contains(line) ? values.at(line) : "note") + "\r\n";
    return text;
}

TEST(CycleLog, StartUpWritesOneLineBeforeAnyBox) {
    struct Row {
        std::optional<std::string> settings; // none: no file
        QtMsgType type;
        std::string expected; // after the folder
    };
    // A period of 1000 ms is replaced by 600000 without a warning, while a missing file or a value
    // that is no number also gives 600000 but warns and names the error.
    const std::vector<Row> rows = {
        {SettingsText({{7, "3600000"}, {19, Password}}), QtInfoMsg, "; poll period 3600000 ms"},
        {SettingsText({{7, "1000"}, {19, Password}}), QtInfoMsg, "; poll period 600000 ms"},
        {std::nullopt, QtWarningMsg, "; poll period 600000 ms; settings error: File not found."},
        {SettingsText({{7, "ten minutes"}}), QtWarningMsg,
         "; poll period 600000 ms; settings error: 'ten minutes' is not a valid integer value."},
    };
    const std::filesystem::path saved = std::filesystem::current_path();
    Clock::Replace([] { return QDateTime(QDate(2026, 12, 15), QTime(7, 0), QTimeZone(3600)); });
    LogCapture log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        test::TempDir dir;
        if (row.settings)
            dir.Write("data.dat", *row.settings);
        // The settings file is looked for in the working folder, so each row moves into a
        // temporary folder of its own, with or without a data.dat.
        std::filesystem::current_path(dir.Path());
        test::ErrorBoxRecorder boxes;
        TForm1 form;
        log.Take();
        ReadSettingsAtStartUp(form);
        const auto messages = log.Take();
        // Goes back before the checks, since a failed ASSERT_EQ leaves the test at once and would
        // otherwise leave the process in the temporary folder.
        std::filesystem::current_path(saved);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].category, "kursofon.startup");
        EXPECT_EQ(messages[0].type, row.type);
        EXPECT_EQ(messages[0].text, "2026-12-15T07:00:00+01:00 Kursofon " KURSOFON_VERSION
                                    " started; settings file data.dat in " +
                                        dir.Path().string() + row.expected);
        EXPECT_EQ(messages[0].text.find(Password), std::string::npos);
        EXPECT_EQ(boxes.Boxes().size(), row.type == QtWarningMsg ? 1u : 0u);
    }
    Clock::Replace({});
    Tickers = {};
    MailAddress = SmtpServer = SmtpUser = {};
    SmtpPassword.Clear();
}

// What comes from outside reaches the log escaped: the recipient made from the settings, and the
// working folder's path, control characters and bidi overrides included.
TEST(CycleLog, OutsideTextIsEscaped) {
    // Built by hand, without a cycle: the fields left at their defaults are what make the text
    // begin with "fetching off".
    CycleRecord record;
    // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
    // so the "12" would become part of it.
    record.recipientAddress = "\x1b]0;PWNED\x07"
                              "12@text.plusgsm.pl";
    record.decision = SendDecision::Send;
    record.sent = true;
    EXPECT_EQ(CycleLogText(record).toStdString(),
              "fetching off; sent to \\x1b]0;PWNED\\x0712@text.plusgsm.pl");

    const std::filesystem::path saved = std::filesystem::current_path();
    LogCapture log;
    test::TempDir dir;
    const std::filesystem::path odd = dir.Path() / "a\x1b[2J\xe2\x80\xae"
                                                   "b";
    std::filesystem::create_directory(odd);
    std::filesystem::current_path(odd);
    // The folder has no data.dat, which is a settings error with its own box, so a recorder is
    // needed here too.
    test::ErrorBoxRecorder boxes;
    TForm1 form;
    log.Take();
    ReadSettingsAtStartUp(form);
    const auto messages = log.Take();
    std::filesystem::current_path(saved);
    ASSERT_EQ(messages.size(), 1u);
    // Looks for only part of the line, ending at "; poll period", since the period and the
    // settings error that follow are checked in the start-up test.
    EXPECT_NE(messages[0].text.find("settings file data.dat in " + dir.Path().string() +
                                    "/a\\x1b[2J\\u202eb; poll period"),
              std::string::npos)
        << messages[0].text;
}

TEST(CycleLog, TimeCarriesItsOffsetFromUtc) {
    test::ScopedEnvironment environment;
    environment.Set("TZ", "Europe/Warsaw"); // Qt reads it again for each conversion
    struct Row {
        QDateTime time;
        std::string expected;
    };
    // The first two rows give the same time of day in winter and summer, so Warsaw's offset must
    // change from +01:00 to +02:00. An offset of zero is written as Z, and -(3 * 3600 + 1800) =
    // -12600 seconds as -03:30, with the minutes kept.
    const std::vector<Row> rows = {
        // The clock's time is local time, which Qt alone would write without an offset.
        {QDateTime(QDate(2026, 12, 15), QTime(10, 0, 5)), "2026-12-15T10:00:05+01:00"},
        {QDateTime(QDate(2026, 7, 15), QTime(10, 0, 5)), "2026-07-15T10:00:05+02:00"},
        {QDateTime(QDate(2026, 7, 1), QTime(9, 5, 7), QTimeZone(7200)),
         "2026-07-01T09:05:07+02:00"},
        {QDateTime(QDate(2026, 1, 2), QTime(23, 0), QTimeZone(0)), "2026-01-02T23:00:00Z"},
        {QDateTime(QDate(2026, 1, 2), QTime(8, 0), QTimeZone(-(3 * 3600 + 1800))),
         "2026-01-02T08:00:00-03:30"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsoLocalTime(row.time).toStdString(), row.expected);
}

} // namespace
} // namespace kursofon
