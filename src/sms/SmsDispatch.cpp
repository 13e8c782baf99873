/*
 * Gates one report on the tick box, the sending window and its length, then fills the caller's
 * message and client and sends it. An empty result means nothing was sent, a caption with the time
 * that the send and the disconnect went through. An exception from the client passes to the
 * caller, with message and client left as they stood.
 */
#include "sms/SmsDispatch.h"

#include "base/Clock.h"
#include "base/Settings.h"

namespace kursofon {
namespace {

// The fraction of the day gone: 09:30:14.400 is 34214400 ms, and 34214400 / 86400000 = 0.396.
double TimeOfDay(const QTime& time) {
    const int milliseconds =
        time.hour() * 3600000 + time.minute() * 60000 + time.second() * 1000 + time.msec();
    return milliseconds / 86400000.0;
}

} // namespace

std::optional<QString> SendReportIfDue(bool boxTicked, const std::string& report,
                                       const std::string& recipientAddress, TIdMessage& IdMessage1,
                                       TIdSMTP& IdSMTP1) {
    if (!boxTicked)
        return std::nullopt;
    if (!(TimeOfDay(Clock::Now().time()) > SendingWindowOpens))
        return std::nullopt;
    if (!(TimeOfDay(Clock::Now().time()) < SendingWindowCloses))
        return std::nullopt;
    if (report.empty())
        return std::nullopt;

    IdMessage1.From.Address = MailAddress;
    IdMessage1.Sender.Address = MailAddress;
    IdMessage1.Recipients = {{recipientAddress}}; // never one left over from a failed cycle
    IdMessage1.SetBodyText(report);
    IdMessage1.Subject = ReportSubject;
    IdSMTP1.Host = SmtpServer;
    IdSMTP1.Username = SmtpUser;
    IdSMTP1.Password = SmtpPassword;
    // A refused send leaves the connection open; it is used again here, since Connect throws when
    // one exists.
    if (!IdSMTP1.Connected())
        IdSMTP1.Connect();
    IdSMTP1.Send(IdMessage1);
    IdMessage1.Recipients.clear();
    IdMessage1.Clear();
    IdSMTP1.Disconnect();
    return QString::fromUtf8(CaptionPrefix.data(), CaptionPrefix.size()) +
           LongTimeText(Clock::Now().time());
}

} // namespace kursofon
