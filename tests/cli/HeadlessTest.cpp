// The program as a service: started with --headless as a process with no display, its clock sped
// up six hundred times by libfaketime (ten minutes pass in a second, the poll timer's shortest
// period included), its data server failing. Every cycle logs its error, nothing waits for a box,
// and SIGTERM and SIGINT end it with exit code 0. This test program runs on a private session bus,
// where a test may start GNOME Keyring as the session's secret store.
#include "RunKursofon.h"
#include "TradingDayEnvironment.h"
#include "Version.h"
#include "secret/SecretStore.h"
#include "support/AiosmtpdServer.h"
#include "support/GnomeKeyring.h"
#include "support/ScriptedSmtpServer.h"
#include "support/TempDir.h"
#include "support/TradingDayServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kursofon {
namespace {

using test::ContractsAddress;
using test::Response;
using test::TradingDayServer;

std::string SettingsText(std::uint16_t smtpPort = 1, const std::string& password = "s3cret!",
                         const std::string& interval = "600000",
                         const std::string& symbol = "FW20Z26") {
    const std::vector<std::pair<int, std::string>> values = {
        {4, "486011002003"},
        {7, interval},
        {10, "kursofon@example.com"},
        {13, "127.0.0.1:" + std::to_string(smtpPort)},
        {16, "trader"},
        {19, password},
        {22, symbol},
    };
    std::string text;
    for (int line = 1; line <= 27; ++line) {
        std::string value = line >= 22 ? "" : "note";
        for (const auto& [number, setting] : values)
            if (number == line)
                value = setting;
        text += value + "\r\n";
    }
    return text;
}

// Lines of standard error, as they come.
class ErrorLines {
public:
    explicit ErrorLines(QProcess& process) : process_(process) {
        process_.setReadChannel(QProcess::StandardError); // what waitForReadyRead waits for
    }

    // Waits (at most 60 seconds) until count lines of the cycle log have come; returns all lines.
    std::vector<std::string> UntilCycleLines(int count) {
        QDeadlineTimer deadline(60000);
        while (CycleLines() < count && !deadline.hasExpired() &&
               process_.state() == QProcess::Running) {
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            Take();
        }
        return lines_;
    }
    std::vector<std::string> Rest() {
        Take();
        return lines_;
    }
    // Waits (at most 60 seconds) until count lines of the start-up log have come.
    void UntilStartUpLine(long count = 1) {
        QDeadlineTimer deadline(60000);
        while (std::count_if(lines_.begin(), lines_.end(),
                             [](const auto& line) {
                                 return line.starts_with("kursofon.startup: ");
                             }) < count &&
               !deadline.hasExpired() && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            Take();
        }
    }

private:
    int CycleLines() const {
        int count = 0;
        for (const auto& line : lines_)
            count += line.starts_with("kursofon.cycle: ");
        return count;
    }
    void Take() {
        pending_ += process_.readAllStandardError().toStdString();
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            lines_.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
    }

    QProcess& process_;
    std::string pending_;
    std::vector<std::string> lines_;
};

// Starts kursofon --headless in folder with its files behind data and its clock starting at
// 10:00 on 15 December 2026 in Warsaw, running speed times as fast as the real one.
void StartHeadless(QProcess& process, const test::TempDir& folder, const TradingDayServer& data,
                   int speed) {
    process.setProcessEnvironment(test::TradingDayEnvironment(
        data.Url(""), QStringLiteral("@2026-12-15 10:00:00 x%1").arg(speed)));
    process.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
    process.start(QStringLiteral(KURSOFON_PROGRAM), {QStringLiteral("--headless")});
}

TEST(Headless, LogsEveryFailingCycleAndEndsCleanlyOnSignal) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        test::TempDir folder;
        folder.Write("data.dat", SettingsText());
        TradingDayServer data;
        data.Route(ContractsAddress, Response{.ending = test::Ending::NoAnswer});

        // Inside the trading day, so that only the failing server stops a cycle from sending.
        QProcess process;
        StartHeadless(process, folder, data, 600);
        ASSERT_TRUE(process.waitForStarted(30000));

