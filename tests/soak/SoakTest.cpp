// Hundreds of poll cycles of the real window, run by "Start", against the local data and SMTP
// servers, with the clock walking through trading days and a fault injected every other cycle.
// Each cycle is checked against a model of what it must do; at the end, every message the model
// says went out has arrived exactly once, and descriptors and memory have stayed flat.
#include "CycleModel.h"
#include "ProcessUsage.h"
#include "base/Clock.h"
#include "base/FileDescriptor.h"
#include "base/Settings.h"
#include "support/CycleEnd.h"
#include "support/HttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedSmtpServer.h"
#include "window/ErrorBoxRecorder.h"
#include "window/TForm1.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

namespace kursofon::soak {
namespace {

using test::Ending;
using test::Response;
using Reply = test::ScriptedSmtpServer::Reply;

constexpr int Cycles = 500;
// How long the client waits for a reply here; a stalled step costs this much.
constexpr int StallTimeoutMs = 500;
// How far the last 100 cycles may lie above the first 100.
constexpr std::size_t DescriptorMargin = 2;
constexpr std::size_t MemoryMarginKiB = 2048;

// The clock's readings for one trading day: every 10 min 37 s from 08:00 to 18:00, and the
// instants on either side of both edges of the sending window.
std::vector<QTime> DayTimes() {
    std::vector<QTime> times = {QTime(9, 30, 14, 399), QTime(9, 30, 14, 400),
                                QTime(16, 59, 57, 119), QTime(16, 59, 57, 120)};
    for (QTime time(8, 0); time < QTime(18, 0); time = time.addSecs(637))
        times.push_back(time);
    std::sort(times.begin(), times.end());
    return times;
}

// Cycle i (from 0) of the run: the clock, and a fault on every other cycle, in rotation.
CycleInput Schedule(int i) {
    static const std::vector<QTime> times = DayTimes();
    static const std::vector<Fault> rotation = FaultRotation();
    const int perDay = static_cast<int>(times.size());
    const QDate date = QDate(2026, 12, 14).addDays(i / perDay);
    CycleInput input{i + 1, QDateTime(date, times[i % perDay], QTimeZone(3600))};
    if (i % 2 == 1)
        input.fault = rotation[(i / 2) % rotation.size()];
    return input;
}

// A loopback port with a socket bound to it but not listening: connections are refused.
class RefusingPort {
public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a refusing port");
        port_ = ntohs(address.sin_port);
    }
    std::uint16_t Port() const { return port_; }

private:
    FileDescriptor socket_;
    std::uint16_t port_ = 0;
};

// The number of the cycle whose report a received message carries ("FW20Z26,000123,2450").
int CycleOfMessage(const std::string& message) {
    const auto body = message.find("\r\n\r\n");
    const auto comma = message.find(',', body);
    if (body == std::string::npos || comma == std::string::npos)
        return -1;
    return std::atoi(message.c_str() + comma + 1);
}

struct Figures {
    std::size_t descriptors = 0, residentKiB = 0;
};

// The largest of each figure over cycles [first, last).
Figures Peak(const std::vector<Figures>& samples, std::size_t first, std::size_t last) {
    Figures peak;
    for (std::size_t i = first; i < last; ++i) {
        peak.descriptors = std::max(peak.descriptors, samples[i].descriptors);
        peak.residentKiB = std::max(peak.residentKiB, samples[i].residentKiB);
    }
    return peak;
}

class Soak : public testing::Test {
protected:
    void SetUp() override {
        test::UnsetProxyVariables(environment);
        environment.Set("http_proxy", data.Url(""));
        Tickers = {"FW20Z26", "KGHM", "PKOBP", "ABSENT", "", ""};
        MailAddress = FromAddress;
        SmtpServer = "127.0.0.1";
        SmtpUser = User;
        SmtpPassword = Password;
        form.Label6->SetCaption("486");
        form.Label4->SetCaption("011");
        form.Label5->SetCaption("002003");
        form.IdSMTP1.Port = smtp.Port();
        form.IdSMTP1.ReadTimeout = StallTimeoutMs;
        form.Timer1->stop(); // every cycle here is one the model knows of
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    }
    void TearDown() override {
        Clock::Replace({});
        QLocale::setDefault(QLocale::system());
        Tickers = {};
        MailAddress = SmtpServer = SmtpUser = {};
        SmtpPassword.Clear();
    }

