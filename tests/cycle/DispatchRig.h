#pragma once

#include "base/Clock.h"
#include "base/Settings.h"
#include "sms/RecipientAddress.h"
#include "cycle/SmsDispatch.h"
#include "smtp/SmtpErrors.h"
#include "support/ScriptedSmtpServer.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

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

// The window's two components, pointed at a scripted server.
struct Rig {
    ScriptedSmtpServer server;
    TIdMessage IdMessage1;
    TIdSMTP IdSMTP1;

    Rig() {
        IdSMTP1.Port = server.Port();
        IdSMTP1.ReadTimeout = 10000; // a test that hangs fails soon
    }

    std::optional<QString> Cycle(const std::string& report = Report, bool boxTicked = true) {
        return SendReportIfDue(boxTicked, report, Recipient, IdMessage1, IdSMTP1);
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
inline Lines Data(const Lines& body = ReportLines) {
    return Lines{"DATA",
                 "From: kursofon@example.com",
                 "Subject: DIV20IR",
                 "To: 486011002003@text.plusgsm.pl",
                 "Sender: kursofon@example.com",
                 "Date: Tue, 3 Feb 2026 09:45:00 +0100",
                 ""} +
           body + Lines{"."};
}
inline Lines Quitting() {
    return {"QUIT", "<close>"};
}
inline Lines SuccessfulCycle() {
    return Connecting() + Lines{"RSET"} + Login() + Envelope() + Data() + Quitting();
}

} // namespace kursofon::test
