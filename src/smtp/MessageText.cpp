/*
 * Renders a TIdMessage as the text that goes out after DATA. MessageText joins the recipients into
 * one To header and has DateHeaderValue write the date. Each body line then passes through
 * DotStuffed.
 */
#include "smtp/MessageText.h"

#include <cstdio>
#include <cstdlib>

namespace kursofon {

std::string DateHeaderValue(const QDateTime& time) {
    static constexpr const char* Days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Must be valid: Qt counts weekdays (Monday first) and months from 1 but gives 0 for an
    // invalid date, which would index before the tables.
    const QDate date = time.date();
    const QTime clock = time.time();
    const int offsetMinutes = time.offsetFromUtc() / 60;
    // The sign is printed apart, or / and % would each carry a minus: -12600 s is -210 min,
    // printed as "-", "03", "30".
    const int offset = std::abs(offsetMinutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                  Days[date.dayOfWeek() - 1], date.day(), Months[date.month() - 1], date.year(),
                  clock.hour(), clock.minute(), clock.second(), offsetMinutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return text;
}

std::string DotStuffed(const std::string& line) {
    // The receiver strips one leading dot, so a body line "." goes out as ".." and does not end
    // the message.
    return !line.empty() && line.front() == '.' ? "." + line : line;
}

std::string MessageText(const TIdMessage& message, const QDateTime& time) {
    std::string to;
    for (const auto& recipient : message.Recipients)
        to += (to.empty() ? "" : ", ") + recipient.Address;
    std::string text = "From: " + message.From.Address + "\r\n" +   //
                       "Subject: " + message.Subject + "\r\n" +     //
                       "To: " + to + "\r\n" +                       //
                       "Sender: " + message.Sender.Address + "\r\n" //
                       + "Date: " + DateHeaderValue(time) + "\r\n" + "\r\n";
    for (const auto& line : message.Body)
        text += DotStuffed(line) + "\r\n";
    return text;
}

} // namespace kursofon