    // Serves the cycle's files and sets up its fault; what it changes lasts for the cycle only.
    void Arrange(const CycleInput& input, test::ScopedEnvironment& cycleEnvironment) {
        const Fault& fault = input.fault;
        const DayFiles files = FilesFor(input.number, input.clock.date());
        auto answer = [&](std::string_view file, const std::string& body) {
            const bool here = fault.step == file || fault.step == "both";
            if (here && fault.kind == FaultKind::FileCut)
                return Response{200, body, {}, false, Ending::Close, body.size() / 2};
            if (here && fault.kind == FaultKind::FileNoAnswer)
                return Response{.ending = Ending::NoAnswer};
            if (here && fault.kind == FaultKind::FileNotFound)
                return Response{404, NotFoundPage};
            return Response{200, body};
        };
        data.Route(files.contractsAddress, answer("contracts", files.contracts));
        data.Route(files.sharesAddress, answer("shares", files.shares));
        if (fault.kind == FaultKind::DataServerDown)
            cycleEnvironment.Set("http_proxy", "http://127.0.0.1:" + std::to_string(down.Port()));

        form.IdSMTP1.Port = fault.kind == FaultKind::SmtpDown ? down.Port() : smtp.Port();
        if (!fault.IsSmtp())
            return;
        if (fault.step == "HELO")
            smtp.SetReply("EHLO", {RefusalReply("EHLO")});
        switch (fault.kind) {
        case FaultKind::SmtpDrop:
            smtp.SetReply(fault.step, {"", true});
            break;
        case FaultKind::SmtpStall:
            smtp.SetReply(fault.step, {""});
            break;
        case FaultKind::SmtpRefuseAndHangUp:
            smtp.SetReply(fault.step, {RefusalReply(fault.step), true});
            break;
        default:
            smtp.SetReply(fault.step, {RefusalReply(fault.step)});
        }
    }

    // Runs the cycle and checks it against the model; returns the cycles of the messages the
    // server accepted meanwhile.
    std::vector<int> RunAndCheck(const CycleInput& input, const Expected& expected) {
        const std::size_t boxesBefore = boxes.Boxes().size();
        const QString captionBefore = form.windowTitle();
        Clock::Replace([clock = input.clock] { return clock; });
        form.Button1->click();
        test::WaitForCycleEnd(form);

        std::vector<std::string> targets;
        for (const auto& request : data.TakeRequests())
            targets.push_back(request.target);
        EXPECT_EQ(targets, expected.requests);
        EXPECT_EQ(form.RichEdit2.Text(), expected.rawData);
        EXPECT_EQ(form.RichEdit1->Text(), expected.report);
        if (expected.box) {
            EXPECT_EQ(boxes.Boxes().size(), boxesBefore + 1);
            if (boxes.Boxes().size() > boxesBefore) {
                EXPECT_EQ(boxes.Boxes().back().text, *expected.box);
            }
        } else {
            EXPECT_EQ(boxes.Boxes().size(), boxesBefore);
        }
        const QString caption = expected.sent
                                    ? "Last SMS at " + input.clock.time().toString("HH:mm:ss")
                                    : captionBefore;
        EXPECT_EQ(form.windowTitle(), caption);
        EXPECT_EQ(form.IdSMTP1.Connected(), expected.connectionKept);
        if (!expected.connectionKept)
            smtp.TranscriptOnceClosed(); // waits for the server to see the close
        EXPECT_EQ(smtp.TakeTranscript(), expected.transcript);

        std::vector<int> accepted;
        for (const std::string& message : smtp.TakeAcceptedMessages())
            accepted.push_back(CycleOfMessage(message));
        EXPECT_EQ(accepted, expected.sent ? std::vector<int>{input.number} : std::vector<int>{});
        return accepted;
    }

