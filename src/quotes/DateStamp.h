#pragma once

#include <QDate>

#include <string>
#include <string_view>

namespace kursofon {

// This platform has no user-set short date format; the provider names its files by year, month
// and day, so that is the order used.
inline constexpr std::string_view ShortDateFormat = "yyyy-MM-dd";

// Renders date in format: yyyy the full year, yy its last two digits, MM and M the month with and
// without a leading zero, dd and d the day likewise. At each position the longest of these that
// fits is taken; every other character is copied unchanged.
std::string RenderShortDate(std::string_view format, const QDate& date);

// Today's date from the clock, in the short date format, with every "-" taken out. Each call
// reads the clock anew.
std::string DateStamp();

} // namespace kursofon