        ErrorLines errors(process);
        errors.UntilCycleLines(2);
        ASSERT_EQ(process.state(), QProcess::Running) << errors.Rest().size();
        kill(static_cast<pid_t>(process.processId()), signalNumber);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);

        std::vector<std::string> startUp, cycles;
        for (const std::string& line : errors.Rest()) {
            if (line.starts_with("kursofon.startup: "))
                startUp.push_back(line);
            else if (line.starts_with("kursofon.cycle: "))
                cycles.push_back(line);
            EXPECT_EQ(line.find("s3cret!"), std::string::npos) << line;
        }
        ASSERT_EQ(startUp.size(), 1u);
        EXPECT_TRUE(startUp[0].ends_with(" Kursofon " KURSOFON_VERSION
                                         " started; settings file data.dat in " +
                                         folder.Path().string() + "; poll period 600000 ms"))
            << startUp[0];
        ASSERT_GE(cycles.size(), 2u);
        for (const std::string& line : cycles)
            EXPECT_TRUE(line.ends_with("+01:00 error: Cannot open URL " + ContractsAddress + "."))
                << line;
        EXPECT_GE(data.Requests().size(), cycles.size());
        EXPECT_EQ(process.readAllStandardOutput().toStdString(), "");
    }
}

// Waits (at most 60 seconds) until ready says so, looking every hundredth of a second.
bool WaitUntil(const std::function<bool()>& ready) {
    QDeadlineTimer deadline(60000);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sends SIGTERM and returns how long the program took to end, which it must do with exit code 0.
std::chrono::milliseconds TerminateAndTime(QProcess& process) {
    QElapsedTimer timer;
    timer.start();
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(60000));
    const std::chrono::milliseconds took(timer.elapsed());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    return took;
}

std::vector<std::string> CycleLines(ErrorLines& errors) {
    std::vector<std::string> cycles;
    for (const std::string& line : errors.Rest())
        if (line.starts_with("kursofon.cycle: "))
            cycles.push_back(line);
    return cycles;
}

// SIGTERM ends the program within two seconds, its one cycle logged with the given ending.
void ExpectEndsAtOnceAfterOneCycle(QProcess& process, ErrorLines& errors, std::string_view ending) {
    EXPECT_LT(TerminateAndTime(process), std::chrono::seconds(2));
    const std::vector<std::string> cycles = CycleLines(errors);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_TRUE(cycles[0].ends_with(ending)) << cycles[0];
}

// How a cycle stopped before its message went out ends its log line.
const std::string_view NotSentCutShort = " fetched 36 + 0 bytes, 1 report line; not sent to "
                                         "486011002003@text.plusgsm.pl: cut short: the program "
                                         "is stopping";

// A data.dat that is a FIFO with a writer, which would block a read until the writer wrote: the
// start refuses it at once, on one start-up line that names it, and SIGTERM then ends the program.
TEST(Headless, SettingsFifoWithAWriterIsRefusedAndAStopEndsTheStart) {
    test::TempDir folder;
    const std::string path = (folder.Path() / "data.dat").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    TradingDayServer data;
    QProcess process;
    StartHeadless(process, folder, data, 1);
    ASSERT_TRUE(process.waitForStarted(30000));
    ErrorLines errors(process);
    errors.UntilStartUpLine();
    EXPECT_LT(TerminateAndTime(process), std::chrono::seconds(2));
    close(writer);
    std::vector<std::string> startUp;
    for (const std::string& line : errors.Rest())
        if (line.starts_with("kursofon.startup: "))
            startUp.push_back(line);
    ASSERT_EQ(startUp.size(), 1u);
    EXPECT_TRUE(startUp[0].ends_with("; settings error: data.dat is a FIFO, not a regular file; "
                                     "only a regular file is read as settings."))
        << startUp[0];
}

// A stop never waits for the cycle: SIGTERM while a fetch trickles on (it could go on for five
// minutes) ends the program at once, the cycle logged as cut short. The clock runs sixty times
// as fast, so the first cycle comes after ten seconds.
TEST(Headless, SignalInTheMiddleOfAFetchEndsTheProgramAtOnce) {
    test::TempDir folder;
    folder.Write("data.dat", SettingsText());
    TradingDayServer data;
    data.Route(ContractsAddress, Response{.body = test::OneContract,
                                          .ending = test::Ending::Endless,
                                          .pause = std::chrono::milliseconds(100)});

    QProcess process;
    StartHeadless(process, folder, data, 60);
    ASSERT_TRUE(process.waitForStarted(30000));
    ErrorLines errors(process);
    ASSERT_TRUE(WaitUntil([&] { return !data.Requests().empty(); }));
    ASSERT_EQ(process.state(), QProcess::Running);

    ExpectEndsAtOnceAfterOneCycle(process, errors, "+01:00 cut short: the program is stopping");
}