    test::ScopedEnvironment environment;
    test::HttpServer data;
    test::ScriptedSmtpServer smtp;
    RefusingPort down;
    test::ErrorBoxRecorder boxes;
    TForm1 form;
};

TEST_F(Soak, CyclesWithFaultsInRotationMatchTheModel) {
    CycleModel model(LocalHostName());
    std::vector<int> modelSent, serverAccepted;
    std::map<std::string, std::pair<int, int>> faults; // name: injected, reached
    std::vector<Figures> samples;
    const Figures atStart{OpenDescriptors(), ResidentKiB()};

    for (int i = 0; i < Cycles && !HasFailure(); ++i) {
        const CycleInput input = Schedule(i);
        SCOPED_TRACE("cycle " + std::to_string(input.number) + " at " +
                     input.clock.toString(Qt::ISODateWithMs).toStdString() +
                     ", fault: " + input.fault.Name());
        {
            test::ScopedEnvironment cycleEnvironment;
            Arrange(input, cycleEnvironment);
            const Expected expected = model.Run(input);
            const std::vector<int> accepted = RunAndCheck(input, expected);
            serverAccepted.insert(serverAccepted.end(), accepted.begin(), accepted.end());
            if (expected.sent)
                modelSent.push_back(input.number);
            if (input.fault.kind != FaultKind::None) {
                auto& [injected, reached] = faults[input.fault.Name()];
                ++injected;
                reached += expected.faultReached ? 1 : 0;
            }
        }
        smtp.ResetReplies();
        samples.push_back({OpenDescriptors(), ResidentKiB()});
    }
    if (HasFailure())
        return; // the trace above names the first cycle that went wrong
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(Cycles));

    // Every message the model sent arrived, none twice and none that it did not send.
    std::vector<int> sortedAccepted = serverAccepted;
    std::sort(sortedAccepted.begin(), sortedAccepted.end());
    EXPECT_EQ(sortedAccepted, modelSent);
    EXPECT_EQ(std::set<int>(serverAccepted.begin(), serverAccepted.end()).size(),
              serverAccepted.size());

    const Figures first = Peak(samples, 0, 100);
    const Figures last = Peak(samples, samples.size() - 100, samples.size());
    EXPECT_LE(last.descriptors, first.descriptors + DescriptorMargin);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back for a while, so the resident size grows until its
    // quarantine is full; its leak check at exit stands in for this one.
#else
    EXPECT_LE(last.residentKiB, first.residentKiB + MemoryMarginKiB);
#endif

    int injected = 0, reached = 0;
    for (const auto& [name, counts] : faults) {
        injected += counts.first;
        reached += counts.second;
    }
    std::cout << "soak: " << samples.size() << " cycles, " << modelSent.size()
              << " messages sent and accepted once each, " << injected << " faults injected ("
              << faults.size() << " kinds, " << reached << " reached their step)\n"
              << "soak: open descriptors " << atStart.descriptors << " at the start, "
              << samples.back().descriptors << " at the end; peak " << first.descriptors
              << " in the first 100 cycles, " << last.descriptors << " in the last 100\n"
              << "soak: resident memory " << atStart.residentKiB << " KiB at the start, "
              << samples.back().residentKiB << " KiB at the end; peak " << first.residentKiB
              << " KiB in the first 100 cycles, " << last.residentKiB << " KiB in the last 100\n";
    for (const auto& [name, counts] : faults)
        std::cout << "soak:   " << name << ": " << counts.first << " injected, " << counts.second
                  << " reached\n";
}

} // namespace
} // namespace kursofon::soak
