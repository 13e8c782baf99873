#pragma once

#include "smtp/TIdMessage.h"

#include <QDateTime>

#include <string>

namespace kursofon {

// A date and time as the "Date" header writes it: "Tue, 3 Feb 2026 09:45:00 +0100", with English
// names, the day without a leading zero and the time's offset from UTC ("+0000" for none).
std::string DateHeaderValue(const QDateTime& time);

// A body line as it goes out after DATA: one more "." in front of a line that begins with ".".
std::string DotStuffed(const std::string& line);

// The whole text that follows DATA, every line ended by CR LF: the headers From, Subject, To,
// Sender and Date (written at time), an empty line, then the body lines dot-stuffed. The
// terminating "." is not part of it.
std::string MessageText(const TIdMessage& message, const QDateTime& time);

} // namespace kursofon
