#pragma once

#include "smtp/TIdMessage.h"
#include "smtp/TIdSMTP.h"
#include "window/CaptionTime.h"

#include <QString>
#include <QTime>

#include <optional>
#include <string>
#include <string_view>

namespace kursofon {

// The sending window as fractions of a day: 09:30:14.4 to 16:59:57.12, both ends excluded. At the
// clock's millisecond resolution a cycle sends from 09:30:14.400 up to 16:59:57.119.
inline constexpr long double SendingWindowOpens = 0.396L;
inline constexpr long double SendingWindowCloses = 0.7083L;

inline constexpr std::string_view ReportSubject = "DIV20IR";
inline constexpr std::string_view CaptionPrefix = "Last SMS at ";

// Whether a cycle sends its report, or the first reason it does not, in the order they are tested.
enum class SendDecision {
    Send,
    BoxUnticked,
    BeforeWindow, // the first clock reading lies at or before the window's opening
    AfterWindow,  // the second clock reading lies at or after its closing
    EmptyReport,
};

// Tests the box, then a first clock reading against the opening of the sending window, then a
// second one against its closing, then the report's length; stops at the first that fails.
SendDecision DecideSending(bool boxTicked, const std::string& report);

// Fills IdMessage1 (From and Sender MailAddress, the one recipient, report as the body, the
// subject) and gives IdSMTP1 the server, user and password of the program-wide settings; with
// no password there, the password is taken when the server asks for the login
// (ArrangeSmtpPassword).
void PrepareSending(const std::string& report, const std::string& recipientAddress,
                    TIdMessage& IdMessage1, TIdSMTP& IdSMTP1);

// Sends report as the body of one message to recipientAddress through IdSMTP1 with the
// program-wide settings: connects unless a connection is open, sends, empties the message and
// disconnects. Returns the new window caption, "Last SMS at " and the time of day after
// disconnecting. Errors of the exchange are thrown; the connection then stays open only if the
// exchange failed after connecting and the failure did not itself close it.
QString SendReport(const std::string& report, const std::string& recipientAddress,
                   TIdMessage& IdMessage1, TIdSMTP& IdSMTP1);

// The last step of a poll cycle. Sends the report to recipientAddress when the box is ticked, a
// first clock reading lies after the window opens, a second one before it closes, and the report
// is not empty; then returns the new window caption, "Last SMS at " and the time of day after
// disconnecting. Returns nothing, and makes no connection, when it does not send. Errors of the
// exchange are thrown; the connection then stays open only if the exchange failed after
// connecting and the failure did not itself close it.
std::optional<QString> SendReportIfDue(bool boxTicked, const std::string& report,
                                       const std::string& recipientAddress, TIdMessage& IdMessage1,
                                       TIdSMTP& IdSMTP1);

} // namespace kursofon
