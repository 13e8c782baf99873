#pragma once

#include "base/Clock.h"
#include "base/Settings.h"
#include "cycle/PollCycle.h"
#include "quotes/DataAddresses.h"
#include "sms/RecipientAddress.h"
#include "smtp/SmtpErrors.h"
#include "support/ScriptedSmtpServer.h"
#include "support/TradingDayServer.h"
#include "window/CaptionTime.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <string>
#include <vector>

namespace kursofon::test {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

inline const std::string Recipient = ComposeRecipientAddress("486", "011", "002003");
inline const std::string Report = "FW20H26,1,2310,2315\r\nKGHM,1,151.5\r\n";
inline const Lines ReportLines = {"FW20H26,1,2310,2315", "KGHM,1,151.5"};

// The clock at 09:45 on Tuesday, 3 February 2026, one hour east of UTC, unless set otherwise.
inline void SetClock(QTime time) {
    Clock::Replace([time] { return QDateTime(QDate(2026, 2, 3), time, QTimeZone(3600)); });
}

// The settings of a user, the clock inside the sending window and a Polish locale.
class DispatchTest : public testing::Test {
protected:
    void SetUp() override {
        MailAddress = "kursofon@example.com";
        SmtpServer = "127.0.0.1";
        SmtpUser = "trader";
        SmtpPassword = "s3cret!";
        SetClock(QTime(9, 45));
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    }
    void TearDown() override {
        Clock::Replace({});
        QLocale::setDefault(QLocale::system());
    }
};

// The day's stamp while the clock stands on 3 February 2026.
inline const std::string Stamp = "20260203";

// The data server standing behind the proxy variable for the newspaper's, serving as the day's
// contracts file lines from which a cycle builds exactly report (each line ended by CR LF, at most
// six), and an empty shares file. Each report line is its own symbol; an empty one comes from a
// line holding only ",1," and the stamp, which the clean-up takes out. Longer lines go first, so
// that the last line holding a symbol is the symbol's own.
class TradingDayData {
public:
    std::array<std::string, 6> Serve(const std::string& report) {
        std::array<std::string, 6> tickers;
        std::vector<std::string> lines;
        for (std::size_t at = 0, n = 0; at < report.size(); ++n) {
            const std::size_t end = report.find("\r\n", at);
            std::string line = report.substr(at, end - at);
            tickers.at(n) = line.empty() ? ",1," + Stamp : line;
            lines.push_back(tickers.at(n));
            at = end + 2;
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto& a, const auto& b) { return a.size() > b.size(); });
        std::string contracts;
        for (const auto& line : lines)
            contracts += line + "\r\n";
        server_.ServeTheDay(contracts);
        return tickers;
    }

private:
    TradingDayProxy server_{Stamp};
};

// Runs one cycle as the window does, reading the settings at the top, with the mail components
// given and a fetch that builds report; returns the caption it leaves, if it sent, and throws its
// error, as the window's dispatch gets it.
inline std::optional<QString> RunCycle(TradingDayData& data, TIdMessage& IdMessage1,
                                       TIdSMTP& IdSMTP1, const std::string& report = Report,
                                       bool boxTicked = true) {
    RawData RichEdit2;
    const CycleInputs inputs{boxTicked,
                             Recipient,
                             data.Serve(report),
                             {MailAddress, SmtpServer, SmtpUser, SmtpPassword}};
    const CycleRecord record = RunPollCycle(inputs, {RichEdit2, IdMessage1, IdSMTP1});
    if (record.failure)
        std::rethrow_exception(record.failure);
    if (!record.sentAt)
        return std::nullopt;
    return CaptionAfterSending(*record.sentAt);
}

// The window's mail components pointed at a scripted server, and the day's data.
struct Rig {
    TradingDayData data;
    ScriptedSmtpServer server;
    TIdMessage IdMessage1;
    TIdSMTP IdSMTP1;

    Rig() {
        IdSMTP1.Port = server.Port();
        IdSMTP1.ReadTimeout = 10000; // a test that hangs fails soon
    }

    std::optional<QString> Cycle(const std::string& report = Report, bool boxTicked = true) {
        return RunCycle(data, IdMessage1, IdSMTP1, report, boxTicked);
    }

    // Runs a cycle that must fail and returns its error's message.
    std::string FailingCycle(const std::string& report = Report) {
        try {
            const auto caption = Cycle(report);
            ADD_FAILURE() << "the cycle did not fail";
        } catch (const Exception& error) {
            return error.Message();
        }
        return {};
    }
};

// Pieces of the transcripts the scripted server records.
inline Lines Connecting() {
    return {"<connect>", "EHLO " + LocalHostName()};
}
inline Lines Login(const std::string& user = "dHJhZGVy",
                   const std::string& password = "czNjcmV0IQ==") {
    return {"AUTH LOGIN", user, password};
}
inline Lines Envelope() {
    return {"MAIL FROM:<kursofon@example.com>", "RCPT TO:<486011002003@text.plusgsm.pl>"};
}
// The message as the server receives it after DATA: the headers, the body, the "." ending it.
inline Lines Message(const Lines& body = ReportLines) {
    const Lines headers = {
        "From: kursofon@example.com",           "Subject: DIV20IR",
        "To: 486011002003@text.plusgsm.pl",     "Sender: kursofon@example.com",
        "Date: Tue, 3 Feb 2026 09:45:00 +0100", "",
    };
    return headers + body + Lines{"."};
}
inline Lines Data(const Lines& body = ReportLines) {
    return Lines{"DATA"} + Message(body);
}
inline Lines Quitting() {
    return {"QUIT", "<close>"};
}
inline Lines SuccessfulCycle() {
    return Connecting() + Lines{"RSET"} + Login() + Envelope() + Data() + Quitting();
}

} // namespace kursofon::test
