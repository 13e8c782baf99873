#pragma once

// The text that follows DATA, built the plain way: the body split into lines, the five headers,
// an empty line, the body lines with a "." put before those that begin with one; and the Date
// header's value from the day number by the civil calendar, without a date library.

#include "LinesModel.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace model {

struct LocalTime {
    std::int64_t julianDay;  // the local date
    std::int64_t msecsOfDay; // the local time of day
    int offsetSeconds;       // local time minus UTC
};

// "Tue, 3 Feb 2026 09:45:00 +0100"
inline std::string DateValue(const LocalTime& time) {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Julian day 0 was a Monday.
    const int weekday = static_cast<int>(((time.julianDay % 7) + 7) % 7);
    // Count whole 400-year eras, then years, from 1 March of year 0, so that the leap day
    // comes last in each year.
    const std::int64_t fromMarch0 = time.julianDay - 1721120;
    const std::int64_t era = (fromMarch0 >= 0 ? fromMarch0 : fromMarch0 - 146096) / 146097;
    const std::int64_t dayOfEra = fromMarch0 - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    const std::int64_t seconds = time.msecsOfDay / 1000;
    const int offsetMinutes = time.offsetSeconds / 60;
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[80];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", days[weekday],
                  static_cast<int>(day), months[month - 1], static_cast<int>(year),
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60), offsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return text;
}

struct Message {
    std::string from, to, sender, subject;
    std::vector<std::string> body;
};

inline std::string DataText(const Message& message, const LocalTime& time) {
    std::string text = "From: " + message.from + "\r\n";
    text += "Subject: " + message.subject + "\r\n";
    text += "To: " + message.to + "\r\n";
    text += "Sender: " + message.sender + "\r\n";
    text += "Date: " + DateValue(time) + "\r\n";
    text += "\r\n";
    for (const std::string& line : message.body)
        text += (line.starts_with(".") ? "." : "") + line + "\r\n";
    return text;
}

// What a receiving server makes of the text followed by the end line ".": the body lines, with
// the "." taken off each line that begins with one, up to the first line that is a lone ".".
// False when that end line is not where the text ends.
inline bool ReceivedBody(const std::string& text, std::vector<std::string>& body) {
    const std::string data = text + ".\r\n";
    std::size_t at = data.find("\r\n\r\n") + 4; // behind the headers
    for (;;) {
        const std::size_t end = data.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        const std::string line = data.substr(at, end - at);
        at = end + 2;
        if (line == ".")
            return at == data.size();
        body.push_back(line.starts_with(".") ? line.substr(1) : line);
    }
}

} // namespace model