// The same in the middle of the mail exchange, with a server that never says a word (each of its
// replies may keep the program waiting a minute): the connection is dropped without QUIT. The
// clock runs twenty times as fast, so the first cycle comes after thirty seconds.
TEST(Headless, SignalInTheMiddleOfTheExchangeEndsTheProgramAtOnce) {
    test::ScriptedSmtpServer smtp;
    smtp.SetReply("greeting", {""});
    test::TempDir folder;
    folder.Write("data.dat", SettingsText(smtp.Port()));
    TradingDayServer data;
    data.ServeTheDay();

    QProcess process;
    StartHeadless(process, folder, data, 20);
    ASSERT_TRUE(process.waitForStarted(30000));
    ErrorLines errors(process);
    ASSERT_TRUE(WaitUntil([&] { return !smtp.Transcript().empty(); }));
    ASSERT_EQ(process.state(), QProcess::Running);

    ExpectEndsAtOnceAfterOneCycle(process, errors, NotSentCutShort);
    EXPECT_EQ(smtp.TranscriptOnceClosed(), (std::vector<std::string>{"<connect>", "<close>"}));
}

// The same while a send waits for the secret store (line 19 empty, the server asking for the
// login), with the store frozen: its two D-Bus calls would keep the program nearly a minute. The
// clock runs twenty times as fast, so the first cycle comes after thirty seconds.
TEST(Headless, SignalWhileTheSecretStoreSaysNothingEndsTheProgramAtOnce) {
    test::GnomeKeyring keyring;
    test::ScriptedSmtpServer smtp;
    test::TempDir folder;
    folder.Write("data.dat", SettingsText(smtp.Port(), ""));
    TradingDayServer data;
    data.ServeTheDay();
    keyring.Freeze();

    QProcess process;
    StartHeadless(process, folder, data, 20);
    ASSERT_TRUE(process.waitForStarted(30000));
    ErrorLines errors(process);
    ASSERT_TRUE(WaitUntil([&] {
        const auto transcript = smtp.Transcript();
        return std::any_of(transcript.begin(), transcript.end(),
                           [](const std::string& line) { return line.starts_with("EHLO "); });
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // into the store's wait
    ASSERT_EQ(process.state(), QProcess::Running);

    ExpectEndsAtOnceAfterOneCycle(process, errors, NotSentCutShort);
}

// A write to a peer that has gone (glibc's DNS over TCP in a look-up thread, say) must not end
// the process: SIGPIPE is ignored from the start, whatever the program was started with.
TEST(Headless, IgnoresSigpipe) {
    std::signal(SIGPIPE, SIG_DFL); // what the program inherits
    test::TempDir folder;
    folder.Write("data.dat", SettingsText());
    TradingDayServer data;
    QProcess process;
    StartHeadless(process, folder, data, 1);
    ASSERT_TRUE(process.waitForStarted(30000));
    ErrorLines errors(process);
    errors.UntilStartUpLine();
    std::ifstream status("/proc/" + std::to_string(process.processId()) + "/status");
    std::string line;
    std::uint64_t ignored = 0;
    while (std::getline(status, line))
        if (line.starts_with("SigIgn:"))
            ignored = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_NE(ignored & (std::uint64_t{1} << (SIGPIPE - 1)), 0u);
    EXPECT_LT(TerminateAndTime(process), std::chrono::seconds(2));
}

// A send that failed after connecting leaves the connection open for the next cycle; the end of
// the program drops it as closing the window does, without QUIT. The clock runs sixty times as
// fast only, so that the client's reply time-outs stay a second long in real time.
TEST(Headless, SignalDropsAConnectionAFailedSendLeftOpen) {
    test::ScriptedSmtpServer smtp;
    smtp.SetReply("RCPT", {"550 5.1.1 No such user"});
    test::TempDir folder;
    folder.Write("data.dat", SettingsText(smtp.Port()));
    TradingDayServer data;
    data.ServeTheDay();

    QProcess process;
    StartHeadless(process, folder, data, 60);
    ASSERT_TRUE(process.waitForStarted(30000));
    ErrorLines errors(process);
    errors.UntilCycleLines(1);
    ASSERT_EQ(process.state(), QProcess::Running);
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    std::vector<std::string> cycles;
    for (const std::string& line : errors.Rest())
        if (line.starts_with("kursofon.cycle: "))
            cycles.push_back(line);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_TRUE(cycles[0].ends_with(
        " fetched 36 + 0 bytes, 1 report line; not sent to 486011002003@text.plusgsm.pl: "
        "error: 5.1.1 No such user"))
        << cycles[0];
    const auto transcript = smtp.TranscriptOnceClosed();
    ASSERT_GE(transcript.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(transcript.end() - 2, transcript.end()),
              (std::vector<std::string>{"RCPT TO:<486011002003@text.plusgsm.pl>", "<close>"}));
}

// With line 19 empty the service takes the password from the session's secret store at each
// send: a cycle logs in to aiosmtpd with it, and once it is removed from the store the next cycle
// says why it did not send. Sixty times as fast: a cycle every ten seconds.
TEST(Headless, TakesThePasswordFromTheSecretStoreAtEachSend) {
    const std::string password = "st0red Pa55";
    const test::GnomeKeyring keyring;
    const test::AiosmtpdServer smtp("trader", password);
    const std::string server = "127.0.0.1:" + std::to_string(smtp.Port());
    StoreInSecretStore({server, "trader"}, password);
    test::TempDir folder;
    folder.Write("data.dat", SettingsText(smtp.Port(), ""));
    TradingDayServer data;
    data.ServeTheDay();

    QProcess process;
    StartHeadless(process, folder, data, 60);
    ASSERT_TRUE(process.waitForStarted(30000));
    ErrorLines errors(process);
    errors.UntilCycleLines(1);
    EXPECT_TRUE(RemoveFromSecretStore({server, "trader"}));
    errors.UntilCycleLines(2);
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(30000));

    std::vector<std::string> cycles;
    for (const std::string& line : errors.Rest()) {
        if (line.starts_with("kursofon.cycle: "))
            cycles.push_back(line);
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find("c3QwcmVkIFBhNTU="), std::string::npos) << line; // its Base64
    }
    ASSERT_GE(cycles.size(), 2u);
    EXPECT_TRUE(cycles[0].ends_with("; sent to 486011002003@text.plusgsm.pl")) << cycles[0];
    EXPECT_TRUE(cycles[1].ends_with(
        "; not sent to 486011002003@text.plusgsm.pl: error: No SMTP password: line 19 of data.dat "
        "is empty, there is no systemd credential smtp-password, and the secret store holds none "
        "for \"trader\" on \"" +
        server + "\" (store it with: kursofon --set-password)."))
        << cycles[1];
    EXPECT_TRUE(smtp.Message(1).has_value());
    EXPECT_FALSE(smtp.Message(2).has_value());
}

// systemctl --user reload kursofon sends SIGHUP: the settings file is read again and a changed
// period and symbols apply without a restart. Six hundred times as fast: the period of ten hours
// read at start would bring the first cycle after a minute; the ten minutes read again bring it
// within a second, and it looks for the new symbol, which the day's file does not hold.
TEST(Headless, HangUpReadsTheSettingsAgain) {
    test::TempDir folder;
    folder.Write("data.dat", SettingsText(1, "s3cret!", "36000000", "FW20Z26"));
    TradingDayServer data;
    data.ServeTheDay();

    QProcess process;
    StartHeadless(process, folder, data, 600);
    ASSERT_TRUE(process.waitForStarted(30000));
    ErrorLines errors(process);
    errors.UntilStartUpLine();
    folder.Write("data.dat", SettingsText(1, "s3cret!", "600000", "KGHM"));
    kill(static_cast<pid_t>(process.processId()), SIGHUP);
    errors.UntilCycleLines(1);
    ASSERT_EQ(process.state(), QProcess::Running);
    EXPECT_LT(TerminateAndTime(process), std::chrono::seconds(2));

    std::vector<std::string> startUp, cycles;
    for (const std::string& line : errors.Rest()) {
        if (line.starts_with("kursofon.startup: "))
            startUp.push_back(line);
        else if (line.starts_with("kursofon.cycle: "))
            cycles.push_back(line);
    }
    ASSERT_EQ(startUp.size(), 2u);
    EXPECT_TRUE(startUp[0].ends_with(" started; settings file data.dat in " +
                                     folder.Path().string() + "; poll period 36000000 ms"))
        << startUp[0];
    EXPECT_TRUE(startUp[1].ends_with(" read its settings again; settings file data.dat in " +
                                     folder.Path().string() + "; poll period 600000 ms"))
        << startUp[1];
    ASSERT_GE(cycles.size(), 1u);
    EXPECT_TRUE(
        cycles[0].ends_with(" fetched 36 + 0 bytes, 0 report lines; not sent: empty report"))
        << cycles[0];
}

} // namespace
} // namespace kursofon
