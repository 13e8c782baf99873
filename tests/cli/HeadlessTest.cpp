// The program as a service: started with --headless as a process with no display, its clock sped
// up six hundred times by libfaketime (ten minutes pass in a second, the poll timer's shortest
// period included), its data server failing. Every cycle logs its error, nothing waits for a box,
// and SIGTERM and SIGINT end it with exit code 0.
#include "RunKursofon.h"
#include "support/HttpServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>
#include <string>
#include <vector>

namespace kursofon {
namespace {

using test::HttpServer;
using test::Response;

const std::string ContractsAddress = "http://www.parkiet.com/dane/intra/txt/KONTRAKTY_20261215.TXT";

std::string SettingsText() {
    std::string text;
    const std::vector<std::pair<int, std::string>> values = {
        {4, "486011002003"}, {7, "600000"},  {10, "kursofon@example.com"},
        {13, "127.0.0.1:1"}, {16, "trader"}, {19, "s3cret!"},
        {22, "FW20Z26"},
    };
    for (int line = 1; line <= 27; ++line) {
        std::string value = "note";
        for (const auto& [number, text] : values)
            if (number == line)
                value = text;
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

TEST(Headless, LogsEveryFailingCycleAndEndsCleanlyOnSignal) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        test::TempDir folder;
        folder.Write("data.dat", SettingsText());
        HttpServer data;
        data.Route(ContractsAddress, Response{.ending = test::Ending::NoAnswer});

        QProcessEnvironment environment = test::EnvironmentWithoutDisplay();
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy",
                                 "ALL_PROXY", "HTTP_PROXY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert("http_proxy", QString::fromStdString(data.Url("")));
        environment.insert("LD_PRELOAD", KURSOFON_LIBFAKETIME);
        // Inside the trading day, so that only the failing server stops a cycle from sending.
        environment.insert("FAKETIME", "@2026-12-15 10:00:00 x600");
        environment.insert("TZ", "Europe/Warsaw");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
        process.start(QStringLiteral(KURSOFON_PROGRAM), {QStringLiteral("--headless")});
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

} // namespace
} // namespace kursofon
