/*
 * Decides whether a report is due and mails it with the program-wide settings. The decision comes
 * first and touches neither message nor client; only then is the message filled, the connection
 * opened if needed, and everything emptied and closed again.
 */
#include "cycle/SmsDispatch.h"

#include "base/Clock.h"
#include "base/Settings.h"
#include "cycle/SendingPassword.h"

namespace kursofon {
namespace {

// The fraction of the day gone by: 09:30:14.400 is 34214400 ms, and divided by 86400000 that gives
// 0.396. Rounded to double it lies just above the long double 0.396L where that type is more
// precise, so this very millisecond already counts as after the opening.
double TimeOfDay(const QTime& time) {
    const int milliseconds =
        time.hour() * 3600000 + time.minute() * 60000 + time.second() * 1000 + time.msec();
    return milliseconds / 86400000.0;
}

} // namespace

SendDecision DecideSending(bool boxTicked, const std::string& report) {
    if (!boxTicked)
        return SendDecision::BoxUnticked;
    if (!(TimeOfDay(Clock::Now().time()) > SendingWindowOpens))
        return SendDecision::BeforeWindow;
    if (!(TimeOfDay(Clock::Now().time()) < SendingWindowCloses))
        return SendDecision::AfterWindow;
    // Tested last, so an empty report outside the window is put down to the time, not to the
    // report.
    if (report.empty())
        return SendDecision::EmptyReport;
    return SendDecision::Send;
}

void PrepareSending(const std::string& report, const std::string& recipientAddress,
                    TIdMessage& IdMessage1, TIdSMTP& IdSMTP1) {
    IdMessage1.From.Address = MailAddress;
    IdMessage1.Sender.Address = MailAddress;
    IdMessage1.Recipients = {{recipientAddress}}; // never one left over from a failed cycle
    IdMessage1.SetBodyText(report);
    IdMessage1.Subject = ReportSubject;
    IdSMTP1.Host = SmtpServer;
    IdSMTP1.Username = SmtpUser;
    ArrangeSmtpPassword(IdSMTP1, SmtpPassword, SmtpServer, SmtpUser);
}

QString SendReport(const std::string& report, const std::string& recipientAddress,
                   TIdMessage& IdMessage1, TIdSMTP& IdSMTP1) {
    PrepareSending(report, recipientAddress, IdMessage1, IdSMTP1);
    if (!IdSMTP1.Connected())
        IdSMTP1.Connect();
    IdSMTP1.Send(IdMessage1);
    // Reached only after a successful send; a failed one leaves the message filled, and the next
    // PrepareSending overwrites it.
    IdMessage1.Recipients.clear();
    IdMessage1.Clear();
    IdSMTP1.Disconnect();
    return QString::fromUtf8(CaptionPrefix.data(), CaptionPrefix.size()) +
           LongTimeText(Clock::Now().time());
}

std::optional<QString> SendReportIfDue(bool boxTicked, const std::string& report,
                                       const std::string& recipientAddress, TIdMessage& IdMessage1,
                                       TIdSMTP& IdSMTP1) {
    if (DecideSending(boxTicked, report) != SendDecision::Send)
        return std::nullopt;
    return SendReport(report, recipientAddress, IdMessage1, IdSMTP1);
}

} // namespace kursofon
